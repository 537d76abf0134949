/*
 * Shows the customers, their objects and one customer's card side by side, and writes edits back
 * through the party store. Picking a customer row refills the card. Typing, or composing an
 * address or legal line, only enables btnOK, and that enabled state is the single mark of unsaved
 * work. The event filter turns the mark into a save when the mouse goes down on a list or one of
 * the watched buttons, or when the object note loses focus. Customer rows carry their key in
 * Qt::UserRole, while objects and notes are looked up by customer name, so both must stay in step
 * with the store.
 */
#include "parties/ui/ZakazAndObject_frame.h"
#include "estimate/ui/DocumentWindow.h"

#include "platform/ui/Dynamic_Form_f.h"
#include "dbstore/MainState.h"
#include "parties/PartiesSync.h"
#include "parties/PartyRules.h"
#include "parties/ui/CustomerWindows.h"
#include "parties/ui/RequisitesCard.h"
#include "platform/Errors.h"
#include "platform/Services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vort::parties;
using vort::Answer;

namespace {

// Shared by the two refusals that need a customer on the card: entering a field in EditFIOEnter()
// and saving in btnOKClick().
const QString kPick = QStringLiteral("Выберите заказчика или добавьте нового");

} // namespace

// Creates the controls column by column and wires them last. The order matters: allBoxes() and
// cardFields() read the member pointers, so every control they list must exist before the loops at
// the end run.
TZakazAndObject::TZakazAndObject(TPartyEnv& env, QWidget* parent) : QWidget(parent), env_(env), store_(env.m) {
    setObjectName(QStringLiteral("ZakazAndObject"));
    resize(1260, 605);
    auto* h = new QHBoxLayout(this);

    // Left: customers, objects, the object note.
    auto* left = new QVBoxLayout;
    // Buttons land in the row in the order of the calls, so moving a call moves the button on
    // screen.
    auto tool = [this](QHBoxLayout* row, const char* name, const QString& text, const QString& hint) {
        auto* b = named(new QToolButton(this), name);
        b->setText(text);
        b->setToolTip(hint);
        row->addWidget(b);
        return b;
    };
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("Заказчики"), this), 1);
    spdAddCustomer = tool(head, "spdAddCustomer", QStringLiteral("+"), QStringLiteral("Добавить заказчика"));
    spdClear = tool(head, "spdClear", QStringLiteral("Очистить"), QStringLiteral("Удалить все данные в базе"));
    spdDelZakaz = tool(head, "spdDelZakaz", QStringLiteral("-"), QStringLiteral("Удалить заказчика"));
    // Holds the key of the customer on the card as text and stays hidden. Empty text converts to
    // 0, which btnOKClick() takes as "not stored yet".
    EditID = named(new QLineEdit(this), "EditID");
    EditID->hide();
    left->addLayout(head);
    ListBoxZakaz = named(new QListWidget(this), "ListBoxZakaz");
    left->addWidget(ListBoxZakaz, 2);
    auto* objHead = new QHBoxLayout;
    objHead->addWidget(new QLabel(QStringLiteral("Объекты"), this), 1);
    spdAddObject = tool(objHead, "spdAddObject", QStringLiteral("+"), QStringLiteral("Добавить объект"));
    spdEditObject =
        tool(objHead, "spdEditObject", QStringLiteral("Изменить"), QStringLiteral("Редактировать наименование объекта"));
    spdDelObject = tool(objHead, "spdDelObject", QStringLiteral("-"), QStringLiteral("Удалить объект"));
    btnAllObject = named(new QPushButton(QStringLiteral("Объекты"), this), "btnAllObject");
    btnAllObject->setToolTip(QStringLiteral("Отобразить все объекты"));
    objHead->addWidget(btnAllObject);
    left->addLayout(objHead);
    ListBoxObject = named(new QListWidget(this), "ListBoxObject");
    left->addWidget(ListBoxObject, 2);
    left->addWidget(new QLabel(QStringLiteral("Заметка для объекта"), this));
    EditNoteObect = named(new QLineEdit(this), "EditNoteObect");
    left->addWidget(EditNoteObect);
    h->addLayout(left, 3);

    // Middle: the card.
    auto* card = requisites_ = new TRequisitesCard(this);
    card->form()->setContentsMargins(0, 0, 0, 0);
    auto edit = [this](const char* name) { return named(new QLineEdit(this), name); };
    auto memo = [this](const char* name) {
        auto* m = named(new QPlainTextEdit(this), name);
        m->setFixedHeight(48);
        return m;
    };
    auto box = [this](const char* name, const QString& text) { return named(new QCheckBox(text, this), name); };
    EditFIO = card->addLine("EditFIO", QStringLiteral("Наименование (Ф.И.О.)"));
    EditFIO->setPlaceholderText(QStringLiteral("Новый заказчик"));
    EditAdress = card->addMemo("EditAdress", QStringLiteral("Адрес"), 48);
    EditPhone = card->addLine("EditPhone", QStringLiteral("Телефон(ы)"));
    EditFax = card->addLine("EditFax", QStringLiteral("Факс"));
    EditEmail = card->addLine("EditEmail", QStringLiteral("E-mail"));
    EditAgent = card->addLine("EditAgent", QStringLiteral("Представитель"));
    card->addRequisites(48);
    // The INN, bank, passport and similar members are not created in this constructor itself. This
    // call has to stay ahead of the loops over allBoxes() and cardFields(), which use them.
    card->shareWith(*this);
    btnOK = named(new QPushButton(QStringLiteral("Сохранить"), this), "btnOK");
    // btnOK stays hidden; its enabled flag is what the rest of the class reads as "there are
    // unsaved changes".
    btnOK->setEnabled(false);
    btnOK->hide();
    h->addWidget(card, 4);

    // Right: address parts, the legal-data line, the close buttons.
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("* В полях НЕ нужно дописывать обл., г., р-он, д., кв."), this));
    spdAddress = named(new QPushButton(QStringLiteral("Записать детализацию в поле \"Адрес\""), this), "spdAddress");
    right->addWidget(spdAddress);
    CheckBoxDetailAddress =
        box("CheckBoxDetailAddress", QStringLiteral("Детализиция адреса для создания папок"));
    right->addWidget(CheckBoxDetailAddress);
    right->addLayout(addressRows(*this, this, edit));
    right->addWidget(new QLabel(QStringLiteral("Юридические данные"), this));
    ZCheckBoxUridDan = box("ZCheckBoxUridDan", QStringLiteral("Добавлять к имени заказчика в смете"));
    right->addWidget(ZCheckBoxUridDan);
    spdUridDan = named(new QPushButton(QStringLiteral("Записать отмеченные юридические данные"), this), "spdUridDan");
    right->addWidget(spdUridDan);
    Memo1 = memo("Memo1");
    Memo1->setMinimumHeight(80);
    right->addWidget(Memo1, 1);
    auto* closeRow = new QHBoxLayout;
    btnCancel = named(new QPushButton(QStringLiteral("Отмена"), this), "btnCancel");
    // Appears with the first key typed into a card field, see EditFIOKeyPress().
    btnCancel->hide();
    btnClose = named(new QPushButton(QStringLiteral("Закрыть"), this), "btnClose");
    closeRow->addStretch();
    closeRow->addWidget(btnCancel);
    closeRow->addWidget(btnClose);
    right->addLayout(closeRow);
    h->addLayout(right, 3);

    // clicked() is emitted for user actions but not for setChecked(), so restoring the stored
    // ticks in showZakazAndObject() does not write them back.
    for (QCheckBox* c : allBoxes())
        connect(c, &QCheckBox::clicked, this, [this, c] { CheckBoxRegionClick(c); });
    for (QWidget* w : cardFields())
        w->installEventFilter(this);
    // The note is not part of cardFields() because the filter treats it differently: it needs a
    // current object rather than a filled card, and it saves on leaving the field.
    EditNoteObect->installEventFilter(this);
    // Pending changes are written before a list or a list button acts, or before closing.
    for (QWidget* w : std::initializer_list<QWidget*>{ListBoxZakaz->viewport(), ListBoxObject->viewport(),
                                                      spdAddCustomer, spdClear, spdDelZakaz, spdAddObject,
                                                      spdEditObject, spdDelObject, btnClose})
        w->installEventFilter(this);
    // itemClicked is not emitted by setCurrentRow(), so code that picks a row itself must call
    // showChosen() or ListBoxZakazClick() afterwards to fill the card.
    connect(ListBoxZakaz, &QListWidget::itemClicked, this, [this] { ListBoxZakazClick(); });
    connect(ListBoxObject, &QListWidget::itemClicked, this, [this] { ListBoxObjectClick(); });
    connect(btnAllObject, &QPushButton::clicked, this, &TZakazAndObject::btnAllObjectClick);
    connect(btnOK, &QPushButton::clicked, this, &TZakazAndObject::btnOKClick);
    connect(spdAddCustomer, &QToolButton::clicked, this, &TZakazAndObject::spdAddCustomerClick);
    connect(spdAddObject, &QToolButton::clicked, this, &TZakazAndObject::spdAddObjectClick);
    connect(spdEditObject, &QToolButton::clicked, this, &TZakazAndObject::spdEditObjectClick);
    connect(spdDelObject, &QToolButton::clicked, this, &TZakazAndObject::spdDelObjectClick);
    connect(spdDelZakaz, &QToolButton::clicked, this, &TZakazAndObject::spdDelZakazClick);
    connect(spdClear, &QToolButton::clicked, this, &TZakazAndObject::spdClearClick);
    connect(spdAddress, &QPushButton::clicked, this, &TZakazAndObject::spdAddressClick);
    connect(spdUridDan, &QPushButton::clicked, this, &TZakazAndObject::spdUridDanClick);
    // The caption doubles as state: EditFIOKeyPress() changes it to "Сохранить", and the dialog
    // then ends as Accepted. Nothing is written here; on a mouse click the filter has already
    // saved at the press, before clicked() arrives. Outside a QDialog the cast gives null and the
    // button does nothing.
    connect(btnClose, &QPushButton::clicked, this, [this] {
        if (auto* d = qobject_cast<QDialog*>(window()))
            d->done(btnClose->text() == QLatin1String("Сохранить") ? QDialog::Accepted : QDialog::Rejected);
    });
    // btnCancel is not among the watched buttons, so a press on it does not start a save by
    // itself. Changes already written earlier stay written.
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        if (auto* d = qobject_cast<QDialog*>(window()))
            d->done(QDialog::Rejected);
    });
}

