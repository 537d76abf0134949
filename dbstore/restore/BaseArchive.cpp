#include "dbstore/restore/BaseArchive.h"

#include "platform/BaseCipher.h"
#include "platform/FileUtil.h"
#include "dbstore/Schema.h"
#include "dbstore/SettingKeys.h"
#include "dbstore/MainState.h"
#include "platform/richtext/RichText.h"
#include "platform/Sql.h"
#include "dbstore/SqlConnection.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>

#include <sqlite3.h>
#include <zip.h>

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace vort::restore {

namespace {

const QString kArchive = QStringLiteral("mybase.zip");
const QStringList kSpBases{QStringLiteral("listmat.db"), QStringLiteral("mydoc.db"), QStringLiteral("peoplebase.db"),
                           QStringLiteral("price.db")};
const QStringList kSpLabels{QStringLiteral("Материалы"), QStringLiteral("Документы"), QStringLiteral("Заказчики"),
                            QStringLiteral("Расценки")};

QString damaged(const QString& zipPath, const QString& why)
{
    return QStringLiteral("Архив \"%1\" повреждён или не является архивом баз: %2")
        .arg(QFileInfo(zipPath).fileName(), why);
}

// A zip archive opened for reading, closed on every path.
class ZipReader {
public:
    explicit ZipReader(const QString& path) : path_(path)
    {
        int err = 0;
        za_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
        if (!za_) {
            zip_error_t e;
            zip_error_init_with_code(&e, err);
            const QString why = QString::fromUtf8(zip_error_strerror(&e));
            zip_error_fini(&e);
            throw AppError(damaged(path, why));
        }
    }
    ~ZipReader()
    {
        if (za_)
            zip_discard(za_);
    }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    zip_t* get() const { return za_; }
    QString error() const { return QString::fromUtf8(zip_strerror(za_)); }

private:
    QString path_;
    zip_t* za_ = nullptr;
};

// Stops an entry that inflates past its limit: what the archive declares is never trusted.
QString tooLarge(const QString& entry, qint64 limit)
{
    return QStringLiteral("В архиве файл \"%1\" больше допустимого (%2 МБ): архив не восстановлен, базы не заменены.")
        .arg(entry)
        .arg(limit / (1024 * 1024));
}

QString noSpace(const QString& entry, const QString& folder, qint64 needed, qint64 free)
{
    return QStringLiteral("Недостаточно места на диске для файла \"%1\" из архива в папке \"%2\": нужно %3 МБ, "
                          "свободно %4 МБ. Базы не заменены.")
        .arg(entry, QDir::toNativeSeparators(folder))
        .arg((needed + 1024 * 1024 - 1) / (1024 * 1024))
        .arg(free / (1024 * 1024));
}

// Bytes an unprivileged writer may still put on the disk of folder; -1 when unknown.
qint64 freeBytes(const QString& folder)
{
    struct statvfs vfs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &vfs) != 0)
        return -1;
    return qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
}

// Where an entry may go: its own limit, and on disk no further than the free space allows with
// a reserve left for the bases' own work.
struct Budget {
    qint64 limit = 0;
    qint64 room = -1;  // bytes the disk takes; -1: not on disk, or unknown
    QString folder;
};

struct Reading {
    const TRestoreProgress* progress = nullptr;
    qint64 done = 0, total = 0;

    void advance(qint64 n)
    {
        done += n;
        if (progress && progress->onProgress)
            progress->onProgress(done, total);
    }
    bool stopped() const { return progress && progress->cancel && progress->cancel->load(); }
};

QString stoppedText()
{
    return QStringLiteral("Извлечение из архива остановлено: базы не заменены.");
}

