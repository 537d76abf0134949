/*
 * Shows and edits one contractor at a time, with its requisites, and hands the resulting list and
 * name back to the document window. The hidden SpinBox1 holds the shown contractor's id, empty for
 * none, and the enabled state of the hidden btnOk means unsaved edits. A choice in the box first
 * saves the old contractor under that id, then looks up the new name, stores its id and reloads
 * the fields. loading_ is raised while the program fills the memos, so that their change signals
 * are not taken for typing.
 */
#include "parties/ui/PodryadList_frame.h"
#include "estimate/ui/DocumentWindow.h"

#include "platform/ui/Dynamic_Form_f.h"
#include "dbstore/SettingKeys.h"
#include "dbstore/Settings.h"
#include "dbstore/MainState.h"
#include "parties/PartiesSync.h"
#include "parties/PartyRules.h"
#include "parties/ui/RequisitesCard.h"
#include "platform/Errors.h"
#include "platform/Services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vort::parties;
using vort::Answer;

namespace {

// This caption is also a flag: markPending puts it on the close button, and btnCloseClick compares
// the button's text with it to decide whether to save.
const QString kChanged = QStringLiteral("Сохранить");
const QString kPickFirst = QStringLiteral("Выберите подрядчика или добавьте нового");

} // namespace

TPodryadList::TPodryadList(TPartyEnv& env, QWidget* parent) : QWidget(parent), env_(env), store_(env.m) {
    setObjectName(QStringLiteral("PodryadList"));
    resize(550, 720);
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto tool = [this, top](const char* name, const QString& text, const QString& hint) {
        auto* b = named(new QToolButton(this), name);
        b->setText(text);
        b->setToolTip(hint);
        top->addWidget(b);
        return b;
    };
    btnClear = tool("btnClear", QStringLiteral("Очистить"), QStringLiteral("Удалить все данные в базе"));
    btnDelRow = tool("btnDelRow", QStringLiteral("Удалить"), QStringLiteral("Удалить подрядчика"));
    btnAdd = tool("btnAdd", QStringLiteral("Добавить"), QStringLiteral("Добавить подрядчика"));
    // Never shown: it serves as the pending flag, which pending() reads and a successful save
    // switches off.
    btnOk = named(new QPushButton(QStringLiteral("Сохранить"), this), "btnOk");
    btnOk->setEnabled(false);
    btnOk->hide();
    // Never shown: it carries the id of the contractor on the card as text, and an empty text
    // means that no contractor is loaded.
    SpinBox1 = named(new QLineEdit(this), "SpinBox1");
    SpinBox1->hide();
    top->addStretch();
    btnClose = named(new QPushButton(QStringLiteral("Закрыть"), this), "btnClose");
    top->addWidget(btnClose);
    v->addLayout(top);

    auto* card = requisites_ = new TRequisitesCard(this);
    card->form()->setContentsMargins(0, 0, 0, 0);
    ComboBoxPodryad = named(new QComboBox(card), "ComboBoxPodryad");
    ComboBoxPodryad->setEditable(true);
    // Enter must not add typed text as an item, since the names in the list come from the store or
    // the document window.
    ComboBoxPodryad->setInsertPolicy(QComboBox::NoInsert);
    card->form()->addRow(QStringLiteral("*Имя для сметы"), ComboBoxPodryad);
    Edit3 = card->addLine("Edit3", QStringLiteral("Имя для договора/счёта"));
    Edit4 = card->addLine("Edit4", QStringLiteral("Номер телефона"));
    Edit16 = card->addLine("Edit16", QStringLiteral("E-mail"));
    Edit7 = card->addMemo("Edit7", QStringLiteral("Адрес"), 48);
    card->addRequisites(48);
    // These members point at the card's own check boxes. Their object names matter, because
    // CheckBoxINNClick builds the setting's key from them.
    CheckBoxINN = card->CheckBoxINN;
    CheckBoxOGRN = card->CheckBoxOGRN;
    CheckBoxBank = card->CheckBoxBank;
    CheckBoxAccount = card->CheckBoxAccount;
    CheckBoxKorAccount = card->CheckBoxKorAccount;
    CheckBoxBIK = card->CheckBoxBIK;
    CheckBoxKPP = card->CheckBoxKPP;
    CheckBoxCertificate = card->CheckBoxCertificate;
    CheckBoxPasport = card->CheckBoxPasport;
    // The directory's own names for the requisites fields.
    Edit8 = named(card->EditINN, "Edit8");
    Edit17 = named(card->EditOKPO, "Edit17");
    Edit13 = named(card->EditBank, "Edit13");
    Edit12 = named(card->EditAccount, "Edit12");
    Edit15 = named(card->EditKorAccount, "Edit15");
    Edit14 = named(card->EditBIK, "Edit14");
    Edit9 = named(card->EditKPP, "Edit9");
    Edit10 = named(card->EditBoss, "Edit10");
    Edit11 = named(card->EditGlavbuh, "Edit11");
    Edit5 = named(card->EditCertificate, "Edit5");
    Edit6 = named(card->MemoPasport, "Edit6");
    v->addWidget(card);
    v->addWidget(new QLabel(QStringLiteral("Юридические данные"), this));
    spdUridDan = named(new QPushButton(QStringLiteral("Записать отмеченные юридические данные"), this), "spdUridDan");
    v->addWidget(spdUridDan);
    Memo1 = named(new QPlainTextEdit(this), "Memo1");
    v->addWidget(Memo1, 1);
    CheckBoxUridDan =
        named(new QCheckBox(QStringLiteral("Добавлять к имени подрядчика в смете"), this), "CheckBoxUridDan");
    v->addWidget(CheckBoxUridDan);

    TimerAddPodryad = new QTimer(this);
    TimerAddPodryad->setObjectName(QStringLiteral("TimerAddPodryad"));
    // Fires once, a second after its start, which leaves the directory time to appear before the
    // input box opens over it.
    TimerAddPodryad->setInterval(1000);
    TimerAddPodryad->setSingleShot(true);
    connect(TimerAddPodryad, &QTimer::timeout, this, &TPodryadList::TimerAddPodryadTimer);

    for (QWidget* w : std::initializer_list<QWidget*>{ComboBoxPodryad, Edit3, Edit4, Edit16, Edit7, Edit8, Edit17,
                                                      Edit13, Edit12, Edit15, Edit14, Edit9, Edit10, Edit11, Edit5,
                                                      Edit6, Memo1})
        w->installEventFilter(this);
    // The editable box's inner line edit is a widget of its own, so it needs the filter
    // separately.
    ComboBoxPodryad->lineEdit()->installEventFilter(this);
    // textEdited comes from the user's edits and not from setText, so these fields need no
    // loading_ test.
    for (QLineEdit* e : {Edit3, Edit4, Edit16, Edit8, Edit17, Edit13, Edit12, Edit15, Edit14, Edit9, Edit10, Edit11,
                         Edit5})
        connect(e, &QLineEdit::textEdited, this, [this] {
            if (ComboBoxPodryad->currentText().isEmpty())
                env_.msg.warning(kPickFirst);
            else
                markPending();
        });
    // A plain text edit has no signal for user edits alone: textChanged also follows setPlainText
    // and clear. The loading_ test keeps loading a contractor from marking it changed.
    for (QPlainTextEdit* e : {Edit7, Edit6, Memo1})
        connect(e, &QPlainTextEdit::textChanged, this, [this] {
            if (loading_)
                return;
            if (ComboBoxPodryad->currentText().isEmpty())
                env_.msg.warning(kPickFirst);
            else
                markPending();
        });
    // A short name typed over the shown one is the name its pending changes are saved under.
    connect(ComboBoxPodryad->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) { shownName_ = t; });
    // activated follows a choice by the user and not setCurrentIndex, so refilling the box by
    // program does not start a save and reload.
    connect(ComboBoxPodryad, &QComboBox::activated, this, &TPodryadList::ComboBoxPodryadSelect);
    for (QCheckBox* c : {CheckBoxINN, CheckBoxOGRN, CheckBoxBank, CheckBoxAccount, CheckBoxKorAccount, CheckBoxBIK,
                         CheckBoxKPP, CheckBoxCertificate, CheckBoxPasport, CheckBoxUridDan})
        connect(c, &QCheckBox::clicked, this, [this, c] { CheckBoxINNClick(c); });
    connect(btnAdd, &QToolButton::clicked, this, &TPodryadList::btnAddClick);
    connect(btnDelRow, &QToolButton::clicked, this, &TPodryadList::btnDelRowClick);
    connect(btnClear, &QToolButton::clicked, this, &TPodryadList::btnClearClick);
    connect(btnClose, &QPushButton::clicked, this, &TPodryadList::btnCloseClick);
    connect(spdUridDan, &QPushButton::clicked, this, &TPodryadList::spdUridDanClick);
}

