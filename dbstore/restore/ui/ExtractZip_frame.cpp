/*
 * Shows the archive's entries with tick boxes and runs the restore behind a progress bar. Ticks
 * live in the logic object; the frame writes them there and redraws from it. showRestore gathers
 * paths and the hooks that close and reopen the bases, and showExtractZip builds the logic and
 * hosts the frame. The logic is given runWithProgress as its way to run the long step, which moves
 * the job to a worker thread while the window's thread polls shared atomics.
 */
#include "dbstore/restore/ui/ExtractZip_frame.h"

#include "platform/ui/Dynamic_Form_f.h"
#include "dbstore/Settings.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"

#include <QDir>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <exception>
#include <thread>

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace vort::restore;

TExtractZipFrame::TExtractZipFrame(TExtractZip& logic, QWidget* parent) : QWidget(parent), logic_(logic)
{
    setObjectName(QStringLiteral("ExtractZipFrame"));
    auto* v = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    zipView = new QListWidget(this);
    zipView->setObjectName(QStringLiteral("zipView"));
    ListBoxValue = new QListWidget(this);
    ListBoxValue->setObjectName(QStringLiteral("ListBoxValue"));
    ListBoxValue->setMaximumWidth(140);
    lists->addWidget(zipView, 1);
    lists->addWidget(ListBoxValue);
    v->addLayout(lists);
    auto* buttons = new QHBoxLayout;
    btnAllCheck = new QPushButton(QStringLiteral("Отметить всё"), this);
    btnNoCheck = new QPushButton(QStringLiteral("Снять всё"), this);
    BitBtn1 = new QPushButton(QStringLiteral("Извлечь"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addWidget(btnAllCheck);
    buttons->addWidget(btnNoCheck);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(btnCancel);
    v->addLayout(buttons);
    resize(460, 300);

    connect(btnAllCheck, &QPushButton::clicked, this, [this] {
        logic_.checkAll();
        showEntries();
    });
    connect(btnNoCheck, &QPushButton::clicked, this, [this] {
        logic_.checkNone();
        showEntries();
    });
    connect(zipView, &QListWidget::itemChanged, this, [this](QListWidgetItem* it) {
        // row() gives -1 for an item that is not in the list, so the index is checked before the
        // tick is stored.
        const int i = zipView->row(it);
        if (i >= 0 && i < logic_.checked.size())
            logic_.checked[i] = it->checkState() == Qt::Checked;
        BitBtn1->setEnabled(logic_.canExtract());
    });
    // A label and its entry are selected together.
    connect(zipView, &QListWidget::currentRowChanged, this, [this](int r) { ListBoxValue->setCurrentRow(r); });
    // The two connections don't loop for ever: choosing row 3 in one list sets row 3 in the other,
    // whose answer asks for a row that is already current and so emits nothing.
    connect(ListBoxValue, &QListWidget::currentRowChanged, this, [this](int r) { zipView->setCurrentRow(r); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        // extract() returns before the close is requested, so the frame and its logic stay in
        // place for the whole restore.
        logic_.extract();
        Q_EMIT closeRequested();
    });
    connect(btnCancel, &QPushButton::clicked, this, &TExtractZipFrame::closeRequested);

    logic_.FrameEnter();
    showEntries();
}

void TExtractZipFrame::showEntries()
{
    // Without the blocker, setFlags on an item already in the list would emit itemChanged while
    // its box is still unticked; the handler would store false in checked and the real tick would
    // be lost before setCheckState reads it.
    const QSignalBlocker block(zipView);
    zipView->clear();
    ListBoxValue->clear();
    for (int i = 0; i < logic_.entries.size(); ++i) {
        auto* it = new QListWidgetItem(logic_.entries[i], zipView);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        // value(i) yields false, or an empty label below, if a list is shorter than entries.
        it->setCheckState(logic_.checked.value(i) ? Qt::Checked : Qt::Unchecked);
        ListBoxValue->addItem(logic_.labels.value(i));
    }
    // The item handler was blocked during the fill, so the button's state has to be refreshed
    // here.
    BitBtn1->setEnabled(logic_.canExtract());
}

// Blocks the caller until the job has ended, yet keeps handling window events in a local loop.
// Returns the job's result or rethrows its exception on the calling thread. The job must poll
// progress.cancel, as a cancel only sets that flag and the wait goes on until the job stops by
// itself.
std::unique_ptr<TPreparedRestore> runWithProgress(QWidget* parent, const TExtractZip::PrepareJob& job)
{
    QProgressDialog dlg(QStringLiteral("Извлечение из архива..."), QStringLiteral("Отмена"), 0, 1000, parent);
    dlg.setObjectName(QStringLiteral("RestoreProgress"));
    dlg.setWindowTitle(QStringLiteral("Извлечение из архива"));
    dlg.setWindowModality(Qt::WindowModal);
    dlg.setMinimumDuration(0);
    // With auto close or auto reset on, reaching 1000 would reset or hide the bar while the job
    // may still be working.
    dlg.setAutoClose(false);
    dlg.setAutoReset(false);
    std::atomic<bool> cancel{false}, finished{false};
    std::atomic<qint64> done{0}, total{0};
    TRestoreProgress progress;
    progress.cancel = &cancel;
    // Called on the worker thread, so it only stores numbers; widgets are touched solely by the
    // timer on the window's thread.
    progress.onProgress = [&](qint64 d, qint64 t) {
        done = d;
        total = t;
    };
    std::unique_ptr<TPreparedRestore> result;
    std::exception_ptr error;
    // The archive is read and checked on a thread of its own: the window stays alive and the
    // stop button answers; the bases are closed and replaced back here.
    std::thread worker([&] {
        try {
            // An exception leaving the thread function would terminate the program, so it is kept
            // and rethrown after the join.
            result = job(progress);
        } catch (...) {
            error = std::current_exception();
        }
        // Set last, once result or error has been written.
        finished = true;
    });
    QObject::connect(&dlg, &QProgressDialog::canceled, &dlg, [&] {
        cancel = true;
        dlg.setLabelText(QStringLiteral("Остановка..."));
    });
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        // Escape or the window's close button cancel the dialog too.
        if (dlg.wasCanceled() && !cancel)
            cancel = true;
        const qint64 t = total;
        // A zero total means nothing is known yet, and skipping it avoids a division by zero. For
        // 50 of 200 the bar shows 50 * 1000 / 200 = 250. The two atomics are read separately, so
        // the cap covers a new done paired with an old total.
        if (t > 0)
            dlg.setValue(int(std::min<qint64>(1000, done * 1000 / t)));
        // Quitting from the timer means the loop is already running, so a job that ends before
        // exec() is still noticed at the next tick.
        if (finished)
            loop.quit();
    });
    tick.start();
    dlg.show();
    loop.exec();
    // Only after the join may result and error be read, since they are plain variables written by
    // the worker.
    worker.join();
    dlg.close();
    if (error)
        std::rethrow_exception(error);
    return result;
}

