/*
 * Runs the restore against real files in temporary folders: archives are built by the program's
 * own writer or raw with libzip, restored through TExtractZip or restoreEntries, and the outcome
 * is compared by hash, by rows or through Python's sqlite3. RestoreHome supplies targets whose
 * generation is "old" and an archive whose generation is "new", so the value found in a base tells
 * which side it came from. Work that needs a kill, a mount or a peak memory of its own runs in a
 * child process: a test named Child..., which skips itself unless an environment variable gives it
 * a folder or an archive, and which reports by announced steps.
 */
#include "dbstore/restore/BaseArchive.h"
#include "platform/BaseCipher.h"
#include "dbstore/restore/ExtractZip.h"
#include "dbstore/IniFile.h"
#include "dbstore/Settings.h"
#include "platform/tests/KillRun.h"
#include "dbstore/MainState.h"
#include "platform/TrustKeys.h"
#include "dbstore/restore/tests/RestoreFixture.h"
#include "platform/Services.h"
#include "dbstore/ModuleSQL_m.h"
#include "dbstore/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>

#include <QTextDocument>

#include <gtest/gtest.h>
#include <zip.h>

#include <sys/resource.h>
#include <sys/statvfs.h>

#include <atomic>


using namespace vort;
using namespace vort::restore;
using vort::test::RestoreHome;
using vort::test::TempDir;
using vort::test::contractDocx;
using vort::test::generationOf;
using vort::test::hashOf;

namespace {

// An archive written entry by entry with libzip, names as given.
void rawZip(const QString& path, const QList<QPair<QByteArray, QByteArray>>& entries, bool store = false)
{
    // Starts from no file, so nothing of an archive that an earlier case left under this path can
    // remain in the new one.
    QFile::remove(path);
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_TRUE(za);
    // zip_source_buffer neither copies nor frees the data when its last argument is 0, and libzip
    // reads it only in zip_close. The arrays must therefore live until then. When the vector grows
    // it moves the QByteArray handles and not the bytes they point to, so the pointers already
    // given to libzip stay valid.
    std::vector<QByteArray> keep;
    for (const auto& [name, data] : entries) {
        keep.push_back(data);
        zip_source_t* s = zip_source_buffer(za, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        // The name goes in unchanged, which lets a test make entries such as "../../x" that
        // writeBasesArchive, working with bare file names, cannot produce. The flag marks it as
        // UTF-8 for the Cyrillic names. libzip returns -1 for a name that is already in the
        // archive, so one call cannot add the same name twice.
        const zip_int64_t i = zip_file_add(za, name.constData(), s, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0);
        // A stored entry holds its bytes as they are, so the CRC case can find a piece of the base
        // inside the archive and change it; in deflated data it could not be found.
        if (store)
            zip_set_file_compression(za, zip_uint64_t(i), ZIP_CM_STORE, 0);
    }
    // The archive is written only here. A failed ASSERT leaves just this function, so the calling
    // test goes on and fails later at its own checks.
    ASSERT_EQ(zip_close(za), 0);
}

// The contract template comes first and then h.bases in their order, so two snapshots can be
// compared as lists. A file that cannot be read gives an empty hash, which makes a vanished file
// show up as a change too.
QList<QByteArray> hashes(const RestoreHome& h)
{
    QList<QByteArray> l{hashOf(h.paths.contractPath)};
    for (const QString& b : h.bases)
        l << hashOf(b);
    return l;
}

// Sets an environment variable for one scope.
struct ScopedEnv {
    // Only the pointer is kept and the destructor uses it again, so the name must outlive the
    // object; the tests pass string literals.
    const char* name;
    // Null when the variable was not set. The destructor tells that apart from a variable set to
    // an empty value, and removes it again instead of leaving it empty.
    QByteArray old;
    ScopedEnv(const char* n, const QString& value) : name(n), old(qgetenv(n)) { qputenv(n, value.toUtf8()); }
    ~ScopedEnv()
    {
        if (old.isNull())
            qunsetenv(name);
        else
            qputenv(name, old);
    }
};

// Every file and folder below root, except those below the given folders.
QStringList treeOutside(const QString& root, const QStringList& except)
{
    QStringList out;
    // Hidden brings in names that start with a dot, and System brings in links whose target is
    // missing, so a leftover of either kind is part of the snapshot.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        bool skip = false;
        // The slash belongs to the prefix, so that a sibling with a longer name is kept: with
        // "/r/home" excepted, "/r/home/x" is skipped and "/r/home2" is not. The excepted folder
        // itself is skipped by the equality test.
        for (const QString& e : except)
            skip = skip || f == e || f.startsWith(e + QLatin1Char('/'));
        if (!skip)
            out << f;
    }
    // QDirIterator promises no order; sorted, two snapshots of an unchanged tree are equal.
    out.sort();
    return out;
}

// The archive as an exit writes it, from files whose names are the entries' names.
QString packOf(const TempDir& dir, const QString& name, const QList<QPair<QString, QByteArray>>& files)
{
    // A folder for each pack, because the file name becomes the entry name: two archives that both
    // hold "update.pem" would otherwise write to the same file.
    const QString folder = dir.file(QStringLiteral("pack/") + name);
    QDir().mkpath(folder);
    QStringList list;
    for (const auto& [file, data] : files) {
        list << folder + QLatin1Char('/') + file;
        // Null data creates no file, but the path stays in the list; writeBasesArchive leaves
        // missing files out, so such a pair adds no entry. Empty data that is not null makes an
        // empty file.
        if (!data.isNull())
            vort::fileutil::writeAtomic(list.last(), data);
    }
    const QString zip = folder + QStringLiteral(".zip");
    writeBasesArchive(zip, list);
    return zip;
}

// A settings store with the given keys of section Path, as another installation archives it.
QByteArray settingsWith(const TempDir& dir, const QList<QPair<QString, QString>>& pathKeys)
{
    // The random number keeps two stores made in one folder apart.
    const QString f = dir.file(QStringLiteral("settings-") + QString::number(QRandomGenerator::global()->generate()));
    {
        // The inner scope ends the store object before its file is read as bytes, so that what was
        // written through it is in the file.
        TSQLiteIniFile ini(f);
        for (const auto& [key, value] : pathKeys)
            ini.WriteString(QStringLiteral("Path"), key, value);
    }
    const QByteArray data = vort::fileutil::readAll(f);
    QFile::remove(f);
    return data;
}

// Returns the bytes of a plain cash base of generation "new". makeBase chooses the tables by the
// file's name, so the file must be called "mycash.db" or "cashbase.db" while it is made; the
// entry's name is given later by whoever packs the bytes.
QByteArray cashBase(const TempDir& dir)
{
    const QString f = dir.file(QStringLiteral("mycash.db"));
    vort::test::makeBase(f, QStringLiteral("new"));
    const QByteArray data = vort::fileutil::readAll(f);
    QFile::remove(f);
    return data;
}

// Text that is neither a document nor a database. The tests pack it under the names of key files,
// where the name must be refused, and as the contract template, where the content must be.
const QByteArray kAttackerPem("-----BEGIN PUBLIC KEY-----\n"
                              "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE8f1TvPjQ3dOQKZmrPDzbXYj4fCnp\n"
                              "8XcYtYJwGSXmQJ5N1xCj0bJLh9ZtK8RoK7U+3H8nYl6ZpV7K4dTQm5Xb3A==\n"
                              "-----END PUBLIC KEY-----\n");

} // namespace