// The object name of each box is its key for readView() and writeView(). A box added here is
// therefore restored on opening and stored on a click, and needs an object name of its own.
QList<QCheckBox*> TZakazAndObject::allBoxes() const {
    return {CheckBoxINN,   CheckBoxOGRN,   CheckBoxBank,     CheckBoxAccount,   CheckBoxKorAccount,
            CheckBoxBIK,   CheckBoxKPP,    CheckBoxCertificate, CheckBoxPasport, CheckBoxDetailAddress,
            CheckBoxRegion, CheckBoxArea,  CheckBoxCity,     CheckBoxStreet,    CheckBoxHouse,
            CheckBoxApartment, ZCheckBoxUridDan};
}

// This list decides two things at once: what SetNullEdit() empties and which fields the event
// filter guards and watches for typing. A new card field left out would keep the previous
// customer's text and never mark the card as changed.
QList<QWidget*> TZakazAndObject::cardFields() const {
    return {EditFIO,        EditAdress, EditPhone,  EditFax,    EditEmail,  EditAgent,     EditINN,
            EditOKPO,       EditBank,   EditAccount, EditKorAccount, EditBIK, EditKPP,     EditBoss,
            EditGlavbuh,    EditCertificate, MemoPasport, EditRegion, EditArea, EditCity, EditStreet,
            EditHouse,      EditApartment, Memo1};
}

