/*
 * Connects the party windows with the document window, the settings and the message service. Lists
 * travel from the bases into the document window's boxes, and without that window the fills do
 * nothing. Settings failures are swallowed here, while reportError picks the kind of message from
 * the exception's type.
 */
#include "parties/ui/PartyEnv.h"
#include "platform/Failure.h"

#include "platform/Errors.h"
#include "platform/Services.h"
#include "dbstore/Settings.h"
#include "dbstore/SettingKeys.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "parties/PartiesSync.h"
#include "estimate/ui/DocumentWindow.h"

#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>

namespace vort::parties {

std::optional<QString> DialogInput::input(QWidget* parent, const QString& caption, const QString& prompt,
                                          const QString& value) {
    bool ok = false;
    const QString t = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, value, &ok);
    if (!ok)
        return std::nullopt;
    return t;
}

void TPartyEnv::WriteCustomerAndObject() {
    if (!doc)
        return;
    const TCustomerAndObject lists = ReadCustomerAndObject(m);
    doc->setPartyItems(IDocumentWindow::Party::Customer, lists.customers);
    doc->setPartyItems(IDocumentWindow::Party::Object, lists.objects);
}

void TPartyEnv::WriteContractorBox() {
    if (!doc)
        return;
    // The leading :: selects the free function; the plain name would find this member, which takes
    // no arguments.
    const auto names = ::WriteContractorBox(m);
    if (!names)
        return;
    doc->setPartyItems(IDocumentWindow::Party::Contractor, *names);
}

// A failed read yields def, so the caller still gets a usable value.
bool TPartyEnv::readView(const QString& key, bool def) const {
    try {
        return settingsOf(state)->isOn(setting::viewOptions, key, def);
    } catch (const std::exception&) {
        return def;
    }
}

void TPartyEnv::writeView(const QString& key, bool value) const {
    try {
        settingsOf(state)->writeSwitch(setting::viewOptions, key, value);
    } catch (const std::exception&) {
    }
}

} // namespace vort::parties

void vort::parties::reportError(vort::IMessageService& msg, const std::exception& e) {
    // The name clash is tested before AppError, so it keeps its warning and caption even if it is
    // an AppError too.
    if (const auto* t = dynamic_cast<const TNameTaken*>(&e))
        msg.warning(t->message(), t->caption());
    else if (const auto* a = dynamic_cast<const vort::AppError*>(&e))
        msg.error(a->message());
    else
        msg.error(vort::failureText(e));
}