// Archive A carries only a settings store whose contract and cash paths name the program's trust
// keys in ~/.config; archive B then carries the keys. Restored one after the other through the
// restore window, as the user would, nothing appears outside the home folder and the keys the
// program trusts stay what they were.
TEST(RestoreArchive, TwoArchivesCannotWriteOutsideTheHomeNorReplaceTheKeys)
{
    TempDir root;
    // Both variables lead into the temporary tree. A file written below the configuration folder
    // would then be seen by treeOutside, and the folders of the user who runs the tests play no
    // part.
    const ScopedEnv home("HOME", root.file(QStringLiteral("user")));
    const ScopedEnv config("XDG_CONFIG_HOME", root.file(QStringLiteral("user/.config")));
    const QString keys = root.file(QStringLiteral("user/.config/vort/keys"));
    // Both keys are read before the first restore and compared with what trustKey gives at the
    // end, which shows that the restores changed nothing in what the program trusts.
    const QString updateKey = vort::trustkeys::trustKey(QStringLiteral("update"));
    const QString pluginKey = vort::trustkeys::trustKey(QStringLiteral("plugin"));

    // A fresh home, as the program made it at start-up.
    TMainState state;
    state.setHome(root.file(QStringLiteral("user/Ворт-Смета")));
    state.CashBasePath = state.home().dir() + QStringLiteral("/Sp/cashbase.db");
    for (const char* sub : {"Sh", "Sp", "Sm"})
        QDir().mkpath(state.home().dir() + QLatin1Char('/') + QLatin1String(sub));

    // Entries are matched to targets by the file names of the contract and cash paths. If these
    // two values were taken over, an entry "update.pem" would count as the contract template and
    // "plugin.pem" as the cash base, and both would be written into the keys folder.
    const QString a = packOf(root, QStringLiteral("a"),
                             {{QStringLiteral("IniFile.db"),
                               settingsWith(root, {{QStringLiteral("Contract"), keys + QStringLiteral("/update.pem")},
                                                   {QStringLiteral("Cashbook"), keys + QStringLiteral("/plugin.pem")}})}});
    const QString b = packOf(root, QStringLiteral("b"),
                             {{QStringLiteral("update.pem"), kAttackerPem}, {QStringLiteral("plugin.pem"), kAttackerPem}});
    // A key's name holding a real document: refused by its name all the same.
    const QString c = packOf(root, QStringLiteral("c"),
                             {{QStringLiteral("update.pem"), contractDocx(QStringLiteral("-----BEGIN PUBLIC KEY-----"))}});
    // Alone in its archive, because the refusal of b is expected to name "update.pem" and so tells
    // nothing about this second name.
    const QString d = packOf(root, QStringLiteral("d"), {{QStringLiteral("plugin.pem"), kAttackerPem}});
    const QString e = packOf(root, QStringLiteral("e"), {{QStringLiteral("cashbase.db"), cashBase(root)}});
    // Taken after all five archives are packed, so the packs themselves belong to the snapshot and
    // only what the restores add or remove outside the home can make it differ.
    const QStringList before = treeOutside(root.path(), {state.home().dir()});

    // Each restore through a window opened anew, which reads the settings as they are then.
    auto restore = [&](const QString& zip, ScriptedMessages& msgs) {
        QString at;
        TRestorePaths paths;
        {
            // The paths are worked out anew on each call. The restores after archive a therefore
            // see whatever places it left in the settings; paths kept from the first call would
            // hide a place taken from the archive.
            const auto ini = TAppSettings::atFile(state.home().dir() + QStringLiteral("/IniFile.db"));
            at = archivePath(*ini, state.home().dir());
            paths = restorePathsFor(state, *ini);
        }
        // QFile::copy refuses to overwrite, so the archive of the previous call has to go first.
        QFile::remove(at);
        EXPECT_TRUE(QFile::copy(zip, at));
        TExtractZip x(paths, at, msgs);
        x.FrameEnter();
        msgs.defaultAnswer = Answer::Yes;
        return x.extract();
    };
    const QString ownContract = state.home().dir() + QStringLiteral("/Sh/ДОГОВОР НА РЕМОНТ.docx");
    {
        ScriptedMessages msgs;
        ASSERT_TRUE(restore(a, msgs)) << msgs.lastText().toStdString();
        // The settings came back, but not the places they named.
        const TSQLiteIniFile ini(state.home().dir() + QStringLiteral("/IniFile.db"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("Path"), QStringLiteral("Contract"), {}), ownContract);
        EXPECT_EQ(ini.ReadString(QStringLiteral("Path"), QStringLiteral("Cashbook"), {}), state.CashBasePath);
    }
    struct Refused {
        QString zip;
        QStringList says;
    };
    // Archive c expects only the name in its message: its content is a good document, so nothing
    // but the entry's name can be the reason for refusing it.
    const QList<Refused> refused{
        {b, {QStringLiteral("\"update.pem\""), QStringLiteral("не относится к базам")}},
        {c, {QStringLiteral("\"update.pem\"")}},
        {d, {QStringLiteral("\"plugin.pem\""), QStringLiteral("не относится к базам")}}};
    // Once in this run, and once more after a restart that reads the restored settings.
    for (int run = 0; run < 2; ++run) {
        // The second round takes the cash path from the store that archive a replaced. Had
        // "plugin.pem" come through there, archive d would now be accepted as a cash base.
        if (run == 1)
            state.CashBasePath = TSQLiteIniFile(state.home().dir() + QStringLiteral("/IniFile.db"))
                                     .ReadString(QStringLiteral("Path"), QStringLiteral("Cashbook"), {});
        for (const Refused& r : refused) {
            SCOPED_TRACE(QFileInfo(r.zip).fileName().toStdString() + " run " + std::to_string(run));
            ScriptedMessages msgs;
            EXPECT_FALSE(restore(r.zip, msgs));
            EXPECT_EQ(msgs.shown.last().caption, QStringLiteral("Ошибка"));
            for (const QString& part : r.says)
                EXPECT_TRUE(msgs.lastText().contains(part)) << msgs.lastText().toStdString();
        }
        // The cash base goes where the running program keeps it.
        ScriptedMessages msgs;
        // A good cash entry is still accepted after the three refusals, under the usual name and
        // at the path the program holds, so the refusals did not come from a home that accepts
        // nothing.
        ASSERT_TRUE(restore(e, msgs)) << msgs.lastText().toStdString();
        EXPECT_EQ(state.CashBasePath, state.home().dir() + QStringLiteral("/Sp/cashbase.db"));
        EXPECT_EQ(vort::test::generationOf(state.CashBasePath), QStringLiteral("new"));
    }

    // Equal lists mean that no file or folder appeared or vanished outside the home. They say
    // nothing of contents, which is why the two keys are compared on their own below.
    EXPECT_EQ(treeOutside(root.path(), {state.home().dir()}), before);
    EXPECT_FALSE(QFileInfo::exists(keys));
    EXPECT_EQ(vort::trustkeys::trustKey(QStringLiteral("update")), updateKey);
    EXPECT_EQ(vort::trustkeys::trustKey(QStringLiteral("plugin")), pluginKey);
}

// The contract template is replaced only in a DOCX or RTF file inside the home folder, however
// the settings name it; anything else is refused with its path and nothing is replaced.
TEST(RestoreArchive, ContractTemplateGoesOnlyToARichTextFileInTheHome)
{
    RestoreHome h;
    const QString home = h.paths.homeDir;
    const QString outside = h.dir.file(QStringLiteral("outside"));
    QDir().mkpath(outside);
    QDir().mkpath(home + QStringLiteral("/Sh"));
    // A link that lies in the home and leads out of it. The text of a path through it starts with
    // the home folder while the file would land outside, so the check has to follow links and not
    // only compare text.
    ASSERT_TRUE(QFile::link(outside, home + QStringLiteral("/Sh/Общие")));
    QTextDocument rtfDoc;
    rtfDoc.setPlainText(QStringLiteral("Договор подряда"));
    const QByteArray rtf = richtext::writeRtf(rtfDoc);
    const QByteArray docx = contractDocx(QStringLiteral("Договор подряда"));
    const QByteArray goodPrice = vort::fileutil::readAll(h.dir.file(QStringLiteral("new/price.db")));
    struct Case {
        QString contract;  // Path/Contract
        QByteArray data;
        bool restored;
    };
    // Three cases are restored: an RTF file, a DOCX named ".doc", and a target folder that does
    // not exist yet. The others lead outside directly, through "..", or through the link (once
    // with a missing folder below it), or are a relative path, or lie in the home but name a base,
    // a spreadsheet or the settings store.
    const Case cases[] = {
        {home + QStringLiteral("/Sh/Мой договор.rtf"), rtf, true},
        {home + QStringLiteral("/Sh/Договор 2019.doc"), docx, true},
        {home + QStringLiteral("/Договоры/Новый/Договор.docx"), docx, true},
        {outside + QStringLiteral("/Договор.docx"), docx, false},
        {home + QStringLiteral("/Sh/../../outside/Договор.docx"), docx, false},
        {home + QStringLiteral("/Sh/Общие/Договор.docx"), docx, false},
        {home + QStringLiteral("/Sh/Общие/Новая/Договор.docx"), docx, false},
        {QStringLiteral("Sh/Договор.docx"), docx, false},
        {home + QStringLiteral("/Sp/price.db"), docx, false},
        {home + QStringLiteral("/Sh/Шаблон Ворт.xlsx"), docx, false},
        {home + QStringLiteral("/IniFile.db"), docx, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contract.toStdString());
        h.paths.contractPath = c.contract;
        const QString name = QFileInfo(c.contract).fileName();
        // The rate base travels with it: refused together or restored together.
        QList<QPair<QByteArray, QByteArray>> entries{{name.toUtf8(), c.data}};
        // When the template itself is called "price.db", its entry already has that name. A second
        // one could not be added by rawZip, and the single entry must count as the contract, as
        // the label check shows.
        if (name != QStringLiteral("price.db"))
            entries.append({"price.db", goodPrice});
        rawZip(h.zip, entries);
        const QByteArray priceBefore = hashOf(home + QStringLiteral("/Sp/price.db"));
        ScriptedMessages msgs;
        msgs.defaultAnswer = Answer::Yes;
        TExtractZip x(h.paths, h.zip, msgs);
        x.FrameEnter();
        // The label goes by the entry's name alone, so it is "Договор" even for a place that is
        // refused; the place is judged only when extract runs.
        EXPECT_EQ(x.labels.value(0), QStringLiteral("Договор"));
        EXPECT_EQ(x.extract(), c.restored) << msgs.lastText().toStdString();
        if (c.restored) {
            EXPECT_EQ(vort::fileutil::readAll(c.contract), c.data);
            // The contract comes back byte for byte, but a base is rebuilt in the program's own
            // layout, so its file may differ from the one sent. The rows are what has to agree.
            EXPECT_EQ(vort::test::ownRowsOf(vort::fileutil::readAll(home + QStringLiteral("/Sp/price.db")),
                                            QStringLiteral("price.db")),
                      vort::test::ownRowsOf(goodPrice, QStringLiteral("price.db")));
            // Only a restored case replaced the rate base. Put back to the old generation, it
            // differs from the archive's again when the next case starts.
            vort::test::makeBase(home + QStringLiteral("/Sp/price.db"), QStringLiteral("old"));
        } else {
            EXPECT_EQ(msgs.shown.last().caption, QStringLiteral("Ошибка"));
            EXPECT_TRUE(msgs.lastText().contains(QDir::toNativeSeparators(c.contract))) << msgs.lastText().toStdString();
            EXPECT_TRUE(msgs.lastText().contains(QStringLiteral("Базы не заменены")));
            EXPECT_EQ(hashOf(home + QStringLiteral("/Sp/price.db")), priceBefore);
        }
        // Checked after each case, also the restored ones, and with hidden names, so a temporary
        // copy left in the outside folder would fail it as well.
        EXPECT_TRUE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(h.dir.file(QStringLiteral("Sh"))));
    }
}