void TPodryadList::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Installing the same filter again on a later show only moves it to the front, so one key
    // press is not handled twice.
    if (window() != this)
        window()->installEventFilter(this);  // Escape is "Закрыть", with its save
    ComboBoxPodryad->setFocus();  // FrameEnter
}

bool TPodryadList::eventFilter(QObject* o, QEvent* e) {
    // The window's events are handled apart from those of the fields: Escape becomes a close and
    // is consumed, and the rest passes on. When the frame is itself the window, this branch does
    // not apply.
    if (o == window() && o != this) {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            btnCloseClick();
            return true;
        }
        return QWidget::eventFilter(o, e);
    }
    if (e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->text().isEmpty() || k->key() == Qt::Key_Escape)
            return false;  // navigation and shortcuts are not typing
        // With no contractor named, the key is swallowed after the warning. This holds for the
        // name box too, so a first contractor is entered through btnAdd and not by typing here.
        if (ComboBoxPodryad->currentText().isEmpty()) {
            env_.msg.warning(kPickFirst);
            return true;
        }
        markPending();
    }
    return QWidget::eventFilter(o, e);
}

bool TPodryadList::pending() const {
    return btnOk->isEnabled();
}

void TPodryadList::markPending() {
    btnOk->setEnabled(true);
    btnClose->setText(kChanged);
}

