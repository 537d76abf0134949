// The output commands wired to a fake document window: where the commands go, what a command asks of
// the window before it writes, and the extras page.
#include "estimate/DocGrid.h"
#include "estimate/DocState.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "sheetdocs/writers/ui/OutputWiring.h"
#include "estimate/tests/FakeDocumentWindow.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

struct FakeWindow {
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL module{home.path()};
    vort::ScriptedMessages messages;
    vort::RecordingShell shell;
    TDocGrid grid;
    TDocState st;
    vort::SqlDb koef;
    QStringList extras;
    FakeDocumentWindow doc;
    QToolBar& bar = *doc.toolBar();
    QMenu& file = *doc.fileMenu();
    QAction* open = file.addAction(QStringLiteral("Открыть"));
    QAction* exit = nullptr;
    int headersTaken = 0, firstPageShown = 0, written = 0;

    // Leaves the menu as "Открыть", separator, "Выход", the shape into which the wiring must
    // insert its own group. `exit` is set here because its place is after the separator.
    FakeWindow() {
        state.setHome(home.path());
        file.addSeparator();
        exit = file.addAction(QStringLiteral("Выход"));
        for (const char* t : {"Материалы", "Бригада"})
            doc.addPage(new QWidget, QString::fromUtf8(t));
        koef.open(home.file(QStringLiteral("koef.db")));
    }
    // The callbacks capture `this`, so the window must outlive the wiring; the tests declare it
    // first.
    TOutputEnv env() {
        TOutputEnv e{TOutputWindow{doc, state, module, exit, [] {}}, grid, st, messages, shell};
        e.takeHeader = [this] { ++headersTaken; };
        e.showFirstPage = [this] { ++firstPageShown; };
        e.writeWorkingBase = [this] { ++written; };
        e.buildDocBaseName = [this] { return home.file(QStringLiteral("Смета")); };
        // The return type is spelled out because a lambda would otherwise deduce a value and try
        // to copy the database; for the extras rows below, changes would go to a lost copy.
        e.koefDb = [this]() -> vort::SqlDb& { return koef; };
        e.extrasRows = [this]() -> QStringList& { return extras; };
        e.Calculated1 = [] {};
        return e;
    }
    // Turns actions into readable names: "-" for a separator, the text when there is no object
    // name, else the object name. A whole menu can then be compared as one string.
    QStringList names(const QList<QAction*>& actions) const {
        QStringList out;
        for (QAction* a : actions)
            out << (a->isSeparator() ? QStringLiteral("-") : a->objectName().isEmpty() ? a->text() : a->objectName());
        return out;
    }
};

} // namespace

TEST(OutputWiring, EachCommandIsAButtonAndAFileMenuItemAboveTheExitGroup) {
    FakeWindow w;
    TOutputWiring out(w.env());
    // Between separators, just above the group that ends with "Выход".
    EXPECT_EQ(w.names(w.file.actions()).join(' ').toStdString(), "Открыть - MExcel MPreview MPrint MPDF - Выход");
    const QStringList bar = w.names(w.bar.actions());
    EXPECT_EQ(bar.mid(bar.size() - 4).join(' ').toStdString(), "spdExcel spdPreView spdPrint spdPDF");
    ASSERT_TRUE(out.preview());
}

// A command takes the header from the window first; with its template in place it shows the
// document page and writes the window into the working base before the workbook.
TEST(OutputWiring, ACommandTakesTheHeaderAndWaitsForItsTemplate) {
    FakeWindow w;
    TOutputWiring out(w.env());
    // Moves away from the first page, so going back to it is a real step for the command.
    w.doc.showPage(2);
    w.file.findChild<QAction*>(QStringLiteral("MExcel"))->trigger();
    EXPECT_EQ(w.headersTaken, 1);
    ASSERT_FALSE(w.messages.shown.isEmpty());
    EXPECT_TRUE(w.messages.lastText().startsWith("Отсутствует файл ")) << w.messages.lastText().toStdString();
    // Without the template the command stops after taking the header: the page is not switched and
    // the working base is not written.
    EXPECT_EQ(w.firstPageShown, 0);
    EXPECT_EQ(w.written, 0);

    out.installTemplates();
    w.messages.shown.clear();
    w.bar.findChild<QAction*>(QStringLiteral("spdExcel"))->trigger();
    // The header count is cumulative, hence 2, while the other two steps have happened once, in
    // this successful run.
    EXPECT_EQ(w.headersTaken, 2);
    EXPECT_EQ(w.firstPageShown, 1);
    EXPECT_EQ(w.written, 1);
}

TEST(OutputWiring, TheExtrasPageIsMadeOnlyForADocumentThatHasOne) {
    FakeWindow w;
    TOutputWiring out(w.env());
    out.addExtrasPage();
    // The fake window starts with one page, the constructor adds two, and the extras page is the
    // fourth, at index 3.
    ASSERT_EQ(w.doc.pageCount(), 4);
    EXPECT_EQ(w.doc.pageCaption(3), "Дополнительно");
    // The tab exists already, but its content is created just when Form2Exists says that the
    // document has extras; freeForm2 drops the content again.
    out.showDocumentExtras();
    EXPECT_FALSE(out.form2());
    w.st.Form2Exists = true;
    out.showDocumentExtras();
    EXPECT_TRUE(out.form2());
    out.freeForm2();
    EXPECT_FALSE(out.form2());
}
