/*
 * Checks that a document survives the way from the window through the working base into a .sim
 * file and back. The fixture tests drive TDocFiles with the fake window, then look past it with
 * plain SQL at the working base, the journal and the saved files. They cover the round trip, a
 * failed write, older files, journal entries and drafts. The remaining tests need no commands:
 * they check the header mapping of TDocState and the title rows taken from the settings.
 */
#include "estimate/files/tests/FakeDocWindow.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace docfiles_test;
using vort::SqlDb;

namespace {

// Written out again on purpose: the stored order is the file format.
const QStringList kParamNames{
    "DateEdit", "ComboBox3", "ComboBoxShablon", "NumericSmetaWord", "NumericSmeta", "Edit5", "Edit6", "Edit4",
    "Form2.ComboBoxZakaz", "Form2.ComboBoxObject", "Form2.ComboBoxPodryad", "Form2.ComboBoxNameWork",
    "EditProveril", "EditSostavil", "CheckBoxProveril", "CheckBoxSostavil", "Form2.EditValuta",
    "Form2.EditPrihod", "Form2.EditKomPrihod", "Form2.EditZarplata", "Form2.EditKomZarplata", "Form2.EditCheki",
    "Form2.EditProchii", "Form2.EditKomPro", "Form2.EditDostavka", "Form2.EditOstatok", "Form2.CheckBoxOstatok",
    "Form2.EditAvans", "Form2.EditKomAva", "Form2.EditPodem", "Form2.EditPodTonn", "Form2.EditPodCena",
    "Form2.EditPodEtazh", "Form2.ComboBoxTonn", "Form2.EditZakupka", "Form2.SpinEditZakupka",
    "Form2.CheckBoxCheckBoxZakupkaAuto", "EditKomVse", "CheckBoxKomVse", "CheckBoxFooter",
    "ComboBoxPodryadFooter", "ComboBoxZakazFooter", "EditSmetaName", "EditSmeta", "Label5",
    "ZakazAndObject.CheckBoxUridDan", "PodryadList.CheckBoxUridDan", "TabControl1.TabIndex",
    "EditFromAktSmeta.EditPodryad", "SummaWord", "Email"};

// Each test gets its own temporary folder and its own set of bases, so no rows carry over from one
// test to the next.
class WorkingBaseTest : public ::testing::Test {
protected:
    vort::test::TempDir tmp;
    // Declared after tmp, so it is destroyed first: the bases are closed before the folder they
    // live in goes away.
    TDocEnv env{tmp.path()};

    // The base the commands read and write. After a create or an open it holds the next document,
    // so contents to be compared later must be copied out first.
    SqlDb& working() { return env.data.FDConnectionSmeta.db(); }