// Empties the id along with the fields, so a later UpdateBase finds no contractor to write to.
// With withBox false the name in the box stays.
void TPodryadList::clearFields(bool withBox) {
    loading_ = true;
    if (withBox)
        ComboBoxPodryad->setEditText(QString());
    SpinBox1->clear();
    for (QLineEdit* e : {Edit3, Edit4, Edit16, Edit8, Edit17, Edit13, Edit12, Edit15, Edit14, Edit9, Edit10, Edit11,
                         Edit5})
        e->clear();
    for (QPlainTextEdit* e : {Edit7, Edit6, Memo1})
        e->clear();
    loading_ = false;
}

void TPodryadList::showContractor(const std::optional<TContractor>& c, const std::optional<TRequisites>& r) {
    // Filling the memos below emits textChanged, which would otherwise mark the contractor pending
    // as soon as it was shown.
    loading_ = true;
    if (!c) {
        SpinBox1->clear();
        ComboBoxPodryad->setEditText(QString());
        Edit3->clear();
        Edit4->clear();
        shownName_.clear();
    } else {
        SpinBox1->setText(QString::number(c->id));
        Edit3->setText(c->longname);
        Edit4->setText(c->phone);
        // Kept apart from the box's text, because the box already shows the next name when the old
        // contractor's changes are saved.
        shownName_ = c->shotname;
    }
    // Without requisites a default-made set is shown, so nothing of the previous contractor
    // remains in these fields.
    const TRequisites q = r.value_or(TRequisites{});
    Edit5->setText(q.certificate);
    Edit6->setPlainText(q.pasport);
    Edit7->setPlainText(q.adres);
    Edit8->setText(q.inn);
    Edit9->setText(q.kpp);
    Edit10->setText(q.boss);
    Edit11->setText(q.glavbuh);
    Edit12->setText(q.account);
    Edit13->setText(q.bank);
    Edit14->setText(q.bik);
    Edit15->setText(q.koraccount);
    Edit17->setText(q.okpo);
    Memo1->setPlainText(q.note);
    // The e-mail is the user's own, one for every contractor.
    try {
        Edit16->setText(settingsOf(env_.state)->get(setting::ownEmail));
    } catch (const std::exception&) {
        Edit16->clear();
    }
    loading_ = false;
}

