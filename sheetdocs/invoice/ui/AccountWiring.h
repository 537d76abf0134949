#pragma once
#include "estimate/ui/DocumentWindow.h"
#include "sheetdocs/invoice/AccountInvoice.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class TFAccount;
class TPreviewAdapter;
class TModuleSQL;
class TInWord;
struct TDocState;
struct TMainState;

namespace vort::sheet {
class TFCustomPreview;
}

// The document window and the data the invoice takes its header, bases and folders from.
struct TInvoicePlaces {
    IDocumentWindow* doc = nullptr;  // its window holds the legal-data menu items
    TModuleSQL* module = nullptr;
    TMainState* state = nullptr;
    TDocState* st = nullptr;
    TInWord* words = nullptr;
    vort::IMessageService* msgs = nullptr;
    vort::IShellService* shell = nullptr;
    std::function<void()> takeHeader;           // the header widgets into the document state
    std::function<vort::SqlDb&()> koef;         // the document's coefficient base
    std::function<QString()> saveFolder;        // may throw: then the documents folder
    std::function<bool()> silentPdf;
    const vort::TPartyReader* parties = nullptr;
};
// The invoice's surroundings read from the window at this moment.
vort::invoice::TInvoiceEnv invoiceEnvFor(const TInvoicePlaces& p);

// How the invoice reaches the main window: its tool button and menu item, the host it opens in,
// the frame the print preview's Excel button (code 3) re-runs, and the invoice without a window
// for the document package and the mail attachments.
class TAccountWiring : public QObject {
    Q_OBJECT
public:
    // env gives the invoice's surroundings at the moment it is opened (preview filled in here).
    // doc: the window the invoice opens over, whose tool bar and "Сервис" menu get the launchers.
    TAccountWiring(IDocumentWindow& doc, std::function<vort::invoice::TInvoiceEnv()> env,
                   vort::sheet::TFCustomPreview* preview, vort::IMessageService& msgs);
    ~TAccountWiring() override;

    // The invoice's template into the home folder where missing; a missing one is reported when used.
    static void installTemplate(const QString& homeDir);
    // Adds "Счёт на оплату" to the window's tool bar and "Выписать счёт" to its "Сервис" menu.
    void addLaunchers();
    // CheckBoxAccount of the settings.
    void setButtonVisible(bool visible);

    void spdAccountClick();
    // An invoice filled as on entry, for callers that write it without showing it.
    std::unique_ptr<vort::invoice::TAccountInvoice> makeHeadless();

    // True under the dark themes (the VAT choice is written in white there).
    std::function<bool()> darkTheme;

    QAction* spdAccount = nullptr;
    QAction* MAccount = nullptr;
    // The frame of the last invoice opened; null once its host is gone.
    QPointer<TFAccount> HostedFrame;

private:
    vort::invoice::TInvoiceEnv fullEnv();

    IDocumentWindow& doc_;
    std::function<vort::invoice::TInvoiceEnv()> env_;
    // The preview may go first when the main window frees its children.
    QPointer<vort::sheet::TFCustomPreview> preview_;
    vort::IMessageService& msgs_;
    std::unique_ptr<TPreviewAdapter> adapter_;
};
