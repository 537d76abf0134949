#pragma once
#include "app/frames/MainViews.h"
#include "app/frames/Settings_frame.h"

#include <QObject>
#include <memory>

class TFindForm;
class TForm1;
class TLinkToolbar;
class QMenu;

namespace vort {
class IMessageService;
class IShellService;
}

// What this folder adds to the main window, made once right after TForm1 is constructed:
// theme files installed, the start-up theme, font size and link toolbar hooks, the view modes and
// page switch, the search dialog, the menus "Вид", "Сервис" and "Помощь" with their launchers, and
// the settings and picture-viewer buttons on ToolBar1.
class TForm1Frames : public QObject {
    Q_OBJECT
public:
    TForm1Frames(TForm1& form, vort::IMessageService& messages, vort::IShellService& shell);
    ~TForm1Frames() override;

    TMainViews& views() { return *views_; }
    TLinkToolbar& links() { return *links_; }
    TFindForm& findForm() { return *find_; }
    TMainCommands& commands() { return commands_; }
    // The main window's side of the settings frame; other parts may add to it (restore, drafts...).
    SettingsHooks& settingsHooks() { return settingsHooks_; }

    QMenu* MView = nullptr;
    QMenu* MThemes = nullptr;
    QMenu* MService = nullptr;
    QMenu* MHelp = nullptr;

public Q_SLOTS:
    void spdSettengsClick();
    void MSettingsClick();  // waits 100 ms, then as spdSettengsClick
    void spdOpenPictureClick();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QAction* menuItem(const QString& caption) const;

    TForm1& form_;
    vort::IMessageService& messages_;
    vort::IShellService& shell_;
    std::unique_ptr<TMainViews> views_;
    TLinkToolbar* links_ = nullptr;
    TFindForm* find_ = nullptr;
    TMainCommands commands_;
    SettingsHooks settingsHooks_;
};
