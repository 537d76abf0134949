/*
 * Fetches news and update notices from the web server shortly after start, and serves the help
 * menu items that switch these checks or show the stored texts. Each check is started by a
 * single-shot timer, shows the indicator, runs its request as a background job and, in the
 * completion, stores the text under the home folder before showing it. The menu items later read
 * those same files without going to the server. The checked state of MNews and MUpdateCheck is the
 * working copy of the two switches, and failures to read or write settings are ignored.
 */
#include "online/ui/OnlineWiring.h"
#include "estimate/ui/DocumentWindow.h"

#include "platform/ui/Dynamic_Form_f.h"
#include "dbstore/SettingKeys.h"
#include "dbstore/Settings.h"
#include "online/InternetState.h"
#include "platform/ui/Launchers.h"
#include "online/NewsUpdate.h"
#include "online/ui/News_frame.h"
#include "online/ProcessLauncher.h"
#include "platform/Services.h"

#include <QAction>
#include <QCheckBox>
#include <QDate>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>

namespace vort::online {

TOnlineWiring::TOnlineWiring(const TOnlineContext& ctx, QObject* parent)
    : QObject(parent), ctx_(ctx), jobs_(this) {
    // The context's pointers are filled with objects owned here when the caller gives none;
    // supplied ones stay the caller's.
    if (!ctx_.internet) {
        ownInternet_ = std::make_unique<TSystemInternetState>();
        ctx_.internet = ownInternet_.get();
    }
    if (!ctx_.launcher) {
        ownLauncher_ = std::make_unique<TProcessLauncher>();
        ctx_.launcher = ownLauncher_.get();
    }
    // Both switches count as on when the settings cannot be read. If only the second read throws,
    // the first value is kept.
    bool viewInfo = true, updateCheck = true;
    try {
        viewInfo = ctx_.settings->get(setting::newsShown);
        updateCheck = ctx_.settings->get(setting::updateCheck);
    } catch (...) {
    }

    if (QMenu* help = ctx_.doc ? ctx_.doc->helpMenu() : nullptr) {
        help->addSeparator();
        MNews = help->addAction(QStringLiteral("Получать информацию от автора"));
        MNews->setObjectName(QStringLiteral("MNews"));
        MNews->setCheckable(true);
        MUpdateCheck = help->addAction(QStringLiteral("Проверять обновление"));
        MUpdateCheck->setObjectName(QStringLiteral("MUpdateCheck"));
        MUpdateCheck->setCheckable(true);
        MViewInfo = help->addAction(QStringLiteral("Посмотреть полученную информацию"));
        MViewInfo->setObjectName(QStringLiteral("MViewInfo"));
        MHistoryVer = help->addAction(QStringLiteral("История версий"));
        MHistoryVer->setObjectName(QStringLiteral("MHistoryVer"));
    } else {
        // Without a help menu the actions are still created, so the rest of the class can use them
        // without null tests.
        MNews = new QAction(this);
        MNews->setCheckable(true);
        MUpdateCheck = new QAction(this);
        MUpdateCheck->setCheckable(true);
        MViewInfo = new QAction(this);
        MHistoryVer = new QAction(this);
    }
    // setChecked emits toggled but not triggered, and only triggered is connected below, so
    // putting in the stored values does not write them back.
    MNews->setChecked(viewInfo);
    MUpdateCheck->setChecked(updateCheck);
    connect(MNews, &QAction::triggered, this, &TOnlineWiring::MNewsClick);
    connect(MUpdateCheck, &QAction::triggered, this, &TOnlineWiring::MUpdateCheckClick);
    connect(MViewInfo, &QAction::triggered, this, &TOnlineWiring::MViewInfoClick);
    connect(MHistoryVer, &QAction::triggered, this, &TOnlineWiring::MHistoryVerClick);

    RzLEDDisplay1 = new QLabel(window());
    RzLEDDisplay1->setObjectName(QStringLiteral("RzLEDDisplay1"));
    RzLEDDisplay1->setStyleSheet(QStringLiteral(
        "QLabel { background: #101810; color: #40ff60; font-family: 'DejaVu Sans Mono'; padding: 0 6px; }"));
    if (ctx_.doc)
        ctx_.doc->statusBar()->addPermanentWidget(RzLEDDisplay1);
    RzLEDDisplay1->hide();

    // The news check waits 60 seconds and the update check 7. Being single-shot, each runs once
    // per start of its timer.
    TimerNews = new QTimer(this);
    TimerNews->setSingleShot(true);
    TimerNews->setInterval(60000);
    connect(TimerNews, &QTimer::timeout, this, &TOnlineWiring::TimerNewsTimer);
    TimerUpdate = new QTimer(this);
    TimerUpdate->setSingleShot(true);
    TimerUpdate->setInterval(7000);
    connect(TimerUpdate, &QTimer::timeout, this, &TOnlineWiring::TimerUpdateTimer);

    // An earlier update's installer, whole or partial, is not kept.
    if (!ctx_.homeDir.isEmpty())
        removeLeftoverInstaller(ctx_.homeDir);

    // Without a configured server there is nobody to ask.
    if (!httpSettings().host.isEmpty()) {
        if (viewInfo)
            TimerNews->start();
        if (updateCheck)
            TimerUpdate->start();
    }
}

QWidget* TOnlineWiring::window() const { return ctx_.doc ? ctx_.doc->window() : nullptr; }

// The completions use the indicator label and ctx_, so the jobs are stopped while these members
// still exist.
TOnlineWiring::~TOnlineWiring() { jobs_.stopAll(5000); }

HttpSettings TOnlineWiring::httpSettings() const {
    try {
        return readHttpSettings(*ctx_.settings);
    } catch (...) {
        return {};
    }
}

// A switch that cannot be saved still holds for this run, because the menu item keeps its state.
void TOnlineWiring::writeSwitch(const TSwitchKey& key, bool on) {
    try {
        ctx_.settings->set(key, on);
    } catch (...) {
    }
}

void TOnlineWiring::hideIndicator() {
    RzLEDDisplay1->clear();
    RzLEDDisplay1->hide();
}

void TOnlineWiring::TimerNewsTimer() {
    TimerNews->stop();
    // Tested again because the settings may have changed during the wait since the constructor.
    if (httpSettings().host.isEmpty())
        return;
    // Today's date stands in the indicator until the answer brings the date of the news.
    RzLEDDisplay1->setText(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    RzLEDDisplay1->show();
    if (ctx_.internet && !ctx_.internet->online()) {
        hideIndicator();
        return;
    }
    // The setting's default date serves when the stored one cannot be read.
    QString lastInfo = QString::fromUtf8(setting::lastNewsDate.def);
    try {
        lastInfo = ctx_.settings->get(setting::lastNewsDate);
    } catch (...) {
    }
    const HttpSettings hs = httpSettings();
    // The job gets copies of the settings and the date and does not touch this object; the label,
    // the file and the settings are left to the completion.
    jobs_.run<NewsOutcome>(
        [hs, lastInfo](const std::atomic<bool>* cancel) { return fetchNews(THttpClient(hs), lastInfo, cancel); },
        [this](NewsOutcome out) {
            if (!out.date.isEmpty())
                RzLEDDisplay1->setText(out.date);
            const QString file = ctx_.homeDir + QStringLiteral("/info.txt");
            if (out.fresh && storeReceivedText(file, out.text)) {
                (showText ? showText : [this](const QString& c, const QString& f, bool s) { defaultShowText(c, f, s); })(
                    out.date, file, true);
                // The date moves forward only after the text has been stored and the show call has
                // returned. If storing fails, the old date stays and the next check asks from
                // there again. newsShown is saved as well, since the window's check box may have
                // changed MNews meanwhile.
                try {
                    ctx_.settings->set(setting::lastNewsDate, out.date);
                    ctx_.settings->set(setting::newsShown, MNews->isChecked());
                } catch (...) {
                }
            }
            // Reached with or without fresh news, so the indicator does not stay on after the
            // request.
            hideIndicator();
        });
}

// Same course as the news check: host, indicator, connection, then the job. Everything the job
// needs is copied first, so it does not read ctx_ from another thread.
void TOnlineWiring::TimerUpdateTimer() {
    TimerUpdate->stop();
    if (httpSettings().host.isEmpty())
        return;
    RzLEDDisplay1->setText(QStringLiteral("Обновление"));
    RzLEDDisplay1->show();
    if (ctx_.internet && !ctx_.internet->online()) {
        hideIndicator();
        return;
    }
    const HttpSettings hs = httpSettings();
    const QString version = ctx_.programVersion, exe = ctx_.ownExecutable, home = ctx_.homeDir;
    jobs_.run<UpdateOutcome>(
        [hs, version, exe, home](const std::atomic<bool>* cancel) {
            return checkForUpdate(THttpClient(hs), version, exe, home, cancel);
        },
        [this](UpdateOutcome out) {
            // The notice is shown only if it could be stored. It goes to version8.txt, the file
            // that MHistoryVerClick opens.
            if (out.noticeArrived
                && storeReceivedText(ctx_.homeDir + QStringLiteral("/version8.txt"), out.notice))
                (showUpdateNotice ? showUpdateNotice : [this] { defaultShowUpdateNotice(); })();
            hideIndicator();
        });
}

void TOnlineWiring::MNewsClick() { writeSwitch(setting::newsShown, MNews->isChecked()); }

// Switching on starts the 7-second countdown in this run, provided a host is set; switching off
// within those seconds cancels it. A check that has already started is not stopped here.
void TOnlineWiring::MUpdateCheckClick() {
    if (MUpdateCheck->isChecked() && !httpSettings().host.isEmpty())
        TimerUpdate->start();
    else
        TimerUpdate->stop();
    writeSwitch(setting::updateCheck, MUpdateCheck->isChecked());
}

void TOnlineWiring::MViewInfoClick() {
    const QString file = ctx_.homeDir + QStringLiteral("/info.txt");
    // The file exists only after news has been stored, so its absence is reported as a warning
    // instead of opening an empty window.
    if (!QFile::exists(file)) {
        ctx_.messages->warning(QStringLiteral("Отсутствует файл \"info.txt\""));
        return;
    }
    QString caption;
    try {
        // The date's default is only the question to the server: no news shown yet, no caption.
        if (ctx_.settings->has(setting::lastNewsDate))
            caption = ctx_.settings->get(setting::lastNewsDate);
    } catch (...) {
    }
    (showText ? showText : [this](const QString& c, const QString& f, bool s) { defaultShowText(c, f, s); })(
        caption, file, true);
    // The window's check box changes MNews through setChecked, which does not trigger MNewsClick,
    // so the new state is written here.
    writeSwitch(setting::newsShown, MNews->isChecked());
}

void TOnlineWiring::MHistoryVerClick() {
    const QString file = ctx_.homeDir + QStringLiteral("/version8.txt");
    if (!QFile::exists(file)) {
        ctx_.messages->warning(QStringLiteral("Отсутствует файл \"version8.txt\""));
        return;
    }
    (showText ? showText : [this](const QString& c, const QString& f, bool s) { defaultShowText(c, f, s); })(
        QStringLiteral("История версий"), file, false);
}

// Runs when the user accepts the update. The main window is closed only after the downloader has
// started, so a missing file or a failed start leaves the program open with an error message.
void TOnlineWiring::BitBtn1Click() {
    if (ctx_.downloaderPath.isEmpty() || !QFile::exists(ctx_.downloaderPath)) {
        ctx_.messages->error(QStringLiteral("Отсутствует загрузчик обновлений \"pullkit\""));
        return;
    }
    if (!ctx_.launcher || !ctx_.launcher->startDetached(ctx_.downloaderPath, ctx_.homeDir)) {
        ctx_.messages->error(QStringLiteral("Не удалось запустить загрузчик обновлений \"pullkit\""));
        return;
    }
    if (closeMainWindow)
        closeMainWindow();
    else if (QWidget* window = this->window())
        QTimer::singleShot(0, window, [w = QPointer<QWidget>(window)] {
            if (w)
                w->close();
        });
}

// withSwitch separates the two uses: the news window shows the receive switch under the command
// MViewInfo, the version history hides it under MHistoryVer.
void TOnlineWiring::defaultShowText(const QString& caption, const QString& file, bool withSwitch) {
    const QString command = withSwitch ? QStringLiteral("MViewInfo") : QStringLiteral("MHistoryVer");
    runLauncher(
        window(), command,
        [this, file, withSwitch](TDynamic_Form* host) {
            auto* f = new TNews(host);
            f->showFile(file);
            f->CheckBox1->setVisible(withSwitch);
            // Set before the connection below, so filling in the initial state does not echo back
            // to MNews. Later clicks go straight to the menu item.
            f->CheckBox1->setChecked(MNews->isChecked());
            connect(f, &TNews::receiveToggled, MNews, &QAction::setChecked);
            return f;
        },
        *ctx_.messages, caption);
}

// The load button leads to BitBtn1Click; the cancel button only closes the host, and nothing is
// recorded about the refusal.
void TOnlineWiring::defaultShowUpdateNotice() {
    launchInHost(
        window(), QStringLiteral("FFormUpdate"), QStringLiteral("Обновление"),
        [this](TDynamic_Form* host) {
            auto* f = new TFormUpdate(host);
            connect(f, &TFormUpdate::loadClicked, this, &TOnlineWiring::BitBtn1Click);
            return f;
        },
        *ctx_.messages);
}

} // namespace vort::online
