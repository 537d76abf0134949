/*
 * Shows the customers as a list page and a card page in one frame, plus a separate detail window
 * for the address parts and the legal-data note. A click on the button painted in a list row opens
 * the card, and fillCard loads the customer, requisites and objects from the store. User edits in
 * the card or the detail window set the caption of btnClose, which doubles as the changed flag.
 * Returning to the list checks the name, reads the widgets back, saves them and only then destroys
 * the detail window. cardRow_ ties the card to its list row, whose hidden column 2 holds the
 * customer's id.
 */
#include "parties/ui/ZakazAndObject2_frame.h"
#include "estimate/ui/DocumentWindow.h"

#include "platform/ui/Dynamic_Form_f.h"
#include "dbstore/MainState.h"
#include "parties/PartiesSync.h"
#include "parties/PartyRules.h"
#include "parties/ui/CustomerWindows.h"
#include "parties/ui/RequisitesCard.h"
#include "platform/Errors.h"
#include "platform/Services.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vort::parties;
using vort::Answer;

namespace {

// Both a caption and a state: cardChanged() compares the text of btnClose with this string, so
// giving the button another text clears the changed flag.
const QString kChanged = QStringLiteral("Сохранить");

// "Инфо" painted as a button in every row that holds a customer; a click reports the cell. Painted
// rather than one widget a row, so that thousands of customers list at once.
class InfoButtonDelegate : public QStyledItemDelegate {
public:
    InfoButtonDelegate(std::function<void(int, int)> onClick, QObject* parent)
        : QStyledItemDelegate(parent), onClick_(std::move(onClick)) {}

    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& idx) const override {
        // Column 2 is the hidden id; an empty one marks the blank row that an empty list keeps,
        // which gets no button.
        if (idx.model()->index(idx.row(), 2).data().toString().isEmpty())
            return;
        QStyleOptionButton b;
        // The same rectangle is used for the hit test in editorEvent, so the two must change
        // together. For a cell rectangle of 70 by 30 at the origin the centre is (34, 14), so the
        // button covers x from 4 to 63 and y from 4 to 23.
        b.rect = QRect(opt.rect.center() - QPoint(30, 10), QSize(60, 20));
        b.text = QStringLiteral("Инфо");
        b.state = QStyle::State_Enabled | QStyle::State_Raised;
        QApplication::style()->drawControl(QStyle::CE_PushButton, &b, p);
    }
    // No editor is opened here: the view offers mouse events to the delegate even though cell
    // editing is switched off. A release inside the painted rectangle calls the callback with
    // column first, then row, and is consumed; other events return false, so the view goes on
    // handling them, for example to select the row.
    bool editorEvent(QEvent* e, QAbstractItemModel* model, const QStyleOptionViewItem& opt,
                     const QModelIndex& idx) override {
        if (e->type() == QEvent::MouseButtonRelease && !model->index(idx.row(), 2).data().toString().isEmpty()) {
            const auto* me = static_cast<QMouseEvent*>(e);
            if (QRect(opt.rect.center() - QPoint(30, 10), QSize(60, 20)).contains(me->position().toPoint())) {
                onClick_(idx.column(), idx.row());
                return true;
            }
        }
        return false;
    }

private:
    std::function<void(int, int)> onClick_;
};

QToolButton* toolButton(QToolBar* bar, const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    bar->addWidget(b);
    return b;
}

} // namespace

