/*
 * Keeps settings as rows of two SQLite tables, SECTIONS and KEYS, linked by SECTION_ID. The typed
 * reads all end in readRaw and turn its text into a number or fall back to the caller's default;
 * the typed writes turn their value into text and end in WriteString. Before touching db_, these
 * paths lock mutex_ and call ensureOpen, which opens the file on demand, so even const reads may
 * open or reopen the connection. The lock is recursive. BeginUpdate holds one transaction in
 * batch_, and writes join it instead of starting their own.
 */
#include "dbstore/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <sys/stat.h>

using vort::AppError;

TSQLiteIniFile::TSQLiteIniFile(const QString& fileName) : fileName_(fileName) {}

TSQLiteIniFile::~TSQLiteIniFile() {
    // Writes of an open batch are kept, as single writes would have been; a failed commit rolls
    // the batch back.
    try {
        if (batchDepth_ > 0) {
            // Nested groups left open collapse into one: with a depth of 3, setting 1 lets a
            // single EndUpdate reach 0 and commit.
            batchDepth_ = 1;
            EndUpdate();
        }
    } catch (...) {
    }
}

// Each statement has "if not exists", so ensureOpen can run the script again on a store that has
// it. The delete triggers work both ways: a deleted section takes its keys along, and the last key
// deleted takes its section. They stop by themselves, because the second delete finds no row. The
// unique indexes are needed by WriteString, whose INSERT OR IGNORE and ON CONFLICT rely on them.
QString TSQLiteIniFile::createScript() {
    const QStringList lines{
        QStringLiteral("create table if not exists SECTIONS("),
        QStringLiteral("  SECTION_ID integer primary key,"),
        QStringLiteral("  SECTION_NAME text collate systemnocase);"),
        QStringLiteral("create unique index if not exists IDX_SECTIONS_NK on SECTIONS (SECTION_NAME);"),
        QStringLiteral("create table if not exists KEYS("),
        QStringLiteral("  KEY_ID integer primary key,"),
        QStringLiteral("  SECTION_ID integer,"),
        QStringLiteral("  KEY_NAME text collate systemnocase,"),
        QStringLiteral("  KEY_VALUE blob);"),
        QStringLiteral("create unique index if not exists IDX_KEYS_NK on KEYS (SECTION_ID, KEY_NAME);"),
        QStringLiteral("create trigger if not exists SECTIONS_AD after delete on SECTIONS for each row begin"),
        QStringLiteral("  delete from KEYS where SECTION_ID = old.SECTION_ID;"),
        QStringLiteral("end;"),
        QStringLiteral("create trigger if not exists SECTIONS_AU after update of SECTION_ID on SECTIONS "
                       "for each row begin"),
        QStringLiteral("  update KEYS set SECTION_ID = new.SECTION_ID where SECTION_ID = old.SECTION_ID;"),
        QStringLiteral("end;"),
        QStringLiteral("create trigger if not exists KEYS_AD after delete on KEYS for each row"),
        QStringLiteral("  when not exists (select 1 from KEYS where SECTION_ID = old.SECTION_ID) begin"),
        QStringLiteral("  delete from SECTIONS where SECTION_ID = old.SECTION_ID;"),
        QStringLiteral("end;"),
    };
    return lines.join(QStringLiteral("\r\n"));
}

bool TSQLiteIniFile::isPlaceKey(const QString& section, const QString& key) {
    return section.compare(QStringLiteral("Path"), Qt::CaseInsensitive) == 0 ||
           key.endsWith(QStringLiteral("CA"), Qt::CaseInsensitive);
}

namespace {
// Callers read the columns by position: 0 section, 1 key, 2 value. KEY_VALUE is declared blob,
// hence the cast. KEY_ID gives the order of first writing, since an overwritten key keeps its id.
const QString kRowsInOrder = QStringLiteral(
    "SELECT s.SECTION_NAME, k.KEY_NAME, CAST(k.KEY_VALUE AS TEXT) FROM KEYS k JOIN SECTIONS s "
    "ON s.SECTION_ID = k.SECTION_ID ORDER BY k.KEY_ID");
} // namespace

QVector<QStringList> TSQLiteIniFile::allRows() const {
    const std::lock_guard lock(mutex_);
    if (!ensureOpen(false))
        return {};
    return db_.rows(kRowsInOrder);
}