    // Puts three materials straight into the working base, because the window's document does not
    // carry them. Only the first has a note, and numpos runs from 0 to 2. Call it after
    // CreateNewDoc: a new document starts with no materials. Coefficients are not added here; the
    // test that needs one inserts it itself.
    void addMaterialsAndKoef() {
        SqlDb& db = working();
        for (int i = 0; i < 3; ++i)
            db.exec(QStringLiteral("INSERT INTO materials (edras, namemat, edizm, kolvo, price, summa, note, numpos) "
                                   "values (?, ?, 'кг', '2,5', '100', '250', ?, ?)"),
                    {QStringLiteral("1-%1").arg(i), QStringLiteral("Смесь \"Ротбанд\" д'%1").arg(i),
                     i == 0 ? QStringLiteral("z") : QString(), i});
    }
};

// A header value is found by its position, so the order counts as much as the spelling. A name
// inserted in the middle would shift the later values of files already saved.
TEST_F(WorkingBaseTest, ParameterNamesAreTheStoredFormat) {
    ASSERT_EQ(paramNames().size(), 51);
    EXPECT_EQ(paramNames(), kParamNames);
}

// Takes one document through save as, replacement by a new document and reopening. The replacement
// in between matters: without it the checks could pass on rows left over in the working base.
TEST_F(WorkingBaseTest, DocumentComesBackWholeAfterSaveCloseAndReopen) {
    env.files.CreateNewDoc();
    // The coefficient set of new documents is copied into the document on its first save.
    env.data.FDConnectionPeople.db().exec(
        QStringLiteral("INSERT INTO Koef (rows, checked, title, value, type) values ('1', '-1', ?, '1,15', 'Надбавка')"),
        {QStringLiteral("Зимнее \"удорожание\" 'А'")});
    addMaterialsAndKoef();
    env.win.doc = sampleDocument(120);
    // A copy, because createDocument resets win.doc and the opening overwrites it.
    const TWorkingDoc original = env.win.doc;
    // Both kinds of quotes in the name show whether the path is quoted properly wherever it enters
    // an SQL statement.
    const QString path = env.state.DocumentsDir + QStringLiteral("/Смета 'один' \"два\".sim");
    env.win.saveAnswers << path;
    ASSERT_TRUE(env.files.saveAs()) << env.msg.lastText().toStdString();
    EXPECT_EQ(env.state.document().fileName(), path);
    EXPECT_EQ(env.win.caption, QStringLiteral("Смета 'один' \"два\".sim"));

    // Another document replaces it in the working base.
    ASSERT_TRUE(env.files.createDocument());
    // Empty tables here prove that the rows checked further down come from the file.
    EXPECT_EQ(working().scalar(QStringLiteral("SELECT count(*) FROM materials")).toInt(), 0);
    EXPECT_EQ(working().scalar(QStringLiteral("SELECT count(*) FROM smeta")).toInt(), 0);

    ASSERT_TRUE(env.files.OpenMyFile(path, false)) << env.msg.lastText().toStdString();
    const TReadDoc& back = env.win.applied;
    EXPECT_EQ(back.paramsRead, 51);
    TDocParams expected = original.params;
    // Opening fills the title rows from the settings. The sample leaves them unset, so the
    // expected header goes through the same function with empty settings, which gives the
    // defaults.
    applyTitleRows(expected, {});
    for (int i = 0; i < ParamCount; ++i)
        EXPECT_EQ(back.params[i], expected[i]) << "row " << i + 1 << " " << paramNames()[i].toStdString();
    ASSERT_EQ(back.smeta.size(), original.smeta.size());
    for (int r = 0; r < original.smeta.size(); ++r) {
        // Section rows 0, 50 and 100 were saved without SIdwork, and reading puts the row key
        // there. The expected row borrows that one cell, so the remaining cells are still compared
        // exactly.
        QStringList want = original.smeta[r];
        if (want[SIdwork].isEmpty())
            want[SIdwork] = back.smeta[r][SIdwork];  // read from the row key
        EXPECT_EQ(back.smeta[r], want) << "row " << r;
    }
    EXPECT_EQ(back.shema, *original.shema);
    EXPECT_EQ(back.mydocNote, QStringLiteral("doc"));

    // Rows that live in the base itself came back with the file.
    const auto mats = working().rows(QStringLiteral("SELECT namemat, note FROM materials ORDER BY _id"));
    // An assertion, not an expectation: the lines below index into the result and must not run on
    // a shorter one.
    ASSERT_EQ(mats.size(), 3);
    EXPECT_EQ(mats[1][0], QStringLiteral("Смесь \"Ротбанд\" д'1"));
    EXPECT_EQ(mats[0][1], QStringLiteral("z"));
    EXPECT_EQ(working().scalar(QStringLiteral("SELECT title FROM koef")).toString(),
              QStringLiteral("Зимнее \"удорожание\" 'А'"));
    EXPECT_EQ(working().scalar(QStringLiteral("SELECT value FROM ks2 WHERE name='ComboBoxZakaz'")).toString(),
              original.params[PZakaz]);
    // The schemes are back in their own base.
    SqlDb schema;
    // A separate connection sees what has been committed to the schemes' file, not what the
    // program merely holds in memory.
    schema.open(env.data.FDConnectionShema.fileName());
    EXPECT_EQ(readSchemaRows(schema), *original.shema);
    EXPECT_EQ(env.state.document().fileName(), path);
    EXPECT_FALSE(env.win.saveOn);
}

// Checks both directions of the mapping on one heading and one work row. The stored row has its
// own column order and leaves out cells that can be worked out again.
TEST_F(WorkingBaseTest, GridRowsMapToStoredRowsAndBack) {
    TDocGrid grid;
    // Data rows start at grid row 2, so the two rows are 2 and 3, while the stored list counts
    // them from 0.
    grid.setDataRowCount(2);
    grid.setRow(2, {"", "", "Раздел", "", "", "", "", "", "", "", "", "br"});
    grid.setRow(3, {"1", "1-1", "Окраска", "м2", "2", "100", "200", "77", "5", "resurs1", "", "", "1", "20", "79", "100",
                    "200"});
    // The brigade coefficients are not grid cells. They travel as a parallel list, one entry per
    // data row, and end up in the stored row: "1,5" lands after "resurs1".
    const auto rows = gridToSmetaRows(grid, {"", "1,5"});
    ASSERT_EQ(rows.size(), 2);
    // The id "5" moves from the middle of the grid row to the end of the stored one, and 79 is not
    // stored.
    EXPECT_EQ(rows[1], (QStringList{"1", "1-1", "Окраска", "м2", "2", "100", "200", "77", "resurs1", "1,5", "", "1",
                                    "20", "100", "5"}));
    TDocGrid back;
    const QStringList brig = smetaRowsToGrid(rows, back);
    // The way back splits the coefficients off again into a list of the same length and order.
    EXPECT_EQ(brig, (QStringList{"", "1,5"}));
    EXPECT_EQ(back.cell(TDocGrid::ColKind, 2), QStringLiteral("br"));
    // Rebuilt from the stored parts: 100 - 20 - 1 = 79.
    EXPECT_EQ(back.cell(TDocGrid::ColWork, 3), QStringLiteral("79"));  // total - mat - machine
    EXPECT_EQ(back.cell(TDocGrid::ColItogo, 3), QStringLiteral("200"));
    EXPECT_EQ(back.cell(TDocGrid::ColIdDoc, 3), QStringLiteral("5"));
}

// A rewrite empties the tables before filling them, so it has to be one transaction: a failure
// halfway must bring the old rows back, not leave an empty or mixed document.
TEST_F(WorkingBaseTest, FailedRewriteLeavesThePreviousContent) {
    env.files.CreateNewDoc();
    env.win.doc = sampleDocument(10);
    env.files.WriteSQLparams(false);
    // The order is fixed by rowid because SQL promises none without ORDER BY, and the lists are
    // compared element by element.
    const auto before = working().rows(QStringLiteral("SELECT * FROM smeta ORDER BY rowid"));
    const auto paramsBefore = working().rows(QStringLiteral("SELECT * FROM parametrs ORDER BY rowid"));
    // A failure late in the write (the KS rows come after the tables were emptied and refilled).
    working().exec(QStringLiteral("CREATE TRIGGER boom BEFORE UPDATE ON ks2 WHEN NEW.value='FAIL' "
                                  "BEGIN SELECT RAISE(ABORT, 'boom'); END;"));
    // Three rows against the ten stored before, so a rewrite that was not undone would show in the
    // row count.
    env.win.doc = sampleDocument(3);
    // This value reaches the ComboBoxZakaz row of ks2 and sets off the trigger there.
    env.win.doc.params[PZakaz] = QStringLiteral("FAIL");
    EXPECT_THROW(env.files.WriteSQLparams(false), vort::AppError);
    EXPECT_EQ(working().rows(QStringLiteral("SELECT * FROM smeta ORDER BY rowid")), before);
    EXPECT_EQ(working().rows(QStringLiteral("SELECT * FROM parametrs ORDER BY rowid")), paramsBefore);
}

// Builds a file with a shorter header and narrower tables, opens it and checks that the missing
// values, columns and rows are supplied in the working base while the file stays untouched.
TEST_F(WorkingBaseTest, OlderDocumentsAreReadAndUpgraded) {
    const QString old = tmp.file(QStringLiteral("old.sim"));
    {
        SqlDb db;
        db.open(old);
        db.exec(QStringLiteral("CREATE TABLE parametrs (_id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, value TEXT, "
                               "note TEXT);"));
        // Stops after position 41, ComboBoxZakazFooter, so the title rows and those behind them
        // are absent. Each value carries its position, which makes a shifted reading visible:
        // position 41 must come back as "v41".
        for (int i = 0; i < 42; ++i)
            db.exec(QStringLiteral("INSERT INTO parametrs (name, value) values (?, ?)"),
                    {kParamNames[i], QStringLiteral("v%1").arg(i)});
        db.exec(QStringLiteral("CREATE TABLE smeta (_id INTEGER PRIMARY KEY AUTOINCREMENT, numpos TEXT, edras TEXT, "
                               "nameras TEXT, edizm TEXT, kolvo TEXT, price TEXT, summa TEXT, idRas TEXT, "
                               "NamePrice TEXT, KoefBrig TEXT);"));
        db.exec(QStringLiteral("INSERT INTO smeta (numpos, nameras) values ('1', 'Старая строка')"));
        db.exec(QStringLiteral("CREATE TABLE materials (_id INTEGER PRIMARY KEY AUTOINCREMENT, edras TEXT, "
                               "namemat TEXT, edizm TEXT, kolvo TEXT, price TEXT, summa TEXT, note TEXT, reserve TEXT);"));
    }
    ASSERT_TRUE(env.files.OpenMyFile(old, false)) << env.msg.lastText().toStdString();
    EXPECT_EQ(env.win.applied.paramsRead, 42);
    EXPECT_EQ(env.win.applied.params[PComboBoxZakazFooter], QStringLiteral("v41"));
    ASSERT_EQ(env.win.applied.smeta.size(), 1);
    EXPECT_EQ(env.win.applied.smeta[0][SNameras], QStringLiteral("Старая строка"));
    EXPECT_EQ(env.win.applied.smeta[0][SIdwork], QStringLiteral("1"));  // the row key stands in
    // The table above was created without idwork, so the column can only have been added during
    // the opening.
    EXPECT_TRUE(working().columns(QStringLiteral("smeta")).contains(QStringLiteral("idwork")));
    EXPECT_TRUE(working().columns(QStringLiteral("materials")).contains(QStringLiteral("numpos")));
    // A document made before the KS act data gets its rows at the first opening.
    EXPECT_EQ(working().scalar(QStringLiteral("SELECT count(*) FROM ks2")).toInt(), 5);
    // The file itself changes only at the next save.
    SqlDb file;
    file.open(old, true);
    EXPECT_FALSE(file.columns(QStringLiteral("smeta")).contains(QStringLiteral("idwork")));
}

// Follows the link between a file and its journal entry through a first save, a repeated save, a
// save under another name and the save of an act.
TEST_F(WorkingBaseTest, JournalEntryFollowsTheDocumentFile) {
    env.files.CreateNewDoc();
    env.win.doc = sampleDocument(5);
    const QString a = env.state.DocumentsDir + QStringLiteral("/a.sim");
    const QString b = env.state.DocumentsDir + QStringLiteral("/b.sim");
    env.win.saveAnswers << a;
    ASSERT_TRUE(env.files.saveAs());
    SqlDb& journal = env.data.FDConnectionMyDoc.db();
    // Runs the query anew at each call, so every check sees the journal as it is at that moment.
    // Ordering by id keeps the first file's entry at index 0.
    auto docs = [&] { return journal.rows(QStringLiteral("SELECT id, name, filename, summat, month, year, date_compare "
                                                         "FROM documents ORDER BY id")); };
    ASSERT_EQ(docs().size(), 1);
    EXPECT_EQ(docs()[0][1], QStringLiteral("a"));
    // The sample's materials total "2 345,67" is stored without the space between the thousands.
    EXPECT_EQ(docs()[0][3], QStringLiteral("2345,67"));
    EXPECT_EQ(docs()[0][4], QStringLiteral("3"));
    EXPECT_EQ(docs()[0][5], QStringLiteral("2024"));
    // The document date 05.03.2024 as year, month and day followed by six zeros, which makes text
    // order the same as date order.
    EXPECT_EQ(docs()[0][6], QStringLiteral("20240305000000"));
    EXPECT_TRUE(env.state.document().basesChanged());

    // A second save updates the entry.
    env.win.saveOn = true;
    ASSERT_TRUE(env.files.save());
    ASSERT_EQ(docs().size(), 1);

    // Save as gives the new file its own entry; the first entry keeps pointing at a.sim.
    env.win.saveAnswers << b;
    ASSERT_TRUE(env.files.saveAs());
    ASSERT_EQ(docs().size(), 2);
    EXPECT_EQ(docs()[0][2], a);
    EXPECT_EQ(docs()[1][2], b);
    SqlDb fa, fb;
    fa.open(a, true);
    fb.open(b, true);
    // Each file carries the id of its own entry. If b.sim kept the id of a.sim, its next save
    // would overwrite the wrong entry.
    EXPECT_EQ(fa.scalar(QStringLiteral("SELECT iddoc FROM mydoc")).toString(), docs()[0][0]);
    EXPECT_EQ(fb.scalar(QStringLiteral("SELECT iddoc FROM mydoc")).toString(), docs()[1][0]);
    // The second file is written from a working base already linked to the first entry, so the
    // link has to be replaced, not added as another row.
    EXPECT_EQ(fb.scalar(QStringLiteral("SELECT count(*) FROM mydoc")).toInt(), 1);

    // An act writes no entry.
    env.win.doc.params[PKind] = QStringLiteral("1");
    env.win.saveAnswers << env.state.DocumentsDir + QStringLiteral("/act.sim");
    ASSERT_TRUE(env.files.saveAs());
    EXPECT_EQ(docs().size(), 2);
}

// Draft state comes from the shared state when a document is created and saved, and from the file
// when it is reopened.
TEST_F(WorkingBaseTest, DraftIsJournalledAsDraftAndReopensAsDraft) {
    // Set before CreateNewDoc, which picks the caption by it.
    env.state.document().setDraft(true);
    env.files.CreateNewDoc();
    EXPECT_EQ(env.win.caption, QStringLiteral("Новый черновик"));
    env.win.doc = sampleDocument(3);
    const QString path = env.state.DocumentsDir + QStringLiteral("/Drafts/d.sim");
    QDir().mkpath(env.state.DocumentsDir + QStringLiteral("/Drafts"));
    env.win.saveAnswers << path;
    ASSERT_TRUE(env.files.saveAs());
    EXPECT_EQ(env.data.FDConnectionMyDoc.db().scalar(QStringLiteral("SELECT count(*) FROM drafts")).toInt(), 1);
    // Cleared on purpose: if the flag stayed on, the last check would pass without anything being
    // read from the file.
    env.state.document().setDraft(false);
    ASSERT_TRUE(env.files.createDocument());
    // Opened through the document command, the file's own link says it is a draft.
    env.win.openAnswers << path;
    ASSERT_TRUE(env.files.openDocument());
    EXPECT_TRUE(env.state.document().isDraft());
}

} // namespace