// Streams one entry into out, never more than its budget however much it inflates; libzip
// checks the CRC when the entry has been read whole.
void readEntry(zip_t* za, zip_int64_t index, const QString& entry, const QString& zipPath, QIODevice& out,
               const QString& target, const Budget& budget, Reading& reading)
{
    zip_file_t* zf = zip_fopen_index(za, zip_uint64_t(index), 0);
    if (!zf)
        throw AppError(damaged(zipPath, entry + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(za))));
    struct Close {
        zip_file_t* f;
        ~Close() { zip_fclose(f); }
    } close{zf};
    std::vector<char> buf(1 << 16);
    qint64 read = 0;
    for (;;) {
        if (reading.stopped())
            throw RestoreStopped(stoppedText());
        const zip_int64_t n = zip_fread(zf, buf.data(), buf.size());
        if (n < 0)
            throw AppError(damaged(zipPath, entry + QStringLiteral(": ") + QString::fromUtf8(zip_file_strerror(zf))));
        if (n == 0)
            break;
        read += n;
        if (read > budget.limit)
            throw AppError(tooLarge(entry, budget.limit));
        if (budget.room >= 0 && read > budget.room)
            throw AppError(noSpace(entry, budget.folder, read, budget.room));
        if (out.write(buf.data(), n) != n)
            throw AppError(QStringLiteral("Не удалось записать файл \"%1\"").arg(target));
        reading.advance(n);
    }
}

qint64 declaredSize(zip_t* za, zip_int64_t index)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return 0;
    return st.size > zip_uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                       : qint64(st.size);
}

// The budget of an entry written beside target: refused at once when the disk has not even
// room for the size the archive declares.
Budget diskBudget(const QString& entry, qint64 declared, qint64 limit, const TRestoreLimits& limits,
                  const QString& target)
{
    Budget b;
    b.limit = limit;
    b.folder = QFileInfo(target).absolutePath();
    const qint64 free = limits.freeSpace ? limits.freeSpace(b.folder) : freeBytes(b.folder);
    if (free < 0)
        return b;
    b.room = std::max<qint64>(0, free - limits.diskReserve);
    if (declared > b.room)
        throw AppError(noSpace(entry, b.folder, declared + limits.diskReserve, free));
    return b;
}

void extractTo(zip_t* za, zip_int64_t index, const QString& entry, const QString& zipPath, const QString& target,
               const Budget& budget, Reading& reading)
{
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(QStringLiteral("Не удалось записать файл \"%1\"").arg(target));
    readEntry(za, index, entry, zipPath, out, target, budget, reading);
    if (!out.flush())
        throw AppError(QStringLiteral("Не удалось записать файл \"%1\"").arg(target));
    out.close();
    fileutil::fsyncFile(target);
}

// A cash entry is read into memory (a plain one is sealed before it reaches the disk when the
// account key is set), never more than its limit.
QByteArray readEntryToMemory(zip_t* za, zip_int64_t index, const QString& entry, const QString& zipPath,
                             const QString& target, qint64 limit, Reading& reading)
{
    Budget b;
    b.limit = limit;
    QByteArray data;
    data.reserve(qsizetype(std::min(declaredSize(za, index), limit)));
    QBuffer out(&data);
    out.open(QIODevice::WriteOnly);
    readEntry(za, index, entry, zipPath, out, target, b, reading);
    out.close();
    return data;
}

// The cash base's copy that goes into place: its owner's alone, on the disk before the rename.
void writeTemp(const QString& entry, const QString& path, const QByteArray& data, const TRestoreLimits& limits)
{
    diskBudget(entry, data.size(), std::numeric_limits<qint64>::max(), limits, path);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !out.setPermissions(QFile::ReadOwner | QFile::WriteOwner) || out.write(data) != data.size() || !out.flush())
        throw AppError(QStringLiteral("Не удалось записать файл \"%1\"").arg(path));
    out.close();
    fileutil::fsyncFile(path);
}

// Zeroes a buffer that held a plain base when it goes out of scope.
struct Wipe {
    QByteArray& b;
    ~Wipe() { std::fill(b.begin(), b.end(), char(0)); }
};

QString notABase(const QString& entry)
{
    return QStringLiteral("В архиве файл \"%1\" не является базой данных или повреждён.").arg(entry);
}

// An open base must pass SQLite's own check and hold the tables of the base it replaces (a valid
// base of another kind under this name would empty a list).
void checkOpenBase(SqlDb& db, const QString& entry, const QStringList& tables, const QString& label)
{
    QStringList missing;
    try {
        const QString r = db.scalar(QStringLiteral("PRAGMA quick_check")).toString();
        if (r != QStringLiteral("ok"))
            throw AppError(notABase(entry));
        for (const QString& table : tables)
            if (db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=? "
                                         "COLLATE NOCASE"),
                          {table})
                    .toInt() == 0)
                missing << table;
    } catch (const SqlError&) {
        throw AppError(notABase(entry));
    }
    if (!missing.isEmpty())
        throw AppError(QStringLiteral("В архиве файл \"%1\" не является базой \"%2\": в нём нет таблиц %3. "
                                      "Базы не заменены.")
                           .arg(entry, label, missing.join(QStringLiteral(", "))));
}