void TSQLiteIniFile::rebuildFrom(const QString& foreign, const QString& target, const TSQLiteIniFile& own) {
    QVector<QStringList> rows;
    try {
        vort::SqlDb src;
        src.open(foreign, true);
        // Reading runs none of the file's own code; nothing is written to it either.
        src.exec(QStringLiteral("PRAGMA trusted_schema=OFF; PRAGMA query_only=ON;"));
        // All rows are in memory before target is touched, so an unreadable source leaves target
        // as it was.
        rows = src.rows(kRowsInOrder);
    } catch (const std::exception&) {
        throw AppError(QStringLiteral("Файл настроек \"%1\" повреждён или не является базой данных.")
                           .arg(QDir::toNativeSeparators(foreign)));
    }
    // The writes below add or update rows, so an old file here would mix its own rows into the
    // result.
    QFile::remove(target);
    TSQLiteIniFile out(target);
    out.BeginUpdate();
    for (const QStringList& r : rows) {
        if (r.value(0).isEmpty() || r.value(1).isEmpty() || isPlaceKey(r.value(0), r.value(1)))
            continue;
        out.WriteString(r.value(0), r.value(1), r.value(2));
    }
    for (const QStringList& r : own.allRows())
        if (isPlaceKey(r.value(0), r.value(1)))
            out.WriteString(r.value(0), r.value(1), r.value(2));
    // Called explicitly because the destructor swallows a failed commit, while here it must reach
    // the caller. The group has to end before the connection closes.
    out.EndUpdate();
    out.db_.close();
}

// Compares device and inode with those noted at opening. A file renamed over the path has another
// inode, and a removed one makes stat fail; both give false.
bool TSQLiteIniFile::sameFileOpen() const {
    struct stat st {};
    return ::stat(QFile::encodeName(fileName_).constData(), &st) == 0 && quint64(st.st_dev) == openDev_ &&
           quint64(st.st_ino) == openIno_;
}

bool TSQLiteIniFile::ensureOpen(bool forWrite) const {
    if (db_.isOpen()) {
        // Inside a batch the file is ours; outside one, a file put in its place is read afresh.
        if (batch_ || sameFileOpen())
            return true;
        db_.close();
    }
    const QFileInfo fi(fileName_);
    if (!forWrite && !fi.exists())
        return false;
    // A file of 0 bytes passes, as SQLite takes it for a new base. Other content is refused before
    // the connection could write to it.
    if (fi.exists() && fi.size() > 0 && !vort::isSqliteFile(fileName_))
        throw AppError(QStringLiteral("Файл настроек \"%1\" повреждён или не является базой данных. "
                                      "Файл оставлен без изменений.")
                           .arg(QDir::toNativeSeparators(fileName_)));
    QDir().mkpath(fi.absolutePath());
    db_.open(fileName_);
    struct stat st {};
    // Taken after opening, because opening may have just created the file.
    if (::stat(QFile::encodeName(fileName_).constData(), &st) == 0) {
        openDev_ = quint64(st.st_dev);
        openIno_ = quint64(st.st_ino);
    }
    try {
        // Creating the schema of an existing store writes nothing.
        if (!db_.tableExists(QStringLiteral("KEYS")) || !db_.tableExists(QStringLiteral("SECTIONS")) || forWrite) {
            // A new store is made in one commit, not one wait for the disk per table and trigger.
            vort::SqlTransaction create(db_);
            // A read gets here too when the file exists but lacks one of the tables, for example
            // when it is empty.
            db_.exec(createScript());
            create.commit();
        }
    } catch (const AppError& e) {
        // Left open, the connection would pass the check at the top of the next call and a store
        // without its tables would count as ready.
        db_.close();
        throw AppError(QStringLiteral("Файл настроек \"%1\" повреждён или недоступен.\n%2")
                           .arg(QDir::toNativeSeparators(fileName_), e.message()));
    }
    return true;
}

// A missing file and a missing row both give nullopt. A row with an empty value is present, so
// ReadString then returns the empty text and not the default.
std::optional<QString> TSQLiteIniFile::readRaw(const QString& section, const QString& key) const {
    const std::lock_guard lock(mutex_);
    if (!ensureOpen(false))
        return std::nullopt;
    auto st = db_.prepare(QStringLiteral(
        "SELECT k.KEY_VALUE FROM KEYS k JOIN SECTIONS s ON s.SECTION_ID = k.SECTION_ID "
        "WHERE s.SECTION_NAME = ?1 AND k.KEY_NAME = ?2"));
    st.bind(1, section).bind(2, key);
    if (!st.step())
        return std::nullopt;
    return st.text(0);
}

