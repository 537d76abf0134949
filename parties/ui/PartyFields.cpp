/*
 * Reacts to the document window's party signals and keeps its boxes, the KS-2 page's boxes and the
 * stored parties in step. Choosing an entry sets the related box and then proposes a number;
 * leaving a box stores a new customer or object, or opens the contractor directory for an unknown
 * name. Store failures are reported and do not leave the handler. The document's loading flag
 * holds back storing on leave, and inDirectory_ keeps the contractor's leave handler from running
 * inside itself.
 */
#include "parties/ui/PartyFields.h"

#include "dbstore/MainState.h"
#include "parties/PartiesSync.h"
#include "parties/PartyRules.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "estimate/ui/DocumentWindow.h"

#include <QComboBox>
#include <QLineEdit>

using namespace vort::parties;
using Party = IDocumentWindow::Party;

namespace {

// Items replaced, the typed text kept: the text is the document's party, the items only choices.
void setItemsKeepText(QComboBox* box, const QStringList& items) {
    if (!box)
        return;
    // Signals are blocked because the refill passes through passing texts. The text is saved first
    // since clear() empties it, and addItems() on an empty box selects item 0, so the index goes
    // back to -1 before the saved text returns.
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
    // The handlers use env_.doc without testing it; they are connected only when there is a
    // document window, and calling one directly has the same precondition.
    IDocumentWindow* doc = env_.doc;
    if (!doc)
        return;
    connect(doc, &IDocumentWindow::partyTextChanged, this, [this, doc](Party p) {
        // Customer text refills the object list only while the user is in that box, so a text set
        // by the program does not. Contractor text is passed on in either case.
        if (p == Party::Customer && doc->partyHasFocus(p))
            ComboBoxZakazChange();
        else if (p == Party::Contractor)
            ComboBoxPodryadChange();
    });
    connect(doc, &IDocumentWindow::partyIndexChanged, this, [this](Party p) {
        if (p == Party::Contractor)
            ComboBoxPodryadChange();
    });
    connect(doc, &IDocumentWindow::partyChosen, this, [this](Party p, int index) {
        if (p == Party::Customer)
            ComboBoxZakazSelect(index);
        else if (p == Party::Object)
            ComboBoxObjectSelect(index);
    });
    connect(doc, &IDocumentWindow::partyKeyTyped, this, [this] { ComboBoxZakazKeyPress(); });
    connect(doc, &IDocumentWindow::numberKeyTyped, this, [this] { ComboBoxZakazKeyPress(); });
    connect(doc, &IDocumentWindow::partyLeft, this, [this](Party p) {
        if (p == Party::Customer)
            ComboBoxZakazExit();
        else if (p == Party::Object)
            ComboBoxObjectExit();
        else
            ComboBoxPodryadExit();
    });
}

void TPartyFields::markChanged() {
    // An empty isNewDocument hook counts as a saved document, so EnableSave still runs.
    if (h_.isNewDocument && h_.isNewDocument())
        return;
    if (h_.EnableSave)
        h_.EnableSave();
}

void TPartyFields::proposeNumber() {
    if (env_.doc && !env_.doc->customer().isEmpty() && !env_.doc->object().isEmpty() && h_.proposeNumber)
        h_.proposeNumber();
}

void TPartyFields::fillObjects(const QStringList& objects) {
    env_.doc->setPartyItems(Party::Object, objects);
    if (h_.ks2Object)
        setItemsKeepText(h_.ks2Object(), objects);
}

void TPartyFields::ComboBoxZakazChange() {
    try {
        const QString text = env_.doc->customer();
        // A customer of blanks only counts as none and offers the whole object list again.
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
        const QStringList objects = store_.objectsOf(env_.doc->customer().trimmed());
        if (!objects.isEmpty()) {
            // The customer's last object becomes the document's object.
            if (QComboBox* b = h_.ks2Object ? h_.ks2Object() : nullptr) {
                // The KS-2 box gets the same objects but none chosen, and its own handlers stay
                // silent during the refill.
                const QSignalBlocker block(b);
                b->clear();
                b->setEditText(QString());
                b->addItems(objects);
                b->setCurrentIndex(-1);
            }
            env_.doc->setPartyItems(Party::Object, objects, false);
            // For objects A, B, C this chooses index 2. If the last name also occurs earlier,
            // indexOf gives the earlier place, which shows the same text.
            env_.doc->setPartyIndex(Party::Object, objects.indexOf(objects.last()), true);
        }
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
    if (h_.ks2Zakaz)
        if (QComboBox* k = h_.ks2Zakaz()) {
            // The document's index is used as it stands, so both customer lists must have the same
            // order.
            k->setCurrentIndex(index);
            if (h_.ks2ZakazSelect)
                h_.ks2ZakazSelect();
        }
    proposeNumber();
    // Cleared before the focus moves, because the leave handlers store nothing while the document
    // is loading.
    env_.state.document().setLoading(false);
    if (h_.focusPages)
        h_.focusPages();
}

// A back-quote typed into a box is a double quote once stored: the box, and so the document,
// shows it as the lists will.
static void showStoredQuotes(IDocumentWindow& doc, IDocumentWindow::Party p) {
    const QString shown = partyShown(doc.partyText(p));
    if (shown != doc.partyText(p))
        doc.setPartyText(p, shown, true);
}

void TPartyFields::ComboBoxZakazExit() {
    if (env_.state.document().isLoading() || env_.doc->customer().isEmpty())
        return;
    showStoredQuotes(*env_.doc, Party::Customer);
    try {
        // A customer whose name holds a comma is that customer; a text that starts with a comma
        // names none, and nothing is added.
        store_.ensureCustomer(store_.customerKeyOf(env_.doc->customer()));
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
    IDocumentWindow& doc = *env_.doc;
    try {
        const auto owner = store_.objectOwner(doc.partyItems(Party::Object).value(index));
        // With customers A, B and owner B, i is 1. An object without an owner, or an owner absent
        // from the box, gives -1, and the customer is then emptied after a message.
        const int i = owner ? doc.partyItems(Party::Customer).indexOf(*owner) : -1;
        if (i >= 0) {
            doc.setPartyIndex(Party::Customer, i, true);
        } else {
            env_.msg.message(QStringLiteral("Заказчик не найден"));
            doc.setPartyIndex(Party::Customer, -1, true);
            doc.setPartyText(Party::Customer, QString(), true);
        }
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
    // The KS-2 boxes copy the document's indexes, so this must follow the change of customer
    // above; -1 is copied as well.
    if (h_.ks2Zakaz)
        if (QComboBox* k = h_.ks2Zakaz())
            k->setCurrentIndex(doc.partyIndex(Party::Customer));
    if (h_.ks2Object)
        if (QComboBox* k = h_.ks2Object())
            k->setCurrentIndex(doc.partyIndex(Party::Object));
    proposeNumber();
    if (h_.focusPages)
        h_.focusPages();
}

void TPartyFields::ComboBoxObjectExit() {
    IDocumentWindow& doc = *env_.doc;
    // The street is normalised before the loading test, so the box shows the normalised form even
    // when nothing is stored.
    const QString street = normaliseStreet(doc.object());
    if (street != doc.object())
        doc.setPartyText(Party::Object, street, true);
    // An object is stored under its customer, so without a customer there is nothing to add it to.
    if (env_.state.document().isLoading() || doc.object().isEmpty() || doc.customer().isEmpty())
        return;
    showStoredQuotes(doc, Party::Object);
    try {
        store_.ensureObject(store_.customerKeyOf(doc.customer()), doc.object());
    } catch (const std::exception& e) {
        reportError(env_.msg, e);
    }
    proposeNumber();
}

void TPartyFields::ComboBoxPodryadChange() {
    if (!h_.ks2Podryad)
        return;
    if (QComboBox* k = h_.ks2Podryad()) {
        k->setCurrentIndex(env_.doc->partyIndex(Party::Contractor));
        if (h_.ks2PodryadSelect)
            h_.ks2PodryadSelect();
    }
}

void TPartyFields::ComboBoxPodryadExit() {
    const QString text = env_.doc->contractor();
    if (text.trimmed().isEmpty() || inDirectory_)
        return;
    try {
        // A known name needs no directory. When the lookup fails, the handler stops instead of
        // treating the name as new.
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
    // Missing hooks and missing boxes both become nullptr here and are skipped.
    for (QComboBox* b : {h_.ks2Zakaz ? h_.ks2Zakaz() : nullptr, h_.ks2Object ? h_.ks2Object() : nullptr})
        if (b) {
            const QSignalBlocker block(b);
            b->setCurrentIndex(-1);
            b->setEditText(QString());
        }
    for (Party p : {Party::Customer, Party::Object}) {
        env_.doc->setPartyIndex(p, -1, true);
        env_.doc->setPartyText(p, QString(), true);
    }
    env_.doc->focusParty(Party::Customer);
    // Called directly because the customer text was emptied before the box got the focus, and the
    // signal handler ignores customer changes without it. The empty text brings back the full
    // object list.
    ComboBoxZakazChange();
}
