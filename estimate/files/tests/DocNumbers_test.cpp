/*
 * Checks how documents are numbered, named and given a folder, using the people database: NumDoc
 * holds the last numbers for a customer and object, Customer the addresses. Some tests call the
 * functions directly with that database; others go through the new and save-as commands with a
 * fake window and read what it was offered. Rows are inserted on the connection the commands use,
 * so both routes see the same data. Keys in NumDoc are written without spaces, so 'ИППетров'
 * answers for "ИП Петров".
 */
#include "estimate/files/tests/FakeDocWindow.h"
#include "parties/PartyStore.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace docfiles_test;
using vort::SqlDb;

namespace {

class DocNumbersTest : public ::testing::Test {
protected:
    // Declared before env, which is built on its path, and so removed only after env is gone.
    vort::test::TempDir tmp;
    TDocEnv env{tmp.path()};
    SqlDb& people() { return env.data.FDConnectionPeople.db(); }
};

// The second insert leaves Smeta unset, and that newer row hides the 4 in the older one: the last
// estimate number is 0 and the next is 1, while the act gives 2 and then 3. An empty customer or
// object gives 0.
TEST_F(DocNumbersTest, OnlyTheNewestRowOfThePairCounts) {
    people().exec(QStringLiteral("INSERT INTO NumDoc (Client, Object, Smeta) values ('ИППетров', 'Дом1', 4)"));
    people().exec(QStringLiteral("INSERT INTO NumDoc (Client, Object, Act) values ('ИППетров', 'Дом1', 2)"));
    const QString c = QStringLiteral("ИП Петров"), o = QStringLiteral("Дом 1");
    EXPECT_EQ(GetLastNumDoc(people(), c, o, DocKind::Estimate) + 1, 1);
    EXPECT_EQ(GetLastNumDoc(people(), c, o, DocKind::Act) + 1, 3);
    EXPECT_EQ(GetLastNumDoc(people(), c, o, DocKind::Ks2), 0);
    EXPECT_EQ(GetLastNumDoc(people(), QString(), o, DocKind::Act), 0);
    EXPECT_EQ(GetLastNumDoc(people(), c, QString(), DocKind::Act), 0);
}

TEST_F(DocNumbersTest, SavesRecordNewNumbersPerKind) {
    struct Save {
        DocKind kind;
        const char* number;
        bool recorded;
    };
    // A number is recorded when it is new for its kind, so estimate 1 counts once and act 1 still
    // counts after it. Ks2 and Ks3 numbers are not recorded at all.
    const std::vector<Save> saves{
        {DocKind::Estimate, "1", true}, {DocKind::Estimate, "1", false}, {DocKind::Act, "1", true}, {DocKind::Estimate, "2", true},
        {DocKind::Act, "2", true},   {DocKind::Act, "2", false},   {DocKind::Ks2, "5", false}, {DocKind::Ks3, "5", false},
    };
    const QString c = QStringLiteral("ООО \"Ромашка\""), o = QStringLiteral("Дом 1/2: корпус");
    for (const Save& s : saves)
        EXPECT_EQ(recordDocNumber(people(), c, o, s.kind, QString::fromUtf8(s.number)), s.recorded)
            << storedNumber(s.kind) << " " << s.number;
    EXPECT_EQ(GetLastNumDoc(people(), c, o, DocKind::Act), 2);
    // The four recorded saves leave four rows, so a refused one adds none. The key loses its space
    // but keeps its quotes, and is bound as a parameter, so they need no escaping.
    EXPECT_EQ(people().scalar(QStringLiteral("SELECT count(*) FROM NumDoc WHERE client=?"),
                              {QStringLiteral("ООО\"Ромашка\"")})
                  .toInt(),
              4);
    // Without an object or without a number there is nothing to record, and the call returns
    // false.
    EXPECT_FALSE(recordDocNumber(people(), c, QString(), DocKind::Estimate, QStringLiteral("9")));
    EXPECT_FALSE(recordDocNumber(people(), c, o, DocKind::Estimate, QString()));
}

TEST_F(DocNumbersTest, NewDocumentProposesTheNextNumber) {
    people().exec(QStringLiteral("INSERT INTO NumDoc (Client, Object, Smeta) values ('ИППетров', 'Дом1', 4)"));
    // Customer and object must be set before CreateNewDoc, which looks up their last number, 4,
    // and proposes 5.
    env.win.doc.params[PZakaz] = QStringLiteral("ИП Петров");
    env.win.doc.params[PObject] = QStringLiteral("Дом 1");
    env.files.CreateNewDoc();
    EXPECT_EQ(env.win.doc.params[PNumericSmeta], QStringLiteral("5"));
    // Saving the proposed number records it.
    env.win.saveAnswers << env.state.DocumentsDir + QStringLiteral("/x.sim");
    ASSERT_TRUE(env.files.saveAs());
    EXPECT_EQ(GetLastNumDoc(people(), QStringLiteral("ИП Петров"), QStringLiteral("Дом 1"), DocKind::Estimate), 5);
}

TEST_F(DocNumbersTest, BaseNames) {
    struct Case {
        DocKind kind;
        const char* word;
        const char* number;
        const char* nameWork;
        const char* expected;
    };
    const QDate d(2024, 3, 5);
    // Word and number are joined by a hyphen, and an empty word leaves the number alone. The
    // work's name follows after two spaces, or nothing does if it is empty. Characters that file
    // names can't hold are replaced: a slash by a dot, a colon by a hyphen, a percent sign by an
    // underscore, and the backslash, quotes, angle brackets, bar, star and question mark by a
    // backquote each.
    const std::vector<Case> cases{
        {DocKind::Estimate, "12", "7", "Кухня/ванная", "Смета №12-7 от 05.03.2024  Кухня.ванная"},
        {DocKind::Act, "", "3", "", "Акт №3 от 05.03.2024"},
        {DocKind::Ks2, "", "1", "Этап: 1", "Акт КС-2 №1 от 05.03.2024  Этап- 1"},
        {DocKind::Ks3, "", "2", "a\\b \"c\" <d>|e*?f 10%", "Акт КС-3 №2 от 05.03.2024  a`b `c` `d``e``f 10_"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(docBaseNameOf(c.kind, QString::fromUtf8(c.word), QString::fromUtf8(c.number), d,
                                QString::fromUtf8(c.nameWork)),
                  QString::fromUtf8(c.expected));
}

TEST_F(DocNumbersTest, SaveFoldersPerCustomerAndObject) {
    SqlDb& p = people();
    // The name is stored with backquotes, while the cases ask for it with double quotes; the
    // lookup has to match the two.
    p.exec(QStringLiteral("INSERT INTO Customer (fio, address, Region, City, House, numroom) values "
                          "('ООО `Ромашка`', 'Пенза: ул. Мира 5/2', 'Пензенская', 'Пенза', '5/2', '7')"));
    p.exec(QStringLiteral("INSERT INTO Customer (fio) values ('Без адреса')"));
    const QString docs = tmp.file(QStringLiteral("Documents"));
    struct Case {
        const char* customer;
        const char* object;
        bool boss, detail, city, house;
        const char* folder;  // below the documents folder
    };
    // With bossDir on, a customer's address names the folder and the object is ignored. The object
    // is used when the customer has no address or no row. With detail on, the chosen parts become
    // nested folders, "г.Пенза/д.5`2". An empty object, or "..", which would climb out, leaves the
    // documents folder itself. Unlike in document names, slash and colon both become backquotes
    // here.
    const std::vector<Case> cases{
        {"Без адреса", "Дом 1/2: корпус", true, false, false, false, "/Дом 1`2` корпус"},
        {"Без адреса", "", true, false, false, false, ""},
        {"Без адреса", "..", true, false, false, false, ""},
        {"ООО \"Ромашка\"", "Дача", true, false, false, false, "/Пенза` ул. Мира 5`2"},
        {"ООО \"Ромашка\"", "Дача", true, true, true, true, "/г.Пенза/д.5`2"},
        {"ООО \"Ромашка\"", "Дача", false, true, true, true, ""},
        {"Нет в базе", "Объект", true, false, false, false, "/Объект"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        TFolderInput in;
        in.kind = DocKind::Estimate;
        in.number = QStringLiteral("7");
        in.date = QDate(2024, 3, 5);
        in.customer = QString::fromUtf8(c.customer);
        in.object = QString::fromUtf8(c.object);
        in.documentsDir = docs;
        in.bossDir = c.boss;
        in.detailAddress = c.detail;
        in.city = c.city;
        in.house = c.house;
        const TFolderResult r = SetDirectoryCustomerAndObject(in, &p, vort::parties::partyRows());
        const QString folder = docs + QString::fromUtf8(c.folder);
        EXPECT_EQ(r.saveFolder, folder);
        EXPECT_EQ(r.openFolder, folder);
        EXPECT_TRUE(QDir(folder).exists());
        // Picture is expected only in a folder made for a customer or object, so the documents
        // folder itself is not checked for it.
        if (QString::fromUtf8(c.folder).size() > 0)
            EXPECT_TRUE(QDir(folder + QStringLiteral("/Picture")).exists());
        EXPECT_EQ(r.title, QStringLiteral("Сохранить документ"));
        EXPECT_EQ(r.outputBase, folder + QStringLiteral("/Смета №7 от 05.03.2024.xlsx"));
    }
    // The captions show the customer's address parts.
    TFolderInput in;
    in.customer = QStringLiteral("ООО \"Ромашка\"");
    in.documentsDir = docs;
    const TFolderResult r = SetDirectoryCustomerAndObject(in, &p, vort::parties::partyRows());
    ASSERT_TRUE(r.captions.has_value());
    EXPECT_EQ(r.captions->value(3), QStringLiteral("Пенза"));
    // A draft goes to Drafts whatever the options say; the customer folders are still made.
    in.isDraft = true;
    in.bossDir = true;
    in.object = QStringLiteral("Гараж");
    in.captionAddress = QStringLiteral("Address");
    // With no database there is no address to look up, and the folder is named after the object,
    // not after the caption text "Address".
    const TFolderResult d = SetDirectoryCustomerAndObject(in, nullptr, vort::parties::partyRows());
    EXPECT_EQ(d.saveFolder, docs + QStringLiteral("/Drafts"));
    EXPECT_EQ(d.title, QStringLiteral("Сохранить черновик"));
    EXPECT_TRUE(QDir(docs + QStringLiteral("/Гараж")).exists());
    // A documents folder that has gone (a disk unplugged, a folder renamed away) is not made again
    // in its old place, nor the customer's folder in it.
    in.isDraft = false;
    in.documentsDir = docs + QStringLiteral("-ушла");
    const TFolderResult gone = SetDirectoryCustomerAndObject(in, nullptr, vort::parties::partyRows());
    // The result still names the folder under the missing path; only the disk stays untouched.
    // Checking the parent is enough, since a subfolder could not exist without it.
    EXPECT_EQ(gone.saveFolder, in.documentsDir + QStringLiteral("/Гараж"));
    EXPECT_FALSE(QFileInfo::exists(in.documentsDir));
}

TEST_F(DocNumbersTest, SaveAsSuggestsTheFolderAndName) {
    env.state.viewOptions().setSuggestDocFolder(true);
    env.win.options.bossDir = true;
    env.files.CreateNewDoc();
    // Replaces the document after CreateNewDoc, so the number in the suggested name is the
    // sample's own and not a newly proposed one.
    env.win.doc = sampleDocument(2);
    env.win.doc.params[PZakaz] = QStringLiteral("Иванов");
    env.win.doc.params[PObject] = QStringLiteral("Баня");
    // No answer is queued, so the dialog counts as cancelled, yet the fake window has kept the
    // folder, name and title it was given. The name is proposed without an extension.
    EXPECT_FALSE(env.files.saveAs());  // cancelled, after the dialog was prepared
    EXPECT_EQ(env.win.lastSaveFolder, env.state.DocumentsDir + QStringLiteral("/Баня"));
    EXPECT_EQ(env.win.lastSaveName, QStringLiteral("Смета №12-1 от 05.03.2024  Кухня.ванная- ремонт"));
    EXPECT_EQ(env.win.lastSaveTitle, QStringLiteral("Сохранить документ"));
}

} // namespace