QString TSQLiteIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    return readRaw(section, key).value_or(def);
}

// " 12 " gives 12; "1.5", "yes", an empty text or a number beyond 64 bits gives nullopt, so the
// caller's default applies.
std::optional<qint64> TSQLiteIniFile::readWhole(const QString& section, const QString& key) const {
    const auto v = readRaw(section, key);
    if (!v)
        return std::nullopt;
    bool ok = false;
    const qint64 n = v->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

qint64 TSQLiteIniFile::ReadInteger(const QString& section, const QString& key, qint64 def) const {
    return readWhole(section, key).value_or(def);
}

bool TSQLiteIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    const auto n = readWhole(section, key);
    return n ? *n != 0 : def;
}

double TSQLiteIniFile::ReadFloat(const QString& section, const QString& key, double def) const {
    const auto v = readRaw(section, key);
    if (!v)
        return def;
    bool ok = false;
    const double d = QLocale::c().toDouble(v->trimmed(), &ok);
    return ok ? d : def;
}

bool TSQLiteIniFile::ValueExists(const QString& section, const QString& key) const {
    return readRaw(section, key).has_value();
}

void TSQLiteIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    const std::lock_guard lock(mutex_);
    ensureOpen(true);
    // Outside a batch the section and key rows are committed together. Inside one no transaction
    // may be started, as SQLite does not nest BEGIN.
    std::unique_ptr<vort::SqlTransaction> own;
    if (!batch_)
        own = std::make_unique<vort::SqlTransaction>(db_);
    // An existing section is left as first spelled. The id is then read by name, because an
    // ignored insert yields no new row id.
    db_.exec(QStringLiteral("INSERT OR IGNORE INTO SECTIONS (SECTION_NAME) VALUES (?1)"), {section});
    const qint64 sectionId =
        db_.scalar(QStringLiteral("SELECT SECTION_ID FROM SECTIONS WHERE SECTION_NAME = ?1"), {section})
            .toLongLong();
    db_.exec(QStringLiteral("INSERT INTO KEYS (SECTION_ID, KEY_NAME, KEY_VALUE) VALUES (?1, ?2, ?3) "
                            "ON CONFLICT (SECTION_ID, KEY_NAME) DO UPDATE SET KEY_VALUE = excluded.KEY_VALUE"),
             {sectionId, key, value});
    if (own)
        own->commit();
}

void TSQLiteIniFile::WriteInteger(const QString& section, const QString& key, qint64 value) {
    WriteString(section, key, QString::number(value));
}

void TSQLiteIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TSQLiteIniFile::WriteFloat(const QString& section, const QString& key, double value) {
    // The fewest digits that read back as the same double: 0.1 is stored as "0.1".
    WriteString(section, key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

// When the key was the last of its section, the KEYS_AD trigger removes the section row as well.
void TSQLiteIniFile::DeleteKey(const QString& section, const QString& key) {
    const std::lock_guard lock(mutex_);
    if (!ensureOpen(false))
        return;
    db_.exec(QStringLiteral("DELETE FROM KEYS WHERE KEY_NAME = ?2 AND SECTION_ID IN "
                            "(SELECT SECTION_ID FROM SECTIONS WHERE SECTION_NAME = ?1)"),
             {section, key});
}

void TSQLiteIniFile::BeginUpdate() {
    const std::lock_guard lock(mutex_);
    if (batchDepth_ > 0) {
        ++batchDepth_;
        return;
    }
    // Must come before the transaction, since it may close and reopen db_. The depth is set last,
    // so a failure here leaves no group counted.
    ensureOpen(true);
    batch_ = std::make_unique<vort::SqlTransaction>(db_);
    batchDepth_ = 1;
}

void TSQLiteIniFile::EndUpdate() {
    const std::lock_guard lock(mutex_);
    if (batchDepth_ == 0 || --batchDepth_ > 0 || !batch_)
        return;
    // batch_ is emptied before the commit, so even after a failed one later writes start their own
    // transactions.
    auto b = std::move(batch_);
    b->commit();
}