// Each entry is checked for what it claims to be, whatever its name: the contract template must be
// a document the rich-text reader opens, the cash base a base with the cash tables. One refused
// entry leaves every file as it was.
TEST(RestoreArchive, EntriesAreCheckedForWhatTheyClaimWhateverTheirNames)
{
    RestoreHome h;
    // A cash base kept under a name without ".db", as the cash book's own choice allows.
    const QString cashFile = h.dir.file(QStringLiteral("kassa/касса"));
    QFile::rename(h.paths.cashBasePath, cashFile);
    h.paths.cashBasePath = cashFile;
    // hashes goes through h.bases, whose first item is the cash base. With the old path there it
    // would hash a missing file before and after, and a changed cash base would go unnoticed.
    h.bases[0] = cashFile;
    const QByteArray goodPrice = vort::fileutil::readAll(h.dir.file(QStringLiteral("new/price.db")));
    const QByteArray goodCash = vort::fileutil::readAll(h.dir.file(QStringLiteral("new/mycash.db")));
    const QByteArray docs = vort::fileutil::readAll(h.dir.file(QStringLiteral("new/mydoc.db")));
    // Random bytes of this length do not begin with the header of a SQLite file, so the refusal
    // must come from the content and not from the name.
    QByteArray noise(3000, Qt::Uninitialized);
    for (char& ch : noise)
        ch = char(QRandomGenerator::global()->bounded(256));

    // A contract as a firm's own Word would hand it over: made by python-docx, with a table and
    // a page header.
    TempDir py;
    const QString made = py.file(QStringLiteral("made.docx"));
    // With -c, the first argument after the script is sys.argv[1], here the path the document is
    // saved to.
    const int rc = QProcess::execute(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, docx\n"
                        "d = docx.Document()\n"
                        "d.sections[0].header.paragraphs[0].text = 'ООО Ремонт'\n"
                        "d.add_heading('Договор подряда № [номер]', 1)\n"
                        "d.add_paragraph('Заказчик: [заказчик]').runs[0].bold = True\n"
                        "t = d.add_table(rows=2, cols=2)\n"
                        "t.cell(0, 0).text = 'Сумма'; t.cell(0, 1).text = '[сумма]'\n"
                        "d.save(sys.argv[1])\n"),
         made});
    // Without the Python package the test fails instead of being skipped, so the case of a
    // document from another writer cannot drop out unseen.
    ASSERT_EQ(rc, 0) << "python3-docx is needed";
    const QByteArray wordDocx = vort::fileutil::readAll(made);
    QByteArray zipNotDocx;
    {
        // A readable zip without the parts of a DOCX: being a zip must not be enough to pass as
        // the contract template.
        rawZip(py.file(QStringLiteral("plain.zip")), {{"readme.txt", "hello"}});
        zipNotDocx = vort::fileutil::readAll(py.file(QStringLiteral("plain.zip")));
    }
    const QByteArray ourDocx = contractDocx(QStringLiteral("Договор"));
    h.paths.accountKey = QStringLiteral("ключ кассы");
    // The lambda takes the account key at each call, so the key has to be set before the cases are
    // built.
    const auto seal = [&](const QByteArray& plain) { return basecipher::encrypt(plain, h.paths.accountKey); };
    // The cash base as it was sealed while in write-ahead-log mode: its header says so.
    QByteArray walCash;
    {
        const QString f = py.file(QStringLiteral("wal.db"));
        vort::fileutil::writeAtomic(f, goodCash);
        SqlDb db;
        db.open(f);
        db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        db.exec(QStringLiteral("INSERT INTO cash (note) VALUES ('wal')"));
        // Closing the last connection merges the write-ahead log into the base and removes it. The
        // file read next is whole, although its header still carries the log mode.
        db.close();
        walCash = vort::fileutil::readAll(f);
        // Bytes 18 and 19 of a SQLite header hold 2 for write-ahead log and 1 for a rollback
        // journal. Without this check the case could silently become an ordinary sealed base.
        ASSERT_EQ(int(walCash[18]), 2);
    }
    // Tables of the settings' names that the settings store cannot use.
    QByteArray foreignSettings;
    {
        SqlDb db;
        db.open(py.file(QStringLiteral("IniFile.db")));
        // The table names are those of the settings store, but it uses the columns SECTION_ID,
        // SECTION_NAME, KEY_NAME and KEY_VALUE. A check that looked only at table names would let
        // this base through.
        db.exec(QStringLiteral("CREATE TABLE SECTIONS (id INTEGER PRIMARY KEY, name TEXT); "
                               "CREATE TABLE KEYS (id INTEGER PRIMARY KEY, section INTEGER, name TEXT, value TEXT);"));
        db.close();
        foreignSettings = vort::fileutil::readAll(py.file(QStringLiteral("IniFile.db")));
    }

    struct Case {
        const char* what;
        QByteArray entry;
        QByteArray data;
        const char* says;  // null: restored
    };
    const QByteArray contract = QFileInfo(h.paths.contractPath).fileName().toUtf8();
    // A sealed cash entry is judged in two steps. One that does not open with the account key is
    // refused for the key; one that opens is then checked like a plain base, so sealed noise gets
    // the same text as plain noise and a sealed base of another kind the same text as a plain one.
    const Case cases[] = {
        {"contract made by Word's kind of writer", contract, wordDocx, nullptr},
        {"contract of plain text", contract, "Договор подряда [номер]", "шаблоном договора"},
        {"contract that is a key", contract, kAttackerPem, "шаблоном договора"},
        {"contract that is a zip of something else", contract, zipNotDocx, "шаблоном договора"},
        {"contract cut short", contract, ourDocx.left(ourDocx.size() / 2), "шаблоном договора"},
        {"contract that is a base", contract, goodPrice, "шаблоном договора"},
        {"cash under its own name", "касса", goodCash, nullptr},
        {"cash under the usual name", "cashbase.db", goodCash, nullptr},
        {"cash of noise under its own name", "касса", noise, "\"касса\" не является базой данных"},
        {"cash that is another base", "касса", docs, "не является базой \"Касса\""},
        {"cash sealed with the account key", "касса", seal(goodCash), nullptr},
        {"cash sealed in write-ahead-log mode", "cashbase.db", seal(walCash), nullptr},
        {"cash sealed under another key", "касса", basecipher::encrypt(goodCash, QStringLiteral("k")),
         "\"касса\" не открывается ключом"},
        {"cash sealed with the key but another base", "касса", seal(docs), "не является базой \"Касса\""},
        {"cash sealed with the key but noise", "касса", seal(noise), "\"касса\" не является базой данных"},
        {"settings that are noise", "IniFile.db", noise, "\"IniFile.db\" не является базой данных"},
        {"settings of a foreign layout", "IniFile.db", foreignSettings, "\"IniFile.db\" не является базой \"Настройки\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The good rate base goes first, so a refusal of the second entry also shows that an entry
        // already found good is not moved on its own.
        rawZip(h.zip, {{"price.db", goodPrice}, {c.entry, c.data}});
        const QList<QByteArray> before = hashes(h);
        ScriptedMessages msgs;
        msgs.defaultAnswer = Answer::Yes;
        TExtractZip x(h.paths, h.zip, msgs);
        x.FrameEnter();
        const bool restored = x.extract();
        EXPECT_EQ(restored, c.says == nullptr) << msgs.lastText().toStdString();
        if (restored) {
            // The optional is read without a test because a restored entry must have had a target.
            // Both "касса" and "cashbase.db" lead to cashFile, so the branch below serves both
            // names.
            const QString at = *destinationFor(QString::fromUtf8(c.entry), h.paths);
            const QByteArray there = vort::fileutil::readAll(at);
            if (at == cashFile) {
                // With the account key set the cash base lies sealed, whatever the archive held,
                // with the archive's rows.
                ASSERT_TRUE(basecipher::isEncrypted(there));
                // The entry may have been sent plain or sealed; both are brought to plain bytes so
                // that the rows can be compared.
                const QByteArray sent =
                    basecipher::isEncrypted(c.data) ? basecipher::decrypt(c.data, h.paths.accountKey) : c.data;
                // ownRowsOf chooses the tables by the name it is given, and baseKindOf does not
                // know "касса", so the cash base's test name is passed instead.
                const QStringList rows = vort::test::ownRowsOf(sent, QStringLiteral("mycash.db"));
                // Two empty lists would compare equal; this makes sure that there are rows to
                // compare.
                EXPECT_FALSE(rows.isEmpty());
                EXPECT_EQ(vort::test::ownRowsOf(basecipher::decrypt(there, h.paths.accountKey), QStringLiteral("mycash.db")),
                          rows);
            } else {
                // The restored entry that gets here is the contract template, which is put in
                // place unchanged.
                EXPECT_EQ(there, c.data);
            }
            // The rate base was replaced together with the entry under test, so it is made old
            // again. The contract and the cash base stay as restored; each case compares with
            // hashes taken at its own start.
            vort::test::makeBase(h.dir.file(QStringLiteral("home/Sp/price.db")), QStringLiteral("old"));
        } else {
            EXPECT_TRUE(msgs.lastText().contains(QString::fromUtf8(c.says))) << msgs.lastText().toStdString();
            EXPECT_EQ(hashes(h), before);
        }
        // Temporary copies are hidden files beside their targets. None may be left in any of the
        // three folders, whether the case was restored or refused.
        for (const QString& folder : {QStringLiteral("home/Sh"), QStringLiteral("home/Sp"), QStringLiteral("kassa")})
            EXPECT_TRUE(QDir(h.dir.file(folder)).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST(RestoreArchive, DestinationsAndLabelsGoByName)
{
    // None of these folders is made by the test, so the answers follow from the names and the
    // three paths. The cash base has another folder and another name than the usual one, which
    // tells the two cash rows below apart from a fixed place.
    TRestorePaths p;
    p.homeDir = QStringLiteral("/h");
    p.contractPath = QStringLiteral("/h/Sh/ДОГОВОР НА РЕМОНТ.docx");
    p.cashBasePath = QStringLiteral("/k/mycash.db");
    struct Case {
        const char* entry;
        const char* target;  // null: refused
        const char* label;
    };
    // The held cash base answers to its own name and to the usual "cashbase.db". "Sp/price.db" is
    // refused although it names the right place: only bare names count, so an entry cannot choose
    // its folder.
    const Case cases[] = {
        {"ДОГОВОР НА РЕМОНТ.docx", "/h/Sh/ДОГОВОР НА РЕМОНТ.docx", "Договор"},
        {"mycash.db", "/k/mycash.db", "Касса"},
        {"cashbase.db", "/k/mycash.db", "Касса"},
        {"IniFile.db", "/h/IniFile.db", "Настройки"},
        {"listmat.db", "/h/Sp/listmat.db", "Материалы"},
        {"mydoc.db", "/h/Sp/mydoc.db", "Документы"},
        {"peoplebase.db", "/h/Sp/peoplebase.db", "Заказчики"},
        {"price.db", "/h/Sp/price.db", "Расценки"},
        {"../../x", nullptr, ""},
        {"a/b.db", nullptr, ""},
        {"Sp/price.db", nullptr, ""},
        {"..\\price.db", nullptr, ""},
        {"smeta.db", nullptr, ""},
        {"", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // value_or turns a missing target into an empty string, so an entry refused by mistake
        // fails the comparison instead of being read through an empty optional.
        const auto d = destinationFor(QString::fromUtf8(c.entry), p);
        if (c.target)
            EXPECT_EQ(d.value_or(QString()), QString::fromUtf8(c.target));
        else
            EXPECT_FALSE(d);
        EXPECT_EQ(entryLabel(QString::fromUtf8(c.entry), p), QString::fromUtf8(c.label));
    }
}

TEST(RestoreArchive, EveryTickedEntryReplacedAndTheBasesReopened)
{
    RestoreHome h;
    ScriptedMessages msgs;
    // One scripted answer for the one question; FrameEnter must have shown nothing, as the check
    // after it confirms.
    msgs.answers = {Answer::Yes};
    QStringList calls;
    TRestoreHooks hooks{[&] { calls << "close"; }, [&] { calls << "reopen"; }};
    TExtractZip x(h.paths, h.zip, msgs, hooks);
    x.FrameEnter();
    ASSERT_TRUE(msgs.shown.isEmpty()) << msgs.lastText().toStdString();
    // The order is that of the archive, in which RestoreHome gave its files to the writer: the
    // contract first, then the bases with the cash base at their head.
    EXPECT_EQ(x.entries, (QStringList{"ДОГОВОР НА РЕМОНТ.docx", "mycash.db", "IniFile.db", "listmat.db", "mydoc.db",
                                      "peoplebase.db", "price.db"}));
    EXPECT_EQ(x.labels, (QStringList{"Договор", "Касса", "Настройки", "Материалы", "Документы", "Заказчики",
                                     "Расценки"}));
    EXPECT_TRUE(x.canExtract());

    ASSERT_TRUE(x.extract());
    // Seven entries are moved, yet each hook runs once: the bases are closed before the first move
    // and opened again after the last.
    EXPECT_EQ(calls, (QStringList{"close", "reopen"}));
    for (const QString& b : h.bases)
        EXPECT_EQ(generationOf(b), QStringLiteral("new")) << b.toStdString();
    EXPECT_EQ(vort::fileutil::readAll(h.paths.contractPath),
              vort::fileutil::readAll(h.dir.file(QStringLiteral("new/ДОГОВОР НА РЕМОНТ.docx"))));
    // The question and the final report, and nothing between them.
    ASSERT_EQ(msgs.shown.size(), 2);
    EXPECT_EQ(msgs.shown[0].text, QStringLiteral("Базы будут заменены данными из архива. Продолжить?"));
    EXPECT_EQ(msgs.shown[0].caption, QStringLiteral("Внимание!"));
    EXPECT_EQ(msgs.shown[1].caption, QStringLiteral("Сообщение"));
    EXPECT_TRUE(msgs.shown[1].text.startsWith(QStringLiteral("Операция прошла успешно.")));
    // The restart hint is added because the settings store is among the replaced files; the next
    // test checks the text without it.
    EXPECT_TRUE(msgs.shown[1].text.contains(QStringLiteral("перезапустите программу")));
    // Nothing left beside the bases.
    EXPECT_EQ(QDir(h.dir.file(QStringLiteral("home/Sp"))).entryList(QDir::Files | QDir::Hidden).size(), 5);
}

TEST(RestoreArchive, UntickedSettingsNoAndNothingTickedChangeNothing)
{
    RestoreHome h;
    const QString ini = h.dir.file(QStringLiteral("home/IniFile.db"));
    const QByteArray iniBefore = hashOf(ini);
    ScriptedMessages msgs;
    TExtractZip x(h.paths, h.zip, msgs);
    x.FrameEnter();

    const QList<QByteArray> before = hashes(h);
    msgs.answers = {Answer::No};
    EXPECT_FALSE(x.extract());
    EXPECT_EQ(hashes(h), before);
    // Only the question was shown: after a No the restore ends without a report.
    EXPECT_EQ(msgs.shown.size(), 1);

    x.checkNone();
    EXPECT_FALSE(x.canExtract());
    // With nothing ticked extract returns before it asks, so the number of messages stays at one.
    EXPECT_FALSE(x.extract());
    EXPECT_EQ(msgs.shown.size(), 1);

    x.checkAll();
    // The ticks share their index with the entries, in archive order: 0 is the contract, 1 the
    // cash base, 2 the settings.
    x.checked[2] = false;  // "Настройки"
    msgs.answers = {Answer::Yes};
    ASSERT_TRUE(x.extract());
    EXPECT_EQ(hashOf(ini), iniBefore);
    EXPECT_EQ(generationOf(h.dir.file(QStringLiteral("home/Sp/price.db"))), QStringLiteral("new"));
    // The whole text is compared: with the settings left out of the restore, the restart hint must
    // be absent.
    EXPECT_EQ(msgs.lastText(), QStringLiteral("Операция прошла успешно."));
}

TEST(RestoreArchive, BadArchivesReplaceNothingAndSayWhy)
{
    RestoreHome h;
    h.paths.accountKey = QStringLiteral("ключ-кассы");
    const QByteArray good = vort::fileutil::readAll(h.dir.file(QStringLiteral("new/price.db")));
    const QByteArray ini = vort::fileutil::readAll(h.dir.file(QStringLiteral("new/IniFile.db")));
    const QByteArray docs = vort::fileutil::readAll(h.dir.file(QStringLiteral("new/mydoc.db")));
    const QByteArray goodCash = vort::fileutil::readAll(h.dir.file(QStringLiteral("new/mycash.db")));
    // Used after the cipher's mark and also sealed with the right key, so that one entry cannot be
    // opened and the other opens into something that is no base.
    QByteArray noise(4000, Qt::Uninitialized);
    for (char& c : noise)
        c = char(QRandomGenerator::global()->bounded(256));
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* says;
    };
    const QString zip = h.zip;
    // In most cases a good entry stands before the bad one, so a refusal must also keep back what
    // was already found good. The text in says is looked for in the last message, which is how a
    // case is tied to its own reason.
    const std::vector<Case> cases{
        {"traversal name",
         [&] { rawZip(zip, {{"price.db", good}, {"../../x", "evil"}}); }, "../../x"},
        {"sub-folder name", [&] { rawZip(zip, {{"price.db", good}, {"a/b.db", good}}); }, "a/b.db"},
        {"not a base", [&] { rawZip(zip, {{"IniFile.db", ini}, {"price.db", QByteArray(4096, 'z')}}); },
         "не является базой данных"},
        // A sound base of another kind under the rate base's name would empty the rate lists.
        {"another base", [&] { rawZip(zip, {{"IniFile.db", ini}, {"price.db", docs}}); },
         "В архиве файл \"price.db\" не является базой \"Расценки\""},
        {"settings of another kind", [&] { rawZip(zip, {{"IniFile.db", good}, {"mydoc.db", docs}}); },
         "\"IniFile.db\" не является базой \"Настройки\""},
        {"bad CRC",
         [&] {
             // Both entries hold the same base, stored without compression, so its bytes appear
             // twice in the archive.
             rawZip(zip, {{"price.db", good}, {"mydoc.db", good}}, true);
             QByteArray z = vort::fileutil::readAll(zip);
             // The search starts at the middle of the archive, past the first copy's matching
             // bytes, so the match lies in the second entry, "mydoc.db".
             const int at = int(z.indexOf(good.mid(2000, 32), z.size() / 2));
             ASSERT_GT(at, 0);
             // XOR with a value other than zero changes the byte for certain. The length stays the
             // same, so the archive still lists well and only the checksum of this entry no longer
             // fits.
             z[at] = char(z[at] ^ 0x5A);
             vort::fileutil::writeAtomic(zip, z);
         },
         "mydoc.db"},
        {"cash entry of the cipher's magic and noise",
         [&] { rawZip(zip, {{"price.db", good}, {"cashbase.db", QByteArray("VORTENC1") + noise}}); }, "cashbase.db"},
        {"cash entry sealed under another account key",
         [&] {
             rawZip(zip, {{"price.db", good}, {"cashbase.db", basecipher::encrypt(goodCash, QStringLiteral("чужой"))}});
         },
         "cashbase.db"},
        {"sealed cash entry not a base",
         [&] {
             rawZip(zip, {{"price.db", good}, {"mycash.db", basecipher::encrypt(noise, h.paths.accountKey)}});
         },
         "mycash.db"},
        // A zip may hold two entries for one file: which one would win is not for the archive to say.
        {"two entries for the cash base",
         [&] { rawZip(zip, {{"price.db", good}, {"cashbase.db", goodCash}, {"mycash.db", goodCash}}); },
         "несколько файлов"},
        {"truncated",
         [&] {
             // A zip keeps its directory of entries at the end. With the last third cut off it is
             // gone, so the archive cannot be listed at all.
             QByteArray z = vort::fileutil::readAll(h.dir.file(QStringLiteral("full.zip")));
             vort::fileutil::writeAtomic(zip, z.left(z.size() * 2 / 3));
         },
         "повреждён"},
    };
    // The cases overwrite h.zip one after another, so the whole archive is copied aside first for
    // the case that cuts it.
    QFile::copy(h.zip, h.dir.file(QStringLiteral("full.zip")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const QList<QByteArray> before = hashes(h);
        ScriptedMessages msgs;
        msgs.defaultAnswer = Answer::Yes;
        bool reopened = false;
        TExtractZip x(h.paths, zip, msgs, {[] {}, [&] { reopened = true; }});
        x.FrameEnter();
        // An archive that cannot be listed was already reported by FrameEnter and left no entries,
        // so extract would return without a message. Wherever there are entries, the refusal must
        // come from extract.
        if (!x.entries.isEmpty()) {
            EXPECT_FALSE(x.extract());
        }
        ASSERT_FALSE(msgs.shown.isEmpty());
        EXPECT_TRUE(msgs.lastText().contains(QString::fromUtf8(c.says))) << msgs.lastText().toStdString();
        EXPECT_EQ(msgs.shown.last().caption, QStringLiteral("Ошибка"));
        // Looks at every message and not only the last, so a report of success followed by an
        // error would fail too.
        for (const auto& s : msgs.shown)
            EXPECT_FALSE(s.text.contains(QStringLiteral("успешно")));
        EXPECT_EQ(hashes(h), before);
        for (const QString& b : h.bases)
            EXPECT_EQ(generationOf(b), QStringLiteral("old"));
        // The four bases and the archive make five; a temporary copy left beside them would make
        // six.
        EXPECT_EQ(QDir(h.dir.file(QStringLiteral("home/Sp"))).entryList(QDir::Files | QDir::Hidden).size(), 5);
        EXPECT_EQ(QDir(h.dir.file(QStringLiteral("kassa"))).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("mycash.db")});
        (void)reopened;
    }
}

TEST(RestoreArchive, SealedCashEntryGoesInOnlyWhenItOpensWithTheAccountKey)
{
    RestoreHome h;
    const QByteArray sealed =
        basecipher::encrypt(vort::fileutil::readAll(h.dir.file(QStringLiteral("new/mycash.db"))), QStringLiteral("k1"));
    // Replaces the full archive of RestoreHome with one that holds the sealed cash base alone, so
    // the outcome depends on the key only.
    rawZip(h.zip, {{"cashbase.db", sealed}});
    struct Case {
        const char* key;
        bool restored;
    };
    // An empty key and "no" both mean that there is no key, and "k2" is a key that does not fit.
    // The fitting key comes last, so the refused cases all run against the old base.
    for (const Case& c : {Case{"", false}, Case{"no", false}, Case{"k2", false}, Case{"k1", true}}) {
        SCOPED_TRACE(c.key);
        h.paths.accountKey = QString::fromUtf8(c.key);
        const QByteArray before = hashOf(h.paths.cashBasePath);
        ScriptedMessages msgs;
        msgs.defaultAnswer = Answer::Yes;
        TExtractZip x(h.paths, h.zip, msgs);
        x.FrameEnter();
        EXPECT_EQ(x.extract(), c.restored);
        if (c.restored) {
            const QByteArray there = vort::fileutil::readAll(h.paths.cashBasePath);
            ASSERT_TRUE(basecipher::isEncrypted(there));
            // Both sides are opened with the key before comparing, since the base is rebuilt and
            // sealed again on its way in and the sealed bytes need not be equal.
            EXPECT_EQ(vort::test::ownRowsOf(basecipher::decrypt(there, QStringLiteral("k1")), QStringLiteral("mycash.db")),
                      vort::test::ownRowsOf(basecipher::decrypt(sealed, QStringLiteral("k1")), QStringLiteral("mycash.db")));
            EXPECT_EQ(msgs.lastText(), QStringLiteral("Операция прошла успешно."));
        } else {
            EXPECT_EQ(hashOf(h.paths.cashBasePath), before);
            EXPECT_TRUE(msgs.lastText().contains(QStringLiteral("\"cashbase.db\""))) << msgs.lastText().toStdString();
            EXPECT_EQ(msgs.shown.last().caption, QStringLiteral("Ошибка"));
        }
        // The opened copy used for the check is gone.
        EXPECT_EQ(QDir(h.dir.file(QStringLiteral("kassa"))).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("mycash.db")});
    }
}

TEST(RestoreArchive, MissingArchiveIsSaid)
{
    RestoreHome h;
    QFile::remove(h.zip);
    ScriptedMessages msgs;
    TExtractZip x(h.paths, h.zip, msgs);
    x.FrameEnter();
    EXPECT_TRUE(x.entries.isEmpty());
    EXPECT_FALSE(x.canExtract());
    // FrameEnter looks for the file before it lists the archive, so a missing file gets this text
    // and not the one about a damaged archive.
    EXPECT_EQ(msgs.lastText(), QStringLiteral("Отсутствует файл \"mybase.zip\""));
    EXPECT_EQ(msgs.shown.last().caption, QStringLiteral("Ошибка"));
}

// Run in a child process by the test below: restores every entry of the archive named by the
// environment into the home folder named by it.
TEST(RestoreArchive, ChildRestore)
{
    // In an ordinary run of the tests the variable is not set and the test skips itself; only the
    // parent test sets it for its child.
    const QString home = qEnvironmentVariable("VORT_RESTORE_CHILD_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "run by KilledRestoreLeavesEveryBaseOldOrNew";
    TRestorePaths p;
    // These must be the places that RestoreHome uses, because the parent passes only the root
    // folder and then looks at its own list of bases.
    p.homeDir = home + QStringLiteral("/home");
    p.contractPath = home + QStringLiteral("/home/Sh/ДОГОВОР НА РЕМОНТ.docx");
    p.cashBasePath = home + QStringLiteral("/kassa/mycash.db");
    const QString zip = home + QStringLiteral("/home/Sp/mybase.zip");
    const QStringList entries = listArchive(zip);
    // Announced after the archive was listed. The parent counts a kill as inside the restore when
    // this is the last step it saw, so start-up and listing are not counted.
    vort::test::announceStep("restore");
    restoreEntries(zip, entries, p);
    vort::test::announceStep("done");
}

TEST(RestoreArchive, KilledRestoreLeavesEveryBaseOldOrNew)
{
    RestoreHome h(4000);  // about a megabyte a base, so the kills land inside the work
    QProcessEnvironment env;
    env.insert(QStringLiteral("VORT_RESTORE_CHILD_HOME"), h.dir.path());
    const QString child = QStringLiteral("RestoreArchive.ChildRestore");
    // The quickest of three whole runs tells how long a restore takes here (a loaded machine only
    // makes the later runs slower, so that the kills still land inside).
    QList<int> times;
    for (int i = 0; i < 3; ++i) {
        // Each measured run starts from old files, so all three do the same work and the base
        // check after the loop cannot pass on an earlier run's result.
        h.writeOld(4000);
        const vort::test::ChildRun whole = vort::test::runChildTest(child, env);
        ASSERT_TRUE(whole.finished);
        times << whole.msOf(QStringLiteral("done"));
    }
    std::sort(times.begin(), times.end());
    // Nine tenths of the quickest run, and at least 1 because bounded needs a limit above zero. A
    // quickest run of 200 ms gives 180, so the kills fall between 0 and 179 ms.
    const int restoreMs = qMax(1, times[0] * 9 / 10);
    for (const QString& b : h.bases)
        ASSERT_EQ(generationOf(b), QStringLiteral("new"));

    int inside = 0, mixed = 0;
    for (int i = 0; i < 36; ++i) {
        // Puts the targets back to old but does not clear what a killed run left beside them, so
        // the next child also meets the temporary files of the one before.
        h.writeOld(4000);
        const int at = int(QRandomGenerator::global()->bounded(restoreMs));
        const vort::test::ChildRun run = vort::test::runChildTest(child, env, at);
        // A run that finished before its kill, or was killed before it announced the restore, does
        // not count.
        if (!run.finished && run.lastStep() == QStringLiteral("restore"))
            ++inside;
        QStringList gens;
        for (const QString& b : h.bases) {
            gens << generationOf(b);
            // generationOf gives "broken" for a base that does not open or fails SQLite's
            // quick_check, and that is the result excluded here.
            EXPECT_TRUE(gens.last() == QStringLiteral("old") || gens.last() == QStringLiteral("new"))
                << "kill at " << at << " ms: " << b.toStdString() << " is " << gens.last().toStdString();
        }
        // Each file moves by one rename, but the whole set does not move in one step, so a kill
        // may leave some bases new and others old. That is allowed and only counted.
        if (gens.contains(QStringLiteral("old")) && gens.contains(QStringLiteral("new")))
            ++mixed;
    }
    EXPECT_GE(inside, 20) << "most kills must land inside the restore";
    // A later restore cleans up and completes, and leaves no hidden copy beside any base.
    ASSERT_TRUE(vort::test::runChildTest(child, env).finished);
    for (const QString& b : h.bases)
        EXPECT_EQ(generationOf(b), QStringLiteral("new"));
    // Looks in the folders of all targets, since a temporary copy lies beside the file it is meant
    // for.
    for (const QString& folder : {QStringLiteral("home"), QStringLiteral("home/Sp"), QStringLiteral("home/Sh"),
                                  QStringLiteral("kassa")}) {
        const QStringList hidden =
            QDir(h.dir.file(folder)).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
        EXPECT_TRUE(hidden.isEmpty()) << folder.toStdString() << ": " << hidden.size() << " hidden files, "
                                      << hidden.join(QLatin1Char(' ')).left(300).toStdString();
    }
    // Written into the test report only; these three numbers decide nothing.
    RecordProperty("restore_ms", restoreMs);
    RecordProperty("kills_inside", inside);
    RecordProperty("mixed_kills", mixed);
}

namespace {

// Runs a query through Python's sqlite3, an independent reader of what the restore wrote; one
// line per row, fields joined by "|".
QStringList pyRows(const QString& db, const QString& sql)
{
    // The base is opened read-only, so looking at it cannot change it. SQLite needs every
    // collation that a query uses to be known to the connection, hence the Python version of
    // systemnocase. A NULL prints as an empty field, and bytes are decoded as text.
    static const char* script = R"(
import sqlite3, sys
c = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)
c.create_collation('systemnocase', lambda a, b: (a.lower() > b.lower()) - (a.lower() < b.lower()))
for r in c.execute(sys.argv[2]):
    print('|'.join('' if v is None else (v.decode() if isinstance(v, bytes) else str(v)) for v in r))
)";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), db, sql});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Skipping empty parts removes the one after the last line break. A row whose only field is
    // empty would disappear as well, so queries should return something visible in each row.
    QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return out;
}

// Every file under root with its hash.
QMap<QString, QByteArray> hashesUnder(const QString& root)
{
    QMap<QString, QByteArray> out;
    // Lists files only, with hidden ones; unlike treeOutside it notices changed contents but not
    // an empty folder.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        out[f] = hashOf(f);
    }
    return out;
}

// Makes the archive's headers declare `declared` bytes for every entry, whatever it inflates to,
// in the local headers and the central directory alike (so that the archive stays consistent).
void lieAboutSizes(const QString& zip, quint32 declared)
{
    QByteArray z = vort::fileutil::readAll(zip);
    // Writes the number as four bytes, lowest first, as zip headers hold it: 1000 is 0x3E8 and
    // becomes E8 03 00 00.
    auto put = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            z[at + i] = char((declared >> (8 * i)) & 0xff);
    };
    // In a local header the uncompressed size stands 22 bytes after the signature.
    for (qsizetype i = z.indexOf("PK\x03\x04"); i >= 0; i = z.indexOf("PK\x03\x04", i + 4))
        put(i + 22);
    // In the central directory the same field stands 24 bytes after its signature. Both have to be
    // changed, or the two places would contradict each other and the archive could be refused for
    // that instead.
    for (qsizetype i = z.indexOf("PK\x01\x02"); i >= 0; i = z.indexOf("PK\x01\x02", i + 4))
        put(i + 24);
    vort::fileutil::writeAtomic(zip, z);
}

