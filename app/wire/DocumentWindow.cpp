/*
 * Adapts the main form to the IDocumentWindow interface, so that the parts work with pages,
 * parties, template and header fields without touching the widgets. Calls go down to the form or
 * to the header widgets handed over in attachHeader, while widget signals and filtered events come
 * back up as the interface's own signals. A widget group is hooked up on the first connection to a
 * matching signal, and header groups asked for too early wait for attachHeader. Getters and
 * setters for header fields tolerate a missing widget, but those for the form's widgets need the
 * window to be alive.
 */
#include "app/wire/DocumentWindow.h"

#include "app/Form1_f.h"

#include <QAction>
#include <algorithm>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QLineEdit>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>

namespace {

// Dynamic property that marks a holder widget made by placeBesideParty, so that a later call can
// recognise the row and extend it.
const char* const kPartyRow = "vortPartyRow";

} // namespace

TDocumentWindow::TDocumentWindow(TForm1& form, QObject* parent) : IDocumentWindow(parent), form_(form) {
    // The boxes die with the window, before this object: stop looking at their events first.
    connect(&form_, &TForm1::destroying, this, [this] {
        // Removing the filters here, and setting windowGone_ below, keeps eventFilter from
        // comparing against widgets that are being torn down.
        for (QObject* o : filtered_)
            if (o)
                o->removeEventFilter(this);
        filtered_.clear();
        windowGone_ = true;
    });
}

// A widget's signal is followed from the moment a part first asks for it, so that the parts' handlers
// run in the order the parts were connected, among the handlers connected to the widgets directly.
void TDocumentWindow::connectNotify(const QMetaMethod& signal) {
    IDocumentWindow::connectNotify(signal);
    // Several signals may share one group: partyTextChanged and partiesChanged both map to
    // PartyText, because one text handler emits the two of them. The table is built once, on the
    // first connection.
    static const std::pair<QMetaMethod, Follow> follows[] = {
        {QMetaMethod::fromSignal(&IDocumentWindow::pageChanged), Follow::Page},
        {QMetaMethod::fromSignal(&IDocumentWindow::partyChosen), Follow::PartyChosen},
        {QMetaMethod::fromSignal(&IDocumentWindow::partyTextChanged), Follow::PartyText},
        {QMetaMethod::fromSignal(&IDocumentWindow::partiesChanged), Follow::PartyText},
        {QMetaMethod::fromSignal(&IDocumentWindow::partyIndexChanged), Follow::PartyIndex},
        {QMetaMethod::fromSignal(&IDocumentWindow::partyKeyTyped), Follow::PartyEvents},
        {QMetaMethod::fromSignal(&IDocumentWindow::partyLeft), Follow::PartyEvents},
        {QMetaMethod::fromSignal(&IDocumentWindow::templateChanged), Follow::TemplateChanged},
        {QMetaMethod::fromSignal(&IDocumentWindow::templateChosen), Follow::TemplateChosen},
        {QMetaMethod::fromSignal(&IDocumentWindow::kindChosen), Follow::Kind},
        {QMetaMethod::fromSignal(&IDocumentWindow::numberEdited), Follow::NumberEdited},
        {QMetaMethod::fromSignal(&IDocumentWindow::numberKeyTyped), Follow::NumberKeys},
        {QMetaMethod::fromSignal(&IDocumentWindow::numberLeft), Follow::NumberLeft},
        {QMetaMethod::fromSignal(&IDocumentWindow::dateChanged), Follow::Date},
        {QMetaMethod::fromSignal(&IDocumentWindow::workNameEdited), Follow::WorkName},
    };
    for (const auto& [m, f] : follows)
        if (m == signal)
            follow(f);
}

