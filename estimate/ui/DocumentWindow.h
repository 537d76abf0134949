#pragma once
#include "estimate/DocKind.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QEvent;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolBar;
class QWidget;

// The document window as the parts of the program see it: the pages, the parties of the document,
// its header (kind, number, date, name of works, total) and a few commands. The window implements
// it once; the parts never hold one of its widgets, and a test hands them a fake.
class IDocumentWindow : public QObject {
    Q_OBJECT
public:
    // The pages of the document, in the order they stand; a page's number is its index.
    enum class Page { Estimate = 0, Brigade = 1, Extras = 2, Acts = 3 };
    // The three party boxes of the document.
    enum class Party { Customer, Object, Contractor };

    using QObject::QObject;
    ~IDocumentWindow() override = default;

    // The window itself: the parent of dialogs, menus and hosts it opens.
    virtual QWidget* window() const = 0;
    // Where the parts put their own controls: the strip above the pages, the left document panel
    // (its top holds the party boxes in a form layout), the panel around the pages; the tool bar,
    // the menus and the status bar.
    enum class Place { Top, DocumentLeft, DocumentLeftTop, DocumentClient };
    virtual QWidget* place(Place p) const = 0;
    virtual QToolBar* toolBar() const = 0;
    virtual QMenuBar* menuBar() const = 0;
    virtual QMenu* fileMenu() const = 0;
    virtual QStatusBar* statusBar() const = 0;
    // A control put beside a party box, in its row; false when the window has no room for it.
    virtual bool placeBesideParty(Party p, QWidget* w) = 0;
    // The "Сервис" and "Помощь" menus, where parts add their launchers; null when the window has none.
    virtual QMenu* serviceMenu() const = 0;
    virtual QMenu* helpMenu() const = 0;

    // The side panels, hidden until a part shows them: left and right of the rates panel (the
    // materials lists' group tree and list), right of the document (the scheme link panel).
    enum class Side { RatesLeft, RatesRight, DocumentRight };
    // A part's widget put into a side panel in place of what it held.
    virtual void putIntoSide(Side s, QWidget* w) = 0;
    // A side panel shown or hidden. Shown with a width, a panel beside the rates takes that width
    // from the rates panel, which keeps at least 200.
    virtual void showSide(Side s, bool shown, int width = 0) = 0;
    // The top of the area under the document (the rates panel and its sides) on the screen: the
    // search window opens just above it.
    virtual int lowerAreaTop() const = 0;

    // Pages. A page added by a part goes after the others; the index of a page not shown is -1.
    virtual int currentPage() const = 0;
    Page page() const { return static_cast<Page>(currentPage()); }
    virtual void showPage(int index) = 0;
    void showPage(Page p) { showPage(static_cast<int>(p)); }
    virtual int pageCount() const = 0;
    virtual int addPage(QWidget* page, const QString& caption) = 0;
    virtual void removePage(int index) = 0;
    virtual int pageIndex(QWidget* page) const = 0;
    virtual QString pageCaption(int index) const = 0;
    virtual void setPageCaption(int index, const QString& caption) = 0;
    // The keyboard focus to the pages (away from an edited box).
    virtual void focusPages() = 0;

    // Party boxes: the text shown, the list under it and the item chosen (-1: typed text).
    // quiet: the box's own signals stay silent (no handler runs, no change is announced).
    virtual QString partyText(Party p) const = 0;
    virtual void setPartyText(Party p, const QString& text, bool quiet = false) = 0;
    virtual QStringList partyItems(Party p) const = 0;
    // The list replaced; keepText keeps the text shown with no item chosen.
    virtual void setPartyItems(Party p, const QStringList& items, bool keepText = true) = 0;
    virtual void addPartyItem(Party p, const QString& item) = 0;
    virtual int partyIndex(Party p) const = 0;
    virtual void setPartyIndex(Party p, int index, bool quiet = false) = 0;
    virtual bool partyHasFocus(Party p) const = 0;
    virtual void focusParty(Party p) = 0;
    QString customer() const { return partyText(Party::Customer); }
    QString object() const { return partyText(Party::Object); }
    QString contractor() const { return partyText(Party::Contractor); }

    // The layout of the printed documents (the template box); the box may hold fewer items.
    virtual DocLayout docLayout() const = 0;
    virtual int templateCount() const = 0;
    virtual void setDocLayout(DocLayout layout) = 0;

    // The header: kind, number prefix and number, date, name of works, and the total as shown
    // with its caption and its words.
    virtual DocKind documentKind() const = 0;
    virtual QString documentKindCaption() const = 0;
    virtual void setDocumentKind(DocKind kind) = 0;
    virtual QString numberPrefix() const = 0;
    virtual void setNumberPrefix(const QString& prefix) = 0;
    virtual QString number() const = 0;
    virtual void setNumber(const QString& number) = 0;
    virtual QDate date() const = 0;
    virtual void setDate(const QDate& date) = 0;
    virtual QString workName() const = 0;
    virtual void setWorkName(const QString& name) = 0;
    virtual QString totalText() const = 0;
    // The kind set as if the user chose it: the kind's handlers run.
    virtual void chooseDocumentKind(DocKind kind) = 0;

    // Save state: whether the open document has unsaved changes (the save command is on).
    virtual bool saveEnabled() const = 0;
    virtual void enableSave() = 0;

    // Commands on the open document.
    virtual bool save() = 0;
    // Opens a file in place of the open document, asking about unsaved changes first.
    virtual bool openAsking(const QString& path, bool asDraft = false) = 0;
    // The header taken from the window into the document model, and shown from it again.
    virtual void takeHeader() = 0;
    virtual void showHeader() = 0;

    // A party box emptied of its list and text, its signals going out as the user's clearing would.
    virtual void clearParty(Party p) {
        setPartyItems(p, {}, false);
        setPartyIndex(p, -1);
    }

protected:
    // A key or focus event on a party's box (or the box's line), told as partyKeyTyped or
    // partyLeft; box gives each party's box. Leaving is not a drop-down opening nor another
    // window coming to the front.
    void tellPartyBoxEvent(QObject* o, QEvent* e, const std::function<QComboBox*(Party)>& box);
    // Gives a party's box a new list without signals; keepText leaves what the box showed as its
    // text, no item chosen.
    static void fillPartyBox(QComboBox* b, const QStringList& items, bool keepText);

Q_SIGNALS:
    // Another page shown (its index).
    void pageChanged(int index);
    // A party box: an item chosen from its list, its text changed (typed or set), its index
    // changed, a key typed into it, the box left for another control of the window.
    void partyChosen(IDocumentWindow::Party p, int index);
    void partyTextChanged(IDocumentWindow::Party p, const QString& text);
    void partyIndexChanged(IDocumentWindow::Party p, int index);
    void partyKeyTyped(IDocumentWindow::Party p);
    void partyLeft(IDocumentWindow::Party p);
    // The customer, object or contractor shown changed, whichever way.
    void partiesChanged();
    // The template box: its item changed; an item chosen by the user (items in layout order,
    // -1 for none: docLayoutFromStored reads them).
    void templateChanged(int index);
    void templateChosen(int index);
    // The header: a kind chosen by the user, the number or its prefix typed, a key typed into the
    // number, the number left, the
    // date changed, the name of works typed.
    void kindChosen(int kind);  // the kind box's item, in kind order
    void numberEdited();
    void numberKeyTyped();
    void numberLeft();
    void dateChanged(const QDate& date);
    void workNameEdited(const QString& text);
};