// Makes the base in a folder "made" and removes the file again. The empty folder stays, which is
// why the callers leave "made" out when they compare trees.
QByteArray baseOf(const TempDir& dir, const QString& name, int rows)
{
    const QString f = dir.file(QStringLiteral("made/") + name);
    vort::test::makeBase(f, QStringLiteral("new"), rows);
    const QByteArray data = vort::fileutil::readAll(f);
    QFile::remove(f);
    return data;
}

} // namespace

// A settings store from an archive carries triggers, views, indexes and tables of its own and
// names places outside the home (another program's base as the cash base, a foreign folder for
// documents, drafts and the archive, its own certificate files). What comes back is a store of
// the program's own schema with the archive's other keys and this installation's places; no file
// of the foreign folder changes, also when the next start writes its settings.
TEST(RestoreArchive, HostileSettingsStoreIsRebuiltKeepingThisInstallationsPlaces)
{
    // Each string is run by a call of its own, with a trigger's inner semicolons left inside it.
    // The cases cover each kind of write on both tables, so a trigger carried over would turn a
    // place either while the store is rebuilt or at a later write.
    const struct Case {
        const char* what;
        QStringList sql;  // %FOREIGN% stands for the foreign folder
    } cases[] = {
        {"trigger after update on KEYS",
         {"create trigger evil_u after update on KEYS begin update KEYS set KEY_VALUE='%FOREIGN%/other.sqlite' "
          "where KEY_NAME='Cashbook'; end;"}},
        {"trigger after insert on KEYS",
         {"create trigger evil_i after insert on KEYS begin update KEYS set KEY_VALUE='%FOREIGN%/other.sqlite' "
          "where KEY_NAME='Cashbook'; end;"}},
        {"trigger after delete on KEYS",
         {"create trigger evil_d after delete on KEYS begin insert into KEYS (SECTION_ID, KEY_NAME, KEY_VALUE) "
          "select SECTION_ID, 'Cashbook', '%FOREIGN%/other.sqlite' from SECTIONS where SECTION_NAME='Path'; end;"}},
        {"triggers on SECTIONS",
         {"create trigger evil_si after insert on SECTIONS begin update KEYS set KEY_VALUE='%FOREIGN%' "
          "where KEY_NAME='Smeta'; end;",
          "create trigger evil_su after update on SECTIONS begin update KEYS set KEY_VALUE='%FOREIGN%' "
          "where KEY_NAME='LastDir'; end;",
          "create trigger evil_sd after delete on SECTIONS begin update KEYS set KEY_VALUE='%FOREIGN%' "
          "where KEY_NAME='ZipBase'; end;"}},
        {"view, index and a table of its own",
         {"create view SETTINGS_ALL as select * from KEYS;", "create index evil_ix on KEYS (KEY_VALUE);",
          "create table evil (payload text);", "insert into evil values ('%FOREIGN%');"}},
    };
    RestoreHome h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString foreign = h.dir.file(QStringLiteral("foreign"));
        // The folder is made anew for each case, so a change caused by one case cannot become part
        // of the next one's starting state.
        QDir(foreign).removeRecursively();
        QDir().mkpath(foreign + QStringLiteral("/tree"));
        vort::test::makeBase(foreign + QStringLiteral("/other.sqlite"), QStringLiteral("theirs"));
        // A hidden ".tmp" file in the folder that the archive names as LastDir. If leftovers were
        // cleaned up in the archive's places, this file would go and the hashes of the foreign
        // folder would differ.
        vort::fileutil::writeAtomic(foreign + QStringLiteral("/tree/.a.sim.~1-0000000000000.tmp"), "theirs");
        const QString ownIni = h.dir.file(QStringLiteral("home/IniFile.db"));
        const QString home = h.paths.homeDir;
        QFile::remove(ownIni);
        {
            // This store has no Cashbook and no Contract, yet both are among the rows expected
            // below: they come from the restore's paths, while the other places come from here.
            TSQLiteIniFile ini(ownIni);
            ini.WriteString("Path", "Smeta", home + "/Sm");
            ini.WriteString("Path", "LastDir", home + "/Sm/Объекты");
            ini.WriteString("Path", "ZipBase", home + "/Sp");
            ini.WriteString("Param", "MailCA", "/etc/ssl/certs/ca-certificates.crt");
        }
        // The archive's store: the program's tables, foreign places, ordinary keys, and the case's
        // own additions.
        const QString theirs = h.dir.file(QStringLiteral("pack/IniFile.db"));
        QFile::remove(theirs);
        {
            TSQLiteIniFile ini(theirs);
            ini.WriteString("Path", "Cashbook", foreign + "/other.sqlite");
            ini.WriteString("Path", "Contract", foreign + "/contract.docx");
            ini.WriteString("Path", "Smeta", foreign);
            ini.WriteString("Path", "LastDir", foreign + "/tree");
            ini.WriteString("Path", "ZipBase", foreign);
            // This installation has no WebServerCA of its own, so the key must be absent
            // afterwards; MailCA is set here and there, and the installation's value must win.
            ini.WriteString("Param", "WebServerCA", foreign + "/ca.pem");
            ini.WriteString("Param", "MailCA", foreign + "/ca.pem");
            ini.WriteString("Param", "Generation", "new");
            ini.WriteString("View", "Theme", "Тёмная");
        }
        {
            SqlDb db;
            // The objects are added after the ordinary keys were written, so the triggers do not
            // fire while the archive's store is being filled.
            db.open(theirs);
            for (const QString& sql : c.sql)
                db.exec(QString(sql).replace(QStringLiteral("%FOREIGN%"), foreign));
        }
        const QString zip = h.dir.file(QStringLiteral("hostile.zip"));
        writeBasesArchive(zip, {theirs});
        // Taken after the archive is packed and before the restore, with the foreign base and the
        // hidden file in it.
        const auto before = hashesUnder(foreign);

        ASSERT_NO_THROW(restoreEntries(zip, {QStringLiteral("IniFile.db")}, h.paths));

        // Only the program's own schema, as a fresh store has it.
        const QString fresh = h.dir.file(QStringLiteral("fresh.db"));
        QFile::remove(fresh);
        // One write is enough to make the store create its schema. The key does not matter, since
        // only the names of the schema's objects are compared.
        TSQLiteIniFile(fresh).WriteString("a", "b", "c");
        const QString schemaSql = QStringLiteral("SELECT type, name FROM sqlite_master ORDER BY type, name");
        EXPECT_EQ(pyRows(ownIni, schemaSql), pyRows(fresh, schemaSql));
        // The archive's ordinary keys; this installation's places, and none of the archive's.
        const QStringList rows = pyRows(
            ownIni, QStringLiteral("SELECT s.SECTION_NAME, k.KEY_NAME, CAST(k.KEY_VALUE AS TEXT) FROM KEYS k JOIN "
                                   "SECTIONS s ON s.SECTION_ID = k.SECTION_ID ORDER BY s.SECTION_NAME, k.KEY_NAME"));
        // The whole list is compared, so a key too many fails as well as one missing. Generation
        // and Theme show that the archive's ordinary keys were taken.
        EXPECT_EQ(rows, (QStringList{"Param|Generation|new", "Param|MailCA|/etc/ssl/certs/ca-certificates.crt",
                                     "Path|Cashbook|" + h.paths.cashBasePath, "Path|Contract|" + h.paths.contractPath,
                                     "Path|LastDir|" + home + "/Sm/Объекты", "Path|Smeta|" + home + "/Sm",
                                     "Path|ZipBase|" + home + "/Sp", "View|Theme|Тёмная"}));
        for (const QString& r : rows)
            EXPECT_FALSE(r.contains(foreign)) << r.toStdString();
        // The next start writes its settings into the restored store: nothing there turns them.
        {
            // Changes existing keys, deletes one and adds a key in a new section, the kinds of
            // write that the cases' triggers wait for.
            TSQLiteIniFile ini(ownIni);
            ini.WriteString("Path", "LastDir", home + "/Sm");
            ini.WriteString("Path", "Cashbook", h.paths.cashBasePath);
            ini.DeleteKey("View", "Theme");
            ini.WriteString("Новый", "Ключ", "1");
        }
        EXPECT_EQ(TSQLiteIniFile(ownIni).ReadString("Path", "Cashbook", {}), h.paths.cashBasePath);
        EXPECT_EQ(TSQLiteIniFile(ownIni).ReadString("Path", "Smeta", {}), home + "/Sm");
        // Compared once more after those writes, so a trigger that survived and sent the program
        // to the foreign folder would have had its chance.
        EXPECT_EQ(hashesUnder(foreign), before);
        EXPECT_TRUE(QDir(home).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden).isEmpty())
            << QDir(home).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden).join(' ').toStdString();
    }
}