TZakazAndObject2::TZakazAndObject2(TPartyEnv& env, QWidget* parent)
    : QWidget(parent), env_(env), store_(env.m) {
    setObjectName(QStringLiteral("ZakazAndObject2"));
    resize(460, 720);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    spdClear = toolButton(bar, "spdClear", QStringLiteral("Очистить"), QStringLiteral("Удалить все данные в базе"));
    spdDelZakaz = toolButton(bar, "spdDelZakaz", QStringLiteral("Удалить"), QStringLiteral("Удалить заказчика"));
    spdAddCustomer =
        toolButton(bar, "spdAddCustomer", QStringLiteral("Добавить"), QStringLiteral("Добавить заказчика"));
    spdUriDan = toolButton(bar, "spdUriDan", QStringLiteral("Детализация"), QStringLiteral("Детализация"));
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    spdCloseSplit =
        toolButton(bar, "spdCloseSplit", QStringLiteral("Вернуться к списку"), QStringLiteral("Вернуться к списку"));
    v->addWidget(bar);

    pages = new QStackedWidget(this);
    // Column 0 is the name, column 1 the painted button and column 2 the id. The table starts with
    // one blank row, the same state FrameEnter gives an empty list.
    stZakaz = named(new QTableWidget(1, 3, pages), "stZakaz");
    stZakaz->horizontalHeader()->hide();
    stZakaz->verticalHeader()->hide();
    stZakaz->verticalHeader()->setDefaultSectionSize(30);
    stZakaz->setSelectionBehavior(QAbstractItemView::SelectRows);
    stZakaz->setSelectionMode(QAbstractItemView::SingleSelection);
    stZakaz->setEditTriggers(QAbstractItemView::NoEditTriggers);  // stZakazCanEditCell
    stZakaz->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);  // stZakazResize
    stZakaz->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    stZakaz->setColumnWidth(1, 70);
    stZakaz->setColumnHidden(2, true);
    // A view does not take ownership of its delegate, so the table is passed as its parent to have
    // it destroyed together with the table.
    stZakaz->setItemDelegateForColumn(
        1, new InfoButtonDelegate([this](int c, int r) { stZakazButtonClick(c, r); }, stZakaz));
    pages->addWidget(stZakaz);

    auto* card = requisites_ = named(new TRequisitesCard(pages), "SplitView1");
    SplitView1 = card;
    EditFIO = card->addMemo("EditFIO", QStringLiteral("Наименование (Ф.И.О.)"), 44);
    EditAdress = card->addMemo("EditAdress", QStringLiteral("Адрес +"), 44);
    EditPhone = card->addLine("EditPhone", QStringLiteral("Телефон(ы)"));
    EditFax = card->addLine("EditFax", QStringLiteral("Факс"));
    EditEmail = card->addLine("EditEmail", QStringLiteral("E-mail"));
    EditAgent = card->addLine("EditAgent", QStringLiteral("Представитель"));
    // Comes after the owner's rows, to keep the row and Tab order, and before shareWith, which
    // copies the pointers created here. The connections further down use those copies.
    card->addRequisites(44);
    card->shareWith(*this);
    // Connected to clicked, which setChecked does not emit, so restoring the stored ticks from
    // code does not write them back.
    for (QCheckBox* c : card->ticks())
        connect(c, &QCheckBox::clicked, this, [this, c] { CheckBoxINNClick(c); });
    auto* objBar = new QHBoxLayout;
    spdAddObject = named(new QToolButton(SplitView1), "spdAddObject");
    spdAddObject->setText(QStringLiteral("Добавить объект"));
    spdDelObject = named(new QToolButton(SplitView1), "spdDelObject");
    spdDelObject->setText(QStringLiteral("Удалить"));
    spdDelObject->setToolTip(QStringLiteral("Удалить объект"));
    spdEditObject = named(new QToolButton(SplitView1), "spdEditObject");
    spdEditObject->setText(QStringLiteral("Изменить"));
    spdEditObject->setToolTip(QStringLiteral("Редактировать наименование объекта"));
    objBar->addWidget(spdAddObject);
    objBar->addWidget(spdDelObject);
    objBar->addWidget(spdEditObject);
    objBar->addStretch();
    card->form()->addRow(QStringLiteral("Объекты"), objBar);
    ListBoxObject = named(new QListWidget(SplitView1), "ListBoxObject");
    card->form()->addRow(ListBoxObject);
    pages->addWidget(SplitView1);
    v->addWidget(pages, 1);

    auto* bottom = new QHBoxLayout;
    LabelNote = new QLabel(QStringLiteral("Заметка: "), this);
    EditNoteObect = named(new QLineEdit(this), "EditNoteObect");
    btnClose = named(new QPushButton(QStringLiteral("Закрыть"), this), "btnClose");
    bottom->addWidget(LabelNote);
    bottom->addWidget(EditNoteObect, 1);
    bottom->addWidget(btnClose);
    v->addLayout(bottom);

    // Change markers: every edit the user makes in the card (program fills run with loading_ set).
    for (QLineEdit* e : {EditPhone, EditFax, EditEmail, EditAgent, EditINN, EditOKPO, EditBank, EditAccount,
                         EditKorAccount, EditBIK, EditKPP, EditBoss, EditGlavbuh, EditCertificate, EditNoteObect})
        connect(e, &QLineEdit::textEdited, this, [this] { markChanged(); });
    // textEdited of a line edit is emitted for user input only, but a plain text edit has just
    // textChanged, which setPlainText emits too. The loading_ test keeps fillCard from marking a
    // freshly opened card as changed.
    for (QPlainTextEdit* e : {EditFIO, EditAdress, MemoPasport})
        connect(e, &QPlainTextEdit::textChanged, this, [this] {
            if (!loading_)
                markChanged();
        });

    connect(spdClear, &QToolButton::clicked, this, &TZakazAndObject2::spdClearClick);
    connect(spdDelZakaz, &QToolButton::clicked, this, &TZakazAndObject2::spdDelZakazClick);
    connect(spdAddCustomer, &QToolButton::clicked, this, &TZakazAndObject2::spdAddCustomerClick);
    connect(spdUriDan, &QToolButton::clicked, this, &TZakazAndObject2::spdUriDanClick);
    connect(spdCloseSplit, &QToolButton::clicked, this, &TZakazAndObject2::spdCloseSplitClick);
    connect(spdAddObject, &QToolButton::clicked, this, &TZakazAndObject2::spdAddObjectClick);
    connect(spdDelObject, &QToolButton::clicked, this, &TZakazAndObject2::spdDelObjectClick);
    connect(ListBoxObject, &QListWidget::itemClicked, this, [this] { ListBoxObjectClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] {
        // Kind Abort until a changed card was returned to the list, then OK.
        if (auto* d = qobject_cast<QDialog*>(window()))
            d->done(btnClose->text() == QLatin1String("OK") ? QDialog::Accepted : QDialog::Rejected);
    });
    setCardVisible(false);
}