void showExtractZip(QWidget* mainWindow, const TRestorePaths& paths, const QString& zipPath, vort::IMessageService& msgs,
                    const TRestoreHooks& hooks)
{
    // The frame holds this local by reference, so it must outlive the hosted window.
    TExtractZip logic(paths, zipPath, msgs, hooks);
    logic.runPrepare = [mainWindow](const TExtractZip::PrepareJob& job) { return runWithProgress(mainWindow, job); };
    launchInHost(mainWindow, QStringLiteral("ExtractZip"), QStringLiteral("Извлечение из архива"),
                 [&](TDynamic_Form* host) -> QWidget* {
                     auto* f = new TExtractZipFrame(logic, host);
                     QObject::connect(f, &TExtractZipFrame::closeRequested, host, [host] { host->done(0); });
                     return f;
                 },
                 msgs);
}

void showRestore(QWidget* mainWindow, TModuleSQL& module, const TMainState& state, vort::IMessageService& msgs,
                 const std::function<void()>& refreshViews)
{
    TRestorePaths p;
    QString zip;
    {
        // ini refers to what settings holds, so the path and the restore paths are taken out
        // inside this block, and the holder is released before the window opens.
        const auto settings = settingsOf(state);
        const TAppSettings& ini = *settings;
        zip = archivePath(ini, state.home().dir());
        p = restorePathsFor(state, ini);
    }
    TRestoreHooks hooks;
    // The hooks keep module by reference, so it must live until the restore is over.
    hooks.closeBases = [&module] {
        for (TSqlConnection* c : {&module.FDConnectionPrice, &module.FDConnectionPeople, &module.FDConnectionCash,
                                  &module.FDConnectionMat, &module.FDConnectionMyDoc})
            c->close();
    };
    hooks.reopenBases = [&module, refreshViews] {
        // The cash base opens again on its next use.
        for (TSqlConnection* c : {&module.FDConnectionPrice, &module.FDConnectionPeople, &module.FDConnectionMat,
                                  &module.FDConnectionMyDoc}) {
            try {
                // Called for its effect of opening the base. The try sits inside the loop so that
                // one base failing to open keeps neither the others nor the view refresh from
                // their turn.
                c->db();
            } catch (const std::exception&) {
            }
        }
        if (refreshViews)
            refreshViews();
    };
    showExtractZip(mainWindow, p, zip, msgs, hooks);
}
