/*
 * Runs host windows through launchInHost, findHost and directly built TDynamic_Form objects. A
 * launch blocks in a modal loop, so the first test queues a callback that looks at the host and
 * closes it from inside that loop. The other tests cover a factory that throws, and what closing a
 * host does to an open search dialog and to the host object itself.
 */
#include "platform/ui/Dynamic_Form_f.h"
#include "platform/Errors.h"
#include "platform/ui/FindForm_f.h"
#include "platform/Services.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

TEST(HostWindow, FrameSizesTheHostAndBothAreFreedAfterTheModalLoop) {
    QMainWindow mw;
    vort::ScriptedMessages msg;
    QPointer<QWidget> frame;
    QSize client;
    // Queued before the launch because launchInHost returns only once the host is closed. Without
    // the close() in this callback the test would hang.
    QTimer::singleShot(0, [&] {
        TDynamic_Form* h = findHost(&mw, QStringLiteral("Settings"));
        ASSERT_NE(h, nullptr);
        client = h->size();
        h->close();
    });
    launchInHost(&mw, QStringLiteral("Settings"), QStringLiteral("Установки"), [&](TDynamic_Form*) {
        auto* w = new QWidget;
        w->resize(300, 200);
        frame = w;
        return w;
    }, msg, {false, QSize(10, 5), {}});
    // The frame's 300 x 200 plus the extra 10 x 5 from the options gives 310 x 205.
    EXPECT_EQ(client, QSize(310, 205));
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(findHost(&mw, QStringLiteral("Settings")), nullptr);
}

TEST(HostWindow, CreationFailureIsReportedAndNothingShown) {
    QMainWindow mw;
    vort::ScriptedMessages msg;
    const int r = launchInHost(&mw, QStringLiteral("FormContract"), QStringLiteral("Договор"), [](TDynamic_Form*) -> QWidget* {
        throw vort::AppError(QStringLiteral("Отсутствует файл шаблона"));
    }, msg);
    // The exception does not leave the launcher: its text becomes the single message and the
    // result is -1.
    EXPECT_EQ(r, -1);
    ASSERT_EQ(msg.shown.size(), 1);
    EXPECT_EQ(msg.shown[0].text, QStringLiteral("Отсутствует файл шаблона"));
    EXPECT_EQ(findHost(&mw, QStringLiteral("FormContract")), nullptr);
}

TEST(HostWindow, ClosingAHostClosesTheSearchDialogAndSelfFreeingHostsGo) {
    QMainWindow mw;
    vort::ScriptedMessages msg;
    TFindForm find(&mw, msg);
    find.show();
    QPointer<TDynamic_Form> progress = new TDynamic_Form(&mw);
    progress->setObjectName(QStringLiteral("FormProgress"));
    progress->show();
    progress->close();
    EXPECT_FALSE(find.isVisible());
    // No event loop runs here, so a posted deletion has to be delivered by hand before the pointer
    // can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(progress.isNull());

    QPointer<TDynamic_Form> other = new TDynamic_Form(&mw);
    other->setObjectName(QStringLiteral("ZakazAndObject"));
    other->show();
    other->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(other.isNull());  // hidden only; its launcher frees it
    EXPECT_FALSE(other->isVisible());
}
