/*
 * Puts the mail command on the main window's toolbar and menu, and on a click gathers everything
 * the mail window needs into one context before opening it. The places given at construction
 * supply the services, while settings, tokens and customer addresses are passed as callables that
 * do their work only when called. The compose opener is built from the same pieces, so those
 * callables must be set before it. The click handler continues after the mail window has closed
 * and then closes the mail base.
 */
#include "online/mail/ui/MailWiring.h"

#include "platform/ui/Dynamic_Form_f.h"
#include "online/mail/ui/EmailNew_frame.h"
#include "online/mail/ui/Email_frame.h"
#include "online/InternetState.h"
#include "dbstore/SettingKeys.h"
#include "online/mail/OAuthFlow.h"
#include "dbstore/ModuleSQL_m.h"
#include "parties/PartyStore.h"
#include "platform/Services.h"

#include <QAction>
#include <QBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QScrollArea>
#include "estimate/ui/DocumentWindow.h"
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace vort::mail {

namespace {
// A line at the top of the settings' mail page saying what keeps the mail from working.
void showMissingNote(QWidget* page, const QString& missing) {
    // An empty text means nothing is missing, so the page stays as it is.
    if (!page || missing.isEmpty())
        return;
    // In a scroll area the form sits on the inner widget, so the note has to go into that widget's
    // layout to appear above the fields and scroll with them.
    if (auto* area = qobject_cast<QScrollArea*>(page); area && area->widget())
        page = area->widget();
    auto* note = new QLabel(missing, page);
    note->setObjectName(QStringLiteral("MailMissingNote"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold;"));
    if (auto* form = qobject_cast<QFormLayout*>(page->layout()))
        form->insertRow(0, note);
    else if (auto* box = qobject_cast<QBoxLayout*>(page->layout()))
        box->insertWidget(0, note);
}
} // namespace

TMailWiring::TMailWiring(const TMailPlaces& places, QObject* parent) : QObject(parent), p_(places) {
    // A state supplied from outside is used as it is and not owned; otherwise one is created here
    // and lives as long as this object.
    if (!p_.internet) {
        ownInternet_ = std::make_unique<vort::online::TSystemInternetState>();
        p_.internet = ownInternet_.get();
    }
    spdMail = new QAction(QIcon::fromTheme(QStringLiteral("internet-mail")), QStringLiteral("Почта"), this);
    spdMail->setObjectName(QStringLiteral("spdMail"));
    spdMail->setToolTip(QStringLiteral("Почта"));
    // The action exists even without a document or toolbar, so it can still be triggered from
    // elsewhere.
    if (QToolBar* bar = p_.doc ? p_.doc->toolBar() : nullptr)
        bar->addAction(spdMail);
    connect(spdMail, &QAction::triggered, this, &TMailWiring::spdMailClick);
    if (QMenuBar* menus = p_.doc ? p_.doc->menuBar() : nullptr) {
        QMenu* doc = nullptr;
        // Menu texts may carry a mnemonic mark, so "&Документ" has to match "Документ"; without
        // stripping it a second menu of the same name would be added.
        for (QAction* a : menus->actions())
            if (a->menu() && a->text().remove(QLatin1Char('&')) == QStringLiteral("Документ"))
                doc = a->menu();
        if (!doc)
            doc = menus->addMenu(QStringLiteral("Документ"));
        MMail = doc->addAction(QStringLiteral("Почта"));
        MMail->setObjectName(QStringLiteral("MMail"));
        connect(MMail, &QAction::triggered, this, &TMailWiring::spdMailClick);
    }
}

TMailWiring::~TMailWiring() = default;

QWidget* TMailWiring::window() const {
    return p_.doc ? p_.doc->window() : nullptr;
}

void TMailWiring::spdMailClick() {
    TMailContext c;
    c.homeDir = p_.homeDir;
    c.settings = p_.settings;
    c.module = p_.module;
    c.messages = p_.messages;
    c.internet = p_.internet;
    c.customers = p_.customers;
    c.currentCustomer = p_.currentCustomer;
    c.estimateTotalNonZero = p_.estimateTotalNonZero;
    c.openAttachmentPackage = p_.openAttachmentPackage;
    c.shell = p_.shell;
    if (p_.openSettings) {
        QWidget* window = this->window();
        auto open = p_.openSettings;
        // The settings window opens on its "Почта" tab.
        c.openSettings = [window, open](const QString& missing) {
            // Posted before open() is called: if that call runs its own event loop until the
            // settings close, the timer fires inside it, when the window and its tabs can be
            // found. If no such window or tab exists, nothing happens.
            QTimer::singleShot(0, window, [window, missing] {
                if (auto* host = findHost(window, QStringLiteral("Settings")))
                    if (auto* tabs = host->findChild<QTabWidget*>())
                        for (int i = 0; i < tabs->count(); ++i)
                            if (tabs->tabText(i).remove(QLatin1Char('&')) == QStringLiteral("Почта")) {
                                tabs->setCurrentIndex(i);
                                showMissingNote(tabs->widget(i), missing);
                            }
            });
            open();
        };
    }
    const std::shared_ptr<TAppSettings> settings = p_.settings;
    // Captures the shared pointer, so the settings stay alive as long as the callable does. If
    // reading them throws, whatever was not read keeps its default and the token is still asked
    // for.
    c.oauthToken = [settings](const QString& login) {
        OAuthConfig cfg;
        QString ca;
        try {
            cfg = OAuthConfig::fromSettings(*settings);
            ca = settings->get(setting::mailCa);
        } catch (const std::exception&) {
        }
        TOAuthAuthorizer auth(cfg, login);
        auth.caFile = ca;
        return auth.accessToken();
    };
    // Captured as a plain pointer, so the module must outlive the callable. An unknown customer
    // and a database error both give an empty address.
    TModuleSQL* module = p_.module;
    c.customerEmail = [module](const QString& name) -> QString {
        try {
            const auto c = vort::parties::partyRows().customerNamed(&module->FDConnectionPeople.db(), name);
            return c ? c->email : QString();
        } catch (const std::exception&) {
            return {};
        }
    };
    TComposeContext compose;
    compose.doc = p_.doc;
    compose.homeDir = p_.homeDir;
    compose.settings = p_.settings;
    compose.module = p_.module;
    compose.messages = p_.messages;
    compose.shell = p_.shell;
    compose.internet = p_.internet;
    // Copied from the context, so both must be assigned by now. openSettings stays empty if no
    // settings opener was supplied, and the compose window then gets none either.
    compose.openSettings = c.openSettings;
    compose.oauthToken = c.oauthToken;
    c.openCompose = makeComposeOpener(compose);
    HostOptions opt;
    opt.resizable = true;
    // The factory captures the context by value, so a field set after this point would not reach
    // the window. The message service is dereferenced here and must be present, whereas the parent
    // window may be null.
    launchInHost(
        window(), QStringLiteral("FormEmail"), QStringLiteral("Почта"),
        [c](TDynamic_Form* host) { return new TEmail(c, host); }, *p_.messages, opt);
    // The window's jobs are stopped with it; closing the mail base lets it be encrypted again.
    if (module) {
        // Reached once the mail window's host has returned; a failure to close is swallowed so
        // that it does not escape into the click handler's caller.
        try {
            module->FDConnectionMail.close();
        } catch (const std::exception&) {
        }
    }
}

} // namespace vort::mail
