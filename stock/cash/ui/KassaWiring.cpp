/*
 * Puts the cash book's launchers into the document window's tool bar and service menu and opens
 * the book when one is used. A click opens the cash connection, compares the people lists, builds
 * the frame inside a host window and closes the connection once the launch returns. The
 * constructor's dialog functions, the hooks filled in from outside and the values gathered by
 * env() meet in the frame at that moment. The frame is remembered in a guarded pointer, so the
 * preview's Excel button can run its report again while it exists.
 */
#include "stock/cash/ui/KassaWiring.h"
#include "estimate/ui/DocumentWindow.h"

#include "platform/AfterFirstPaint.h"
#include "platform/ui/Dynamic_Form_f.h"
#include "sheetdocs/writers/ui/ExportCommands.h"
#include "workbook/ui/FCustomPreview_f.h"
#include "dbstore/SettingKeys.h"
#include "dbstore/Settings.h"
#include "sheetdocs/cashreport/KassaSheet.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "parties/PartiesSync.h"
#include "platform/Services.h"

#include <QAction>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QToolBar>

namespace vort::stock::cash {

TKassaWiring::TKassaWiring(TKassaPlaces places, QObject* parent)
    : QObject(parent), p_(std::move(places)), preview_(p_.preview)
{
    // The job captures only the home folder by value, so it can still run if this object has been
    // destroyed before the first paint.
    vort::firstpaint::whenShown([home = p_.state->home().dir()] {
        try {
            vort::cashreport::installKassaTemplate(home);
        } catch (const std::exception&) {
            // The report names the missing template itself.
        }
    });
    setObjectName(QStringLiteral("KassaWiring"));
    if (preview_) {
        adapter_ = std::make_unique<TPreviewAdapter>(*preview_);
        // The preview's Excel button writes the report again from the cash book that is open.
        preview_->setExcelAction(5, [this] {
            if (ActiveFrame)
                ActiveFrame->ToolExcelClick();
        });
    }
    chooseCashBase = [this](const QString& folder) {
        return QFileDialog::getOpenFileName(window(), QString(), folder,
                                            QStringLiteral("Кассовая книга Ворт (cashbase.db)"));
    };
    chooseCopy = [this](const QString& file) {
        return QFileDialog::getSaveFileName(window(), QString(), file, QStringLiteral("База (*.db)"));
    };
    if (QToolBar* bar = p_.doc ? p_.doc->toolBar() : nullptr) {
        spdKassaBook = bar->addAction(QStringLiteral("Касса"));
        spdKassaBook->setObjectName(QStringLiteral("spdKassaBook"));
        spdKassaBook->setToolTip(QStringLiteral("Касса"));
        connect(spdKassaBook, &QAction::triggered, this, &TKassaWiring::spdKassaBookClick);
        // If the setting can't be read, the button stays visible, which is the default state of a
        // QAction.
        try {
            spdKassaBook->setVisible(settingsOf(*p_.state)->get(setting::cashBookShown));
        } catch (const std::exception&) {
        }
    }
    if (QMenu* menu = p_.doc ? p_.doc->serviceMenu() : nullptr) {
        MKassaBook = menu->addAction(QStringLiteral("Кассовая книга"));
        MKassaBook->setObjectName(QStringLiteral("MKassaBook"));
        connect(MKassaBook, &QAction::triggered, this, &TKassaWiring::spdKassaBookClick);
    }
}

QWidget* TKassaWiring::window() const
{
    return p_.doc ? p_.doc->window() : nullptr;
}

// The Excel handler captures this object, so it must be taken out of a preview that outlives it.
// If the preview was freed first, preview_ is already null and nothing is called.
TKassaWiring::~TKassaWiring()
{
    if (preview_)
        preview_->setExcelAction(5, nullptr);
}

void TKassaWiring::setButtonVisible(bool visible)
{
    if (spdKassaBook)
        spdKassaBook->setVisible(visible);
}

TKassaEnv TKassaWiring::env()
{
    TKassaEnv e;
    e.module = p_.module;
    e.state = p_.state;
    e.kassa = &kassa_;
    e.msgs = p_.msgs;
    e.shell = p_.shell;
    e.mainCustomer = p_.mainCustomer;
    e.docDate = p_.docDate;
    e.contractor = p_.contractor;
    e.nameWork = p_.nameWork;
    e.saveFolder = p_.saveFolder;
    e.customersChanged = p_.customersChanged;
    e.mainObject = [doc = p_.doc] { return doc ? doc->object() : QString(); };
    e.silentPdf = p_.silentPdf;
    // The check runs at each call, not when the environment is built: adapter_ refers to the
    // preview object and must not be handed out after that object is gone.
    e.preview = [this]() -> writers::IPreviewTarget* { return preview_ ? adapter_.get() : nullptr; };
    return e;
}

void TKassaWiring::spdKassaBookClick()
{
    TModuleSQL& m = *p_.module;
    // A failure to open the connection or compare the people is shown to the user, and no host
    // appears. The connection is closed here as well, because the comparison may fail after a
    // successful opening.
    try {
        m.FDConnectionCash.open();
        ComparePeopleToCash(m);
    } catch (const AppError& e) {
        p_.msgs->error(e.message(), e.caption());
        m.FDConnectionCash.close();
        return;
    }
    const QRect work = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                        : QRect(0, 0, 1280, 800);
    HostOptions o;
    // A work area 800 high gives 733, while one 500 high would give 433 and is raised to 480.
    const int height = std::max(480, work.height() - 67);
    // The callback writes o.fixedClient through a reference, because the width is known only once
    // the frame exists. So o must stay alive for the whole launch.
    launchInHost(
        window(), QStringLiteral("FormKassaBook"),
        QStringLiteral("Касса  ") + QDir::toNativeSeparators(p_.state->CashBasePath),
        [this, &o, height](TDynamic_Form* host) -> QWidget* {
            TKassaFrameHooks h;
            // The hooks are copied at each launch, so one replaced while the book is open takes
            // effect at the next opening.
            h.chooseCashBase = chooseCashBase;
            h.chooseCopy = chooseCopy;
            h.setHostCaption = [host](const QString& c) { host->setWindowTitle(c); };
            h.soldMaterials = soldMaterials;
            // Without a usable account key the exchange items stay disabled.
            const bool mobile = !mobileAvailable || mobileAvailable();
            h.getMobile = mobile ? getMobile : nullptr;
            h.postMobile = mobile ? postMobile : nullptr;
            h.darkTheme = p_.darkTheme;
            auto* f = new ::TKassaBook(env(), std::move(h), host);
            ActiveFrame = f;
            ActiveHost = host;
            // The host is as wide as its frame and as tall as the work area allows.
            o.fixedClient = QSize(f->sizeHint().width(), std::max(height, f->minimumSizeHint().height()));
            f->FrameEnter();
            if (shown)
                shown(f);
            return f;
        },
        *p_.msgs, o);
    // The connection is held open for the whole launch, since the frame works on it. A failure to
    // close it ends the click without a message.
    try {
        m.FDConnectionCash.close();
    } catch (const std::exception&) {
    }
}

} // namespace vort::stock::cash
