/*
 * Drives TDocFiles commands over a TDocModelWindow whose grid, document state, header and brigade
 * cells the tests fill directly, then checks what a .sim file gives back. A typical path is to
 * fill the models, save through a queued dialog answer, create a blank document so that nothing
 * old is left, and reopen the file. The fixture owns the models and the window works on the same
 * objects, so a test sees the effect of a command by reading its own members. The scheme test also
 * reads the saved file as a database, past the models.
 */
#include "estimate/files/DocModelWindow.h"
#include "parties/PartyStore.h"
#include "estimate/DocState.h"
#include "estimate/files/tests/FakeDocWindow.h"
#include "estimate/InWord.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace vort::docfiles;

namespace {

// The commands on the shared models: grid, brigade cells, document state, header fields.
class DocModelWindowTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse. The folder must exist before data
    // takes its path, and grid, st and words before win, which in turn must precede files.
    vort::test::TempDir tmp;
    TModuleSQL data{tmp.path()};
    TMainState state;
    vort::ScriptedMessages msg;
    TDocGrid grid;
    TDocState st;
    TInWord words;
    QVector<QStringList> brigade;
    TDocModelWindow win{data, grid, st, words};
    TDocFiles files{data, state, msg, win, vort::parties::partyRows()};
    // Paths the dialogs will hand out, first in, first out. Once a list is empty the dialog
    // returns an empty string, as a cancelled file dialog does.
    QStringList saveAnswers, openAnswers;

    void SetUp() override {
        QDir().mkpath(tmp.path() + QStringLiteral("/Sp"));
        QDir().mkpath(tmp.path() + QStringLiteral("/Documents"));
        state.setHome(tmp.path());
        state.DocumentsDir = tmp.path() + QStringLiteral("/Documents");
        state.viewOptions().setSuggestDocFolder(false);
        // The window gets a pointer, so a test can assign a new table to brigade at any time
        // without setting this again.
        win.brigade = &brigade;
        win.saveDialog = [this](const QString&, const QString&, const QString&) {
            return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
        };
        win.openDialog = [this](const QString&, const QString&, const QString&) {
            return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
        };
    }
    // Runs before the members are destroyed, so the databases are closed while their folder still
    // exists. An exception here would be reported as a failure of the test itself, so it is
    // swallowed.
    void TearDown() override {
        try {
            data.closeAll();
        } catch (...) {
        }
    }
};

