// The electrics list of the document's schemes as a workbook: written beside the document, shown in
// the print preview with its Excel button, exported to PDF and opened.
#include "app/AccountKeyStore.h"
#include "app/wire/tests/StartedWindow.h"
#include "workbook/ui/FCustomPreview_f.h"
#include "app/Form1_f.h"
#include "schemes/ui/FormShem_f.h"
#include "schemes/ui/FrameEL_frame.h"
#include "dbstore/ModuleSQL_m.h"
#include "schemes/SchemeStore.h"
#include "schemes/ui/SchemesWiring.h"
#include "platform/Services.h"
#include "schemes/ui/ShemaFrame_frame.h"
#include "platform/tests/TestSupport.h"
#include "workbook/Workbook.h"
#include "app/wire/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vort::schemes;
using namespace vort::schemes::ui;

namespace {

bool waitUntil(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

TEST(WorkspaceElectro, ListOfEverySchemePrintedExportedAndOpened)
{
    TStartedWindow fixture(QSize(1400, 900));
    ASSERT_TRUE(fixture.started);
    auto& [home, state, module, messages, shell, keys, form, ws, started] = fixture;
    form.ComboBoxZakaz->setEditText("Сидоров");
    form.ComboBoxObject->setEditText("Дача");

    TSchemesWiring* sw = ws.schemes();
    TFormShem& win = sw->window();
    win.spdNewShemClick();
    win.spdNewShemClick();
    TSchemeStore& store = win.store();
    const QStringList names = store.names();
    for (const QString& n : names) {
        store.setLength(n, 1, "4,00");
        store.setLength(n, 2, "3,00");
        store.setHeight(n, 1, "2,70");
    }
    store.writeDevices(names[0], 2, {{"1 место", "0,30", "2", "Розетка ~220В", ""}});
    store.writeDevices(names[1], 1, {{"1 место", "0,80", "1", "Выключатель 2-х кл.", ""}});

    // The workbook opened: next to the documents, named after the first document tab.
    const QString file = sw->electroOutput(2);
    ASSERT_FALSE(file.isEmpty()) << messages.lastText().toStdString();
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("Список электрики Новый документ.xlsx"));
    EXPECT_EQ(QFileInfo(file).path(), state.DocumentsDir);
    ASSERT_EQ(shell.opened, QStringList{file});
    vort::sheet::Workbook wb = vort::sheet::Workbook::fromFile(file);
    const vort::sheet::Sheet& s = wb.sheet(0);
    EXPECT_EQ(s.text(0, 0), QStringLiteral("Сидоров, Дача"));
    EXPECT_EQ(s.text(0, 1), names[0]);
    EXPECT_EQ(s.text(4, 1), names[1]);
    EXPECT_EQ(s.text(0, 2), QStringLiteral("Розетка ~220В"));
    EXPECT_EQ(s.number(2, 5), 9);  // 9,20 m of cable, a whole number in the workbook
    bool total = false;
    for (int r = 0; r < 20; ++r)
        total = total || s.text(0, r) == QStringLiteral("Итого");
    EXPECT_TRUE(total);

    // The tool buttons of a scheme frame: the preview with Excel code 4, whose button opens it again.
    TShemaFrame* f = win.frame(0);
    f->PageControl1->setCurrentWidget(f->TabSheet3);
    bool shown = false;
    QTimer::singleShot(100, [&] {
        shown = ws.preview()->isVisible();
        EXPECT_EQ(ws.preview()->excelCode(), 4);
        ws.preview()->tlbXLSClick();
    });
    shell.opened.clear();
    f->ToolPrint->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(shell.opened, QStringList{file});

    // PDF: the dialog proposes the workbook's name with ".pdf"; the PDF lists the devices.
    QString proposed;
    const QString pdf = home.file("electro.pdf");
    ws.preview()->PdfDialogHook = [&](const QString& dir, const QString& name) {
        proposed = dir + "/" + name;
        return pdf;
    };
    f->ToolPDF->trigger();
    EXPECT_EQ(proposed, state.DocumentsDir + QStringLiteral("/Список электрики Новый документ.pdf"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(pdf).size() > 0 && !ws.preview()->PdfThread()->isRunning(); }));
    ASSERT_TRUE(QFileInfo::exists("/usr/bin/pdftotext")) << "poppler-utils is needed (scripts/deps.sh)";
    QProcess p;
    p.start("/usr/bin/pdftotext", {pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Розетка ~220В"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Итого")));
    messages.answers = {vort::Answer::No};
    form.close();
}