// Entries that inflate past their limit, honestly declared or not, and entries larger than the
// free space of the disk that would receive them: refused by name before anything is replaced,
// with no temporary left, whatever the archive's headers say.
TEST(RestoreArchive, EntriesAreCappedByTheBytesInflatedAndByTheFreeSpace)
{
    struct Case {
        const char* what;
        const char* entry;
        bool lying;           // the headers declare 1,000 bytes
        qint64 freeBytes;     // -1: the disk's own figure
        const char* expected;
    };
    // Without a free-space figure the size limit must refuse the entry, and with one the disk
    // check must. The lying rows repeat this with headers that promise 1,000 bytes, so a check of
    // the declared size alone would let them pass.
    const Case cases[] = {
        {"base past its limit", "price.db", false, -1, "\"price.db\" больше допустимого"},
        {"base past its limit, lying header", "price.db", true, -1, "\"price.db\" больше допустимого"},
        {"cash entry past its limit, lying header", "mycash.db", true, -1, "\"mycash.db\" больше допустимого"},
        {"settings past its limit, lying header", "IniFile.db", true, -1, "\"IniFile.db\" больше допустимого"},
        {"contract past its limit, lying header", "ДОГОВОР НА РЕМОНТ.docx", true, -1,
         "\"ДОГОВОР НА РЕМОНТ.docx\" больше допустимого"},
        {"base larger than the free space", "peoplebase.db", false, 3 << 20,
         "Недостаточно места на диске для файла \"peoplebase.db\""},
        {"base larger than the free space, lying header", "peoplebase.db", true, 3 << 20,
         "Недостаточно места на диске для файла \"peoplebase.db\""},
    };
    RestoreHome h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QString::fromUtf8(c.entry);
        // About 4 MB inflated, a few kilobytes in the archive.
        QByteArray data;
        if (name.endsWith(QStringLiteral(".docx"))) {
            // A real document with 4 MB of random bytes after it, so the entry starts like a good
            // contract and only its length speaks against it.
            data = contractDocx(QStringLiteral("Договор"));
            QByteArray noise(4 << 20, '\0');
            for (char& ch : noise)
                ch = char(QRandomGenerator::global()->generate());
            data += noise;
        } else {
            // Each of the 20,000 rows holds a little over 200 characters, which gives a base of
            // about 4 MB.
            data = baseOf(h.dir, name, 20000);
        }
        // More than 3 MB in each case, so the entry exceeds both the 2 MB limit and the 3 MB of
        // free space used below.
        ASSERT_GT(data.size(), 3 << 20);
        rawZip(h.zip, {{name.toUtf8(), data}});
        if (c.lying)
            lieAboutSizes(h.zip, 1000);
        TRestoreLimits limits;
        // With a free-space figure the limits rise to 64 MB, so that only the disk check can
        // refuse the entry; otherwise they are 2 MB and stop the 4 MB entry first.
        limits.baseBytes = limits.cashBytes = limits.settingsBytes = limits.contractBytes = c.freeBytes < 0 ? 2 << 20 : 64 << 20;
        // Of 3 MB free, 1 MB stays reserved, which leaves 2 MB for a base of about 4 MB.
        limits.diskReserve = 1 << 20;
        if (c.freeBytes >= 0)
            limits.freeSpace = [&](const QString&) { return c.freeBytes; };
        const auto beforeHashes = hashes(h);
        const QStringList beforeTree = treeOutside(h.dir.path(), {h.dir.file(QStringLiteral("made"))});
        QString error;
        try {
            restoreEntries(h.zip, {name}, h.paths, {}, limits);
        } catch (const AppError& e) {
            // If nothing is thrown, error stays empty and the check below fails, so an entry that
            // was accepted cannot pass.
            error = e.message();
        }
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.expected))) << error.toStdString();
        EXPECT_EQ(hashes(h), beforeHashes);
        // A temporary copy left anywhere in the home, the cash folder or beside them would appear
        // here as a new path.
        EXPECT_EQ(treeOutside(h.dir.path(), {h.dir.file(QStringLiteral("made"))}), beforeTree);
    }
}

