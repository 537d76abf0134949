#pragma once
#include "online/Background.h"
#include "online/HttpClient.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class TAppSettings;
struct TSwitchKey;
class QLabel;
class IDocumentWindow;
class QTimer;

namespace vort {
class IMessageService;
}

namespace vort::online {

class IInternetState;
class IProcessLauncher;

struct TOnlineContext {
    // The window: the parent of its windows, closed for an update; its status bar gets the
    // indicator, its "Помощь" menu the news and update items. Null: none of these.
    const IDocumentWindow* doc = nullptr;
    QString homeDir;
    std::shared_ptr<TAppSettings> settings;  // the program's settings
    QString programVersion;
    QString ownExecutable;       // copied to vort_8.old before an update
    QString downloaderPath;      // pullkit beside the program
    vort::IMessageService* messages = nullptr;
    IInternetState* internet = nullptr;    // null: the system's network state
    IProcessLauncher* launcher = nullptr;  // null: a detached process
};

// News and the update check in the main window: the menu items, the indicator, the two
// one-shot timers and their background checks, the news window and the update notice.
class TOnlineWiring : public QObject {
    Q_OBJECT
public:
    explicit TOnlineWiring(const TOnlineContext& ctx, QObject* parent = nullptr);
    ~TOnlineWiring() override;

    QAction* MNews = nullptr;        // "Получать информацию от автора"
    QAction* MUpdateCheck = nullptr; // "Проверять обновление"
    QAction* MViewInfo = nullptr;    // "Посмотреть полученную информацию"
    QAction* MHistoryVer = nullptr;  // "История версий"
    QLabel* RzLEDDisplay1 = nullptr;
    QTimer* TimerNews = nullptr;
    QTimer* TimerUpdate = nullptr;

    void TimerNewsTimer();
    void TimerUpdateTimer();
    void MNewsClick();
    void MUpdateCheckClick();
    void MViewInfoClick();
    void MHistoryVerClick();
    // "Загрузить" of the update notice.
    void BitBtn1Click();

    bool busy() const { return jobs_.busy(); }

    // Tests replace the modal windows; each gets the host caption and the file shown.
    std::function<void(const QString& caption, const QString& file, bool withSwitch)> showText;
    std::function<void()> showUpdateNotice;
    // Called when "Загрузить" has started the downloader; closes the main window by default.
    std::function<void()> closeMainWindow;

private:
    // The parent of its windows: the document window (null: none).
    QWidget* window() const;
    HttpSettings httpSettings() const;
    void writeSwitch(const TSwitchKey& key, bool on);
    void hideIndicator();
    void defaultShowText(const QString& caption, const QString& file, bool withSwitch);
    void defaultShowUpdateNotice();

    TOnlineContext ctx_;
    std::unique_ptr<IInternetState> ownInternet_;
    std::unique_ptr<IProcessLauncher> ownLauncher_;
    TBackgroundJobs jobs_;
};

} // namespace vort::online
