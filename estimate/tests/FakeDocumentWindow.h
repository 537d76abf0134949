/*
 * Implements the document window interface with header values in plain members and real widgets
 * for the pages, places, sides, menus and bars, built once in the constructor under one root.
 * Several setters emit the signal that goes with a change, unless told to be quiet or, for the
 * template and the date, unless the value is the same. Commands such as save and openAsking do no
 * work: they count or record the request and return a result the test set beforehand. userChooses
 * runs through the ordinary setter and then adds the signal for a choice made by the user.
 */
#pragma once
#include "estimate/ui/DocumentWindow.h"

#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>
#include <map>
#include <optional>

// The document window for tests: plain values behind the face, real widgets only where a part
// puts its own (the pages, the places, the tool bar and the menus). Setters announce what the
// window would; the test drives the user's side through the user* helpers.
class FakeDocumentWindow : public IDocumentWindow {
public:
    FakeDocumentWindow() {
        root_.resize(1000, 700);
        auto* lay = new QVBoxLayout(&root_);
        menuBar_ = new QMenuBar(&root_);
        fileMenu_ = menuBar_->addMenu(QStringLiteral("Файл"));
        toolBar_ = new QToolBar(&root_);
        lay->addWidget(menuBar_);
        lay->addWidget(toolBar_);
        for (Place p : {Place::Top, Place::DocumentLeft, Place::DocumentLeftTop, Place::DocumentClient}) {
            auto* w = new QWidget(&root_);
            // The layout is installed on w through its parent argument, so layout() is ready for
            // widgets added later.
            new QVBoxLayout(w);
            lay->addWidget(w);
            places_[p] = w;
        }
        pages_ = new QTabWidget(places_[Place::DocumentClient]);
        places_[Place::DocumentClient]->layout()->addWidget(pages_);
        auto* first = new QWidget(pages_);
        // Page 0 exists from the start, so a test's first addPage returns index 1.
        pages_->addTab(first, QStringLiteral("Новый документ"));
        // The service and help menus stand apart from the menu bar, which tests read as the parts
        // fill it.
        serviceMenu_ = new QMenu(QStringLiteral("Сервис"), &root_);
        helpMenu_ = new QMenu(QStringLiteral("Помощь"), &root_);
        // The sides: left | rates | right under the document, and a right side beside it.
        ratesSplitter_ = new QSplitter(&root_);
        lay->addWidget(ratesSplitter_);
        for (Side s : {Side::RatesLeft, Side::RatesRight, Side::DocumentRight}) {
            // Made without a parent: the splitter or layout that takes it in below reparents it
            // and so brings it under root_.
            auto* w = new QWidget;
            new QVBoxLayout(w);
            sides_[s] = w;
        }
        ratesSplitter_->addWidget(sides_[Side::RatesLeft]);
        // This middle pane keeps the right side at splitter index 2, which showSide relies on.
        ratesSplitter_->addWidget(new QWidget);
        ratesSplitter_->addWidget(sides_[Side::RatesRight]);
        places_[Place::DocumentClient]->layout()->addWidget(sides_[Side::DocumentRight]);
        // An explicit hide also holds when the root is shown later, so a side appears only after
        // showSide.
        for (auto& [s, w] : sides_)
            w->hide();
        statusBar_ = new QStatusBar(&root_);
        lay->addWidget(statusBar_);
        // Connected last, so adding the first page above announces no page change.
        QObject::connect(pages_, &QTabWidget::currentChanged, this, &IDocumentWindow::pageChanged);
    }

    // root_ is held by value and is therefore const in this method, while the interface hands out
    // a pointer that can be written through.
    QWidget* window() const override { return const_cast<QWidget*>(&root_); }
    // at() throws std::out_of_range for a place the constructor did not build, instead of
    // returning null.
    QWidget* place(Place p) const override { return places_.at(p); }
    QToolBar* toolBar() const override { return toolBar_; }
    QMenuBar* menuBar() const override { return menuBar_; }
    QMenu* fileMenu() const override { return fileMenu_; }
    QStatusBar* statusBar() const override { return statusBar_; }
    // The party is ignored and w is only reparented, not added to the layout. Qt hides a widget
    // when its parent changes, so the caller has to show it again.
    bool placeBesideParty(Party, QWidget* w) override {
        w->setParent(places_.at(Place::DocumentLeftTop));
        return true;
    }