void checkBase(const QString& entry, const QString& file, const QStringList& tables, const QString& label)
{
    if (!isSqliteFile(file))
        throw AppError(notABase(entry));
    SqlDb db;
    try {
        db.open(file, true);
    } catch (const SqlError&) {
        throw AppError(notABase(entry));
    }
    checkOpenBase(db, entry, tables, label);
}

// Opens a base held in memory, never written anywhere, read-only.
void openBaseData(const QString& entry, QByteArray& plain, SqlDb& db)
{
    if (plain.size() < 100 || !plain.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        throw AppError(notABase(entry));
    // The base is one whole file: a write-ahead-log mark in its header names no log here.
    if (plain[18] == 2 && plain[19] == 2)
        plain[18] = plain[19] = 1;
    try {
        db.open(QStringLiteral(":memory:"));
        if (sqlite3_deserialize(db.handle(), "main", reinterpret_cast<unsigned char*>(plain.data()), plain.size(),
                                plain.size(), SQLITE_DESERIALIZE_READONLY) != SQLITE_OK)
            throw AppError(notABase(entry));
    } catch (const SqlError&) {
        throw AppError(notABase(entry));
    }
}

// The program's own layout of a base the restore takes: its tables, then their indexes.
QStringList ownSchema(const QString& entry, EntryKind kind)
{
    if (kind == EntryKind::Cash)
        return schema::cash() + QStringList{schema::cashSync(), schema::cashSent()} + schema::cashIndexes();
    if (entry == QStringLiteral("listmat.db"))
        return schema::listMat();
    if (entry == QStringLiteral("mydoc.db"))
        return schema::myDoc() + schema::myDocIndexes();
    if (entry == QStringLiteral("peoplebase.db"))
        return schema::people();
    if (entry == QStringLiteral("price.db"))
        return schema::price();
    return {};
}

QString quoted(const QString& ident)
{
    return QLatin1Char('"') + QString(ident).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString notCopied(const QString& entry, const QString& label)
{
    return QStringLiteral("В архиве файл \"%1\" не является базой \"%2\" или повреждён: его строки не переносятся в "
                          "базу программы. Базы не заменены.")
        .arg(entry, label);
}

// Makes a fresh base of the program's own layout in dst and copies into it the rows of src's
// tables of the same names, column by column where both have the column, in src's row order; the
// counters of the keys go along, so that a key once used is not given again. Nothing else of
// src (its triggers, views, indexes, other tables and columns) comes along, and none of its code
// runs: src is only read, with the schema it brings distrusted.
void copyIntoOwnSchema(SqlDb& src, SqlDb& dst, const QStringList& schemaSql, const QString& entry,
                       const QString& label, Reading& reading)
{
    try {
        src.exec(QStringLiteral("PRAGMA trusted_schema=OFF; PRAGMA query_only=ON;"));
        dst.exec(QStringLiteral("PRAGMA trusted_schema=OFF;"));
        SqlTransaction tr(dst);
        for (const QString& sql : schemaSql)
            dst.exec(sql);
        const QVector<QStringList> own = dst.rows(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid"));
        const bool srcSequence = src.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' "
                                                           "AND name='sqlite_sequence'"))
                                     .toInt() > 0;
        for (const QStringList& r : own) {
            const QString table = r.value(0);
            // Only a plain table of that name: a view or a virtual table runs code of its own.
            const QString theirs =
                src.scalar(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE "
                                          "AND sql LIKE 'CREATE TABLE%' ORDER BY rowid LIMIT 1"),
                           {table})
                    .toString();
            if (theirs.isEmpty())
                continue;
            QStringList theirColumns;
            for (const QStringList& c : src.rows(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {theirs}))
                theirColumns << c.value(0).toLower();
            QStringList columns;
            for (const QString& c : dst.columns(table))
                if (theirColumns.contains(c.toLower()))
                    columns << quoted(c);
            if (columns.isEmpty())
                continue;
            const QString list = columns.join(QStringLiteral(", "));
            SqlStmt read = src.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(list, quoted(table)));
            SqlStmt write = dst.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                            .arg(quoted(table), list,
                                                 QStringList(columns.size(), QStringLiteral("?")).join(u',')));
            for (qint64 n = 1; read.step(); ++n) {
                for (int i = 0; i < columns.size(); ++i)
                    write.bind(i + 1, read.value(i));
                write.exec();
                write.reset();
                if (n % 4096 == 0 && reading.stopped())
                    throw RestoreStopped(stoppedText());
            }
            if (!srcSequence)
                continue;
            const QVariant seq = src.scalar(
                QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name=? COLLATE NOCASE ORDER BY rowid LIMIT 1"),
                {table});
            if (seq.typeId() != QMetaType::LongLong ||
                dst.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND "
                                          "name='sqlite_sequence'"))
                        .toInt() == 0)
                continue;
            const QVariant ours = dst.scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name=?"), {table});
            if (!ours.isValid())
                dst.exec(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"), {table, seq});
            else if (ours.toLongLong() < seq.toLongLong())
                dst.exec(QStringLiteral("UPDATE sqlite_sequence SET seq=? WHERE name=?"), {seq, table});
        }
        tr.commit();
    } catch (const RestoreStopped&) {
        throw;
    } catch (const std::exception&) {
        throw AppError(notCopied(entry, label));
    }
}