// Two bit sets drive this: wanted_ records that a group was asked for, followed_ that its widgets
// are really connected. A group with the enum value 3 uses bit 8 in both. The followed_ test keeps
// a second listener from doubling the connections, which would deliver each signal twice.
void TDocumentWindow::follow(Follow f) {
    const unsigned bit = 1u << static_cast<unsigned>(f);
    wanted_ |= bit;
    if (followed_ & bit)
        return;
    static constexpr Party parties[] = {Party::Customer, Party::Object, Party::Contractor};
    switch (f) {
    case Follow::Page:
        connect(form_.PageControl1, &QTabWidget::currentChanged, this, &IDocumentWindow::pageChanged);
        break;
    case Follow::PartyChosen:
        // The activated signal reports a choice made by the user, even of the same item, whereas
        // currentIndexChanged below also fires when code moves the index.
        for (Party p : parties)
            connect(box(p), &QComboBox::activated, this, [this, p](int i) { Q_EMIT partyChosen(p, i); });
        break;
    case Follow::PartyText:
        for (Party p : parties)
            connect(box(p), &QComboBox::editTextChanged, this, [this, p](const QString& t) {
                // The signal naming the party goes out first, so its handlers have run before
                // those of the general partiesChanged.
                Q_EMIT partyTextChanged(p, t);
                Q_EMIT partiesChanged();
            });
        break;
    case Follow::PartyIndex:
        for (Party p : parties)
            connect(box(p), &QComboBox::currentIndexChanged, this, [this, p](int i) { Q_EMIT partyIndexChanged(p, i); });
        break;
    case Follow::PartyEvents:
        for (Party p : parties) {
            box(p)->installEventFilter(this);
            filtered_ << box(p);
            // The line edit inside an editable combo box is a separate object, so a filter on the
            // box alone would miss events delivered to the edit.
            if (box(p)->lineEdit()) {
                box(p)->lineEdit()->installEventFilter(this);
                filtered_ << box(p)->lineEdit();
            }
        }
        break;
    case Follow::TemplateChanged:
        connect(form_.ComboBoxShablon, &QComboBox::currentIndexChanged, this, &IDocumentWindow::templateChanged);
        break;
    case Follow::TemplateChosen:
        connect(form_.ComboBoxShablon, &QComboBox::activated, this, &IDocumentWindow::templateChosen);
        break;
    case Follow::Kind:
        // Returning here, as the other header cases do, skips the followed_ mark at the end. The
        // group stays wanted but not followed, and attachHeader can try it again.
        if (!h_.kind)
            return;
        connect(h_.kind, &QComboBox::activated, this, &IDocumentWindow::kindChosen);
        break;
    case Follow::NumberEdited:
        if (!h_.number)
            return;
        // The prefix field is optional, while the number field is required for this group. Since
        // textEdited ignores setText, setNumber and setNumberPrefix do not raise numberEdited.
        for (QLineEdit* e : {h_.numberPrefix, h_.number})
            if (e)
                connect(e, &QLineEdit::textEdited, this, &IDocumentWindow::numberEdited);
        break;
    case Follow::NumberKeys:
        if (!h_.number)
            return;
        h_.number->installEventFilter(this);
        filtered_ << h_.number;
        break;
    case Follow::NumberLeft:
        if (!h_.number)
            return;
        // editingFinished comes on Return as well as on loss of focus, so numberLeft does not
        // prove that the focus has moved.
        connect(h_.number, &QLineEdit::editingFinished, this, &IDocumentWindow::numberLeft);
        break;
    case Follow::Date:
        if (!h_.date)
            return;
        connect(h_.date, &QDateEdit::dateChanged, this, &IDocumentWindow::dateChanged);
        break;
    case Follow::WorkName:
        if (!h_.workName)
            return;
        connect(h_.workName, &QLineEdit::textEdited, this, &IDocumentWindow::workNameEdited);
        break;
    }
    // Reached only when the group's widgets were there to connect.
    followed_ |= bit;
}

// Any widget in the header may be null; its group then stays unconnected. Groups followed earlier,
// such as pages and parties, are skipped by follow and not connected again.
void TDocumentWindow::attachHeader(const THeader& h) {
    h_ = h;
    // What the parts asked for before the header existed.
    for (unsigned i = 0; i < unsigned(Follow::Count); ++i)
        if (wanted_ & (1u << i))
            follow(static_cast<Follow>(i));
}

bool TDocumentWindow::eventFilter(QObject* o, QEvent* e) {
    // Only key presses and focus losses matter here. Once the window is gone, nothing below may
    // run, since it reads the form's boxes.
    if (windowGone_ || (e->type() != QEvent::KeyPress && e->type() != QEvent::FocusOut))
        return IDocumentWindow::eventFilter(o, e);
    if (h_.number && o == h_.number) {
        // Keys without text, such as the arrows or Shift, are not typing. The filter runs before
        // the field handles the key, so number() still gives the old text in a handler of
        // numberKeyTyped.
        if (e->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(e)->text().isEmpty())
            Q_EMIT numberKeyTyped();
        return IDocumentWindow::eventFilter(o, e);
    }
    tellPartyBoxEvent(o, e, [this](Party p) { return box(p); });
    return IDocumentWindow::eventFilter(o, e);
}

QComboBox* TDocumentWindow::box(Party p) const {
    switch (p) {
    case Party::Customer: return form_.ComboBoxZakaz;
    case Party::Object: return form_.ComboBoxObject;
    case Party::Contractor: return form_.ComboBoxPodryad;
    }
    // A value outside the enum falls back to the customer box, so callers can use the result
    // without a null check.
    return form_.ComboBoxZakaz;
}

QWidget* TDocumentWindow::window() const { return &form_; }

