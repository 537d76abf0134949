#pragma once
#include <QByteArray>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

class QMainWindow;
class QToolBar;
class QToolButton;
class TAppSettings;

namespace vort {
class IShellService;
class SqlDb;
}

// The user's link toolbar "ToolBarLink" of the main window: one button per row of ToolBar2.
// Built once at start-up; afterwards the settings frame adds, changes and removes single buttons.
class TLinkToolbar : public QObject {
    Q_OBJECT
public:
    TLinkToolbar(QMainWindow* mainWindow, vort::IShellService& shell);

    // Reads every row and makes the toolbar (no toolbar when the table is empty). The break before
    // the toolbar follows View/CoolBar1Bands1Break (default true).
    void ReadSQlToolBarLink(vort::SqlDb& peopleBase, const TAppSettings& ini);

    QToolBar* toolBar() const { return bar_; }
    // A new button (the toolbar is made when absent); name "ToolButtonLink" + number, tag = id.
    QToolButton* addLinkButton(qint64 id, const QString& path, const QIcon& icon);
    void setButtonIcon(qint64 id, const QIcon& icon);
    // Frees the button with that tag; a toolbar left without buttons is freed.
    void removeButton(qint64 id);
    QToolButton* buttonFor(qint64 id) const;
    QList<QToolButton*> buttons() const;

    // The image shown when a link has no icon of its own (image 0).
    static QIcon defaultIcon();
    // The icon stored in a row's blob, or the default one.
    static QIcon iconFromBlob(const QByteArray& blob);

public Q_SLOTS:
    // Hands the button's path to the shell when the file exists; otherwise nothing happens.
    void ButtonToolBar2Click();

private:
    void ensureBar(bool breakBefore);

    QMainWindow* mw_;
    vort::IShellService& shell_;
    QToolBar* bar_ = nullptr;
    int counter_ = 0;
};