    QMenu* serviceMenu() const override { return serviceMenu_; }
    QMenu* helpMenu() const override { return helpMenu_; }
    void putIntoSide(Side s, QWidget* w) override {
        sides_.at(s)->layout()->addWidget(w);
    }
    void showSide(Side s, bool shown, int width = 0) override {
        // Visibility comes before the sizes, because a splitter reports 0 for a hidden pane. While
        // the root itself is not shown, isVisible() stays false even here; isHidden() tells the
        // two states apart.
        sides_.at(s)->setVisible(shown);
        // The document's right side lies in a layout, not in the splitter, so its width is
        // ignored; a width of 0 keeps the present sizes.
        if (shown && width > 0 && s != Side::DocumentRight) {
            QList<int> sizes = ratesSplitter_->sizes();
            // For the right side and a width of 200, sizes {a, b, c} become {a, b, 200}; the
            // splitter may still adjust them to the room it has.
            sizes[s == Side::RatesLeft ? 0 : 2] = width;
            ratesSplitter_->setSizes(sizes);
        }
    }
    int lowerAreaTop() const override { return ratesSplitter_->mapToGlobal(QPoint()).y(); }
    // A side panel, as a test looks at it.
    QWidget* side(Side s) const { return sides_.at(s); }

    int currentPage() const override { return pages_->currentIndex(); }
    void showPage(int index) override { pages_->setCurrentIndex(index); }
    using IDocumentWindow::showPage;
    int pageCount() const override { return pages_->count(); }
    int addPage(QWidget* page, const QString& caption) override { return pages_->addTab(page, caption); }
    // removeTab does not delete the page widget, so it lives on after its tab is gone.
    void removePage(int index) override { pages_->removeTab(index); }
    int pageIndex(QWidget* page) const override { return pages_->indexOf(page); }
    QString pageCaption(int index) const override { return pages_->tabText(index); }
    void setPageCaption(int index, const QString& caption) override { pages_->setTabText(index, caption); }
    // Focus is modelled by focused_ alone: no box focused means the pages have it, and no keyboard
    // focus moves.
    void focusPages() override { focused_.reset(); }

    QString partyText(Party p) const override { return party(p).text; }
    // Leaves the index alone, so text and index may disagree, as after typing into a box. The
    // signals go out even when the text is the same.
    void setPartyText(Party p, const QString& text, bool quiet = false) override {
        party(p).text = text;
        if (!quiet) {
            Q_EMIT partyTextChanged(p, text);
            Q_EMIT partiesChanged();
        }
    }
    QStringList partyItems(Party p) const override { return party(p).items; }
    // Emits nothing. With keepText false, {"A", "B"} gives index 0 and text "A", and an empty list
    // gives index -1 and empty text; with keepText true the text stays and the index becomes -1.
    void setPartyItems(Party p, const QStringList& items, bool keepText = true) override {
        auto& b = party(p);
        b.items = items;
        // As a box does: a new list shows its first item unless the text is kept.
        b.index = keepText || items.isEmpty() ? -1 : 0;
        if (!keepText)
            b.text = items.value(0);
    }
    void addPartyItem(Party p, const QString& item) override { party(p).items << item; }
    int partyIndex(Party p) const override { return party(p).index; }
    void setPartyIndex(Party p, int index, bool quiet = false) override {
        auto& b = party(p);
        b.index = index;
        // With items {"A", "B"}, index 1 gives "B"; index 5 gives empty text, yet 5 is still
        // stored and announced.
        b.text = index >= 0 && index < b.items.size() ? b.items[index] : QString();
        if (!quiet) {
            Q_EMIT partyIndexChanged(p, index);
            Q_EMIT partyTextChanged(p, b.text);
            Q_EMIT partiesChanged();
        }
    }
    bool partyHasFocus(Party p) const override { return focused_ && *focused_ == p; }
    void focusParty(Party p) override { focused_ = p; }

