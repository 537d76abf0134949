/*
 * Creates the server services for the main window and ties them to two moments: a successful save
 * and the end of shutdown. It translates the window's places into the services' context, where the
 * functions read the document and the state when called, not when wired. The window and the state
 * are captured as plain pointers, so they must outlive the services.
 */
#include "online/ui/OnlineServicesWiring.h"
#include "estimate/ui/DocumentWindow.h"

#include "estimate/files/DocModelWindow.h"
#include "dbstore/MainState.h"
#include "online/ui/OnlineServices.h"

#include <QComboBox>
#include <QFileInfo>
#include <QPointer>

namespace vort::online {

TOnlineServices* makeOnlineServices(const TOnlineServicesPlaces& places, vort::IMessageService& messages,
                                    vort::docfiles::TDocModelWindow& docWindow, std::function<void()> refreshParties,
                                    QObject* parent) {
    TOnlineServicesContext c;
    c.state = places.state;
    c.module = places.module;
    c.messages = &messages;
    c.showErrorPanel = places.showErrorPanel;
    c.MAutosaveServer = places.MAutosaveServer;
    const IDocumentWindow* doc = places.doc;
    c.doc = doc;
    c.customers = [doc] { return doc ? doc->partyItems(IDocumentWindow::Party::Customer) : QStringList(); };
    c.currentCustomer = [doc] { return doc ? doc->customer() : QString(); };
    TMainState* state = places.state;
    c.documentFolder = [state] {
        // A document without a file name gives DocumentsDir; one saved as /a/b/x gives /a/b.
        return state->document().fileName().isEmpty() ? state->DocumentsDir : QFileInfo(state->document().fileName()).absolutePath();
    };
    c.readCustomerAndObject = std::move(refreshParties);
    auto* s = new TOnlineServices(c, parent);
    // The hooks may outlive the services (a workspace freed before its window closes).
    QPointer<TOnlineServices> guard(s);
    // This assignment replaces a handler set earlier on docWindow.onSaved.
    docWindow.onSaved = [guard](const QString& path, const QString& customer) {
        if (guard)
            guard->ThreadServerSave(path, customer);
    };
    // exitArchive is asked only when the shutdown work runs, so it returns the paths and the
    // option as they stand then. Without it, or once the services are gone, the work does nothing.
    if (places.setAfterShutdown)
        places.setAfterShutdown([guard, exitArchive = places.exitArchive] {
            if (!guard || !exitArchive)
                return;
            const TExitArchive p = exitArchive();
            guard->ThreadServerZipSave(p.contractPath, p.zipFolder, p.copyToServer);
        });
    return s;
}

} // namespace vort::online