// A base entry on disk (raw, extracted beside its target) rebuilt into target.
void rebuildBase(const QString& entry, const QString& raw, const QString& target, EntryKind kind,
                 const QString& label, Reading& reading)
{
    {
        // A write-ahead-log mark in the header names a log that does not come with the file.
        QFile f(raw);
        if (f.open(QIODevice::ReadWrite) && f.seek(18)) {
            const QByteArray mark = f.read(2);
            if (mark == QByteArray("\x02\x02", 2) && f.seek(18))
                f.write(QByteArray("\x01\x01", 2));
        }
    }
    SqlDb src, dst;
    try {
        src.open(raw, true);
        QFile::remove(target);
        dst.open(target);
    } catch (const SqlError&) {
        throw AppError(notABase(entry));
    }
    copyIntoOwnSchema(src, dst, ownSchema(entry, kind), entry, label, reading);
    src.close();
    dst.close();
    fileutil::fsyncFile(target);
}

// A cash base held in memory rebuilt in memory: the plain form never reaches the disk.
QByteArray rebuildBaseData(const QString& entry, QByteArray& plain, const QString& label, Reading& reading)
{
    SqlDb src, dst;
    openBaseData(entry, plain, src);
    try {
        dst.open(QStringLiteral(":memory:"));
    } catch (const SqlError&) {
        throw AppError(notABase(entry));
    }
    copyIntoOwnSchema(src, dst, ownSchema(entry, EntryKind::Cash), entry, label, reading);
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(dst.handle(), "main", &size, 0);
    if (!bytes)
        throw AppError(notCopied(entry, label));
    QByteArray out(reinterpret_cast<const char*>(bytes), qsizetype(size));
    std::fill(bytes, bytes + size, 0);
    sqlite3_free(bytes);
    return out;
}

// Checks a base held in memory, never written anywhere.
void checkBaseData(const QString& entry, QByteArray& plain, const QStringList& tables, const QString& label)
{
    SqlDb db;
    openBaseData(entry, plain, db);
    checkOpenBase(db, entry, tables, label);
}

