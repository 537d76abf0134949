// The main window's output commands, its options of the materials tab, the act-request form and
// the icons of its commands.
#include "app/frames/ActRequest.h"
#include "workbook/ui/FCustomPreview_f.h"
#include "app/Form1_f.h"
#include "dbstore/IniFile.h"
#include "dbstore/ModuleSQL_m.h"
#include "rates/ui/RatesPanel_frame.h"
#include "platform/Services.h"
#include "app/wire/tests/StartedWindow.h"
#include "platform/tests/TestSupport.h"
#include "app/wire/Workspace.h"
#include "platform/ui/Icons.h"
#include "sheetdocs/writers/ui/ExportCommands.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

struct Started : TStartedWindow {
    explicit Started(const std::function<void(TSQLiteIniFile&)>& settings = {})
        : TStartedWindow(QSize(1400, 900), [&settings](TStartedWindow& w) {
              if (settings) {
                  TSQLiteIniFile ini(w.home.path() + "/IniFile.db");
                  settings(ini);
              }
          })
    {
        EXPECT_TRUE(started);
    }
    QAction* action(const QString& name) const { return form.findChild<QAction*>(name); }
};

} // namespace

// The two options of the materials tab come back from their own keys and are stored there when
// clicked.
TEST(MainWindow, MaterialsOptionsLiveUnderTheirOwnKeys)
{
    Started w([](TSQLiteIniFile& ini) {
        ini.WriteBool("View", "CheckRowMat", true);
        ini.WriteBool("View", "CheckMatLiveSearch", true);
    });
    TRatesPanel* rates = w.ws.ratesPanel();
    EXPECT_TRUE(rates->checkRowMat());
    EXPECT_TRUE(rates->checkMatLiveSearch()->isChecked());
    w.action("CheckRowMat")->trigger();
    w.action("CheckMatLiveSearch")->trigger();
    TSQLiteIniFile ini(w.home.path() + "/IniFile.db");
    EXPECT_FALSE(ini.ReadBool("View", "CheckRowMat", true));
    EXPECT_FALSE(ini.ReadBool("View", "CheckMatLiveSearch", true));
}

// Every output command is a toolbar button and a menu item; both run it.
TEST(MainWindow, OutputCommandsHaveMenuItems)
{
    Started w;
    struct Case {
        QString button, item, hint;
    };
    const QList<Case> cases{{"spdExcel", "MExcel", "Экспорт в формат Excel"},
                            {"spdPreView", "MPreview", "Предварительный просмотр"},
                            {"spdPrint", "MPrint", "Печать"},
                            {"spdPDF", "MPDF", "Сохранить в PDF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        QAction* button = w.action(c.button);
        QAction* item = w.action(c.item);
        ASSERT_NE(button, nullptr);
        ASSERT_NE(item, nullptr);
        EXPECT_NE(button, item);
        EXPECT_EQ(button->toolTip(), c.hint);
        EXPECT_TRUE(w.form.MFile->actions().contains(item));
        EXPECT_LT(w.form.MFile->actions().indexOf(item), w.form.MFile->actions().indexOf(w.form.MExit));
    }
    // The menu item writes the workbook as the button does.
    w.action("MExcel")->trigger();
    ASSERT_EQ(w.shell.opened.size(), 1) << w.messages.lastText().toStdString();
    EXPECT_TRUE(w.shell.opened[0].endsWith(".xlsx"));
}

namespace {

// Labels of the progress window the workbook command shows, as it shows them.
struct ProgressSeen : QObject {
    QStringList labels;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (auto* box = qobject_cast<QProgressDialog*>(o);
            box && o->objectName() == QLatin1String("ExcelProgress") && e->type() == QEvent::Show) {
            if (auto* label = box->findChild<QLabel*>())
                labels << label->text();
        }
        return false;
    }
};

QString cellA1(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys,openpyxl\nprint(openpyxl.load_workbook(sys.argv[1]).worksheets[0]['A1'].value)"),
             path});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

