#include "parties/ui/PartyFields.h"

#include "dbstore/MainState.h"
#include "parties/PartiesSync.h"
#include "parties/PartyRules.h"
#include "platform/Errors.h"
#include "platform/Services.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

using namespace vort::parties;

namespace {

// Items replaced, the typed text kept: the text is the document's party, the items only choices.
void setItemsKeepText(QComboBox* box, const QStringList& items) {
    if (!box)
        return;
    const QSignalBlocker b(box);
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

} // namespace

TPartyFields::TPartyFields(TPartyEnv& env, THooks hooks, QObject* parent)
    : QObject(parent), env_(env), store_(env.m), h_(std::move(hooks)) {
    QComboBox* z = env_.ComboBoxZakaz;
    QComboBox* o = env_.ComboBoxObject;
    QComboBox* p = env_.ComboBoxPodryad;
    if (z) {
        connect(z, &QComboBox::editTextChanged, this, [this, z] {
            if (z->hasFocus())
                ComboBoxZakazChange();
        });
        connect(z, &QComboBox::activated, this, &TPartyFields::ComboBoxZakazSelect);
    }
    if (o)
        connect(o, &QComboBox::activated, this, &TPartyFields::ComboBoxObjectSelect);
    if (p) {
        connect(p, &QComboBox::currentIndexChanged, this, [this] { ComboBoxPodryadChange(); });
        connect(p, &QComboBox::editTextChanged, this, [this] { ComboBoxPodryadChange(); });
    }
    for (QComboBox* c : {z, o, p})
        if (c) {
            c->installEventFilter(this);
            if (c->lineEdit())
                c->lineEdit()->installEventFilter(this);
        }
}

void TPartyFields::watchKeys(QWidget* w) {
    if (w)
        w->installEventFilter(this);
}

bool TPartyFields::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        if (!static_cast<QKeyEvent*>(e)->text().isEmpty())
            ComboBoxZakazKeyPress();
    } else if (e->type() == QEvent::FocusOut) {
        // Leaving the box, not a drop-down opening or another window coming to the front.
        const Qt::FocusReason r = static_cast<QFocusEvent*>(e)->reason();
        if (r != Qt::PopupFocusReason && r != Qt::ActiveWindowFocusReason) {
            if (o == env_.ComboBoxZakaz)
                ComboBoxZakazExit();
            else if (o == env_.ComboBoxObject)
                ComboBoxObjectExit();
            else if (o == env_.ComboBoxPodryad)
                ComboBoxPodryadExit();
        }
    }
    return QObject::eventFilter(o, e);
}

void TPartyFields::markChanged() {
    if (h_.isNewDocument && h_.isNewDocument())
        return;
    if (h_.EnableSave)
        h_.EnableSave();
}

void TPartyFields::proposeNumber() {
    if (env_.ComboBoxZakaz && env_.ComboBoxObject && !env_.ComboBoxZakaz->currentText().isEmpty() &&
        !env_.ComboBoxObject->currentText().isEmpty() && h_.proposeNumber)
        h_.proposeNumber();
}

void TPartyFields::fillObjects(const QStringList& objects) {
    setItemsKeepText(env_.ComboBoxObject, objects);
    if (h_.ks2Object)
        setItemsKeepText(h_.ks2Object(), objects);
}