// The detail window is a child of the top-level window, not of this frame, and its frame holds a
// reference to this one. It has to be destroyed before the frame goes.
TZakazAndObject2::~TZakazAndObject2() {
    closeDetail();
}

bool TZakazAndObject2::eventFilter(QObject* o, QEvent* e) {
    // The directory closes only through "Закрыть": Escape would drop a changed card unsaved.
    if (o == window() && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
        return true;
    return QWidget::eventFilter(o, e);
}

// The filter is installed here because the top-level window is known for certain only once the
// frame is shown; installing the same filter again does not double it. entered_ limits the first
// load of the list to the first show, so a later show does not reload it.
void TZakazAndObject2::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (window() != this)
        window()->installEventFilter(this);
    if (!entered_) {
        entered_ = true;
        FrameEnter();
    }
}

bool TZakazAndObject2::cardOpen() const {
    return pages->currentWidget() == SplitView1;
}

bool TZakazAndObject2::cardChanged() const {
    return btnClose->text() == kChanged;
}

void TZakazAndObject2::markChanged() {
    if (!loading_)
        btnClose->setText(kChanged);
}

// Switches the page together with the tools that belong to it. The list tools and btnClose are
// hidden while the card is open, so the directory's own button can't close it before the card has
// been returned to the list. The detail button also stays hidden while a detail window exists,
// since uri_ is then set.
void TZakazAndObject2::setCardVisible(bool on) {
    pages->setCurrentWidget(on ? SplitView1 : static_cast<QWidget*>(stZakaz));
    for (QToolButton* b : {spdAddCustomer, spdDelZakaz, spdClear})
        setToolVisible(b, !on);
    setToolVisible(spdCloseSplit, on);
    setToolVisible(spdUriDan, on && !uri_);
    btnClose->setVisible(!on);
    LabelNote->setVisible(on);
    EditNoteObect->setVisible(on);
}

// A button on a tool bar is shown and hidden through the bar's action for it.
void TZakazAndObject2::setToolVisible(QToolButton* b, bool on) {
    if (auto* bar = qobject_cast<QToolBar*>(b->parentWidget()))
        for (QAction* a : bar->actions())
            if (bar->widgetForAction(a) == b)
                a->setVisible(on);
}

// Returns 0 for a row without a customer, which covers a missing item, an empty text and a text
// that is not a number. Callers treat 0 as "no customer here" before they use the store.
qint64 TZakazAndObject2::rowId(int row) const {
    const QTableWidgetItem* it = stZakaz->item(row, 2);
    return it && !it->text().isEmpty() ? it->text().toLongLong() : 0;
}

// The text as listed, which is also the key for the store's object and note calls. It must stay
// the stored name, not what is being typed in EditFIO.
QString TZakazAndObject2::rowName(int row) const {
    const QTableWidgetItem* it = stZakaz->item(row, 0);
    return it ? it->text() : QString();
}

// An empty list has one row with id 0, so the first customer goes into row 0 and the count stays
// 1. With three customers listed, row is 3 and the table grows to four rows. The new row becomes
// the current one.
void TZakazAndObject2::addListRow(const QString& name, qint64 id) {
    int row = stZakaz->rowCount();
    if (row == 1 && rowId(0) == 0)
        row = 0;  // the empty row of an empty list takes the first customer
    else
        stZakaz->setRowCount(row + 1);
    stZakaz->setItem(row, 0, new QTableWidgetItem(name));
    stZakaz->setItem(row, 1, new QTableWidgetItem);
    stZakaz->setItem(row, 2, new QTableWidgetItem(QString::number(id)));
    stZakaz->setCurrentCell(row, 0);
}