QWidget* TDocumentWindow::place(Place p) const {
    switch (p) {
    case Place::Top: return form_.PanelTop;
    case Place::DocumentLeft: return form_.PanelDocLeft;
    case Place::DocumentLeftTop: return form_.PanelDocLeftTop;
    case Place::DocumentClient: return form_.PanelDocClient;
    }
    return nullptr;
}

QToolBar* TDocumentWindow::toolBar() const { return form_.ToolBar1; }
QMenuBar* TDocumentWindow::menuBar() const { return form_.menuBar(); }
QMenu* TDocumentWindow::fileMenu() const { return form_.MFile; }
QStatusBar* TDocumentWindow::statusBar() const { return form_.statusBar(); }

void TDocumentWindow::putIntoSide(Side s, QWidget* w) {
    switch (s) {
    case Side::RatesLeft: form_.setRasLeftWidget(w); break;
    case Side::RatesRight: form_.setRasRightWidget(w); break;
    case Side::DocumentRight: form_.setDocRightWidget(w); break;
    }
}

void TDocumentWindow::showSide(Side s, bool shown, int width) {
    QWidget* panel = s == Side::RatesLeft ? form_.PanelRasLeft
                     : s == Side::RatesRight ? form_.PanelRasRight
                                             : form_.PanelDocRight;
    panel->setVisible(shown);
    // The right document panel is only shown or hidden; its width is ignored. A width of zero or
    // less leaves the splitter sizes as they are.
    if (!shown || width <= 0 || s == Side::DocumentRight)
        return;
    // The rates panel in the middle gives the width and keeps at least 200.
    QList<int> sizes = form_.SplitterRas->sizes();
    if (sizes.size() != 3)
        return;
    const int total = sizes[0] + sizes[1] + sizes[2];
    sizes[s == Side::RatesLeft ? 0 : 2] = width;
    // With sizes 200, 600, 200 and a left width of 300, the middle becomes 1000 - 300 - 200 = 500.
    // With a left width of 700 only 100 would remain, so 200 is asked for and the splitter fits
    // the larger sum into its real width.
    sizes[1] = std::max(200, total - sizes[0] - sizes[2]);
    form_.SplitterRas->setSizes(sizes);
}

// The result is a screen coordinate, not a position inside the form.
int TDocumentWindow::lowerAreaTop() const {
    return form_.mapToGlobal(form_.AdvSplitter3->geometry().topLeft()).y();
}

// The first widget for a party wraps its combo box in a holder with a horizontal row; later ones
// are appended to that row, giving box, first widget, second widget. Returns false, with the
// widget untouched, when the box's parent is not laid out by a form layout.
bool TDocumentWindow::placeBesideParty(Party p, QWidget* w) {
    QComboBox* b = box(p);
    QWidget* at = b->parentWidget();
    if (at && at->property(kPartyRow).toBool()) {
        w->setParent(at);
        at->layout()->addWidget(w);
        return true;
    }
    auto* fl = qobject_cast<QFormLayout*>(at ? at->layout() : nullptr);
    if (!fl)
        return false;
    auto* holder = new QWidget(at);
    holder->setProperty(kPartyRow, true);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // The holder takes the box's cell before the box moves into the new row, so the form layout
    // keeps its row and label. replaceWidget hands the old layout item to the caller, who must
    // delete it.
    delete fl->replaceWidget(b, holder);
    w->setParent(holder);
    // Adding the box makes the holder its parent, which is what the property test above finds next
    // time. The stretch of 1 gives spare width to the box.
    row->addWidget(b, 1);
    row->addWidget(w);
    return true;
}

int TDocumentWindow::currentPage() const { return form_.PageControl1->currentIndex(); }
void TDocumentWindow::showPage(int index) { form_.PageControl1->setCurrentIndex(index); }
int TDocumentWindow::pageCount() const { return form_.PageControl1->count(); }
int TDocumentWindow::addPage(QWidget* page, const QString& caption) { return form_.PageControl1->addTab(page, caption); }
// The tab goes but the page widget is not deleted, and the indexes of the pages after it drop by
// one.
void TDocumentWindow::removePage(int index) { form_.PageControl1->removeTab(index); }
int TDocumentWindow::pageIndex(QWidget* page) const { return form_.PageControl1->indexOf(page); }
QString TDocumentWindow::pageCaption(int index) const { return form_.PageControl1->tabText(index); }
void TDocumentWindow::setPageCaption(int index, const QString& caption) { form_.PageControl1->setTabText(index, caption); }
void TDocumentWindow::focusPages() { form_.PageControl1->setFocus(); }

QString TDocumentWindow::partyText(Party p) const { return box(p)->currentText(); }

void TDocumentWindow::setPartyText(Party p, const QString& text, bool quiet) {
    QComboBox* b = box(p);
    // A blocker on null does nothing. In quiet mode the box emits no signals during the change, so
    // neither partyTextChanged nor partiesChanged follows.
    const QSignalBlocker block(quiet ? b : nullptr);
    b->setEditText(text);
}