// A cash entry, sealed or plain, is checked and rebuilt in memory (a sealed one must open with
// the account key). What goes into place is sealed whenever the account key is set, so that the
// plain form never reaches the disk.
QByteArray checkedCash(const QString& entry, QByteArray data, const QString& key, const QStringList& tables,
                       const QString& label, Reading& reading)
{
    QByteArray plain;
    Wipe wipePlain{plain};
    if (basecipher::isEncrypted(data)) {
        if (!accountKeyPresent(key))
            throw AppError(QStringLiteral("В архиве файл \"%1\" зашифрован, а ключ учётной записи не задан.").arg(entry));
        try {
            plain = basecipher::decrypt(data, key);
        } catch (const basecipher::CipherError&) {
            throw AppError(QStringLiteral("В архиве файл \"%1\" не открывается ключом учётной записи или повреждён.")
                               .arg(entry));
        }
    } else {
        plain = data;
    }
    Wipe wipeData{data};
    checkBaseData(entry, plain, tables, label);
    QByteArray rebuilt = rebuildBaseData(entry, plain, label, reading);
    Wipe wipeRebuilt{rebuilt};
    return accountKeyPresent(key) ? basecipher::encrypt(rebuilt, key) : QByteArray(rebuilt.constData(), rebuilt.size());
}

// A contract template is a document the composer opens: RTF, or DOCX where the template's name
// lets the composer tell it by content (".docx", ".doc").
void checkContract(const QString& entry, const QString& file, const QString& target)
{
    const QString bad =
        QStringLiteral("В архиве файл \"%1\" не является шаблоном договора (документом DOCX или RTF) или повреждён. "
                       "Базы не заменены.")
            .arg(entry);
    // A template is a few megabytes at most; reading a huge entry whole proves nothing.
    if (QFileInfo(file).size() > 64 * 1024 * 1024)
        throw AppError(bad);
    const QByteArray data = fileutil::readAll(file);
    const richtext::Format got = richtext::sniff(data);
    const bool rtfName = richtext::formatOfName(target) == richtext::Format::Rtf;
    if (got != richtext::Format::Rtf && (got != richtext::Format::Docx || rtfName))
        throw AppError(bad);
    try {
        QTextDocument doc;
        if (got == richtext::Format::Rtf)
            richtext::readRtf(data, doc);
        else
            richtext::readDocx(data, doc);
    } catch (const std::exception&) {
        throw AppError(bad);
    }
}

// The contract template's target must be a rich-text file inside the home folder: the setting
// that names it travels in the archive too, so it may name any file the user can write.
void checkContractTarget(const QString& entry, const QString& target, const QString& homeDir)
{
    if (!insideFolder(target, homeDir))
        throw AppError(QStringLiteral("Файл \"%1\" из архива должен заменить шаблон договора \"%2\", а он находится "
                                      "вне папки программы \"%3\". Базы не заменены; снимите отметку с этого файла, "
                                      "чтобы восстановить остальные.")
                           .arg(entry, QDir::toNativeSeparators(target), QDir::toNativeSeparators(homeDir)));
    const richtext::Format f = richtext::formatOfName(target);
    if (f != richtext::Format::Docx && f != richtext::Format::Rtf && f != richtext::Format::Doc)
        throw AppError(QStringLiteral("Файл \"%1\" из архива должен заменить шаблон договора \"%2\", а это не файл "
                                      "DOCX или RTF. Базы не заменены; снимите отметку с этого файла, чтобы "
                                      "восстановить остальные.")
                           .arg(entry, QDir::toNativeSeparators(target)));
}

// The settings store that comes back is rebuilt from its key/value rows alone, into a store of
// the program's own schema: a trigger or view of the archive's could otherwise rewrite a place
// on any later write. Its places (the cash base, the template, the archive and document
// folders, certificate files) stay this installation's: another machine's, or a hostile one's,
// would lead the next start to a file outside the home.
void rebuildSettings(const QString& entry, const QString& raw, const QString& target, const TRestorePaths& p)
{
    try {
        const std::shared_ptr<TAppSettings> own = p.settings ? p.settings : std::make_shared<TAppSettings>(p.homeDir);
        own->rebuildInto(raw, target);
        const std::unique_ptr<TAppSettings> rebuilt = TAppSettings::atFile(target);
        auto batch = rebuilt->batch();
        if (!p.cashBasePath.isEmpty())
            rebuilt->set(setting::cashBase, p.cashBasePath);
        if (!p.contractPath.isEmpty())
            rebuilt->set(setting::contractTemplate, p.contractPath);
        batch.commit();
    } catch (const std::exception&) {
        throw AppError(QStringLiteral("В архиве файл \"%1\" не является базой \"Настройки\" или повреждён. "
                                      "Базы не заменены.")
                           .arg(entry));
    }
}