// A workbook already under the document's name (another document of the same number, date and
// name, or the user's edits) is replaced only when the user says so, from the menu, the tool bar
// and the preview alike; the seconds of writing show in a progress window.
TEST(MainWindow, ExcelAsksBeforeReplacingAWorkbook)
{
    Started w;
    ProgressSeen seen;
    qApp->installEventFilter(&seen);
    w.action("MExcel")->trigger();
    qApp->removeEventFilter(&seen);
    ASSERT_EQ(w.shell.opened.size(), 1) << w.messages.lastText().toStdString();
    const QString file = w.shell.opened[0];
    EXPECT_TRUE(w.messages.shown.isEmpty()) << w.messages.lastText().toStdString();
    EXPECT_TRUE(seen.labels.contains(QStringLiteral("Заполнение документа…"))) << seen.labels.join('|').toStdString();
    EXPECT_EQ(w.form.findChild<QProgressDialog*>(QStringLiteral("ExcelProgress")), nullptr) << "closed when done";

    // The user's edit of the workbook, made by another program.
    QProcess edit;
    edit.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import sys,openpyxl\nwb=openpyxl.load_workbook(sys.argv[1])\n"
                               "wb.worksheets[0]['A1']='правка'\nwb.save(sys.argv[1])"),
                file});
    ASSERT_TRUE(edit.waitForFinished(60000));
    ASSERT_EQ(edit.exitCode(), 0) << edit.readAllStandardError().toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray edited = f.readAll();
    f.close();

    const QString question = QStringLiteral("Файл «") + QFileInfo(file).fileName() +
                             QStringLiteral("» уже существует. Заменить его?");
    const auto replayFromPreview = [&] {
        QTimer::singleShot(0, &w.form, [&] { w.ws.preview()->tlbXLSClick(); });
        w.ws.exportCommands().spdPreViewClick();
    };
    for (const auto& [how, run] : std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"tool bar", [&] { w.action("spdExcel")->trigger(); }},
             {"menu", [&] { w.action("MExcel")->trigger(); }},
             {"preview", replayFromPreview}}) {
        SCOPED_TRACE(how);
        w.messages.shown.clear();
        w.shell.opened.clear();
        w.messages.answers = {vort::Answer::No};
        run();
        ASSERT_EQ(w.messages.shown.size(), 1);
        EXPECT_EQ(w.messages.shown[0].text, question);
        EXPECT_EQ(w.messages.shown[0].icon, vort::Icon::Question);
        EXPECT_TRUE(w.shell.opened.isEmpty());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), edited) << "No leaves the workbook as it was";
        f.close();
    }

    // Yes replaces it: the user's edit is gone, the written workbook opened.
    w.messages.shown.clear();
    w.messages.answers = {vort::Answer::Yes};
    replayFromPreview();
    ASSERT_EQ(w.shell.opened, QStringList{file}) << w.messages.lastText().toStdString();
    EXPECT_EQ(w.messages.shown.size(), 1);
    EXPECT_NE(cellA1(file), QStringLiteral("правка"));
}

// "Акт-Заявка" finds its form in a fresh home folder.
TEST(MainWindow, ActRequestOpensItsInstalledForm)
{
    Started w;
    EXPECT_TRUE(QFile::exists(actRequestPath(w.home.path())));
    vort::sheet::TFCustomPreview preview(w.messages, w.shell);
    bool shown = false;
    spdActRequestClick(w.home.path(), preview, w.messages, [&] { shown = true; });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(w.messages.shown.isEmpty()) << w.messages.lastText().toStdString();
    EXPECT_GT(preview.MainPreview->totalPages(), 0);
}

// The commands carry icons by meaning, from the program's own resources: no icon theme on the
// machine is needed. With VORT_SCREENSHOT set, the window is saved there as a picture.
TEST(MainWindow, CommandsCarryTheirIconsFromTheResources)
{
    QIcon::setThemeSearchPaths({});  // as on a machine without any icon theme
    Started w;
    const QList<QPair<QString, QString>> expected{
        {"spdCreate", "document-new"},          {"spdOpen", "document-open"},
        {"spdSave", "document-save"},           {"MSave", "document-save"},
        {"spdSaveKak", "document-save-as"},     {"spdPrint", "document-print"},
        {"spdPreView", "document-print-preview"}, {"spdPDF", "application-pdf"},
        {"spdExcel", "x-office-spreadsheet"},   {"MExcel", "x-office-spreadsheet"},
        {"spdFind", "edit-find"},               {"ToolAddRowDoc", "list-add"},
        {"ToolInsertRowDoc", "format-indent-more"}, {"ToolDeleteRowDoc", "list-remove"},
        {"ToolReturn", "edit-undo"},            {"spdSettengs", "preferences-system"},
        {"spdOpenPicture", "image-x-generic"},  {"spdEditAktSmeta", "x-office-document-template"},
    };
    for (const auto& [object, icon] : expected) {
        SCOPED_TRACE(object.toStdString());
        QAction* a = w.action(object);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->icon().name(), icon);
        EXPECT_FALSE(a->icon().pixmap(22).isNull());
        EXPECT_TRUE(QFile::exists(":/icons/vort-tango/22x22/" +
                                  QString(icon == "application-pdf" || icon.startsWith("x-office") ||
                                                  icon == "image-x-generic"
                                              ? "mimetypes/"
                                              : icon == "preferences-system" ? "categories/" : "actions/") +
                                  icon + ".png"));
    }
    for (const QString& b : {QString("ToolRasAddRow"), QString("ToolRasDelRow"), QString("ToolRasInsRow")}) {
        auto* button = w.form.findChild<QToolButton*>(b);
        ASSERT_NE(button, nullptr) << b.toStdString();
        EXPECT_FALSE(button->icon().isNull()) << b.toStdString();
        EXPECT_EQ(button->toolTip(), button->text());
    }
    const QString shot = qEnvironmentVariable("VORT_SCREENSHOT");
    if (!shot.isEmpty()) {
        w.form.showMaximized();
        QApplication::processEvents();
        EXPECT_TRUE(w.form.grab().save(shot));
    }
}
