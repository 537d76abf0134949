// The main window starts for real offscreen, completes its start-up once and closes by the question.
#include "app/AccountKeyStore.h"
#include "app/Form1_f.h"
#include "dbstore/IniFile.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"
#include "app/Translations.h"

#include <QWindow>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSplitter>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using vort::test::waitFor;

} // namespace

TEST(Form1, StartsCompletesOnceAndClosesByTheQuestion) {
    vort::test::TempDir home;
    {
        // The inner block ends the life of both handles before TModuleSQL and the form are built
        // on the same home, so the form meets the files as an earlier run would have left them.
        vort::SqlDb p;
        QDir().mkpath(home.path() + "/Sp");
        p.open(home.path() + "/Sp/peoplebase.db");
        p.exec("CREATE TABLE Contractor (id INTEGER PRIMARY KEY AUTOINCREMENT, shotname TEXT, longname TEXT, phone TEXT)");
        p.exec("INSERT INTO Contractor (shotname) VALUES ('ИП Мастер')");
        TSQLiteIniFile ini(home.path() + "/IniFile.db");
        // The name stands in two places, as a Contractor row and as the stored parameter. The box
        // is later expected to hold one entry, and that entry must also be the current one.
        ini.WriteString("Param", "Contractor", "ИП Мастер");
    }
    TMainState state;
    TModuleSQL module(home.path());
    vort::ScriptedMessages messages;
    FixedAccountKey keys;
    TForm1 form(state, module, messages, keys, TStartArgs{home.path(), {}});
    int newDocs = 0;
    // The hook is wired before showAtStart, because the start-up work reports through it. Counting
    // the calls instead of setting a flag is what shows that the work ran once.
    form.hooks().newDocument = [&] { ++newDocs; };
    auto* grid = new QLabel(QStringLiteral("grid"));
    form.setDocumentWidget(grid);
    form.setRatesPanel(new QLabel(QStringLiteral("rates")));

    form.showAtStart();
    EXPECT_FALSE(form.isMinimized());
    // An active timer right after the show means the start-up work is still pending. The checks
    // after waitFor depend on it, so that wait is an ASSERT and ends the test if StartupDone is
    // not set.
    EXPECT_TRUE(form.TimerPrice->isActive());
    // The title bar shows the program's name, unmarked while nothing has changed.
    ASSERT_TRUE(form.windowHandle());
    EXPECT_TRUE(form.windowHandle()->title().startsWith(QStringLiteral("Ворт-Смета "))) << form.windowHandle()->title().toStdString();
    EXPECT_EQ(form.PageControl1->tabText(0), QStringLiteral("Новый документ"));
    EXPECT_EQ(grid->parentWidget(), form.TabSheet1);
    ASSERT_TRUE(waitFor([&] { return state.StartupDone; }));
    EXPECT_EQ(newDocs, 1);
    EXPECT_EQ(form.ComboBoxPodryad->count(), 1);
    EXPECT_EQ(form.ComboBoxPodryad->currentText(), QStringLiteral("ИП Мастер"));
    EXPECT_EQ(form.ComboBoxShablon->count(), 4);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.lastText().toStdString();

    // Unsaved changes: Cancel keeps the window; "Yes" without a save wired keeps it too.
    form.EnableSave();
    EXPECT_TRUE(form.spdSave->isEnabled());
    // One answer is used up by each close: Cancel by the first, Yes by the second. Yes cannot
    // close the window here because hooks().saveDocument was not set. With the No given later this
    // makes three questions for three closes, which is the count checked at the end.
    messages.answers = {vort::Answer::Cancel, vort::Answer::Yes};
    EXPECT_FALSE(form.close());
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(module.FDConnectionPeople.connected());
    messages.answers = {vort::Answer::No};
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(module.FDConnectionPeople.connected());
    EXPECT_EQ(messages.shown.size(), 3);
    // A new handle reads the store after the window has closed, so this sees what is in the file
    // and not a value held by the form.
    EXPECT_EQ(TSQLiteIniFile(home.path() + "/IniFile.db").ReadString("Param", "Contractor", ""),
              QStringLiteral("ИП Мастер"));
}

// The File menu's choices are stored when clicked and come back at the next start.
TEST(Form1, FileMenuChoicesAreKeptForTheNextStart) {
    vort::test::TempDir home;
    struct Item {
        const char* name;
        bool startsChecked;
    };
    const std::vector<Item> items{{"MAutosave", false}, {"MLoadLastDoc", false}, {"CheckBossDir", true}};
    // Run 0 expects the starting values and flips each one. Run 1 builds all objects anew on the
    // same home and expects the opposite: MAutosave goes from false to true, CheckBossDir from
    // true to false. CheckBossDir starts ticked so that a stored "off" is tested as well as a
    // stored "on".
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        TMainState state;
        TModuleSQL module(home.path());
        vort::ScriptedMessages messages;
        FixedAccountKey keys;
        TForm1 form(state, module, messages, keys, TStartArgs{home.path(), {}});
        form.showAtStart();
        ASSERT_TRUE(waitFor([&] { return state.StartupDone; }));
        for (const Item& it : items) {
            auto* a = form.findChild<QAction*>(QString::fromLatin1(it.name));
            ASSERT_NE(a, nullptr) << it.name;
            EXPECT_EQ(a->isChecked(), run == 0 ? it.startsChecked : !it.startsChecked) << it.name;
            if (run == 0)
                a->trigger();
        }
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.lastText().toStdString();
        messages.answers = {vort::Answer::No};
        EXPECT_TRUE(form.close());
    }
}

// Qt's own dialogs (file dialogs, standard buttons) speak Russian when the system has the
// Qt translation files.
TEST(QtTranslations, FileDialogTextsAreRussian) {
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFileInfo::exists(dir + QStringLiteral("/qtbase_ru.qm")))
        GTEST_SKIP() << "Qt's Russian translation files are not installed";
    ASSERT_TRUE(installQtTranslations(*QCoreApplication::instance()));
    // translate() gives back the source text when it finds no translation, so a text that differs
    // from the source proves that a catalogue was loaded.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
}

// "Расценки максимум" leaves the upper part 64 pixels high: the left column is cut off,
// its boxes keep their height and do not overlap.
TEST(Form1, LowUpperPartCutsTheLeftColumnInsteadOfSqueezingIt) {
    vort::test::TempDir home;
    QDir().mkpath(home.path() + "/Sp");
    TMainState state;
    TModuleSQL module(home.path());
    vort::ScriptedMessages messages;
    FixedAccountKey keys;
    TForm1 form(state, module, messages, keys, TStartArgs{home.path(), {}});
    auto* extra = new QLabel(QStringLiteral("коэффициенты"));
    // A minimum of 200 pixels cannot fit in the 64 given to the upper part below, so the column
    // has to be either cut or squeezed.
    extra->setMinimumHeight(200);
    form.setDocLeftWidget(extra);
    form.show();
    form.resize(1200, 800);
    form.AdvSplitter3->setSizes({64, 700});
    // Pending layout work has to be done before heights and positions are read. The ASSERT after
    // it confirms that the upper part really became low; with a tall panel the checks below would
    // pass without testing anything.
    QCoreApplication::processEvents();
    ASSERT_LE(form.Panel6->height(), 80);
    EXPECT_GE(form.ComboBoxZakaz->height(), form.ComboBoxZakaz->minimumSizeHint().height());
    EXPECT_GE(form.ComboBoxObject->y(), form.ComboBoxZakaz->y() + form.ComboBoxZakaz->height());
    EXPECT_GE(extra->height(), 200);
    messages.answers = {vort::Answer::No};
    form.close();
}