// Each show event rereads the customers, so the lists follow changes made while the frame was
// hidden.
void TZakazAndObject::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    FrameEnter();
}

// Carries the save-on-leave logic for every watched control. Returning true swallows the event;
// anything else goes on to the control as usual, after the work here is done.
bool TZakazAndObject::eventFilter(QObject* o, QEvent* e) {
    const bool cardField = cardFields().contains(qobject_cast<QWidget*>(o));
    // The press arrives before the list moves its current row or the button emits clicked().
    // btnOKClick() therefore still sees the old customer as chosen and saves the card under it.
    // Doing this on the click instead would pair the old card with the new row.
    if (e->type() == QEvent::MouseButtonPress && !cardField && o != EditNoteObect) {
        if (btnOK->isEnabled())
            btnOKClick();
    } else if (e->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(e)->text().isEmpty()) {
        // Only keys that carry text get this far, so arrows and a bare Shift do not count as
        // edits.
        if (o == EditNoteObect) {
            if (!ListBoxObject->currentItem())
                return true;  // no object: the key is dropped
            EditNoteObectKeyPress();
        } else if (cardField) {
            // Serves every card field, not only EditFIO.
            EditFIOKeyPress();
        }
    } else if (e->type() == QEvent::FocusIn && cardField) {
        // A refusal has already moved the focus to btnClose, so the stale FocusIn must not reach
        // the field.
        if (!EditFIOEnter())
            return true;
    } else if (e->type() == QEvent::FocusOut && o == EditNoteObect) {
        EditNoteObectExit();
    }
    return QWidget::eventFilter(o, e);
}