// Reloads the card from the id in SpinBox1. An empty or unknown id blanks it. Both reads come
// before showContractor, so when one fails the fields keep what they showed.
void TPodryadList::ReadBaseContractor() {
    try {
        std::optional<TContractor> c;
        std::optional<TRequisites> r;
        if (!SpinBox1->text().isEmpty()) {
            c = store_.contractor(SpinBox1->text().toLongLong());
            if (c)
                r = store_.contractorRequisites(c->id);
        }
        showContractor(c, r);
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
}

void TPodryadList::AddContractorToCash() {
    try {
        const QString text = ComboBoxPodryad->currentText();
        // The id is cleared first, so a name the store does not know leaves it empty.
        // ReadBaseContractor then blanks the card and showContractor empties the name box as well.
        SpinBox1->clear();
        if (!text.isEmpty())
            if (const auto id = store_.contractorIdByName(text)) {
                SpinBox1->setText(QString::number(*id));
                store_.contractorRequisites(*id);  // made when missing
            }
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
    ReadBaseContractor();
}

void TPodryadList::UpdateBase(const QString& id) {
    // Does nothing without a name, without pending edits or without an id, so callers can call it
    // before leaving a contractor without testing these themselves.
    if (ComboBoxPodryad->currentText().isEmpty() || !pending() || id.isEmpty())
        return;
    TRequisites r;
    r.certificate = Edit5->text();
    r.pasport = Edit6->toPlainText();
    r.adres = Edit7->toPlainText();
    r.inn = Edit8->text();
    r.kpp = Edit9->text();
    r.boss = Edit10->text();
    r.glavbuh = Edit11->text();
    r.account = Edit12->text();
    r.bank = Edit13->text();
    r.bik = Edit14->text();
    r.koraccount = Edit15->text();
    r.fax = Edit16->text();
    r.okpo = Edit17->text();
    r.note = Memo1->toPlainText();
    try {
        // When the user edits contractor A with id 1 and then chooses B, the box already reads B
        // while SpinBox1 still holds 1 and shownName_ holds A. Using shownName_ saves the edits as
        // A; the box's text would rename contractor 1 to B.
        store_.saveContractor(id.toLongLong(), shownName_.isEmpty() ? ComboBoxPodryad->currentText() : shownName_,
                              Edit3->text(), Edit4->text(), r);
        // Reached only when the save did not throw, so a failed save stays pending and can be
        // tried again.
        btnOk->setEnabled(false);
        // The address goes to the common setting, trimmed and in lower case, and showContractor
        // fills Edit16 from there.
        settingsOf(env_.state)->set(setting::ownEmail, Edit16->text().trimmed().toLower());
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
}

void TPodryadList::WriteContractorBox() {
    try {
        const auto list = store_.contractors();
        // With no contractors the boxes are left as they are; the delete handlers empty them on
        // their own.
        if (list.isEmpty())
            return;
        QStringList names;
        for (const TContractor& c : list)
            names << c.shotname;
        if (IDocumentWindow* doc = env_.doc) {
            // The document keeps its contractor text across the refill, whatever this window
            // shows.
            const QString text = doc->contractor();
            doc->setPartyItems(IDocumentWindow::Party::Contractor, names, false);
            doc->setPartyText(IDocumentWindow::Party::Contractor, text, true);
        }
        loading_ = true;
        ComboBoxPodryad->clear();
        ComboBoxPodryad->addItems(names);
        // Chooses the last name, index 2 of three. The fields are not reloaded here, so callers
        // set SpinBox1 to the matching contractor or put the choice back afterwards.
        ComboBoxPodryad->setCurrentIndex(int(names.size()) - 1);
        loading_ = false;
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
}

// The order matters: SpinBox1 still holds the previous id for the save, and AddContractorToCash
// then replaces it with the id of the chosen name.
void TPodryadList::ComboBoxPodryadSelect(int /*index*/) {
    // The name before the choice is the shown contractor's (or what the user typed over it).
    UpdateBase(SpinBox1->text());
    AddContractorToCash();
}

void TPodryadList::AddPodryad(const QString& name) {
    const auto value =
        env_.input.input(this, QStringLiteral("Новый подрядчик"), QStringLiteral("Добавить подрядчика"), name);
    // Cancel ends quietly, while an accepted blank name gets a message. Neither touches the store.
    if (!value)
        return;
    if (value->trimmed().isEmpty()) {
        env_.msg.message(QStringLiteral("Пустая затея"));
        return;
    }
    try {
        if (store_.contractorNameTaken(*value)) {
            env_.msg.message(QStringLiteral("Подрядчик с таким именем уже имеется"));
            return;
        }
        const qint64 id = store_.addContractor(*value);
        btnOk->setEnabled(false);
        // The new id is set before the refill and the reload. WriteContractorBox shows the last
        // name, so box and fields agree when the new contractor comes last in the store's list.
        SpinBox1->setText(QString::number(id));
        WriteContractorBox();
        ReadBaseContractor();
        env_.state.document().markBasesChanged();
        Edit3->setFocus();
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
}

void TPodryadList::btnAddClick() {
    AddPodryad(QString());
}

void TPodryadList::TimerAddPodryadTimer() {
    TimerAddPodryad->stop();
    AddPodryad(offeredName);
}

void TPodryadList::btnDelRowClick() {
    QString name = QStringLiteral("Без имени");
    std::optional<TContractor> c;
    // This lookup serves the question's wording and decides what is deleted. If it fails, c stays
    // empty, the question says "Без имени" and a Yes deletes nothing.
    try {
        if (!SpinBox1->text().isEmpty())
            c = store_.contractor(SpinBox1->text().toLongLong());
    } catch (const std::exception&) {
    }
    if (c && !c->shotname.isEmpty())
        name = c->shotname;
    else if (c && !c->longname.isEmpty())
        name = c->longname;
    if (env_.msg.ask(QStringLiteral("Удаление"), QStringLiteral("Удалить подрядчика ") + name + QStringLiteral("?")) !=
        Answer::Yes)
        return;
    try {
        if (c)
            store_.deleteContractor(c->id);
        const auto rest = store_.contractors();
        // The pending mark goes before the card moves to another contractor, so edits of the
        // deleted one are not written later.
        btnOk->setEnabled(false);
        // WriteContractorBox returns early on an empty list, so the last contractor's name has to
        // be removed from both windows here.
        if (rest.isEmpty()) {
            if (env_.doc)
                env_.doc->clearParty(IDocumentWindow::Party::Contractor);
            ComboBoxPodryad->clear();
            clearFields(true);
            return;
        }
        // The refill chooses the last name, so the id must be the last one too, or the box would
        // name one contractor and the fields show another.
        SpinBox1->setText(QString::number(rest.last().id));
        WriteContractorBox();
        ReadBaseContractor();
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
}

void TPodryadList::btnClearClick() {
    if (env_.msg.ask(QStringLiteral("Удаление"), QStringLiteral("Удалить все данные в базе?")) != Answer::Yes)
        return;
    try {
        store_.clearContractors();
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
        // After a failed clearing the windows keep their contents, because the contractors may
        // still be in the store.
        return;
    }
    if (env_.doc) {
        env_.doc->clearParty(IDocumentWindow::Party::Contractor);
        env_.doc->setPartyText(IDocumentWindow::Party::Contractor, QString());
    }
    ComboBoxPodryad->clear();
    btnOk->setEnabled(false);
    clearFields(true);
}

void TPodryadList::btnCloseClick() {
    if (btnClose->text() == kChanged && !ComboBoxPodryad->currentText().isEmpty()) {
        // Writes only when edits are still pending; the caption alone does not force a save.
        UpdateBase(SpinBox1->text());
        const QString id = SpinBox1->text();
        WriteContractorBox();
        // The refill chooses the last contractor; the one just saved stays the shown one.
        if (!id.isEmpty())
            if (const auto c = store_.contractor(id.toLongLong())) {
                // findText gives -1 for a name that is not in the list. That index leaves the box
                // without a choice, so the name is then set as plain text.
                const int i = ComboBoxPodryad->findText(c->shotname);
                ComboBoxPodryad->setCurrentIndex(i);
                if (i < 0)
                    ComboBoxPodryad->setEditText(c->shotname);
            }
    }
    if (IDocumentWindow* doc = env_.doc) {
        QStringList items;
        for (int i = 0; i < ComboBoxPodryad->count(); ++i)
            items << ComboBoxPodryad->itemText(i);
        // The stored short name is preferred over the box's text; the latter remains when no id is
        // set, the contractor is gone or the read fails.
        QString text = ComboBoxPodryad->currentText();
        try {
            if (!SpinBox1->text().isEmpty())
                if (const auto c = store_.contractor(SpinBox1->text().toLongLong()))
                    text = c->shotname;
        } catch (const std::exception&) {
        }
        using Party = IDocumentWindow::Party;
        doc->clearParty(Party::Contractor);
        for (const QString& item : items)
            doc->addPartyItem(Party::Contractor, item);
        // The index comes first and the text last, so a name absent from the items, index -1,
        // still ends up in the document's box.
        doc->setPartyIndex(Party::Contractor, items.indexOf(text));
        doc->setPartyText(Party::Contractor, text);
    }
    // Only a hosting dialog is closed. The result code carries nothing, since showPodryadList
    // returns its switch through a captured variable.
    if (auto* d = qobject_cast<QDialog*>(window()); d && d != static_cast<QWidget*>(this))
        d->done(QDialog::Rejected);
}

void TPodryadList::spdUridDanClick() {
    const TLegalFields f = requisites_->legalFields();
    const TLegalTicks t = requisites_->legalTicks();
    // The line is written with loading_ raised, which silences Memo1's change handler, so the
    // pending mark is set by hand afterwards.
    loading_ = true;
    Memo1->setPlainText(contractorLegalLine(f, t, Edit7->toPlainText(), Edit4->text()));
    loading_ = false;
    markPending();
}

void TPodryadList::CheckBoxINNClick(QCheckBox* box) {
    // The key is "Podryad" plus the object's name: CheckBoxUridDan is stored as
    // PodryadCheckBoxUridDan, the key showPodryadList reads. Renaming a check box would therefore
    // lose its saved state.
    env_.writeView(QStringLiteral("Podryad") + box->objectName(), box->isChecked());
}

namespace vort::parties {

bool showPodryadList(QWidget* mainWindow, TPartyEnv& env, const QString& offerName) {
    // Lives in this call and is changed through a reference by the lambda below, so launchInHost
    // must not return before the window is closed.
    bool uridDan = env.readView(QStringLiteral("PodryadCheckBoxUridDan"));
    launchInHost(mainWindow, QStringLiteral("FormPodryadList"), QStringLiteral("Данные подрядчика"),
                 [&](TDynamic_Form* host) -> QWidget* {
                     auto* f = new TPodryadList(env, host);
                     if (const IDocumentWindow* doc = env.doc) {
                         using Party = IDocumentWindow::Party;
                         for (const QString& item : doc->partyItems(Party::Contractor))
                             f->ComboBoxPodryad->addItem(item);
                         // Adding items to an empty box selects the first one, so the document's
                         // index and then its text are set afterwards. AddContractorToCash needs
                         // that text to find the contractor.
                         f->ComboBoxPodryad->setCurrentIndex(doc->partyIndex(Party::Contractor));
                         f->ComboBoxPodryad->setEditText(doc->contractor());
                     }
                     f->CheckBoxUridDan->setChecked(uridDan);
                     // Connected after setChecked, so only later changes reach uridDan, which is
                     // what the caller gets back.
                     QObject::connect(f->CheckBoxUridDan, &QCheckBox::toggled, f, [&uridDan](bool on) { uridDan = on; });
                     f->AddContractorToCash();
                     // An offered name is not added straight away: the timer opens the input box
                     // with it, and the user can change or cancel it.
                     if (!offerName.isEmpty()) {
                         f->offeredName = offerName;
                         f->TimerAddPodryad->start();
                     }
                     return f;
                 },
                 env.msg);
    return uridDan;
}

} // namespace vort::parties