// Backup beside a file while it is being replaced (a hard link: the file itself never goes away).
QString backupOf(const QString& target)
{
    const QFileInfo fi(target);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".restore-old");
}

bool renameFile(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

QString archivePath(const TAppSettings& ini, const QString& homeDir)
{
    const QString folder = ini.get(setting::archiveFolder, QDir(homeDir).filePath(QStringLiteral("Sp")));
    return QDir(QDir::fromNativeSeparators(folder)).filePath(kArchive);
}

QString contractPath(const TAppSettings& ini, const QString& homeDir)
{
    return QDir::fromNativeSeparators(
        ini.get(setting::contractTemplate, QDir(homeDir).filePath(QStringLiteral("Sh/ДОГОВОР НА РЕМОНТ.docx"))));
}

TRestorePaths restorePathsFor(const TMainState& state, const TAppSettings& ini)
{
    TRestorePaths p;
    p.homeDir = state.home().dir();
    p.contractPath = contractPath(ini, state.home().dir());
    // Set at start-up, or since by the user's own choice of a cash file or folder; the store is
    // not read again for it.
    p.cashBasePath = state.CashBasePath.isEmpty() ? QDir(state.home().dir()).filePath(QStringLiteral("Sp/cashbase.db"))
                                                  : state.CashBasePath;
    p.accountKey = state.AccountKey;
    p.settings = settingsOf(state);
    return p;
}

bool insideFolder(const QString& path, const QString& folder)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(path) || !QDir::isAbsolutePath(folder))
        return false;
    const QString root = QDir::cleanPath(folder);
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(root + QLatin1Char('/')))
        return false;
    // A folder on the way may be a link out of the home folder: the deepest one that exists
    // must resolve inside the home folder as it resolves itself.
    QString dir = QFileInfo(clean).absolutePath();
    while (!QFileInfo::exists(dir) && dir.size() > root.size())
        dir = QFileInfo(dir).absolutePath();
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    const QString realDir = QFileInfo(dir).canonicalFilePath();
    if (realRoot.isEmpty() || realDir.isEmpty())
        return false;
    return realDir == realRoot || realDir.startsWith(realRoot + QLatin1Char('/'));
}

QStringList tablesOfBase(const QString& entry, const QString& target, const TRestorePaths& p)
{
    if (!p.cashBasePath.isEmpty() && target == p.cashBasePath)
        return {QStringLiteral("cash"), QStringLiteral("customer")};
    if (entry == TAppSettings::fileName())
        return {QStringLiteral("KEYS"), QStringLiteral("SECTIONS")};
    if (entry == QStringLiteral("listmat.db"))
        return {QStringLiteral("list1")};
    if (entry == QStringLiteral("mydoc.db"))
        return {QStringLiteral("documents"), QStringLiteral("drafts")};
    if (entry == QStringLiteral("peoplebase.db"))
        return {QStringLiteral("Contractor"), QStringLiteral("Customer")};
    if (entry == QStringLiteral("price.db"))
        return {QStringLiteral("price1"), QStringLiteral("resurs1")};
    return {};
}

std::optional<TEntryTarget> targetFor(const QString& entry, const TRestorePaths& p)
{
    // Only bare names that a base or the template has; anything else could point anywhere.
    if (entry.isEmpty() || entry.contains(QLatin1Char('/')) || entry.contains(QLatin1Char('\\')) ||
        entry == QStringLiteral(".") || entry == QStringLiteral(".."))
        return std::nullopt;
    if (!p.contractPath.isEmpty() && entry == QFileInfo(p.contractPath).fileName())
        return TEntryTarget{EntryKind::Contract, p.contractPath, QStringLiteral("Договор")};
    if (!p.cashBasePath.isEmpty() &&
        (entry == QFileInfo(p.cashBasePath).fileName() || entry == QStringLiteral("cashbase.db")))
        return TEntryTarget{EntryKind::Cash, p.cashBasePath, QStringLiteral("Касса")};
    if (entry == TAppSettings::fileName())
        return TEntryTarget{EntryKind::Settings, QDir(p.homeDir).filePath(entry), QStringLiteral("Настройки")};
    const int i = int(kSpBases.indexOf(entry));
    if (i >= 0)
        return TEntryTarget{EntryKind::Base, QDir(p.homeDir).filePath(QStringLiteral("Sp/") + entry), kSpLabels[i]};
    return std::nullopt;
}