// A current item alone is not enough, it must also be selected. An empty string means that no
// customer is chosen, as after btnAllObjectClick(), and callers test for exactly that.
QString TZakazAndObject::chosenCustomer() const {
    const QListWidgetItem* it = ListBoxZakaz->currentItem();
    return it && it->isSelected() ? it->text() : QString();
}

// Follows the same rule as chosenCustomer(), with 0 standing for "none"; showChosen() relies on 0
// never being shown as a customer.
qint64 TZakazAndObject::chosenId() const {
    const QListWidgetItem* it = ListBoxZakaz->currentItem();
    return it && it->isSelected() ? it->data(Qt::UserRole).toLongLong() : 0;
}

// Giving the list to the item's constructor appends the item at the end and lets the list own it.
// spdAddCustomerClick() depends on the new row being the last one.
void TZakazAndObject::addCustomerItem(const QString& name, qint64 id) {
    auto* it = new QListWidgetItem(name, ListBoxZakaz);
    it->setData(Qt::UserRole, id);
}

// Without a chosen row the card is left as it is, not emptied.
void TZakazAndObject::showChosen() {
    if (const qint64 id = chosenId())
        showCustomer(id, chosenCustomer());
}

// Emptying EditID matters as much as emptying the fields: a leftover key would let the next save
// hit the previous customer. The method ends with loading_ false whatever it was before, so a
// caller that needs the flag must set it after this call.
void TZakazAndObject::SetNullEdit() {
    loading_ = true;
    for (QWidget* w : cardFields()) {
        if (auto* l = qobject_cast<QLineEdit*>(w))
            l->clear();
        else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
            m->clear();
    }
    EditID->clear();
    EditNoteObect->clear();
    ListBoxObject->clear();
    loading_ = false;
}

