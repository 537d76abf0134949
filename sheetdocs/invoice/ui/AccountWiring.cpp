/*
 * Gathers what an invoice needs from an open document and attaches the invoice commands to that
 * document's window. invoiceEnvFor packs document, database and settings access into a TInvoiceEnv
 * made largely of callbacks, so the document is read when the invoice asks, not when the
 * environment is built. The toolbar and menu commands share one slot that hosts a TFAccount in a
 * launcher dialog, while makeHeadless creates the invoice without a frame. Both routes take their
 * environment from fullEnv.
 */
#include "sheetdocs/invoice/ui/AccountWiring.h"

#include "sheetdocs/invoice/AccountSheet.h"
#include "platform/AfterFirstPaint.h"
#include "platform/ui/Dynamic_Form_f.h"
#include "sheetdocs/writers/ui/ExportCommands.h"
#include "sheetdocs/invoice/ui/FAccount_frame.h"
#include "workbook/ui/FCustomPreview_f.h"
#include "platform/ui/Launchers.h"

#include "estimate/DocState.h"
#include "dbstore/SettingKeys.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>

using namespace vort::invoice;

// The callbacks copy p, but its pointers are only borrowed: module, state, document and words must
// outlive the returned environment.
TInvoiceEnv invoiceEnvFor(const TInvoicePlaces& p)
{
    TModuleSQL& m = *p.module;
    TMainState& state = *p.state;
    const std::shared_ptr<TAppSettings> ini = settingsOf(state);
    TInvoiceEnv e;
    e.homeDir = state.home().dir();
    e.settings = ini;
    e.documentsDir = state.DocumentsDir;
    e.working = [&m]() -> vort::SqlDb& { return m.FDConnectionSmeta.db(); };
    e.koef = p.koef;
    // Turns a failed connection into nullptr, so users of people and cash must check for null. The
    // working callback has no such guard and lets the exception through.
    auto base = [](TSqlConnection& c) -> vort::SqlDb* {
        try {
            return &c.db();
        } catch (const std::exception&) {
            return nullptr;
        }
    };
    e.people = [&m, base] { return base(m.FDConnectionPeople); };
    e.cash = [&m, base] { return base(m.FDConnectionCash); };
    e.parties = p.parties;
    e.source = [p, ini] {
        // Must come first, so that anything it changes in the document state is already in the
        // values copied below.
        p.takeHeader();
        const TDocState& st = *p.st;
        TInvoiceSource s;
        s.date = st.DateEdit;
        s.numberWord = st.NumericSmetaWord;
        s.number = p.doc->number();
        using Party = IDocumentWindow::Party;
        s.contractorItems = p.doc->partyItems(Party::Contractor);
        s.contractorText = p.doc->contractor();
        s.customerItems = p.doc->partyItems(Party::Customer);
        s.customerText = p.doc->customer();
        s.objectText = p.doc->object();
        // The legal-data menu items when the window has them, else their stored state.
        auto legal = [window = p.doc->window(), ini](const QString& item, const TSwitchKey& key) {
            // A live menu item wins over the setting: checked on screen but stored as false gives
            // true.
            if (auto* a = window->findChild<QAction*>(item))
                return a->isChecked();
            try {
                return ini->get(key);
            } catch (const std::exception&) {
                // An unreadable setting counts as off, so the invoice source can still be built.
                return false;
            }
        };
        s.contractorLegal = legal(QStringLiteral("MPCheckBoxUridDan"), setting::contractorLegalData);
        s.customerLegal = legal(QStringLiteral("ZCheckBoxUridDan"), setting::customerLegalData);
        takeDocumentFigures(s, st);
        s.words = *p.words;
        return s;
    };
    IDocumentWindow* doc = p.doc;
    e.setMainCustomer = [doc](const QString& c) { doc->setPartyText(IDocumentWindow::Party::Customer, c); };
    e.saveFolder = [p, &state] {
        try {
            return p.saveFolder();
        } catch (const std::exception&) {
            // Read at the moment of failure, unlike e.documentsDir, which was copied when the
            // environment was built.
            return state.DocumentsDir;
        }
    };
    e.silentPdf = p.silentPdf;
    e.msgs = p.msgs;
    e.shell = p.shell;
    e.document = &state.document();
    return e;
}

