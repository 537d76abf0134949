/*
 * Drives the restore window and its progress runner with real Qt widgets. The first test clicks
 * through the frame on a prepared home and archive, then checks which bases on disk changed. The
 * second gives runWithProgress a slow job and cancels it from a timer, proving that both threads
 * run side by side.
 */
#include "dbstore/restore/ui/ExtractZip_frame.h"
#include "dbstore/restore/tests/RestoreFixture.h"
#include "platform/Services.h"

#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

using namespace vort;
using namespace vort::restore;

TEST(ExtractZipFrame, ListsTicksAndRestores)
{
    // Declaration order matters: the frame keeps a reference to logic, so it has to be destroyed
    // first.
    vort::test::RestoreHome h;
    ScriptedMessages msgs;
    TExtractZip logic(h.paths, h.zip, msgs);
    TExtractZipFrame f(logic);
    ASSERT_EQ(f.zipView->count(), 7);
    EXPECT_EQ(f.ListBoxValue->item(1)->text(), QStringLiteral("Касса"));
    EXPECT_TRUE(f.BitBtn1->isEnabled());
    f.btnNoCheck->click();
    EXPECT_FALSE(f.BitBtn1->isEnabled());
    // Ticking the item goes through itemChanged, which stores the tick in the logic and enables
    // the button again.
    f.zipView->item(6)->setCheckState(Qt::Checked);  // "price.db"
    EXPECT_TRUE(f.BitBtn1->isEnabled());
    f.zipView->setCurrentRow(3);
    EXPECT_EQ(f.ListBoxValue->currentRow(), 3);

    bool closed = false;
    QObject::connect(&f, &TExtractZipFrame::closeRequested, [&] { closed = true; });
    // The answer must be queued before the click, because extract() runs inside click() and asks
    // its question there.
    msgs.answers = {Answer::Yes};
    f.BitBtn1->click();
    EXPECT_TRUE(closed);
    // Only row 6 was ticked, so price.db is replaced while mydoc.db, left unticked, keeps its old
    // generation.
    EXPECT_EQ(vort::test::generationOf(h.dir.file(QStringLiteral("home/Sp/price.db"))), QStringLiteral("new"));
    EXPECT_EQ(vort::test::generationOf(h.dir.file(QStringLiteral("home/Sp/mydoc.db"))), QStringLiteral("old"));
    EXPECT_EQ(msgs.lastText(), QStringLiteral("Операция прошла успешно."));
}

// The restore's long step runs on a thread of its own under a progress bar: the window's thread
// keeps handling events meanwhile, "Отмена" reaches the job as its stop, and what the job throws
// comes back to the caller.
TEST(ExtractZipFrame, LongStepRunsOffTheWindowsThreadAndStops)
{
    QWidget window;
    const std::thread::id windowThread = std::this_thread::get_id();
    std::atomic<bool> ranElsewhere{false}, sawStop{false};
    QTimer clickCancel;
    clickCancel.setInterval(100);
    int ticks = 0;
    QObject::connect(&clickCancel, &QTimer::timeout, [&] {
        // The window's thread is free while the job works: the timer ticks, the bar is shown.
        if (++ticks == 3)
            if (auto* bar = window.findChild<QProgressDialog*>(QStringLiteral("RestoreProgress")))
                for (QPushButton* b : bar->findChildren<QPushButton*>())
                    if (b->text() == QStringLiteral("Отмена"))
                        b->click();
    });
    clickCancel.start();
    const auto job = [&](const TRestoreProgress& progress) -> std::unique_ptr<TPreparedRestore> {
        ranElsewhere = std::this_thread::get_id() != windowThread;
        // The job can last about 5 s (200 steps of 25 ms), while the third tick comes after about
        // 300 ms. If the stop never arrived, the loop would simply end and the expectations below
        // would fail instead of the test hanging.
        for (int i = 0; i < 200; ++i) {
            progress.onProgress(i, 200);
            if (progress.cancel && progress.cancel->load()) {
                sawStop = true;
                throw RestoreStopped(QStringLiteral("остановлено"));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return nullptr;
    };
    QString stopped;
    try {
        runWithProgress(&window, job);
    } catch (const RestoreStopped& e) {
        stopped = e.message();
    }
    EXPECT_TRUE(ranElsewhere);
    EXPECT_TRUE(sawStop);
    EXPECT_GE(ticks, 3);
    EXPECT_EQ(stopped, QStringLiteral("остановлено"));
}
