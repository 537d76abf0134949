// The program's one error boundary: whatever way a command starts (a button, a tool bar button, a
// key, a menu item, a timer), an error it throws ends that command with one box in Russian, its
// raw text goes to the log, and the window goes on working.
#include "platform/Failure.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"
#include "platform/ui/CommandBoundary.h"

#include <QAction>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// A failing command: a base that cannot be opened (its folder is gone), or a library's own error.
void failLikeABase(const QString& dir)
{
    // The folder "gone" is not made, so open() throws; SQLite's own wording is looked for in the
    // log at the end of the test.
    vort::SqlDb db;
    db.open(dir + QStringLiteral("/gone/base.db"));
}

// A window whose commands all end in command(). The menu entry, the tool bar button and the
// shortcut share one action, while the push button has a connection of its own, so runs counts a
// start whichever way it came.
struct Window {
    QMainWindow w;
    QPushButton* button = nullptr;
    QAction* action = nullptr;
    QMenu* menu = nullptr;
    QToolBar* tools = nullptr;
    int runs = 0;
    bool fail = true;
    std::function<void()> failure;

    Window()
    {
        menu = w.menuBar()->addMenu(QStringLiteral("Файл"));
        action = menu->addAction(QStringLiteral("Экспорт"));
        action->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
        tools = w.addToolBar(QStringLiteral("Команды"));
        tools->addAction(action);
        button = new QPushButton(QStringLiteral("Записать"), &w);
        w.setCentralWidget(button);
        QObject::connect(action, &QAction::triggered, &w, [this] { command(); });
        QObject::connect(button, &QPushButton::clicked, &w, [this] { command(); });
        w.show();
        // Simulated clicks and keys need a window that is already on the screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    }
    void command()
    {
        // Counted before the failure is thrown, so a command that fails counts as started too.
        ++runs;
        if (fail)
            failure();
    }
};

} // namespace

// Tries five routes with two failures, ten cases in all. In each the command first fails and must
// give one box, then succeeds by the same route and must add none. ScriptedMessages collects the
// boxes in shown, where the test reads them.
TEST(CommandBoundary, EveryWayACommandStartsEndsItsErrorInOneRussianBox)
{
    vort::test::TempDir dir;
    vort::setLogFile(dir.file(QStringLiteral("vort.log")));
    vort::ScriptedMessages messages;
    vort::ui::setBoundaryMessages(&messages);
    Window win;

    using Route = std::function<void(Window&)>;
    const QList<std::pair<const char*, Route>> routes{
        {"button", [](Window& x) { QTest::mouseClick(x.button, Qt::LeftButton); }},
        {"tool bar", [](Window& x) { QTest::mouseClick(x.tools->widgetForAction(x.action), Qt::LeftButton); }},
        {"key", [](Window& x) { QTest::keyClick(&x.w, Qt::Key_E, Qt::ControlModifier); }},
        {"menu",
         [](Window& x) {
             // popup() returns at once, so the keys can be sent from here. Down marks the first
             // entry, the export action, and Return triggers it.
             x.menu->popup(x.w.mapToGlobal(QPoint(20, 20)));
             QTest::qWaitForWindowExposed(x.menu);
             QTest::keyClick(x.menu, Qt::Key_Down);
             QTest::keyClick(x.menu, Qt::Key_Return);
         }},
        {"timer",
         [](Window& x) {
             // No widget takes part: the error is thrown straight from a timer event. The wait
             // runs the event loop so that the timer can fire.
             QTimer::singleShot(0, &x.w, [&x] { x.command(); });
             QTest::qWait(50);
         }},
    };
    const QList<std::pair<const char*, std::function<void()>>> failures{
        {"base", [&] { failLikeABase(dir.path()); }},
        {"library", [] { throw std::out_of_range("vector::_M_range_check: __n (which is 7) >= this->size()"); }},
    };
    for (const auto& [failureName, failure] : failures) {
        for (const auto& [routeName, route] : routes) {
            SCOPED_TRACE(std::string(failureName) + " by " + routeName);
            win.failure = failure;
            win.fail = true;
            // Emptied for each case, so the counts below speak of this route and failure alone.
            messages.shown.clear();
            const int before = win.runs;
            route(win);
            QTest::qWait(10);
            // Shows that the route really started the command, and only once.
            EXPECT_EQ(win.runs, before + 1);
            // An assertion that ends the test, because the next lines read shown[0].
            ASSERT_EQ(messages.shown.size(), 1);
            const QString box = messages.shown[0].text;
            // The raw texts contain "unable" or "vector" and must not reach the user. The box has
            // to say in Russian that something was not found or that there was an internal error.
            EXPECT_EQ(messages.shown[0].icon, vort::Icon::Error);
            EXPECT_FALSE(box.contains(QStringLiteral("unable"))) << box.toStdString();
            EXPECT_FALSE(box.contains(QStringLiteral("vector"))) << box.toStdString();
            EXPECT_TRUE(box.contains(QStringLiteral("не найдена")) || box.contains(QStringLiteral("внутренней ошибки")))
                << box.toStdString();
            // The same way works again once the cause is gone.
            win.fail = false;
            route(win);
            QTest::qWait(10);
            // One failed and one good run make two, while the box count stays at the one from the
            // failed run.
            EXPECT_EQ(win.runs, before + 2);
            EXPECT_EQ(messages.shown.size(), 1);
        }
    }
    // Read once after all cases, since the log gathers the raw texts of both failures.
    QFile log(dir.file(QStringLiteral("vort.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains(QStringLiteral("unable to open database file")));
    EXPECT_TRUE(logged.contains(QStringLiteral("vector::_M_range_check")));
    // messages and dir are locals of this test, so the boundary and the log must let go of them
    // before they are destroyed.
    vort::ui::setBoundaryMessages(nullptr);
    vort::setLogFile({});
}