QString entryLabel(const QString& entry, const TRestorePaths& p)
{
    const auto t = targetFor(entry, p);
    return t ? t->label : QString();
}

std::optional<QString> destinationFor(const QString& entry, const TRestorePaths& p)
{
    const auto t = targetFor(entry, p);
    if (!t)
        return std::nullopt;
    return t->path;
}

QStringList listArchive(const QString& zipPath)
{
    ZipReader z(zipPath);
    QStringList names;
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(z.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!name)
            throw AppError(damaged(zipPath, z.error()));
        names << QString::fromUtf8(name);
    }
    return names;
}

void writeBasesArchive(const QString& zipPath, const QStringList& files)
{
    QDir().mkpath(QFileInfo(zipPath).absolutePath());
    const QString tmp = fileutil::tempPathFor(zipPath);
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(tmp).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        throw AppError(QStringLiteral("Не удалось записать файл \"%1\"").arg(zipPath));
    auto fail = [&] {
        zip_discard(za);
        QFile::remove(tmp);
        throw AppError(QStringLiteral("Не удалось записать файл \"%1\"").arg(zipPath));
    };
    for (const QString& f : files) {
        if (!QFileInfo(f).isFile())
            continue;
        zip_source_t* src = zip_source_file(za, QFile::encodeName(f).constData(), 0, -1);
        if (!src)
            fail();
        const QByteArray name = QFileInfo(f).fileName().toUtf8();
        const zip_int64_t idx = zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            zip_source_free(src);
            fail();
        }
        zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(za) != 0)
        fail();
    fileutil::commitAtomic(tmp, zipPath);
}

struct TPreparedRestore::Item {
    QString entry, target, temp, label;
    EntryKind kind = EntryKind::Base;
    zip_int64_t index = -1;
    bool moved = false, hadOld = false;
};

TPreparedRestore::TPreparedRestore() = default;

TPreparedRestore::~TPreparedRestore()
{
    dropTemps();
}

void TPreparedRestore::dropTemps()
{
    for (Item& it : items_)
        if (!it.temp.isEmpty()) {
            QFile::remove(it.temp);
            QFile::remove(it.temp + QStringLiteral("-journal"));
            it.temp.clear();
        }
}