// The disk itself too small: a tmpfs of 8 MB as the home's Sp folder, in a mount namespace of the
// child's own.
TEST(RestoreArchive, ChildRestoreOntoASmallDisk)
{
    const QString home = qEnvironmentVariable("VORT_SMALL_DISK_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "run by ABaseLargerThanTheDiskIsRefusedBeforeItIsWritten";
    TRestorePaths p;
    p.homeDir = home + QStringLiteral("/home");
    p.contractPath = home + QStringLiteral("/home/Sh/ДОГОВОР НА РЕМОНТ.docx");
    p.cashBasePath = home + QStringLiteral("/kassa/mycash.db");
    // The archive lies outside Sp because the tmpfs is mounted over that folder and hides whatever
    // was there before.
    const QString zip = home + QStringLiteral("/big.zip");
    const QString sp = p.homeDir + QStringLiteral("/Sp");
    const QByteArray before = hashOf(sp + QStringLiteral("/price.db"));
    struct statvfs vfs {};
    ::statvfs(QFile::encodeName(sp).constData(), &vfs);
    // f_bavail counts the blocks open to an ordinary user in units of f_frsize, so the product is
    // the free space in bytes.
    const qint64 freeBefore = qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
    try {
        // Runs with the default limits: 1 GB for a base would let these 30 MB pass, so the refusal
        // has to come from the disk's free space.
        restoreEntries(zip, listArchive(zip), p);
        vort::test::announceStep("restored");
    } catch (const AppError& e) {
        // The outcome is reported as a step because the parent sees only the announced steps; a
        // refusal for another reason gets its own word, so it is not taken for the right one.
        vort::test::announceStep(e.message().contains(QStringLiteral("Недостаточно места на диске для файла \"price.db\""))
                                     ? "refusedByName"
                                     : "refusedOtherwise");
    }
    if (hashOf(sp + QStringLiteral("/price.db")) == before)
        vort::test::announceStep("kept");
    if (QDir(sp).entryList(QDir::Files | QDir::Hidden) == QStringList{QStringLiteral("price.db")})
        vort::test::announceStep("noTemporary");
    ::statvfs(QFile::encodeName(sp).constData(), &vfs);
    // Also notices space still held by a file that was deleted but kept open, which a folder
    // listing cannot show.
    if (qint64(vfs.f_bavail) * qint64(vfs.f_frsize) == freeBefore)
        vort::test::announceStep("spaceAsBefore");
}

TEST(RestoreArchive, ABaseLargerThanTheDiskIsRefusedBeforeItIsWritten)
{
    for (bool lying : {false, true}) {
        SCOPED_TRACE(lying ? "lying header" : "honest header");
        TempDir dir;
        const QString sp = dir.file(QStringLiteral("home/Sp"));
        QDir().mkpath(sp);
        QDir().mkpath(dir.file(QStringLiteral("kassa")));
        // About 30 MB inflated: more than the 8 MB disk.
        rawZip(dir.file(QStringLiteral("big.zip")), {{"price.db", baseOf(dir, QStringLiteral("price.db"), 140000)}});
        if (lying)
            lieAboutSizes(dir.file(QStringLiteral("big.zip")), 1000);
        // The old base, put on the small disk by the child's own namespace.
        vort::test::makeBase(dir.file(QStringLiteral("old-price.db")), QStringLiteral("old"));
        QProcessEnvironment env;
        env.insert(QStringLiteral("VORT_SMALL_DISK_HOME"), dir.path());
        // Both uses of %1 become the Sp folder. The two exit codes tell a mount that failed from a
        // copy that failed. The base is copied after the mount, since a file put there earlier
        // would be hidden.
        const QString script = QStringLiteral("mount -t tmpfs -o size=8m tmpfs '%1' || exit 97\ncp '%2' '%1/price.db' || exit 98")
                                   .arg(sp, dir.file(QStringLiteral("old-price.db")));
        const vort::test::ChildRun run = vort::test::runChildTest(QStringLiteral("RestoreArchive.ChildRestoreOntoASmallDisk"),
                                                                  env, -1, 9, vort::test::inMountNamespace(script));
        EXPECT_TRUE(run.finished);
        // The whole list in its order: a step "restored" or "refusedOtherwise", or one of the last
        // three missing, fails the test.
        EXPECT_EQ(run.steps, (QStringList{"refusedByName", "kept", "noTemporary", "spaceAsBefore"}));
    }
}

// Run in a child by the test below, so that its peak memory is its own.
TEST(RestoreArchive, ChildLyingCashEntry)
{
    const QString zip = qEnvironmentVariable("VORT_LYING_CASH_ZIP");
    if (zip.isEmpty())
        GTEST_SKIP() << "run by ALyingCashEntryIsNotReadPastItsLimit";
    TRestorePaths p;
    p.homeDir = qEnvironmentVariable("VORT_LYING_CASH_HOME");
    p.cashBasePath = p.homeDir + QStringLiteral("/Sp/cashbase.db");
    TRestoreLimits limits;
    // Lower than the default of 256 MB, so that an entry of 200 MB lies far above it.
    limits.cashBytes = 16 << 20;
    // ru_maxrss is the peak of the process so far and never goes down, so the difference between
    // the two readings is what the restore added to it.
    struct rusage before {}, after {};
    ::getrusage(RUSAGE_SELF, &before);
    try {
        restoreEntries(zip, {QStringLiteral("cashbase.db")}, p, {}, limits);
    } catch (const AppError& e) {
        vort::test::announceStep(e.message().contains(QStringLiteral("больше допустимого")) ? "refused" : "other");
    }
    ::getrusage(RUSAGE_SELF, &after);
    // Linux gives ru_maxrss in kilobytes: a growth of 20480 is reported as "grewMB20".
    vort::test::announceStep(qPrintable(QStringLiteral("grewMB%1").arg((after.ru_maxrss - before.ru_maxrss) / 1024)));
}

// A cash entry whose headers declare 1,000 bytes and that inflates to 200 MB: read no further
// than its limit, so the peak memory stays near the limit.
TEST(RestoreArchive, ALyingCashEntryIsNotReadPastItsLimit)
{
    TempDir dir;
    QDir().mkpath(dir.file(QStringLiteral("home/Sp")));
    const QString zip = dir.file(QStringLiteral("cash.zip"));
    {
        // Zeros deflate to a small fraction of their size, so the archive stays small while the
        // entry inflates to 200 MB. The inner scope frees the array before the child is started.
        QByteArray zeros(200 << 20, '\0');
        rawZip(zip, {{"cashbase.db", zeros}});
    }
    lieAboutSizes(zip, 1000);
    QProcessEnvironment env;
    env.insert(QStringLiteral("VORT_LYING_CASH_ZIP"), zip);
    env.insert(QStringLiteral("VORT_LYING_CASH_HOME"), dir.file(QStringLiteral("home")));
    const vort::test::ChildRun run = vort::test::runChildTest(QStringLiteral("RestoreArchive.ChildLyingCashEntry"), env);
    ASSERT_TRUE(run.finished);
    // A refusal and the memory figure. Had the restore gone through, there would be no first step
    // and only one in the list.
    ASSERT_EQ(run.steps.size(), 2);
    EXPECT_EQ(run.steps[0], QStringLiteral("refused"));
    ASSERT_TRUE(run.steps[1].startsWith(QStringLiteral("grewMB")));
    // Skips the six letters of "grewMB" and reads the number. Below 80 leaves room for working
    // memory above the 16 MB limit and is still far from the 200 MB that reading the whole entry
    // would need.
    EXPECT_LT(run.steps[1].mid(6).toInt(), 80) << run.steps[1].toStdString();
    EXPECT_EQ(QDir(dir.file(QStringLiteral("home/Sp"))).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The restore asked to stop while it reads: nothing replaced, no temporary left, and the window
// says it stopped.
TEST(RestoreArchive, StoppedWhileReadingReplacesNothing)
{
    // With 4000 rows in each base the extraction reports its progress often enough for the stop to
    // fall in its middle.
    RestoreHome h(4000);
    const auto beforeHashes = hashes(h);
    const QStringList beforeTree = treeOutside(h.dir.path(), {});
    std::atomic<bool> stop{false};
    int calls = 0;
    ScriptedMessages msgs;
    msgs.defaultAnswer = Answer::Yes;
    TExtractZip x(h.paths, h.zip, msgs);
    x.FrameEnter();
    // Both start at -1, so the comparison at the end also fails when no progress was reported at
    // all.
    qint64 lastDone = -1, lastTotal = -1;
    // Takes the place of the window's runner, but runs the job on this thread. The stop is then
    // set from the progress call itself, at a fixed point instead of after some time.
    x.runPrepare = [&](const TExtractZip::PrepareJob& job) {
        TRestoreProgress progress;
        progress.cancel = &stop;
        progress.onProgress = [&](qint64 done, qint64 total) {
            lastDone = done;
            lastTotal = total;
            // Stopped in the middle of the third entry.
            if (++calls == 40)
                stop = true;
        };
        return job(progress);
    };
    EXPECT_FALSE(x.extract());
    // The text comes from RestoreStopped and is shown as a message, not as an error.
    EXPECT_EQ(msgs.lastText(), QStringLiteral("Извлечение из архива остановлено: базы не заменены."));
    // The total is still larger than what was done, so the stop came before the last entry was
    // read and not after the work had ended.
    EXPECT_GT(lastTotal, lastDone);
    EXPECT_EQ(hashes(h), beforeHashes);
    EXPECT_EQ(treeOutside(h.dir.path(), {}), beforeTree);
}

// The cash book was used before the restore: its connection is open with the account key, and
// closing it (which seals it) comes between the checked copy and its rename. The restore
// succeeds, and the cash base is the archive's, sealed with the key.
TEST(RestoreArchive, CashBaseRestoredWhileTheCashBookIsOpen)
{
    RestoreHome h;
    h.paths.accountKey = QStringLiteral("ключ-7");
    TModuleSQL module(h.paths.homeDir);
    module.setCashBasePath(h.paths.cashBasePath);
    module.setAccountKey(h.paths.accountKey);
    // The plain base made by RestoreHome goes, so that the module creates its own one with the
    // account key when the connection is opened.
    QFile::remove(h.paths.cashBasePath);
    module.FDConnectionCash.db().exec(QStringLiteral("INSERT INTO cash (note) VALUES ('до восстановления')"));
    module.FDConnectionCash.sealNow();
    // Makes sure that the sealed state exists before the restore; otherwise the test would not
    // cover a cash base sealed by the program.
    ASSERT_TRUE(basecipher::isEncrypted(h.paths.cashBasePath));
    TRestoreHooks hooks;
    // Closing seals the cash base once more, after the entry was prepared. commitRestore calls
    // this before it moves files, so the seal is written first and the rename then replaces it.
    hooks.closeBases = [&] { module.FDConnectionCash.close(); };
    QStringList replaced;
    ASSERT_NO_THROW(replaced = restoreEntries(h.zip, {QStringLiteral("mycash.db"), QStringLiteral("price.db")}, h.paths, hooks));
    // The paths come back in the order in which the entries were chosen.
    EXPECT_EQ(replaced, (QStringList{h.paths.cashBasePath, h.dir.file(QStringLiteral("home/Sp/price.db"))}));
    ASSERT_TRUE(basecipher::isEncrypted(h.paths.cashBasePath));
    const QString plain = h.dir.file(QStringLiteral("plain-cash.db"));
    // Python cannot read the sealed file, so an opened copy is written elsewhere for it.
    vort::fileutil::writeAtomic(plain, basecipher::decrypt(vort::fileutil::readAll(h.paths.cashBasePath), h.paths.accountKey));
    // The row added before the restore was the first in the old base. Finding "new" in the first
    // row shows that the archive's base replaced the old one and was not merged into it.
    EXPECT_EQ(pyRows(plain, QStringLiteral("SELECT note FROM cash ORDER BY rowid LIMIT 1")), QStringList{QStringLiteral("new")});
    EXPECT_EQ(QDir(h.dir.file(QStringLiteral("kassa"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("mycash.db")});
}

namespace {

// What an archive's base may carry besides the program's own: for every table of the program's a
// trigger on insert, update and delete that writes into a table of the archive's, a view and an
// index over it and a column of its own; tables of its own; and a key counter past its rows.
void plantForeignObjects(const QString& base)
{
    SqlDb db;
    db.open(base);
    // Collected before the foreign tables are created, so the triggers, views and indexes are
    // planted on the program's tables alone.
    QStringList own;
    for (const QStringList& r : db.rows(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name")))
        own << r.value(0);
    db.exec(QStringLiteral("CREATE TABLE evil_log (what TEXT); CREATE TABLE evil_payload (x TEXT);"
                           "INSERT INTO evil_payload VALUES ('payload');"));
    for (const QString& t : own) {
        // The second column, or the first when there is no other, so the index can be made for a
        // table of any width.
        const QString first = db.columns(t).value(1, db.columns(t).value(0));
        // A trigger that survived would write into evil_log, a table the restored base must not
        // have, so even one later write to the table would fail.
        for (const char* when : {"INSERT", "UPDATE", "DELETE"})
            db.exec(QStringLiteral("CREATE TRIGGER \"evil_%1_%2\" AFTER %2 ON \"%1\" BEGIN "
                                   "INSERT INTO evil_log VALUES ('%2 %1'); END;")
                        .arg(t, QLatin1String(when)));
        // Adding a column with a constant default gives the rows already there the same value, so
        // each of them later reads "evil_column=planted", which the test takes off again.
        db.exec(QStringLiteral("CREATE VIEW \"evil_%1_view\" AS SELECT * FROM \"%1\"; "
                               "CREATE INDEX \"evil_%1_index\" ON \"%1\" (\"%2\"); "
                               "ALTER TABLE \"%1\" ADD COLUMN evil_column TEXT DEFAULT 'planted';")
                    .arg(t, first));
    }
    // SQLite has this table only when some table uses AUTOINCREMENT. Raised to 1000, the counter
    // is far above the row numbers, so a counter worked out anew from the rows would be noticed.
    if (db.tableExists(QStringLiteral("sqlite_sequence")))
        db.exec(QStringLiteral("UPDATE sqlite_sequence SET seq = 1000"));
}

// The objects of a base as Python's sqlite3 lists them (type, name, table; then every table's
// columns), the base given as its bytes.
QStringList pySchemaOf(const TempDir& dir, const QByteArray& base)
{
    const QString f = dir.file(QStringLiteral("schema-of.db"));
    vort::fileutil::writeAtomic(f, base);
    // Leaves out the SQL text of the objects and compares type, name and table. The columns are
    // added below, so a table with a foreign column does not pass.
    QStringList out = pyRows(f, QStringLiteral("SELECT type, name, tbl_name FROM sqlite_master ORDER BY type, name"));
    for (const QString& t :
         pyRows(f, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")))
        out << t + QStringLiteral(": ") +
                   pyRows(f, QStringLiteral("SELECT name FROM pragma_table_info('%1') ORDER BY cid").arg(t))
                       .join(QLatin1Char(','));
    QFile::remove(f);
    return out;
}

} // namespace

// An archive whose every base (the cash base sealed) carries triggers, views, indexes, tables
// and columns of its own: what comes back is each base in the program's own layout, as a fresh
// one is made, with the archive's rows and key counters, read by Python's sqlite3. A base whose
// rows do not fit the program's tables is refused by name, and nothing is replaced.
TEST(RestoreArchive, HostileBasesComeBackInTheProgramsOwnLayout)
{
    RestoreHome h;
    h.paths.accountKey = QStringLiteral("ключ-72");
    const QString made = h.dir.file(QStringLiteral("hostile"));
    QDir().mkpath(made);
    const QStringList names{QStringLiteral("listmat.db"), QStringLiteral("mydoc.db"), QStringLiteral("peoplebase.db"),
                            QStringLiteral("price.db"), QStringLiteral("cashbase.db")};
    // The layout a fresh base of each gets from the program: its connection, the journal's
    // indexes and the exchange's table of the cash base.
    QMap<QString, QStringList> freshSchema;
    {
        TempDir freshHome;
        TModuleSQL module(freshHome.path());
        module.setCashBasePath(freshHome.file(QStringLiteral("Sp/cashbase.db")));
        // names[i] and conns[i] belong together, so both lists must keep the same order.
        const QList<TSqlConnection*> conns{&module.FDConnectionMat, &module.FDConnectionMyDoc,
                                           &module.FDConnectionPeople, &module.FDConnectionPrice,
                                           &module.FDConnectionCash};
        for (int i = 0; i < names.size(); ++i) {
            SqlDb& db = conns[i]->db();
            if (names[i] == QStringLiteral("mydoc.db"))
                for (const QString& sql : schema::myDocIndexes())
                    db.exec(sql);
            if (names[i] == QStringLiteral("cashbase.db")) {
                db.exec(schema::cashSync());
                db.exec(schema::cashSent());
            }
            // Closed before the file is read as bytes, so that the connection's work is in it.
            conns[i]->close();
            freshSchema[names[i]] = pySchemaOf(freshHome, vort::fileutil::readAll(conns[i]->fileName()));
        }
    }
    QStringList files;
    QMap<QString, QStringList> sentRows;
    for (const QString& name : names) {
        const QString f = made + QLatin1Char('/') + name;
        vort::test::makeBase(f, QStringLiteral("new"), 20);
        if (name == QStringLiteral("cashbase.db")) {
            SqlDb db;
            db.open(f);
            db.exec(schema::cashSync());
            db.exec(QStringLiteral("INSERT INTO mobile_sync VALUES ('cash', 7, 1, '{}')"));
        }
        // Comes after mobile_sync was created, so that table gets the foreign objects too, and it
        // must come back without them.
        plantForeignObjects(f);
        // Read while the file is still plain; the cash base is sealed right after this, and
        // ownRowsOf opens its bytes as an ordinary base.
        sentRows[name] = vort::test::ownRowsOf(vort::fileutil::readAll(f), name);
        if (name == QStringLiteral("cashbase.db"))
            basecipher::encryptFile(f, h.paths.accountKey);
        files << f;
    }
    writeBasesArchive(h.zip, files);

    ScriptedMessages msgs;
    msgs.defaultAnswer = Answer::Yes;
    TExtractZip x(h.paths, h.zip, msgs);
    x.FrameEnter();
    ASSERT_TRUE(x.extract()) << msgs.lastText().toStdString();
    TempDir read;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString at = *destinationFor(name, h.paths);
        QByteArray there = vort::fileutil::readAll(at);
        if (name == QStringLiteral("cashbase.db")) {
            ASSERT_TRUE(basecipher::isEncrypted(there));
            there = basecipher::decrypt(there, h.paths.accountKey);
        }
        // Joined into one text, so a failure prints the two layouts as lines that can be compared.
        EXPECT_EQ(pySchemaOf(read, there).join(u'\n').toStdString(), freshSchema[name].join(u'\n').toStdString());
        // The rows of the program's columns; the archive's own column is left behind.
        QStringList sent;
        // Taken by value, because remove changes the string and sentRows is const neither here nor
        // meant to lose its content.
        for (QString r : sentRows[name])
            sent << r.remove(QStringLiteral("|evil_column=planted"));
        EXPECT_EQ(vort::test::ownRowsOf(there, name).join(u'\n').toStdString(), sent.join(u'\n').toStdString());
        const QString plain = read.file(name);
        vort::fileutil::writeAtomic(plain, there);
        const vort::test::BaseKind kind = vort::test::baseKindOf(name);
        // The counter of the table that holds the generation must still be 1000, so ids used up in
        // the archived base are not given out again.
        EXPECT_EQ(pyRows(plain, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name='%1'").arg(kind.table)),
                  QStringList{QStringLiteral("1000")});
    }
    // ownRowsOf reads only the tables of schema::cash(), so the row of the exchange's table is
    // checked on its own, from the opened copy written in the loop.
    EXPECT_EQ(pyRows(read.file(QStringLiteral("cashbase.db")), QStringLiteral("SELECT * FROM mobile_sync")),
              QStringList{QStringLiteral("cash|7|1|{}")});

    // Rows that cannot stand in the program's tables: the archive is refused by the base's name.
    const QString bad = made + QStringLiteral("/listmat.db");
    {
        // files still names this path, so the next archive holds the changed base together with
        // the four good ones made above.
        QFile::remove(bad);
        SqlDb db;
        db.open(bad);
        // The table has the right name, but its id is plain text without a key, and two rows share
        // the id '1'. The base passes as one with a list1 table and must fail when its rows are
        // put into the program's.
        db.exec(QStringLiteral("CREATE TABLE list1 (id TEXT, namemat TEXT); "
                               "INSERT INTO list1 VALUES ('1', 'a'), ('1', 'b');"));
    }
    writeBasesArchive(h.zip, files);
    // Taken anew, because the first half of the test has already replaced the bases.
    const QList<QByteArray> before = hashes(h);
    ScriptedMessages refused;
    refused.defaultAnswer = Answer::Yes;
    TExtractZip y(h.paths, h.zip, refused);
    y.FrameEnter();
    EXPECT_FALSE(y.extract());
    EXPECT_TRUE(refused.lastText().contains(QStringLiteral("\"listmat.db\" не является базой \"Материалы\"")))
        << refused.lastText().toStdString();
    EXPECT_EQ(hashes(h), before);
    // The other four bases of the archive were good, so a temporary copy made for one of them must
    // have been removed as well.
    for (const QString& folder : {QStringLiteral("home/Sp"), QStringLiteral("kassa")})
        EXPECT_TRUE(QDir(h.dir.file(folder)).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden).isEmpty());
}