// The document window is the QObject parent, so it deletes this object along with its other
// children.
TAccountWiring::TAccountWiring(IDocumentWindow& doc, std::function<TInvoiceEnv()> env,
                               vort::sheet::TFCustomPreview* preview, vort::IMessageService& msgs)
    : QObject(doc.window()), doc_(doc), env_(std::move(env)), preview_(preview), msgs_(msgs)
{
    setObjectName(QStringLiteral("AccountWiring"));
    if (preview_) {
        adapter_ = std::make_unique<TPreviewAdapter>(*preview_);
        // The preview outlives the frame: a frame already gone leaves the button without effect.
        preview_->setExcelAction(3, [this] {
            if (HostedFrame)
                HostedFrame->spdExcelClick();
        });
    }
}

void TAccountWiring::installTemplate(const QString& homeDir)
{
    // homeDir is captured by value because the work may run after the caller's string is gone.
    vort::firstpaint::whenShown([homeDir] {
        try {
            installAccountTemplate(homeDir);
        } catch (const std::exception&) {
            // The invoice reports the missing template itself.
        }
    });
}

// The button's callback captures this, so it must be cleared here or a later click would reach a
// destroyed object.
TAccountWiring::~TAccountWiring()
{
    if (preview_)
        preview_->setExcelAction(3, nullptr);
}

// An empty env_ yields a default environment instead of a throwing call. A message service already
// set is kept, whereas the preview callback is always replaced.
TInvoiceEnv TAccountWiring::fullEnv()
{
    TInvoiceEnv e = env_ ? env_() : TInvoiceEnv{};
    if (!e.msgs)
        e.msgs = &msgs_;
    // Checks preview_ at each call. It captures this, so the environment must not be used after
    // the wiring is destroyed.
    e.preview = [this]() -> vort::writers::IPreviewTarget* { return preview_ ? adapter_.get() : nullptr; };
    return e;
}

// A window lacking a toolbar or service menu just misses that command. Each call adds new actions,
// so a second call would duplicate them.
void TAccountWiring::addLaunchers()
{
    if (QToolBar* bar = doc_.toolBar()) {
        spdAccount = bar->addAction(QStringLiteral("Счёт на оплату"));
        spdAccount->setObjectName(QStringLiteral("spdAccount"));
        spdAccount->setToolTip(QStringLiteral("Счёт на оплату"));
        connect(spdAccount, &QAction::triggered, this, &TAccountWiring::spdAccountClick);
    }
    if (QMenu* menu = doc_.serviceMenu()) {
        MAccount = menu->addAction(QStringLiteral("Выписать счёт"));
        MAccount->setObjectName(QStringLiteral("MAccount"));
        connect(MAccount, &QAction::triggered, this, &TAccountWiring::spdAccountClick);
    }
}

void TAccountWiring::setButtonVisible(bool visible)
{
    if (spdAccount)
        spdAccount->setVisible(visible);
}

void TAccountWiring::spdAccountClick()
{
    runLauncher(doc_.window(), QStringLiteral("spdAccount"),
                [this](TDynamic_Form* host) -> QWidget* {
                    auto* f = new TFAccount(fullEnv(), host);
                    HostedFrame = f;
                    f->setDarkTheme(darkTheme && darkTheme());
                    // With host as the context object, the connection ends when the dialog is
                    // destroyed.
                    connect(f, &TFAccount::closeRequested, host, [host] { host->done(QDialog::Rejected); });
                    return f;
                },
                msgs_);
}

// The caller owns the result, already entered through FrameEnter, and should release it before
// this wiring goes.
std::unique_ptr<TAccountInvoice> TAccountWiring::makeHeadless()
{
    auto inv = std::make_unique<TAccountInvoice>(fullEnv());
    inv->FrameEnter();
    return inv;
}
