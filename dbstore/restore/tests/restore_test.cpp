#include "BaseArchive.h"
#include "BaseCipher.h"
#include "ExtractZip.h"
#include "KillRun.h"
#include "RestoreFixture.h"
#include "Services.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <zip.h>


using namespace vort;
using namespace vort::restore;
using vort::test::RestoreHome;
using vort::test::generationOf;
using vort::test::hashOf;

namespace {

// An archive written entry by entry with libzip, names as given.
void rawZip(const QString& path, const QList<QPair<QByteArray, QByteArray>>& entries, bool store = false)
{
    QFile::remove(path);
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_TRUE(za);
    std::vector<QByteArray> keep;
    for (const auto& [name, data] : entries) {
        keep.push_back(data);
        zip_source_t* s = zip_source_buffer(za, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        const zip_int64_t i = zip_file_add(za, name.constData(), s, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0);
        if (store)
            zip_set_file_compression(za, zip_uint64_t(i), ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(za), 0);
}

QList<QByteArray> hashes(const RestoreHome& h)
{
    QList<QByteArray> l{hashOf(h.paths.contractPath)};
    for (const QString& b : h.bases)
        l << hashOf(b);
    return l;
}

} // namespace

TEST(RestoreArchive, DestinationsAndLabelsGoByName)
{
    TRestorePaths p;
    p.homeDir = QStringLiteral("/h");
    p.contractPath = QStringLiteral("/h/Sh/ДОГОВОР НА РЕМОНТ.docx");
    p.cashBasePath = QStringLiteral("/k/mycash.db");
    struct Case {
        const char* entry;
        const char* target;  // null: refused
        const char* label;
    };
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
    msgs.answers = {Answer::Yes};
    QStringList calls;
    TRestoreHooks hooks{[&] { calls << "close"; }, [&] { calls << "reopen"; }};
    TExtractZip x(h.paths, h.zip, msgs, hooks);
    x.FrameEnter();
    ASSERT_TRUE(msgs.shown.isEmpty()) << msgs.lastText().toStdString();
    EXPECT_EQ(x.entries, (QStringList{"ДОГОВОР НА РЕМОНТ.docx", "mycash.db", "IniFile.db", "listmat.db", "mydoc.db",
                                      "peoplebase.db", "price.db"}));
    EXPECT_EQ(x.labels, (QStringList{"Договор", "Касса", "Настройки", "Материалы", "Документы", "Заказчики",
                                     "Расценки"}));
    EXPECT_TRUE(x.canExtract());

    ASSERT_TRUE(x.BitBtn1Click());
    EXPECT_EQ(calls, (QStringList{"close", "reopen"}));
    for (const QString& b : h.bases)
        EXPECT_EQ(generationOf(b), QStringLiteral("new")) << b.toStdString();
    EXPECT_EQ(vort::fileutil::readAll(h.paths.contractPath), QByteArray("new contract"));
    ASSERT_EQ(msgs.shown.size(), 2);
    EXPECT_EQ(msgs.shown[0].text, QStringLiteral("Базы будут заменены данными из архива. Продолжить?"));
    EXPECT_EQ(msgs.shown[0].caption, QStringLiteral("Внимание!"));
    EXPECT_EQ(msgs.shown[1].caption, QStringLiteral("Сообщение"));
    EXPECT_TRUE(msgs.shown[1].text.startsWith(QStringLiteral("Операция прошла успешно.")));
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
    EXPECT_FALSE(x.BitBtn1Click());
    EXPECT_EQ(hashes(h), before);
    EXPECT_EQ(msgs.shown.size(), 1);

    x.btnNoCheckClick();
    EXPECT_FALSE(x.canExtract());
    EXPECT_FALSE(x.BitBtn1Click());
    EXPECT_EQ(msgs.shown.size(), 1);

    x.btnAllCheckClick();
    x.checked[2] = false;  // "Настройки"
    msgs.answers = {Answer::Yes};
    ASSERT_TRUE(x.BitBtn1Click());
    EXPECT_EQ(hashOf(ini), iniBefore);
    EXPECT_EQ(generationOf(h.dir.file(QStringLiteral("home/Sp/price.db"))), QStringLiteral("new"));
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
    QByteArray noise(4000, Qt::Uninitialized);
    for (char& c : noise)
        c = char(QRandomGenerator::global()->bounded(256));
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* says;
    };
    const QString zip = h.zip;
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
             rawZip(zip, {{"price.db", good}, {"mydoc.db", good}}, true);
             QByteArray z = vort::fileutil::readAll(zip);
             const int at = int(z.indexOf(good.mid(2000, 32), z.size() / 2));
             ASSERT_GT(at, 0);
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
        {"truncated",
         [&] {
             QByteArray z = vort::fileutil::readAll(h.dir.file(QStringLiteral("full.zip")));
             vort::fileutil::writeAtomic(zip, z.left(z.size() * 2 / 3));
         },
         "повреждён"},
    };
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
        if (!x.entries.isEmpty()) {
            EXPECT_FALSE(x.BitBtn1Click());
        }
        ASSERT_FALSE(msgs.shown.isEmpty());
        EXPECT_TRUE(msgs.lastText().contains(QString::fromUtf8(c.says))) << msgs.lastText().toStdString();
        EXPECT_EQ(msgs.shown.last().caption, QStringLiteral("Ошибка"));
        for (const auto& s : msgs.shown)
            EXPECT_FALSE(s.text.contains(QStringLiteral("успешно")));
        EXPECT_EQ(hashes(h), before);
        for (const QString& b : h.bases)
            EXPECT_EQ(generationOf(b), QStringLiteral("old"));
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
    rawZip(h.zip, {{"cashbase.db", sealed}});
    struct Case {
        const char* key;
        bool restored;
    };
    for (const Case& c : {Case{"", false}, Case{"no", false}, Case{"k2", false}, Case{"k1", true}}) {
        SCOPED_TRACE(c.key);
        h.paths.accountKey = QString::fromUtf8(c.key);
        const QByteArray before = hashOf(h.paths.cashBasePath);
        ScriptedMessages msgs;
        msgs.defaultAnswer = Answer::Yes;
        TExtractZip x(h.paths, h.zip, msgs);
        x.FrameEnter();
        EXPECT_EQ(x.BitBtn1Click(), c.restored);
        if (c.restored) {
            EXPECT_EQ(vort::fileutil::readAll(h.paths.cashBasePath), sealed);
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
    EXPECT_EQ(msgs.lastText(), QStringLiteral("Отсутствует файл \"mybase.zip\""));
    EXPECT_EQ(msgs.shown.last().caption, QStringLiteral("Ошибка"));
}

// Run in a child process by the test below: restores every entry of the archive named by the
// environment into the home folder named by it.
TEST(RestoreArchive, ChildRestore)
{
    const QString home = qEnvironmentVariable("VORT_RESTORE_CHILD_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "run by KilledRestoreLeavesEveryBaseOldOrNew";
    TRestorePaths p;
    p.homeDir = home + QStringLiteral("/home");
    p.contractPath = home + QStringLiteral("/home/Sh/ДОГОВОР НА РЕМОНТ.docx");
    p.cashBasePath = home + QStringLiteral("/kassa/mycash.db");
    const QString zip = home + QStringLiteral("/home/Sp/mybase.zip");
    const QStringList entries = listArchive(zip);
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
        h.writeOld(4000);
        const vort::test::ChildRun whole = vort::test::runChildTest(child, env);
        ASSERT_TRUE(whole.finished);
        times << whole.msOf(QStringLiteral("done"));
    }
    std::sort(times.begin(), times.end());
    const int restoreMs = qMax(1, times[0] * 9 / 10);
    for (const QString& b : h.bases)
        ASSERT_EQ(generationOf(b), QStringLiteral("new"));

    int inside = 0, mixed = 0;
    for (int i = 0; i < 36; ++i) {
        h.writeOld(4000);
        const int at = int(QRandomGenerator::global()->bounded(restoreMs));
        const vort::test::ChildRun run = vort::test::runChildTest(child, env, at);
        if (!run.finished && run.lastStep() == QStringLiteral("restore"))
            ++inside;
        QStringList gens;
        for (const QString& b : h.bases) {
            gens << generationOf(b);
            EXPECT_TRUE(gens.last() == QStringLiteral("old") || gens.last() == QStringLiteral("new"))
                << "kill at " << at << " ms: " << b.toStdString() << " is " << gens.last().toStdString();
        }
        if (gens.contains(QStringLiteral("old")) && gens.contains(QStringLiteral("new")))
            ++mixed;
    }
    EXPECT_GE(inside, 20) << "most kills must land inside the restore";
    // A later restore cleans up and completes, and leaves no hidden copy beside any base.
    ASSERT_TRUE(vort::test::runChildTest(child, env).finished);
    for (const QString& b : h.bases)
        EXPECT_EQ(generationOf(b), QStringLiteral("new"));
    for (const QString& folder : {QStringLiteral("home"), QStringLiteral("home/Sp"), QStringLiteral("home/Sh"),
                                  QStringLiteral("kassa")}) {
        const QStringList hidden =
            QDir(h.dir.file(folder)).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
        EXPECT_TRUE(hidden.isEmpty()) << folder.toStdString() << ": " << hidden.size() << " hidden files, "
                                      << hidden.join(QLatin1Char(' ')).left(300).toStdString();
    }
    RecordProperty("restore_ms", restoreMs);
    RecordProperty("kills_inside", inside);
    RecordProperty("mixed_kills", mixed);
}