std::unique_ptr<TPreparedRestore> prepareRestore(const QString& zipPath, const QStringList& chosen,
                                                 const TRestorePaths& p, const TRestoreLimits& limits,
                                                 const TRestoreProgress& progress)
{
    auto prepared = std::unique_ptr<TPreparedRestore>(new TPreparedRestore);
    std::vector<TPreparedRestore::Item>& items = prepared->items_;
    // Every name and target is settled before anything on disk is touched.
    QStringList targets;
    for (const QString& e : chosen) {
        const auto t = targetFor(e, p);
        if (!t)
            throw AppError(QStringLiteral("В архиве файл \"%1\" не относится к базам программы: архив не восстановлен, "
                                          "базы не заменены.")
                               .arg(e));
        if (t->kind == EntryKind::Contract)
            checkContractTarget(e, t->path, p.homeDir);
        if (targets.contains(t->path))
            throw AppError(QStringLiteral("В архиве несколько файлов для \"%1\": архив не восстановлен, базы не заменены.")
                               .arg(QDir::toNativeSeparators(t->path)));
        targets << t->path;
        TPreparedRestore::Item it;
        it.entry = e;
        it.target = t->path;
        it.label = t->label;
        it.kind = t->kind;
        items.push_back(it);
    }
    if (items.empty())
        return prepared;

    ZipReader z(zipPath);
    Reading reading;
    reading.progress = &progress;
    for (TPreparedRestore::Item& it : items) {
        it.index = zip_name_locate(z.get(), it.entry.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
        if (it.index < 0)
            throw AppError(damaged(zipPath, it.entry));
        reading.total += std::min(declaredSize(z.get(), it.index), limits.limitFor(it.kind));
        QDir().mkpath(QFileInfo(it.target).absolutePath());
        // Left by a restore that was killed: its backup link and its extracted copies.
        QFile::remove(backupOf(it.target));
        fileutil::removeStaleTemps(it.target);
    }
    for (TPreparedRestore::Item& it : items) {
        const qint64 limit = limits.limitFor(it.kind);
        it.temp = fileutil::tempPathFor(it.target);
        if (it.kind == EntryKind::Cash) {
            // Checked whatever its file name.
            const QByteArray data =
                checkedCash(it.entry, readEntryToMemory(z.get(), it.index, it.entry, zipPath, it.target, limit, reading),
                            p.accountKey, tablesOfBase(it.entry, it.target, p), it.label, reading);
            writeTemp(it.entry, it.temp, data, limits);
            continue;
        }
        const Budget budget = diskBudget(it.entry, declaredSize(z.get(), it.index), limit, limits, it.target);
        if (it.kind == EntryKind::Contract) {
            extractTo(z.get(), it.index, it.entry, zipPath, it.temp, budget, reading);
            checkContract(it.entry, it.temp, it.target);
            continue;
        }
        // The archive's own file of a base is read once and let go; only a base rebuilt in the
        // program's own layout goes in.
        const QString raw = fileutil::tempPathFor(it.target);
        struct Drop {
            QString path;
            ~Drop()
            {
                for (const char* side : {"", "-journal", "-wal", "-shm"})
                    QFile::remove(path + QLatin1String(side));
            }
        } drop{raw};
        extractTo(z.get(), it.index, it.entry, zipPath, raw, budget, reading);
        checkBase(it.entry, raw, tablesOfBase(it.entry, it.target, p), it.label);
        // The rebuilt copy needs about as much room again.
        diskBudget(it.entry, QFileInfo(raw).size(), limit, limits, it.target);
        if (it.kind == EntryKind::Settings)
            rebuildSettings(it.entry, raw, it.temp, p);
        else
            rebuildBase(it.entry, raw, it.temp, it.kind, it.label, reading);
    }
    return prepared;
}

QStringList commitRestore(TPreparedRestore& prepared, const TRestoreHooks& hooks)
{
    std::vector<TPreparedRestore::Item>& items = prepared.items_;
    if (items.empty())
        return {};
    if (hooks.closeBases)
        hooks.closeBases();
    QStringList replaced;
    try {
        for (TPreparedRestore::Item& it : items) {
            // Closing the bases must have left the prepared copy alone.
            if (it.temp.isEmpty() || !QFileInfo::exists(it.temp))
                throw AppError(QStringLiteral("Не удалось заменить файл \"%1\"").arg(it.target));
            it.hadOld = QFileInfo::exists(it.target);
            if (it.hadOld && ::link(QFile::encodeName(it.target).constData(),
                                    QFile::encodeName(backupOf(it.target)).constData()) != 0)
                throw AppError(QStringLiteral("Не удалось заменить файл \"%1\"").arg(it.target));
            if (!renameFile(it.temp, it.target))
                throw AppError(QStringLiteral("Не удалось заменить файл \"%1\"").arg(it.target));
            it.moved = true;
            it.temp.clear();
            replaced << it.target;
        }
    } catch (...) {
        // Back to the old files, each again by one rename.
        for (TPreparedRestore::Item& it : items) {
            if (it.moved) {
                if (it.hadOld)
                    renameFile(backupOf(it.target), it.target);
                else
                    QFile::remove(it.target);
            } else {
                QFile::remove(backupOf(it.target));
            }
        }
        prepared.dropTemps();
        if (hooks.reopenBases)
            hooks.reopenBases();
        throw;
    }
    for (const TPreparedRestore::Item& it : items) {
        QFile::remove(backupOf(it.target));
        fileutil::fsyncFile(QFileInfo(it.target).absolutePath());
    }
    if (hooks.reopenBases)
        hooks.reopenBases();
    return replaced;
}

QStringList restoreEntries(const QString& zipPath, const QStringList& chosen, const TRestorePaths& p,
                           const TRestoreHooks& hooks, const TRestoreLimits& limits)
{
    const auto prepared = prepareRestore(zipPath, chosen, p, limits);
    return commitRestore(*prepared, hooks);
}

} // namespace vort::restore