// Loads the list unless Tag is set; Tag becomes 1 when a card is returned to the list, and
// spdClearClick lowers it for one call to force a reload. The customers are read before the table
// is touched, so a failed read leaves the old rows in place.
void TZakazAndObject2::FrameEnter() {
    if (Tag != 0)
        return;
    try {
        const QVector<TCustomerRow> rows = store_.customers();
        stZakaz->clearContents();
        // At least one row is kept even without customers; addListRow and spdDelZakazClick rely on
        // that blank row.
        stZakaz->setRowCount(std::max<int>(1, int(rows.size())));
        stZakaz->setUpdatesEnabled(false);
        for (int i = 0; i < rows.size(); ++i) {
            stZakaz->setItem(i, 0, new QTableWidgetItem(rows[i].name));
            stZakaz->setItem(i, 2, new QTableWidgetItem(QString::number(rows[i].id)));
        }
        stZakaz->setUpdatesEnabled(true);
        // The main window's index is used as a row number, which makes sense only if both lists
        // have the same length. With 12 entries in both, index 4 selects row 4; with no customers
        // there are 0 entries against 1 blank row, and nothing is selected.
        const int shown = env_.doc ? env_.doc->partyIndex(IDocumentWindow::Party::Customer) : -1;
        if (shown >= 0 && env_.doc->partyItems(IDocumentWindow::Party::Customer).size() == stZakaz->rowCount())
            stZakaz->setCurrentCell(shown, 0);
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
    stZakaz->setFocus();
}

// Clears the whole card first, so a customer without requisites or objects does not show those of
// the one before. loading_ is set throughout and dropped after the catch, so a reported store
// error does not leave change tracking switched off.
void TZakazAndObject2::fillCard(int row) {
    loading_ = true;
    for (QPlainTextEdit* e : {EditFIO, EditAdress, MemoPasport})
        e->clear();
    for (QLineEdit* e : {EditPhone, EditFax, EditEmail, EditAgent, EditINN, EditOKPO, EditBank, EditAccount,
                         EditKorAccount, EditBIK, EditKPP, EditBoss, EditGlavbuh, EditCertificate, EditNoteObect})
        e->clear();
    ListBoxObject->clear();
    stored_ = {};
    try {
        const qint64 id = rowId(row);
        if (const auto c = store_.customer(id)) {
            // The whole record is kept, because the card has no fields for the address parts and
            // the note; saving starts from this copy so that they survive.
            stored_ = *c;
            EditFIO->setPlainText(c->fio);
            EditAdress->setPlainText(c->address);
            // The ОГРН field EditOKPO is filled here with the contact lines, as showRequisites
            // does not touch it.
            TContactLines{EditEmail, EditPhone, EditFax, EditOKPO, EditAgent}.show(*c);
        }
        if (const auto r = store_.customerRequisites(id))
            requisites_->showRequisites(*r);
        const QVector<TObjectRow> objects = store_.objectRowsOf(rowName(row));
        for (const TObjectRow& o : objects)
            addObjectItem(o.name, o.id);
        // The last object is selected and its note shown, for example row 2 of three. Without
        // objects the note stays empty.
        if (!objects.isEmpty()) {
            ListBoxObject->setCurrentRow(int(objects.size()) - 1);
            EditNoteObect->setText(store_.objectNote(rowName(row), objects.last().name));
        }
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
    loading_ = false;
}

// Ignores the blank row of an empty list and rows out of range. cardRow_ is set here and stays set
// after the card closes, so the methods that remove rows have to correct it.
void TZakazAndObject2::stZakazButtonClick(int /*col*/, int row) {
    if (row < 0 || row >= stZakaz->rowCount() || rowId(row) == 0)
        return;
    stZakaz->setCurrentCell(row, 0);
    cardRow_ = row;
    setCardVisible(true);
    fillCard(row);
}

TLegalFields TZakazAndObject2::legalFields() const {
    return requisites_->legalFields();
}

TLegalTicks TZakazAndObject2::legalTicks() const {
    return requisites_->legalTicks();
}

// Creating the item with the list as its parent appends it and gives the list ownership. The
// object's id travels in UserRole, since the visible text is only the name.
void TZakazAndObject2::addObjectItem(const QString& name, qint64 id) {
    auto* it = new QListWidgetItem(name, ListBoxObject);
    it->setData(Qt::UserRole, id);
}

// Closes the card and, if it was changed, saves it. A name refused by the check keeps the card
// open with the focus in the name field. After that the page is switched, the record is put
// together from the widgets, and the detail window is destroyed last because its fields are still
// needed for the record.
void TZakazAndObject2::spdCloseSplitClick() {
    // A name another customer has is refused before the card closes, so that nothing typed is lost.
    if (cardChanged() && cardRow_ >= 0 && rowId(cardRow_) != 0 && !EditFIO->toPlainText().trimmed().isEmpty()) {
        try {
            store_.checkCustomerName(rowId(cardRow_), EditFIO->toPlainText());
        } catch (const std::exception& e) {
            reportError(env_.msg, e);
            EditFIO->setFocus();
            return;
        }
    }
    setCardVisible(false);
    // From now on FrameEnter returns at once, so the rows stay as they are edited here.
    Tag = 1;
    const int row = cardRow_;
    // Setting the caption to OK ends the changed state, so cardChanged() is false from here on,
    // and it makes btnClose finish the dialog as accepted.
    if (cardChanged()) {
        btnClose->setText(QStringLiteral("OK"));
        env_.state.document().markBasesChanged();
        // Starts from the record as loaded. If the detail window was never opened, region, city,
        // street and the rest keep their stored values; if it is open, its lines and note replace
        // them.
        TCustomerCard card = stored_;
        if (uri_) {
            const TAddressParts p = uri_->parts();
            card.region = p.region;
            card.city = p.city;
            card.area = p.area;
            card.street = p.street;
            card.house = p.house;
            card.numroom = p.apartment;
            card.note = uri_->Memo1->toPlainText();
        }
        if (EditFIO->toPlainText().trimmed().isEmpty()) {
            env_.msg.warning(QStringLiteral("Выберите заказчика или добавьте нового"));
        } else if (row >= 0 && rowId(row) != 0) {
            // A typed back-quote is stored and shown as a double quote at once.
            card.fio = partyShown(EditFIO->toPlainText());
            card.address = EditAdress->toPlainText();
            TContactLines{EditEmail, EditPhone, EditFax, EditOKPO, EditAgent}.read(card);
            const TRequisites req = requisites_->requisites();
            // Only the selected object's note is passed on, with the object's name; when no object
            // is selected the optional stays empty.
            std::optional<TPartyStore::TSelectedObject> selected;
            if (QListWidgetItem* it = ListBoxObject->currentItem())
                selected = TPartyStore::TSelectedObject{it->text(), EditNoteObect->text()};
            try {
                // The row text and the main window are updated only when saveCard returns true.
                // Until then rowName still gives the old name, which the object lookups need.
                if (store_.saveCard(rowId(row), card, req, selected)) {
                    stZakaz->item(row, 0)->setText(card.fio);
                    WriteCustomerAndObject();
                }
            } catch (const std::exception& e) {
                reportError(env_.msg, e);
            }
        }
    }
    closeDetail();
    btnClose->setFocus();
}

void TZakazAndObject2::WriteCustomerAndObject() {
    try {
        env_.WriteCustomerAndObject();
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
}

// The store comes first because it supplies the id for the list row; if it throws, neither the
// list nor the main window's box has been touched.
void TZakazAndObject2::spdAddCustomerClick() {
    const auto name = askNewCustomer(env_, this);
    if (!name)
        return;
    try {
        const QString& shown = *name;
        const qint64 id = store_.addCustomer(shown);
        addListRow(shown, id);
        if (IDocumentWindow* doc = env_.doc) {
            doc->addPartyItem(IDocumentWindow::Party::Customer, shown);
            // The index is zero-based, so the last entry is the size minus one: with five entries
            // after the addition, index 4 is selected.
            doc->setPartyIndex(IDocumentWindow::Party::Customer,
                               int(doc->partyItems(IDocumentWindow::Party::Customer).size()) - 1);
        }
        env_.state.document().markBasesChanged();
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
}

// Needs an open card with a name in it. The object is stored at once rather than when the card is
// returned to the list.
void TZakazAndObject2::spdAddObjectClick() {
    if (EditFIO->toPlainText().trimmed().isEmpty() || cardRow_ < 0) {
        env_.msg.warning(QStringLiteral("Выберите заказчика"));
        return;
    }
    // The object goes to the customer as stored; a name typed into the card moves it on saving.
    const QString customer = rowName(cardRow_);
    const auto object = askName(env_, this, EditFIO->toPlainText(), QStringLiteral("Добавить объект"));
    if (!object)
        return;
    try {
        // One converted text goes to the store, the card's list and the main window. The note
        // lookup takes the list text as its key, so it has to match what was stored.
        const QString shown = partyShown(*object);
        addObjectItem(shown, store_.addObject(customer, shown));
        ListBoxObject->setCurrentRow(ListBoxObject->count() - 1);
        loading_ = true;
        EditNoteObect->clear();
        loading_ = false;
        if (IDocumentWindow* doc = env_.doc) {
            doc->addPartyItem(IDocumentWindow::Party::Object, shown);
            if (doc->customer() == customer)
                doc->setPartyIndex(IDocumentWindow::Party::Object,
                                   int(doc->partyItems(IDocumentWindow::Party::Object).size()) - 1);
        }
        env_.state.document().markBasesChanged();
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
}

// Looks up the note by the stored customer name and the object's name. If the read fails, the note
// is cleared, so that the previous object's note does not stand beside the new selection.
void TZakazAndObject2::ListBoxObjectClick() {
    QListWidgetItem* it = ListBoxObject->currentItem();
    if (cardRow_ < 0 || !it)
        return;
    loading_ = true;
    try {
        EditNoteObect->setText(store_.objectNote(rowName(cardRow_), it->text()));
    } catch (const std::exception& e) {
        EditNoteObect->clear();
        reportError(env_.msg, e);
    }
    loading_ = false;
}

// The object leaves the store first, so a failure there leaves the card's list unchanged.
void TZakazAndObject2::spdDelObjectClick() {
    const auto o = objectToDelete(env_, ListBoxObject);
    if (!o)
        return;
    try {
        store_.deleteObject(rowName(cardRow_), o->name, o->id);
        WriteCustomerAndObject();
        // The row is compared with the deleted name before it goes, since the main window has been
        // refreshed in between. takeItem gives up the list's ownership, which is why the item is
        // deleted by hand.
        if (QListWidgetItem* same = ListBoxObject->item(o->row); same && same->text() == o->name)
            delete ListBoxObject->takeItem(o->row);
        env_.state.document().markBasesChanged();
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
}

// Works on the current list row, and the blank row counts as nothing selected. Nothing is removed
// from the table unless the user confirms and the store call succeeds.
void TZakazAndObject2::spdDelZakazClick() {
    const int row = stZakaz->currentRow();
    if (row < 0 || rowId(row) == 0) {
        env_.msg.warning(QStringLiteral("Заказчик не выбран"));
        return;
    }
    const QString name = rowName(row);
    if (!confirmDeleteCustomer(env_, name))
        return;
    try {
        store_.deleteCustomer(rowId(row));
        // The last customer's row is emptied instead of removed, which leaves the blank row that
        // addListRow fills again.
        if (stZakaz->rowCount() == 1) {
            stZakaz->clearContents();
        } else {
            stZakaz->removeRow(row);
        }
        // Rows below the removed one move up by one. With cardRow_ at 5, deleting row 2 makes it
        // 4, and deleting row 5 itself makes it -1, meaning no card row.
        if (cardRow_ == row)
            cardRow_ = -1;
        else if (cardRow_ > row)
            --cardRow_;
        WriteCustomerAndObject();
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
}

// After a card has been returned, Tag is 1 and FrameEnter would do nothing, so it is set to 0 for
// this one call and then put back. The old card row no longer refers to a customer, hence -1.
void TZakazAndObject2::spdClearClick() {
    if (!clearCustomerBases(env_, store_))
        return;
    const int tag = Tag;
    Tag = 0;
    FrameEnter();
    Tag = tag;
    cardRow_ = -1;
    WriteCustomerAndObject();
}

// Shared by the card's ticks. The object name is the key under which the state is kept, and the
// launcher reads it back by the same name, so renaming a control loses its stored tick.
void TZakazAndObject2::CheckBoxINNClick(QCheckBox* box) {
    env_.writeView(box->objectName(), box->isChecked());
}

// The detail frame is a child of the host, so deleting the host destroys both. The delete is
// immediate, not deferred, because uri_ decides whether another detail window may be opened.
// Calling this with no window open does nothing.
void TZakazAndObject2::closeDetail() {
    if (uriHost_) {
        uriHost_->hide();
        delete uriHost_.data();
    }
    uriHost_.clear();
    uri_.clear();
}

// Allows one detail window at a time and needs a card row. The window is not modal, so the card
// stays usable beside it, and its lines and note are read when the card is returned to the list.
void TZakazAndObject2::spdUriDanClick() {
    if (cardRow_ < 0 || uri_)
        return;
    setToolVisible(spdUriDan, false);
    // The detail window belongs to the directory's window: a window of the main window would be
    // blocked by the modal directory.
    auto* host = new TDynamic_Form(window());
    host->setObjectName(QStringLiteral("ZakazAndObjectUri"));
    host->setWindowTitle(QStringLiteral("Детализация"));
    // Without a close button the window stays with the card until closeDetail removes it.
    host->setWindowFlag(Qt::WindowCloseButtonHint, false);
    host->setWindowFlag(Qt::WindowSystemMenuHint, false);
    host->setModal(false);
    auto* frame = new TZakazAndObject2Uri(*this, env_, host);
    host->layout()->addWidget(frame);
    host->resize(frame->size());
    uriHost_ = host;
    uri_ = frame;
    try {
        if (const auto c = store_.customer(rowId(cardRow_)))
            frame->load(*c);
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
    // Places the window to the right of a centred directory 460 wide, leaving a gap of 15. On an
    // available width of 1920 such a directory spans 730 to 1190, and the window starts at 730 +
    // 475 = 1205. The host was resized above because its height is needed here.
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect a = s->availableGeometry();
        host->move((a.width() - 460) / 2 + 475, (a.height() - host->height()) / 2 - 18);
    }
    host->show();
}

// Detail window ------------------------------------------------------------------------------------

TZakazAndObject2Uri::TZakazAndObject2Uri(TZakazAndObject2& card, TPartyEnv& env, QWidget* parent)
    : QWidget(parent), card_(card), env_(env) {
    setObjectName(QStringLiteral("ZakazAndObject2Uri"));
    resize(460, 510);
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("* В полях НЕ нужно дописывать обл., г., р-он, д., кв."), this));
    auto* top = new QHBoxLayout;
    spdAddress = named(new QPushButton(QStringLiteral("Записать детализацию в поле \"Адрес+\""), this), "spdAddress");
    spdAddress->setEnabled(false);
    top->addWidget(new QLabel(QStringLiteral("<---"), this));
    top->addWidget(spdAddress, 1);
    v->addLayout(top);
    CheckBoxDetailAddress =
        named(new QCheckBox(QStringLiteral("Детализиция адреса для создания папок"), this), "CheckBoxDetailAddress");
    CheckBoxDetailAddress->setEnabled(false);
    v->addWidget(CheckBoxDetailAddress);
    // Edits in the detail window mark the card as changed, not this window: its values are saved
    // together with the card, and only when the card counts as changed.
    auto line = [this](const char* name) {
        auto* e = named(new QLineEdit(this), name);
        connect(e, &QLineEdit::textEdited, this, [this] { card_.markChanged(); });
        return e;
    };
    // Has to precede the loops below, which use the part ticks; this constructor creates them
    // nowhere else.
    v->addLayout(addressRows(*this, this, line));
    v->addWidget(new QLabel(QStringLiteral("Юридические данные"), this));
    ZCheckBoxUridDan =
        named(new QCheckBox(QStringLiteral("Добавлять к имени заказчика в смете"), this), "ZCheckBoxUridDan");
    v->addWidget(ZCheckBoxUridDan);
    v->addWidget(new QLabel(QStringLiteral("Отмеченные в карточке юридические данные и адрес записываются в поле ниже"),
                            this));
    spdUridDan = named(new QPushButton(QStringLiteral("Записать отмеченные юридические данные"), this), "spdUridDan");
    v->addWidget(spdUridDan);
    Memo1 = named(new QPlainTextEdit(this), "Memo1");
    v->addWidget(Memo1, 1);

    for (QCheckBox* c : {CheckBoxDetailAddress, CheckBoxRegion, CheckBoxArea, CheckBoxCity, CheckBoxStreet,
                         CheckBoxHouse, CheckBoxApartment, ZCheckBoxUridDan})
        connect(c, &QCheckBox::clicked, this, [this, c] { CheckBoxDetailAddressClick(c); });
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        if (!loading_)
            card_.markChanged();
    });
    connect(spdAddress, &QPushButton::clicked, this, &TZakazAndObject2Uri::spdAddressClick);
    connect(spdUridDan, &QPushButton::clicked, this, &TZakazAndObject2Uri::spdUridDanClick);

    // setChecked emits no clicked signal, so the handlers connected above neither store these
    // values again nor change the enabled state. That is why the state is worked out separately
    // below.
    for (QCheckBox* c : {CheckBoxDetailAddress, CheckBoxRegion, CheckBoxCity, CheckBoxArea, CheckBoxStreet,
                         CheckBoxHouse, CheckBoxApartment, ZCheckBoxUridDan})
        c->setChecked(env_.readView(c->objectName()));
    // The address button is enabled if the folder tick or at least one part tick is restored as
    // set; with only CheckBoxCity stored, any becomes true in the loop.
    bool any = CheckBoxDetailAddress->isChecked();
    for (QCheckBox* c : partBoxes())
        any = any || c->isChecked();
    enableAddress(any);
}

QList<QCheckBox*> TZakazAndObject2Uri::partBoxes() const {
    return {CheckBoxRegion, CheckBoxArea, CheckBoxCity, CheckBoxStreet, CheckBoxHouse, CheckBoxApartment};
}

// The address button and the folder tick go together, as both depend on address parts being
// chosen.
void TZakazAndObject2Uri::enableAddress(bool on) {
    spdAddress->setEnabled(on);
    CheckBoxDetailAddress->setEnabled(on);
}

// This window has its own loading_ flag, needed because setPlainText fires the memo's textChanged.
// The address lines are connected to textEdited, which filling from code does not emit.
void TZakazAndObject2Uri::load(const TCustomerCard& c) {
    loading_ = true;
    Memo1->setPlainText(c.note);
    TAddressLines{EditRegion, EditArea, EditCity, EditStreet, EditHouse, EditApartment}.show(c);
    loading_ = false;
}

TAddressParts TZakazAndObject2Uri::parts() const {
    return TAddressLines{EditRegion, EditArea, EditCity, EditStreet, EditHouse, EditApartment}.parts();
}

// The new state is stored for each tick, but only the part ticks affect what is enabled. With
// region and city set, clearing region changes nothing else; clearing city as well leaves no part,
// so the folder tick is cleared and disabled along with the address button.
void TZakazAndObject2Uri::CheckBoxDetailAddressClick(QCheckBox* box) {
    env_.writeView(box->objectName(), box->isChecked());
    if (!partBoxes().contains(box))
        return;
    if (box->isChecked()) {
        enableAddress(true);
        return;
    }
    bool any = false;
    for (QCheckBox* c : partBoxes())
        any = any || c->isChecked();
    if (!any) {
        CheckBoxDetailAddress->setChecked(false);
        enableAddress(false);
    }
}

// Composes the address from the lines as typed and the parts that are ticked, and replaces the
// whole address text in the open card. The customer's record is written later, when the card is
// returned to the list.
void TZakazAndObject2Uri::spdAddressClick() {
    const TAddressTicks t =
        TAddressBoxes{CheckBoxRegion, CheckBoxArea, CheckBoxCity, CheckBoxStreet, CheckBoxHouse, CheckBoxApartment}.ticks();
    card_.EditAdress->setPlainText(composeAddress(parts(), t));
    card_.markChanged();
    env_.state.document().markBasesChanged();
}

// Uses what the card shows at this moment, including edits not saved yet, and replaces the memo's
// text. The memo is what spdCloseSplitClick stores as the customer's note.
void TZakazAndObject2Uri::spdUridDanClick() {
    Memo1->setPlainText(customerLegalLine(card_.legalFields(), card_.legalTicks(), card_.EditAdress->toPlainText()));
    card_.markChanged();
}

// Launcher ---------------------------------------------------------------------------------------

namespace vort::parties {

// The factory builds the frame inside the host and restores the nine requisites ticks by object
// name, the same key CheckBoxINNClick writes. The host gets no close button, so leaving goes
// through btnClose, which sets the dialog's result.
void showZakazAndObject2(QWidget* mainWindow, TPartyEnv& env,
                         const std::function<void(const QString&, bool)>& applyMenu) {
    HostOptions o;
    launchInHost(
        mainWindow, QStringLiteral("ZakazAndObject"), QStringLiteral("Заказчики и объекты"),
        [&env](TDynamic_Form* host) -> QWidget* {
            host->setWindowFlag(Qt::WindowCloseButtonHint, false);
            host->setWindowFlag(Qt::WindowSystemMenuHint, false);
            auto* f = new TZakazAndObject2(env, host);
            for (QCheckBox* c : {f->CheckBoxINN, f->CheckBoxOGRN, f->CheckBoxBank, f->CheckBoxAccount,
                                 f->CheckBoxKorAccount, f->CheckBoxBIK, f->CheckBoxKPP, f->CheckBoxCertificate,
                                 f->CheckBoxPasport})
                c->setChecked(env.readView(c->objectName()));
            return f;
        },
        env.msg, o);
    applyStoredMenu(env, applyMenu);
}

} // namespace vort::parties