#include "estimate/files/DocFilesState.h"
#include "estimate/DocState.h"

namespace {

// Writes a state into header rows, reads it back and then checks the two special cases, a missing
// extras page and a header that ends early.
TEST(DocStateMapping, HeaderRowsGoBothWays) {
    TDocState s;
    s.DateEdit = QDate(2024, 3, 5);
    s.kind = DocKind::Act;
    s.layout = DocLayout::LocalEstimate;
    s.NumericSmetaWord = QStringLiteral("А");
    // Halves are exact in binary, so the totals can be compared for equality after the trip
    // through text. The text has two decimals and a comma: 1234.5 becomes "1234,50".
    s.documentTotal = 1234.5L;
    s.worksTotal = 1000;
    s.materialsTotal = 234.5L;
    s.EditValuta = 3;
    s.Form2Exists = true;
    s.EditAvans = QStringLiteral("500");
    s.CheckBoxOstatok = true;
    s.SummaWord = QStringLiteral("Одна тысяча");
    s.shownPage = 1;
    TDocParams p;
    paramsFromDocState(s, p);
    EXPECT_EQ(p[PDateEdit], QStringLiteral("05.03.2024"));
    EXPECT_EQ(p[PDocumentTotal], QStringLiteral("1234,50"));
    EXPECT_EQ(p[PEditAvans], QStringLiteral("500"));
    // A ticked box is stored as "-1" and a cleared one as "0".
    EXPECT_EQ(p[PCheckBoxOstatok], QStringLiteral("-1"));
    EXPECT_EQ(p[PTabIndex], QStringLiteral("1"));

    TDocState back;
    docStateFromParams(p, ParamCount, back);
    EXPECT_EQ(back.DateEdit, s.DateEdit);
    EXPECT_EQ(back.kind, DocKind::Act);
    // The caption was never set in s; it is derived from the kind while reading.
    EXPECT_EQ(back.kindCaption, QStringLiteral("АКТ"));
    EXPECT_EQ(back.layout, DocLayout::LocalEstimate);
    EXPECT_EQ(back.documentTotal, 1234.5L);
    EXPECT_EQ(back.EditValuta, 3);
    EXPECT_TRUE(back.Form2Exists);
    EXPECT_EQ(back.EditAvans, QStringLiteral("500"));
    EXPECT_TRUE(back.CheckBoxOstatok);

    // Without the extras page the block is written with its defaults.
    s.Form2Exists = false;
    // Writes over the same p on purpose: the "500" from the first pass has to be cleared, not left
    // standing. The currency row is kept even without the page.
    paramsFromDocState(s, p);
    EXPECT_EQ(p[PEditAvans], QString());
    EXPECT_EQ(p[PCheckBoxOstatok], QStringLiteral("0"));
    EXPECT_EQ(p[PEditValuta], QStringLiteral("3"));

    // A short header stops where it ends.
    TDocState partial;
    // With a count of 3 only positions 0 to 2 are read, that is date, kind and layout. The layout
    // is the last one taken, and the extras stay off although p has rows for them.
    docStateFromParams(p, 3, partial);
    EXPECT_EQ(partial.layout, DocLayout::LocalEstimate);
    EXPECT_FALSE(partial.Form2Exists);
}

} // namespace