void TPartyFields::ComboBoxZakazChange() {
    try {
        const QString text = env_.ComboBoxZakaz->currentText();
        fillObjects(text.trimmed().isEmpty() ? store_.allObjects() : store_.objectsOf(text));
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
}

void TPartyFields::ComboBoxZakazSelect(int index) {
    if (index < 0)
        return;
    markChanged();
    try {
        const QStringList objects = store_.objectsOf(env_.ComboBoxZakaz->currentText().trimmed());
        if (!objects.isEmpty()) {
            // The customer's last object becomes the document's object.
            QComboBox* ks2 = h_.ks2Object ? h_.ks2Object() : nullptr;
            for (QComboBox* b : {ks2, env_.ComboBoxObject})
                if (b) {
                    const QSignalBlocker block(b);
                    b->clear();
                    b->setEditText(QString());
                    b->addItems(objects);
                    b->setCurrentIndex(-1);
                }
            const QSignalBlocker block(env_.ComboBoxObject);
            env_.ComboBoxObject->setCurrentIndex(env_.ComboBoxObject->findText(objects.last()));
        }
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
    if (h_.ks2Zakaz)
        if (QComboBox* k = h_.ks2Zakaz()) {
            k->setCurrentIndex(index);
            if (h_.ks2ZakazSelect)
                h_.ks2ZakazSelect();
        }
    proposeNumber();
    env_.state.DocLoading = false;
    if (h_.focusPages)
        h_.focusPages();
}

// A back-quote typed into a box is a double quote once stored: the box, and so the document,
// shows it as the lists will.
static void showStoredQuotes(QComboBox* box) {
    const QString shown = partyShown(box->currentText());
    if (shown != box->currentText()) {
        const QSignalBlocker block(box);
        box->setEditText(shown);
    }
}

void TPartyFields::ComboBoxZakazExit() {
    if (env_.state.DocLoading || env_.ComboBoxZakaz->currentText().isEmpty())
        return;
    showStoredQuotes(env_.ComboBoxZakaz);
    try {
        // A text that starts with a comma names no customer: nothing is added.
        store_.ensureCustomer(customerKey(env_.ComboBoxZakaz->currentText()));
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
    proposeNumber();
}

void TPartyFields::ComboBoxZakazKeyPress() {
    markChanged();
}

void TPartyFields::ComboBoxObjectSelect(int index) {
    if (index < 0)
        return;
    markChanged();
    QComboBox* z = env_.ComboBoxZakaz;
    try {
        const auto owner = store_.objectOwner(env_.ComboBoxObject->itemText(index));
        const int i = owner ? z->findText(*owner) : -1;
        if (i >= 0) {
            const QSignalBlocker block(z);
            z->setCurrentIndex(i);
        } else {
            env_.msg.message(QStringLiteral("Заказчик не найден"));
            const QSignalBlocker block(z);
            z->setCurrentIndex(-1);
            z->setEditText(QString());
        }
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
    if (h_.ks2Zakaz)
        if (QComboBox* k = h_.ks2Zakaz())
            k->setCurrentIndex(z->currentIndex());
    if (h_.ks2Object)
        if (QComboBox* k = h_.ks2Object())
            k->setCurrentIndex(env_.ComboBoxObject->currentIndex());
    proposeNumber();
    if (h_.focusPages)
        h_.focusPages();
}

void TPartyFields::ComboBoxObjectExit() {
    QComboBox* o = env_.ComboBoxObject;
    const QString street = normaliseStreet(o->currentText());
    if (street != o->currentText()) {
        const QSignalBlocker block(o);
        o->setEditText(street);
    }
    if (env_.state.DocLoading || o->currentText().isEmpty() || env_.ComboBoxZakaz->currentText().isEmpty())
        return;
    showStoredQuotes(o);
    try {
        store_.ensureObject(customerKey(env_.ComboBoxZakaz->currentText()), o->currentText());
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
    proposeNumber();
}

void TPartyFields::ComboBoxPodryadChange() {
    if (!h_.ks2Podryad)
        return;
    if (QComboBox* k = h_.ks2Podryad()) {
        k->setCurrentIndex(env_.ComboBoxPodryad->currentIndex());
        if (h_.ks2PodryadSelect)
            h_.ks2PodryadSelect();
    }
}

void TPartyFields::ComboBoxPodryadExit() {
    const QString text = env_.ComboBoxPodryad->currentText();
    if (text.trimmed().isEmpty() || inDirectory_)
        return;
    try {
        if (store_.contractorIdByName(text))
            return;
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
        return;
    }
    if (!h_.openContractorDirectory)
        return;
    // The modal directory takes the focus from the box; that is not another leave.
    inDirectory_ = true;
    const bool legal = h_.openContractorDirectory(text);
    inDirectory_ = false;
    if (h_.setContractorLegalData)
        h_.setContractorLegalData(legal);
}

void TPartyFields::spdClearZakazClick() {
    for (QComboBox* b : {h_.ks2Zakaz ? h_.ks2Zakaz() : nullptr, h_.ks2Object ? h_.ks2Object() : nullptr,
                         env_.ComboBoxZakaz, env_.ComboBoxObject})
        if (b) {
            const QSignalBlocker block(b);
            b->setCurrentIndex(-1);
            b->setEditText(QString());
        }
    env_.ComboBoxZakaz->setFocus();
    ComboBoxZakazChange();
}