TEST_F(DocModelWindowTest, GridHeaderAndTotalsComeBackAfterReopen) {
    files.CreateNewDoc();
    grid.setDataRowCount(3);
    // Data rows start at grid row 2, so three data rows are rows 2 to 4. This one is a section
    // heading: no number, quantity or price, only the name and the "br" mark in column 11.
    grid.setRow(2, {"", "", "Раздел «Кухня»", "", "", "", "", "", "", "", "", "br"});
    grid.setRow(3, {"1", "1-1", "Штукатурка 'стен' \"по маякам\"", "м2", "12,5", "350", "4375", "101", "7", "resurs1",
                    "", "", "10", "40", "300", "350"});
    grid.setRow(4, {"2", "1-2", "Окраска", "м2", "10", "100", "1000", "102", "8", "resurs1", "", "", "", "", "", ""});
    // The index here is the grid row less one: entries 2 and 3 belong to grid rows 3 and 4, and
    // the empty entry 1 to the heading in row 2.
    brigade = {{}, {}, {"", "", "", "", "", "", "", "", "1,5"}, {"", "", "", "", "", "", "", "", "2"}};
    st.DateEdit = QDate(2024, 3, 5);
    // The two parts of the number differ, 12 here and 7 in the header, so a save that swapped them
    // would fail below.
    st.NumericSmetaWord = QStringLiteral("12");
    win.header.NumericSmeta = QStringLiteral("7");
    win.header.ComboBoxZakaz = QStringLiteral("ООО \"Ромашка\"");
    win.header.ComboBoxObject = QStringLiteral("Дом 1");
    win.header.EditNameWork = QStringLiteral("Кухня");
    st.Form2Exists = true;
    st.EditAvans = QStringLiteral("1000");
    // extrasRows starts at PEditProveril, so a field's index is its parameter less that one.
    win.extrasRows[PEditSostavil - PEditProveril] = QStringLiteral("Иванов И.И.");

    const QString path = state.DocumentsDir + QStringLiteral("/кухня.sim");
    saveAnswers << path;
    ASSERT_TRUE(files.saveAs()) << msg.lastText().toStdString();
    // A copy by value, because the next command empties the grid. It is taken after the save, so
    // any change the save made to the grid is part of what must come back.
    const TDocGrid saved = grid;
    const long double total = st.documentTotal;
    EXPECT_GT(total, 0);

    // Shows that the old contents are gone; otherwise the checks after reopening could pass on
    // values that never left memory.
    ASSERT_TRUE(files.createDocument());
    EXPECT_EQ(grid.dataRowCount(), 1);
    EXPECT_FALSE(st.Form2Exists);
    EXPECT_EQ(st.TabSheet1Caption, QStringLiteral("Новый документ"));

    openAnswers << path;
    ASSERT_TRUE(files.openDocument()) << msg.lastText().toStdString();
    ASSERT_EQ(grid.rowCount(), saved.rowCount());
    // Columns 10 and 14 are left out of the comparison, so the "300" in column 14 of row 3 is not
    // checked.
    for (int r = TDocGrid::FirstDataRow; r < grid.rowCount(); ++r)
        for (int c : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 15}) {
            if (c == TDocGrid::ColIdDoc && saved.cell(c, r).isEmpty())
                EXPECT_FALSE(grid.cell(c, r).isEmpty());  // the stored row key stands in
            else
                EXPECT_EQ(grid.cell(c, r), saved.cell(c, r)) << "cell " << c << "," << r;
        }
    EXPECT_EQ(brigade.value(2).value(8), QStringLiteral("1,5"));
    EXPECT_EQ(brigade.value(3).value(8), QStringLiteral("2"));
    EXPECT_EQ(st.documentTotal, total);
    EXPECT_EQ(st.DateEdit, QDate(2024, 3, 5));
    EXPECT_EQ(st.NumericSmetaWord, QStringLiteral("12"));
    EXPECT_EQ(win.header.NumericSmeta, QStringLiteral("7"));
    EXPECT_EQ(win.header.ComboBoxZakaz, QStringLiteral("ООО \"Ромашка\""));
    EXPECT_TRUE(st.Form2Exists);
    EXPECT_EQ(st.EditAvans, QStringLiteral("1000"));
    EXPECT_EQ(win.extrasRows[PEditSostavil - PEditProveril], QStringLiteral("Иванов И.И."));
    EXPECT_EQ(st.TabSheet1Caption, QStringLiteral("кухня.sim"));
    EXPECT_FALSE(win.saveOn);
}

// With page 1 shown, collectDocument(false) takes price and sum from brigade columns 5 and 6: 80
// and 800 for a quantity of 10, against 100 and 1000 in the grid. The works total comes out as
// text with a comma and two decimals, "800,00".
TEST_F(DocModelWindowTest, SaveFromTheBrigadePageStoresBrigadePrices) {
    files.CreateNewDoc();
    grid.setDataRowCount(1);
    grid.setRow(2, {"1", "1-1", "Окраска", "м2", "10", "100", "1000", "", "", "resurs1"});
    brigade = {{}, {"", "", "", "", "", "80", "800", "", "1"}};
    st.shownPage = 1;
    st.EditSumBrig = 800;
    const TWorkingDoc doc = win.collectDocument(false);
    ASSERT_EQ(doc.smeta.size(), 1);
    EXPECT_EQ(doc.smeta[0][SPrice], QStringLiteral("80"));
    EXPECT_EQ(doc.smeta[0][SSumma], QStringLiteral("800"));
    EXPECT_EQ(doc.params[PWorksTotal], QStringLiteral("800,00"));
    // An autosave takes the estimate grid's values whatever page is shown.
    const TWorkingDoc autosaved = win.collectDocument(true);
    EXPECT_EQ(autosaved.smeta[0][SPrice], QStringLiteral("100"));
}