#include "dbstore/IniFile.h"
#include "dbstore/Settings.h"

namespace {

// First the built-in titles with nothing stored in the settings file, then stored values that take
// their place.
TEST(TitleRows, ComeFromTheSettingsByLayoutAndKind) {
    vort::test::TempDir tmp;
    const QString ini = tmp.file(QStringLiteral("IniFile.db"));
    struct Case {
        int layout, kind;
        const char *name, *sub;
    };
    // The titles depend on the pair of layout and kind. The last two pairs have no title of their
    // own and must give empty text, not that of a neighbouring pair.
    const std::vector<Case> defaults{
        {0, 0, "СМЕТА", "На строительно-монтажные работы"},
        {0, 1, "АКТ", "Выполненных монтажно-строительных работ"},
        {2, 3, "ЛОКАЛЬНЫЙ РЕСУРСНЫЙ СМЕТНЫЙ РАСЧЕТ", "(ЛОКАЛЬНАЯ РЕСУРСНАЯ СМЕТА)"},
        {1, 0, "", ""},
        {0, 2, "", ""},
    };
    for (const Case& c : defaults) {
        TDocParams p;
        p[PLayout] = QString::number(c.layout);
        p[PKind] = QString::number(c.kind);
        applyTitleRows(p, readTitleSettings(*TAppSettings::atFile(ini)));
        EXPECT_EQ(p[PEditSmetaName], QString::fromUtf8(c.name));
        EXPECT_EQ(p[PEditSmeta], QString::fromUtf8(c.sub));
        EXPECT_EQ(p[PEditPodryad], QStringLiteral("Подрядчик"));
        EXPECT_EQ(p[PZakazUridDan], QStringLiteral("-1"));
    }
    {
        // The inner block destroys the writer before the settings are read again from the same
        // file.
        TSQLiteIniFile w(ini);
        w.WriteString(QStringLiteral("View"), QStringLiteral("EditSmetaName"), QStringLiteral("СМЕТА №"));
        w.WriteString(QStringLiteral("Param"), QStringLiteral("Email"), QStringLiteral("a@b.ru"));
    }
    TDocParams p;
    // An empty layout is not only treated as 0, it is also written back as "0".
    p[PLayout].clear();  // no layout chosen: layout 0
    applyTitleRows(p, readTitleSettings(*TAppSettings::atFile(ini)));
    EXPECT_EQ(p[PLayout], QStringLiteral("0"));
    EXPECT_EQ(p[PEditSmetaName], QStringLiteral("СМЕТА №"));
    EXPECT_EQ(p[PEmail], QStringLiteral("a@b.ru"));
}

} // namespace