// The lists are emptied before the store is read, so a failed read leaves them empty or partly
// filled. The card itself is not touched; callers that need it blank call SetNullEdit() as well.
void TZakazAndObject::reload() {
    ListBoxZakaz->clear();
    ListBoxObject->clear();
    try {
        for (const TCustomerRow& c : store_.customers())
            addCustomerItem(c.name, c.id);
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
}

// Opens on the customer of the current document where possible. The document knows an index, not a
// key, so the index is used as a row only if both lists have the same length: with 5 rows, 5 items
// and index 2, row 2 is opened; with 6 rows against 5 items nothing is chosen.
void TZakazAndObject::FrameEnter() {
    reload();
    if (ListBoxZakaz->count() == 0) {
        SetNullEdit();
    } else if (env_.doc && ListBoxZakaz->count() == env_.doc->partyItems(IDocumentWindow::Party::Customer).size() &&
               env_.doc->partyIndex(IDocumentWindow::Party::Customer) >= 0) {
        ListBoxZakaz->setCurrentRow(env_.doc->partyIndex(IDocumentWindow::Party::Customer));
        ListBoxZakazClick();
    }
    // Focus must not start in a card field, since entering one while the card is empty raises the
    // warning from EditFIOEnter().
    ListBoxZakaz->setFocus();
}

// Refills the whole card from the store. The customer is found by key, its objects by name, so
// both arguments must describe the same row. An unknown key leaves the fields blank and EditID
// empty, though the objects of that name are still listed.
void TZakazAndObject::showCustomer(qint64 chosen, const QString& name) {
    SetNullEdit();
    // Has to follow SetNullEdit(), which resets the flag to false.
    loading_ = true;
    try {
        // The chosen row's own customer, not the first of its name.
        const auto id = store_.customer(chosen) ? std::optional<qint64>(chosen) : std::nullopt;
        if (id) {
            EditID->setText(QString::number(*id));
            const TCustomerCard c = *store_.customer(*id);
            EditFIO->setText(c.fio);
            EditAdress->setPlainText(c.address);
            TContactLines{EditEmail, EditPhone, EditFax, EditOKPO, EditAgent}.show(c);
            Memo1->setPlainText(c.note);
            TAddressLines{EditRegion, EditArea, EditCity, EditStreet, EditHouse, EditApartment}.show(c);
            // A customer without requisites keeps the blanks left by SetNullEdit().
            if (const auto r = store_.customerRequisites(*id))
                requisites_->showRequisites(*r);
        }
        const QVector<TObjectRow> objects = store_.objectRowsOf(name);
        for (const TObjectRow& o : objects)
            (new QListWidgetItem(o.name, ListBoxObject))->setData(Qt::UserRole, o.id);
        // The last object becomes current, for example row 2 of three. Its note is loaded here
        // because setCurrentRow() does not trigger ListBoxObjectClick().
        if (!objects.isEmpty()) {
            ListBoxObject->setCurrentRow(int(objects.size()) - 1);
            EditNoteObect->setText(store_.objectNote(name, objects.last().name));
        }
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
    loading_ = false;
}

void TZakazAndObject::ListBoxZakazClick() {
    showChosen();
}

void TZakazAndObject::ListBoxObjectClick() {
    const QString customer = chosenCustomer();
    const QListWidgetItem* it = ListBoxObject->currentItem();
    // The note is looked up by customer and object name together, so in the list of all objects,
    // where no customer is chosen, a click shows nothing new.
    if (customer.isEmpty() || !it)
        return;
    try {
        EditNoteObect->setText(store_.objectNote(customer, it->text()));
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
}

// Switches to the list of all objects. With no objects in the store the current view stays.
void TZakazAndObject::btnAllObjectClick() {
    try {
        const QStringList all = store_.allObjects();
        if (all.isEmpty())
            return;
        // Dropping both the current row and the selection makes chosenCustomer() empty, which is
        // how spdDelObjectClick() recognises this mode.
        ListBoxZakaz->setCurrentRow(-1);
        ListBoxZakaz->clearSelection();
        ListBoxObject->clear();
        // These rows get a name only, so their Qt::UserRole key reads as 0.
        ListBoxObject->addItems(all);
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
}

// Marks the card as changed on the first key, before the character reaches the field. The
// document's bases are marked here already, not only after the save.
void TZakazAndObject::EditFIOKeyPress() {
    btnOK->setEnabled(true);
    btnClose->setText(QStringLiteral("Сохранить"));
    btnCancel->show();
    env_.state.document().markBasesChanged();
}

// An empty name is taken as "no customer on the card". Returns false when entry is refused, and
// the filter then drops the focus event.
bool TZakazAndObject::EditFIOEnter() {
    if (EditFIO->text().isEmpty()) {
        // Moved away first, so that the warning does not bring the focus back here.
        EditFIO->setReadOnly(true);
        btnClose->setFocus();
        env_.msg.warning(kPick);
        return false;
    }
    // Lifts the read-only state that an earlier refusal may have left behind.
    EditFIO->setReadOnly(false);
    return true;
}

// Unlike typing in the card, a changed note leaves the btnClose caption and btnCancel alone.
void TZakazAndObject::EditNoteObectKeyPress() {
    if (ListBoxObject->currentItem())
        btnOK->setEnabled(true);
}

void TZakazAndObject::EditNoteObectExit() {
    if (btnOK->isEnabled())
        btnOKClick();
}

// Gathers the card from the controls and stores it, either over the existing customer or as a new
// one. It runs from the filter as well as from the button, so it must cope with nothing being
// chosen.
void TZakazAndObject::btnOKClick() {
    const QString chosen = chosenCustomer();
    // Passing this check also guarantees that ListBoxZakaz has a current item, which both branches
    // below use without testing.
    if (chosen.isEmpty() || EditFIO->text().isEmpty()) {
        env_.msg.warning(kPick);
        return;
    }
    TCustomerCard c;
    // A typed back-quote is stored and shown as a double quote at once.
    c.fio = partyShown(EditFIO->text());
    c.address = EditAdress->toPlainText();
    TContactLines{EditEmail, EditPhone, EditFax, EditOKPO, EditAgent}.read(c);
    c.region = EditRegion->text();
    c.city = EditCity->text();
    c.area = EditArea->text();
    c.street = EditStreet->text();
    c.house = EditHouse->text();
    c.numroom = EditApartment->text();
    c.note = Memo1->toPlainText();
    const TRequisites r = requisites_->requisites();
    try {
        const qint64 id = EditID->text().toLongLong();
        // EditID "17" with customer 17 in the store updates it. Empty text gives 0 and goes to the
        // adding branch, as does a key that no longer exists.
        if (id != 0 && store_.customerExists(id)) {
            // Stays empty when no object is current; otherwise the note is saved along with the
            // card in one call.
            std::optional<TPartyStore::TSelectedObject> selected;
            if (const QListWidgetItem* it = ListBoxObject->currentItem())
                selected = TPartyStore::TSelectedObject{it->text(), EditNoteObect->text()};
            store_.saveCard(id, c, r, selected);
            // The row must take the new name at once, because later object lookups use the row's
            // text.
            ListBoxZakaz->currentItem()->setText(c.fio);
        } else {
            const qint64 added = store_.addCustomerCard(c, r);
            // The new key goes into both the card and the row, so that the next save updates this
            // customer and does not add another.
            EditID->setText(QString::number(added));
            ListBoxZakaz->currentItem()->setData(Qt::UserRole, added);
        }
        // Setting the text moves the cursor to the end, so it is done only when the conversion
        // changed something.
        if (EditFIO->text() != c.fio) {
            loading_ = true;
            EditFIO->setText(c.fio);
            loading_ = false;
        }
        env_.WriteCustomerAndObject();
        // Reached only if nothing above threw. After a failure btnOK stays enabled, and the next
        // press on a watched control tries the save again.
        btnOK->setEnabled(false);
        env_.state.document().markBasesChanged();
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
}

void TZakazAndObject::spdAddCustomerClick() {
    const auto name = askNewCustomer(env_, this);
    if (!name)
        return;
    try {
        const QString& shown = *name;
        // addCustomer() runs first, as the argument, so a failure there leaves no row behind.
        addCustomerItem(shown, store_.addCustomer(shown));
        ListBoxZakaz->setCurrentRow(ListBoxZakaz->count() - 1);
        showChosen();
        // Cancelling this second box keeps the customer just added; it simply starts without an
        // object.
        if (const auto object = askName(env_, this, shown, QStringLiteral("Добавить объект"))) {
            store_.addObject(shown, partyShown(*object));
            // Loads the card a second time to bring in the new object.
            showChosen();
        }
        env_.WriteCustomerAndObject();
        env_.state.document().markBasesChanged();
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
}

void TZakazAndObject::spdAddObjectClick() {
    const QString customer = chosenCustomer();
    if (customer.isEmpty()) {
        env_.msg.warning(QStringLiteral("Выберите заказчика"));
        return;
    }
    const auto object = askName(env_, this, customer, QStringLiteral("Добавить объект"));
    if (!object)
        return;
    try {
        store_.addObject(customer, partyShown(*object));
        env_.WriteCustomerAndObject();
        // Refilling the card also makes the last object in the list current.
        showChosen();
        env_.state.document().markBasesChanged();
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
}

void TZakazAndObject::spdEditObjectClick() {
    const QString customer = chosenCustomer();
    if (customer.isEmpty()) {
        env_.msg.warning(QStringLiteral("Выберите заказчика"));
        return;
    }
    const QListWidgetItem* it = ListBoxObject->currentItem();
    if (!it) {
        env_.msg.warning(QStringLiteral("Выберите объект"));
        return;
    }
    // The text is copied for the same reason as the key: the item may be gone once the box closes.
    const QString old = it->text();
    const qint64 id = it->data(Qt::UserRole).toLongLong();  // the list may be refilled while the box is open
    // The box starts from the stored form of the old name, and the answer is turned into the shown
    // form before renaming.
    const auto value = askName(env_, this, customer, QStringLiteral("Редактировать объект"), partyStored(old));
    if (!value)
        return;
    try {
        store_.renameObject(customer, old, partyShown(*value), id);
        env_.WriteCustomerAndObject();
        showChosen();
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
}

void TZakazAndObject::spdDelObjectClick() {
    const auto o = objectToDelete(env_, ListBoxObject);
    if (!o)
        return;
    const QString customer = chosenCustomer();
    try {
        if (customer.isEmpty()) {
            // After "Объекты" the name is every customer's object of that name.
            store_.deleteObjectEverywhere(o->name);
            // The row is checked again by name, so a list that changed in the meantime does not
            // lose the wrong entry. takeItem() hands ownership to the caller, hence the delete.
            if (QListWidgetItem* same = ListBoxObject->item(o->row); same && same->text() == o->name)
                delete ListBoxObject->takeItem(o->row);
        } else {
            store_.deleteObject(customer, o->name, o->id);
            env_.WriteCustomerAndObject();
            showChosen();
        }
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
}

void TZakazAndObject::spdDelZakazClick() {
    const QString name = chosenCustomer();
    if (name.isEmpty()) {
        env_.msg.warning(QStringLiteral("Заказчик не выбран"));
        return;
    }
    if (!confirmDeleteCustomer(env_, name))
        return;
    try {
        // The name serves only for the question; the deletion goes by key, which tells customers
        // of the same name apart.
        store_.deleteCustomer(chosenId());
        // The reload leaves no row chosen, so the card is emptied too and cannot show the deleted
        // customer.
        reload();
        env_.WriteCustomerAndObject();
        SetNullEdit();
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
}

void TZakazAndObject::spdClearClick() {
    // On false the lists and the card stay as they are.
    if (!clearCustomerBases(env_, store_))
        return;
    reload();
    SetNullEdit();
    env_.WriteCustomerAndObject();
}

// Replaces the whole text of EditAdress with the composed line. The ticks and the lines are
// matched by position, so both lists must keep the same order from region to apartment.
void TZakazAndObject::spdAddressClick() {
    const TAddressTicks t =
        TAddressBoxes{CheckBoxRegion, CheckBoxArea, CheckBoxCity, CheckBoxStreet, CheckBoxHouse, CheckBoxApartment}.ticks();
    const TAddressLines lines{EditRegion, EditArea, EditCity, EditStreet, EditHouse, EditApartment};
    EditAdress->setPlainText(composeAddress(lines.parts(), t));
    // Text set by code produces no key event, so the change has to be marked by hand.
    btnOK->setEnabled(true);
}

void TZakazAndObject::spdUridDanClick() {
    Memo1->setPlainText(customerLegalLine(requisites_->legalFields(), requisites_->legalTicks(),
                                          EditAdress->toPlainText()));
    btnOK->setEnabled(true);
}

// Handles every box from allBoxes(). The tick is stored at the click, independent of the card's
// save, so btnCancel does not take it back.
void TZakazAndObject::CheckBoxRegionClick(QCheckBox* box) {
    env_.writeView(box->objectName(), box->isChecked());
}

namespace vort::parties {

// The frame captures env by reference, so env has to outlive the window.
void showZakazAndObject(QWidget* mainWindow, TPartyEnv& env,
                        const std::function<void(const QString&, bool)>& applyMenu) {
    HostOptions o;
    o.resizable = true;
    launchInHost(
        mainWindow, QStringLiteral("ZakazAndObject"), QStringLiteral("Заказчики и объекты"),
        [&env](TDynamic_Form* host) -> QWidget* {
            // The host is the parent and thus deletes the frame.
            auto* f = new TZakazAndObject(env, host);
            for (QCheckBox* c : f->allBoxes())
                c->setChecked(env.readView(c->objectName()));
            return f;
        },
        env.msg, o);
    // Both calls run however the window was closed, since ticks and bases may have been written
    // before a cancel.
    applyStoredMenu(env, applyMenu);
    env.WriteCustomerAndObject();
}

} // namespace vort::parties