QStringList TDocumentWindow::partyItems(Party p) const {
    const QComboBox* b = box(p);
    QStringList out;
    out.reserve(b->count());
    for (int i = 0; i < b->count(); ++i)
        out << b->itemText(i);
    return out;
}

void TDocumentWindow::setPartyItems(Party p, const QStringList& items, bool keepText) {
    fillPartyBox(box(p), items, keepText);
}

void TDocumentWindow::addPartyItem(Party p, const QString& item) { box(p)->addItem(item); }
int TDocumentWindow::partyIndex(Party p) const { return box(p)->currentIndex(); }

void TDocumentWindow::setPartyIndex(Party p, int index, bool quiet) {
    QComboBox* b = box(p);
    // Quiet mode also holds back the text signal that an index change brings in an editable box,
    // not just partyIndexChanged.
    const QSignalBlocker block(quiet ? b : nullptr);
    b->setCurrentIndex(index);
}

bool TDocumentWindow::partyHasFocus(Party p) const { return box(p)->hasFocus(); }
void TDocumentWindow::focusParty(Party p) { box(p)->setFocus(); }

// The combo index is used as the stored number in both directions, so the order of the template
// items must match the stored layout numbers.
DocLayout TDocumentWindow::docLayout() const {
    return docLayoutFromStored(form_.ComboBoxShablon->currentIndex());
}
int TDocumentWindow::templateCount() const { return form_.ComboBoxShablon->count(); }
void TDocumentWindow::setDocLayout(DocLayout layout) {
    form_.ComboBoxShablon->setCurrentIndex(storedNumber(layout));
}

DocKind TDocumentWindow::documentKind() const {
    // Without a kind box, the kind stored as 0 is reported.
    return docKindFromStored(h_.kind ? h_.kind->currentIndex() : 0);
}
QString TDocumentWindow::documentKindCaption() const { return h_.kind ? h_.kind->currentText() : QString(); }

// Changes the index without raising kindChosen, which listens to activated; chooseDocumentKind is
// the way to have the change treated as a user's choice.
void TDocumentWindow::setDocumentKind(DocKind kind) {
    if (h_.kind)
        h_.kind->setCurrentIndex(storedNumber(kind));
}

void TDocumentWindow::chooseDocumentKind(DocKind kind) {
    if (!h_.kind)
        return;
    h_.kind->setCurrentIndex(storedNumber(kind));
    // Setting an index from code does not emit activated, so it is emitted by hand. The index is
    // set first, so that handlers reading documentKind() see the new kind.
    Q_EMIT h_.kind->activated(storedNumber(kind));
}

QString TDocumentWindow::numberPrefix() const { return h_.numberPrefix ? h_.numberPrefix->text() : QString(); }

void TDocumentWindow::setNumberPrefix(const QString& prefix) {
    if (h_.numberPrefix)
        h_.numberPrefix->setText(prefix);
}

QString TDocumentWindow::number() const { return h_.number ? h_.number->text() : QString(); }

void TDocumentWindow::setNumber(const QString& number) {
    if (h_.number)
        h_.number->setText(number);
}

// Before a date field exists the answer is today's date, so callers get a valid date either way.
QDate TDocumentWindow::date() const { return h_.date ? h_.date->date() : QDate::currentDate(); }

void TDocumentWindow::setDate(const QDate& date) {
    if (h_.date)
        h_.date->setDate(date);
}

QString TDocumentWindow::workName() const { return h_.workName ? h_.workName->text() : QString(); }

void TDocumentWindow::setWorkName(const QString& name) {
    if (h_.workName)
        h_.workName->setText(name);
}

QString TDocumentWindow::totalText() const { return h_.total ? h_.total->text() : QString(); }

bool TDocumentWindow::saveEnabled() const { return form_.spdSave->isEnabled(); }
void TDocumentWindow::enableSave() { form_.EnableSave(); }

// A command that has not been set counts as a failure, so the caller gets false rather than a call
// to an empty function.
bool TDocumentWindow::save() { return cmd_.save ? cmd_.save() : false; }

bool TDocumentWindow::openAsking(const QString& path, bool asDraft) {
    return cmd_.openAsking ? cmd_.openAsking(path, asDraft) : false;
}

void TDocumentWindow::takeHeader() {
    if (cmd_.takeHeader)
        cmd_.takeHeader();
}

void TDocumentWindow::showHeader() {
    if (cmd_.showHeader)
        cmd_.showHeader();
}

// Removes the whole item list, not just the text, and does so with signals on, so followers of the
// box hear of the change.
void TDocumentWindow::clearParty(Party p) { box(p)->clear(); }
