/*
 * Gives the estimate's parts one interface to the main window, so that they read and change pages,
 * party boxes, the template box and header fields without knowing TForm1. The object exists before
 * much of what it fronts: the form comes in through the constructor, while the commands, the
 * header controls and the two menus are handed over later by setCommands, attachHeader and
 * setMenus. Saving, opening and moving header values are not done here but passed on as stored
 * functions.
 */
#pragma once
#include "estimate/ui/DocumentWindow.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <functional>

class QComboBox;
class QDateEdit;
class QLineEdit;
#include <QMenu>
class TForm1;

// The main window's face for the parts: its pages, party boxes and template box come from the
// window, the header controls from the estimate that makes them, the commands from the workspace.
class TDocumentWindow : public IDocumentWindow {
    Q_OBJECT
public:
    // The header controls, made by the estimate's wiring after this face exists.
    struct THeader {
        // Null until attachHeader runs. The workspace fills this struct by position, so the order
        // of the fields is part of the contract.
        QComboBox* kind = nullptr;
        QLineEdit* numberPrefix = nullptr;
        QLineEdit* number = nullptr;
        QDateEdit* date = nullptr;
        QLineEdit* total = nullptr;
        QLineEdit* workName = nullptr;
    };
    struct TCommands {
        std::function<bool()> save;
        std::function<bool(const QString& path, bool asDraft)> openAsking;
        std::function<void()> takeHeader;
        std::function<void()> showHeader;
    };

    explicit TDocumentWindow(TForm1& form, QObject* parent = nullptr);
    void attachHeader(const THeader& h);
    // Only stores the functions. The workspace hands them over before the objects they call exist,
    // so none of them may be invoked until the workspace has built its estimate and document
    // files.
    void setCommands(TCommands c) { cmd_ = std::move(c); }

    QWidget* window() const override;
    QWidget* place(Place p) const override;
    QToolBar* toolBar() const override;
    QMenuBar* menuBar() const override;
    QMenu* fileMenu() const override;
    QStatusBar* statusBar() const override;
    bool placeBesideParty(Party p, QWidget* w) override;
    QMenu* serviceMenu() const override { return service_; }
    QMenu* helpMenu() const override { return help_; }
    // The menus, made with the window's views after this face exists.
    void setMenus(QMenu* service, QMenu* help) {
        // Both are held as QPointer, so a menu that the window deletes reads back as null from
        // serviceMenu() and helpMenu() instead of dangling.
        service_ = service;
        help_ = help;
    }
    void putIntoSide(Side s, QWidget* w) override;
    void showSide(Side s, bool shown, int width = 0) override;
    int lowerAreaTop() const override;

    int currentPage() const override;
    void showPage(int index) override;
    using IDocumentWindow::showPage;
    int pageCount() const override;
    int addPage(QWidget* page, const QString& caption) override;
    void removePage(int index) override;
    int pageIndex(QWidget* page) const override;
    QString pageCaption(int index) const override;
    void setPageCaption(int index, const QString& caption) override;
    void focusPages() override;

    QString partyText(Party p) const override;
    void setPartyText(Party p, const QString& text, bool quiet = false) override;
    QStringList partyItems(Party p) const override;
    void setPartyItems(Party p, const QStringList& items, bool keepText = true) override;
    void addPartyItem(Party p, const QString& item) override;
    int partyIndex(Party p) const override;
    void setPartyIndex(Party p, int index, bool quiet = false) override;
    bool partyHasFocus(Party p) const override;
    void focusParty(Party p) override;

    int templateIndex() const override;
    int templateCount() const override;
    void setTemplateIndex(int index) override;

    int documentKind() const override;
    QString documentKindCaption() const override;
    void setDocumentKind(int kind) override;
    QString numberPrefix() const override;
    void setNumberPrefix(const QString& prefix) override;
    QString number() const override;
    void setNumber(const QString& number) override;
    QDate date() const override;
    void setDate(const QDate& date) override;
    QString workName() const override;
    void setWorkName(const QString& name) override;
    QString totalText() const override;
    void chooseDocumentKind(int kind) override;

    bool saveEnabled() const override;
    void enableSave() override;

    bool save() override;
    bool openAsking(const QString& path, bool asDraft = false) override;
    void takeHeader() override;
    void showHeader() override;
    void clearParty(Party p) override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    // Qt calls this when something connects to one of this object's signals, possibly in the
    // thread that makes the connection.
    void connectNotify(const QMetaMethod& signal) override;

private:
    // The widgets' signals behind the face's, each followed once.
    enum class Follow : unsigned {
        // Numbered from 0, so Page is 0, WorkName is 12 and Count is 13. Count must stay last to
        // equal the number of entries before it.
        Page, PartyChosen, PartyText, PartyIndex, PartyEvents, TemplateChanged, TemplateChosen,
        Kind, NumberEdited, NumberKeys, NumberLeft, Date, WorkName, Count
    };
    void follow(Follow f);
    QComboBox* box(Party p) const;

    TForm1& form_;
    QPointer<QMenu> service_, help_;
    THeader h_;
    TCommands cmd_;
    unsigned wanted_ = 0, followed_ = 0;
    // Entries turn null by themselves when the watched object is destroyed, so test each one
    // before use.
    QList<QPointer<QObject>> filtered_;  // what this object filters the events of
    bool windowGone_ = false;
};
