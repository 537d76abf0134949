#include "AccountWiring.h"

#include "Dynamic_Form_f.h"
#include "ExportCommands.h"
#include "FAccount_frame.h"
#include "FCustomPreview_f.h"
#include "Launchers.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

using namespace vort::invoice;

TAccountWiring::TAccountWiring(QWidget* mainWindow, std::function<TInvoiceEnv()> env,
                               vort::sheet::TFCustomPreview* preview, vort::IMessageService& msgs)
    : QObject(mainWindow), mainWindow_(mainWindow), env_(std::move(env)), preview_(preview), msgs_(msgs)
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

TAccountWiring::~TAccountWiring()
{
    if (preview_)
        preview_->setExcelAction(3, nullptr);
}

TInvoiceEnv TAccountWiring::fullEnv()
{
    TInvoiceEnv e = env_ ? env_() : TInvoiceEnv{};
    if (!e.msgs)
        e.msgs = &msgs_;
    e.preview = [this]() -> vort::writers::IPreviewTarget* { return preview_ ? adapter_.get() : nullptr; };
    return e;
}

void TAccountWiring::addLaunchers(QToolBar* bar, QMenu* menu)
{
    if (bar) {
        spdAccount = bar->addAction(QStringLiteral("Счёт на оплату"));
        spdAccount->setObjectName(QStringLiteral("spdAccount"));
        spdAccount->setToolTip(QStringLiteral("Счёт на оплату"));
        connect(spdAccount, &QAction::triggered, this, &TAccountWiring::spdAccountClick);
    }
    if (menu) {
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
    runLauncher(mainWindow_, QStringLiteral("spdAccount"),
                [this](TDynamic_Form* host) -> QWidget* {
                    auto* f = new TFAccount(fullEnv(), host);
                    HostedFrame = f;
                    f->setDarkTheme(darkTheme && darkTheme());
                    connect(f, &TFAccount::closeRequested, host, [host] { host->done(QDialog::Rejected); });
                    return f;
                },
                msgs_);
}

std::unique_ptr<TAccountInvoice> TAccountWiring::makeHeadless()
{
    auto inv = std::make_unique<TAccountInvoice>(fullEnv());
    inv->FrameEnter();
    return inv;
}