    DocLayout docLayout() const override { return docLayoutFromStored(template_); }
    int templateCount() const override { return templateCount_; }
    // Goes through setTemplateIndex, so choosing the present layout again emits nothing.
    void setDocLayout(DocLayout layout) override { setTemplateIndex(storedNumber(layout)); }
    // The box's item as the user picks it.
    void setTemplateIndex(int index) {
        if (index == template_)
            return;
        template_ = index;
        Q_EMIT templateChanged(index);
    }
    int templateIndex() const { return template_; }

    DocKind documentKind() const override { return kind_; }
    QString documentKindCaption() const override { return docKindCaption(kind_); }
    // Silent, unlike chooseDocumentKind, which emits kindChosen even when the kind stays the same.
    void setDocumentKind(DocKind kind) override { kind_ = kind; }
    void chooseDocumentKind(DocKind kind) override {
        kind_ = kind;
        Q_EMIT kindChosen(storedNumber(kind));
    }
    QString numberPrefix() const override { return prefix_; }
    void setNumberPrefix(const QString& prefix) override { prefix_ = prefix; }
    QString number() const override { return number_; }
    void setNumber(const QString& number) override { number_ = number; }
    QDate date() const override { return date_; }
    void setDate(const QDate& date) override {
        if (date == date_)
            return;
        date_ = date;
        Q_EMIT dateChanged(date);
    }
    QString workName() const override { return workName_; }
    void setWorkName(const QString& name) override { workName_ = name; }
    QString totalText() const override { return total_; }

    bool saveEnabled() const override { return saveOn_; }
    void enableSave() override { saveOn_ = true; }

    bool save() override {
        ++saves;
        // Saving is switched off whatever saveResult says, so after a failed save a test sees it
        // disabled too.
        saveOn_ = false;
        return saveResult;
    }
    bool openAsking(const QString& path, bool asDraft = false) override {
        // Each path is kept in order, but openedAsDraft holds only the last request's flag.
        opened << path;
        openedAsDraft = asDraft;
        return openResult;
    }
    void takeHeader() override { ++headerTaken; }
    void showHeader() override { ++headerShown; }

    // The user's side: an item chosen, a box left.
    void userChooses(Party p, int index) {
        // The index, text and parties signals go out before partyChosen, so a listener to
        // partyChosen already reads the new values.
        setPartyIndex(p, index);
        Q_EMIT partyChosen(p, index);
    }
    void userLeaves(Party p) {
        // Focus is dropped before the signal, so partyHasFocus is already false for listeners.
        focused_.reset();
        Q_EMIT partyLeft(p);
    }
    void setTotalText(const QString& t) { total_ = t; }
    void setTemplateCount(int n) { templateCount_ = n; }

    // What the commands were asked.
    int saves = 0, headerTaken = 0, headerShown = 0;
    QStringList opened;
    bool openedAsDraft = false;
    bool saveResult = true, openResult = true;

private:
    struct Box {
        QString text;
        QStringList items;
        int index = -1;
    };
    // The numeric value of a party is its slot, so the values must stay within 0 to 2 while
    // parties_ has three boxes.
    Box& party(Party p) { return parties_[static_cast<int>(p)]; }
    const Box& party(Party p) const { return parties_[static_cast<int>(p)]; }

    // Owns the widgets below through Qt parentage; the raw pointers and the maps only refer to
    // them.
    QWidget root_;
    QMenuBar* menuBar_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QMenu *serviceMenu_ = nullptr, *helpMenu_ = nullptr;
    QSplitter* ratesSplitter_ = nullptr;
    std::map<Side, QWidget*> sides_;
    QTabWidget* pages_ = nullptr;
    std::map<Place, QWidget*> places_;
    Box parties_[3];
    std::optional<Party> focused_;
    int template_ = 0, templateCount_ = 3;
    DocKind kind_ = DocKind::Estimate;
    QString prefix_, number_ = QStringLiteral("1"), workName_, total_;
    // Defaults to today, so a test whose result depends on the date has to set one.
    QDate date_ = QDate::currentDate();
    bool saveOn_ = false;
};