// The schemes of an opened document travel on with every save while no scheme window exists; a
// new document starts without them.
TEST_F(DocModelWindowTest, SchemeRowsOfAnOpenedFileAreWrittenBack) {
    // The values stand in the column order of the SELECT below. The second row has empty otkos and
    // sill values, which must come back empty too.
    const QVector<QStringList> schemes{{"1", "Кухня", "1", "окно", "1,2", "1,5", "0,3", "1", "0"},
                                       {"1", "Кухня", "2", "дверь", "0,8", "2,1", "", "", "0"}};
    const QString path = state.DocumentsDir + QStringLiteral("/схемы.sim");
    files.CreateNewDoc();
    grid.setDataRowCount(1);
    grid.setRow(2, {"1", "1-1", "Окраска", "м2", "10", "100", "1000"});
    // Fills the scheme database's own file before the first save, so that save has schemes to
    // carry into the .sim.
    writeSchemaBase(data.FDConnectionShema.fileName(), schemes);
    saveAnswers << path;
    ASSERT_TRUE(files.saveAs()) << msg.lastText().toStdString();
    ASSERT_TRUE(files.createDocument());

    // Opens the saved file with a new connection on each call, so it sees what is on disk and not
    // what the models hold. Ordering by rowid makes the sequence of the rows part of the
    // comparison.
    auto fileSchemes = [&] {
        vort::SqlDb db;
        db.open(path);
        return db.rows(QStringLiteral(
            "SELECT number, name, stena, type, width, height, otkos, sill, bblock FROM shema ORDER BY rowid"));
    };
    // The second pass opens what the first one saved, so rows lost or doubled by a single save
    // would show. The quantity goes to 11 and then 12, which gives each save a real change.
    for (int save = 0; save < 2; ++save) {
        openAnswers << path;
        ASSERT_TRUE(files.openDocument()) << msg.lastText().toStdString();
        grid.setCell(TDocGrid::ColQty, 2, QString::number(11 + save));
        win.saveOn = true;
        ASSERT_TRUE(files.save()) << msg.lastText().toStdString();
        EXPECT_EQ(fileSchemes(), schemes) << "save " << save;
    }

    // The document opened last had two schemes, so anything left over would make the count 2
    // instead of 0.
    ASSERT_TRUE(files.createDocument());
    const QString fresh = state.DocumentsDir + QStringLiteral("/новый.sim");
    saveAnswers << fresh;
    ASSERT_TRUE(files.saveAs());
    vort::SqlDb db;
    db.open(fresh);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM shema")).toInt(), 0);
}

} // namespace

// The kind's labels follow every document opened or created, not only a kind chosen by hand: an
// act opened after an estimate shows "Основная зарплата", and the estimate after it its own label.
TEST_F(DocModelWindowTest, KindLabelsFollowTheDocumentOpenedOrCreated) {
    // kind is 0 or 1, so 1 - kind gives the other one.
    struct Case {
        int kind;
        QString label, checked, signed_;
    };
    const Case cases[] = {
        {1, QStringLiteral("Основная зарплата"), QStringLiteral("Принял"), QStringLiteral("Сдал")},
        {0, QStringLiteral("Сметная стоимость"), QStringLiteral("Проверил"), QStringLiteral("Составил")},
    };
    // The save dialog is answered with the name it proposes, as a file dialog with the suffix
    // "sim" would complete it.
    win.saveDialog = [](const QString& folder, const QString& name, const QString&) {
        const QString path = QDir(folder).filePath(name);
        // suffix() is whatever follows the last dot. A proposed name ending in a date such as
        // 05.03.2024 already has the suffix "2024" and gets no ".sim", so the path is read back
        // from state after the save.
        return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".sim") : path;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // A new document of the kind gets the kind's labels at once.
        st.kind = DocKind(c.kind);
        ASSERT_TRUE(files.createDocument());
        EXPECT_EQ(st.documentTotalLabel, c.label);
        grid.setRow(2, {"1", "1-1", "Работа", "м2", "2", "100", "200"});
        win.header.ComboBoxZakaz = QStringLiteral("Заказчик %1").arg(c.kind);
        ASSERT_TRUE(files.saveAs()) << msg.lastText().toStdString();
        const QString path = state.document().fileName();
        ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();

        // Another kind's document is shown, then the saved one is opened again.
        st.kind = DocKind(1 - c.kind);
        // The label must really change here, or the check after reopening would prove nothing.
        // st.kind also holds the wrong kind now, so openDocument has to take the right one from
        // the file.
        ASSERT_TRUE(files.createDocument());
        EXPECT_NE(st.documentTotalLabel, c.label);
        // path is captured by value: the window keeps this function after the loop pass, and its
        // local path, have ended.
        win.openDialog = [path](const QString&, const QString&, const QString&) { return path; };
        ASSERT_TRUE(files.openDocument()) << msg.lastText().toStdString();
        EXPECT_EQ(st.kind, DocKind(c.kind));
        EXPECT_EQ(st.documentTotalLabel, c.label);
        EXPECT_EQ(st.CheckBoxProverilCaption, c.checked);
        EXPECT_EQ(st.CheckBoxSostavilCaption, c.signed_);
    }
}
