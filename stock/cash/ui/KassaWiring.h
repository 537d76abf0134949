#pragma once
#include "stock/cash/CashBook.h"
#include "stock/cash/ui/KassaBook_frame.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class IDocumentWindow;
class QWidget;
class TDynamic_Form;
class TModuleSQL;
class TPreviewAdapter;
struct TMainState;

namespace vort {
class IMessageService;
class IShellService;
namespace sheet {
class TFCustomPreview;
}
}

namespace vort::stock::cash {

// What the cash book takes from the main window.
struct TKassaPlaces {
    // The window: the parent of the host and dialogs; its tool bar and "Сервис" menu get the launchers.
    IDocumentWindow* doc = nullptr;
    TModuleSQL* module = nullptr;
    TMainState* state = nullptr;
    IMessageService* msgs = nullptr;
    IShellService* shell = nullptr;
    vort::sheet::TFCustomPreview* preview = nullptr;
    std::function<QString()> mainCustomer, contractor, nameWork, saveFolder;
    std::function<QDate()> docDate;
    std::function<void()> customersChanged;  // the main window's customer and object lists refilled
    std::function<bool()> silentPdf, darkTheme;
};

// How the cash book reaches the main window: the toolbar button "Касса" and the menu item
// "Кассовая книга", the host it opens in, the frame the print preview's Excel button (code 5)
// re-runs, and the hooks other parts fill in.
class TKassaWiring : public QObject {
    Q_OBJECT
public:
    TKassaWiring(TKassaPlaces places, QObject* parent = nullptr);
    ~TKassaWiring() override;

    void spdKassaBookClick();
    // CheckBoxKassaBook of the settings.
    void setButtonVisible(bool visible);

    QAction* spdKassaBook = nullptr;
    QAction* MKassaBook = nullptr;
    QPointer<::TKassaBook> ActiveFrame;
    QPointer<TDynamic_Form> ActiveHost;

    // Filled in by other parts; the frame's buttons stay disabled while a hook is unset.
    std::function<void()> soldMaterials;                // the sold-materials report
    std::function<void(TCashBook&)> getMobile;         // "Загрузить мобильную кассу"
    std::function<void(TCashBook&)> postMobile;        // "Сохранить кассу для Android"
    std::function<bool()> mobileAvailable;              // an account key fit for the exchange
    // File dialogs; the Qt dialogs unless a test replaces them.
    std::function<QString(const QString& folder)> chooseCashBase;
    std::function<QString(const QString& file)> chooseCopy;
    // Called with the frame once it is entered, before the host is shown (tests drive it there).
    std::function<void(::TKassaBook*)> shown;

    TKassaState& kassaState() { return kassa_; }

    // The parent of the host and dialogs: the document window (null: none).
    QWidget* window() const;
private:
    TKassaEnv env();

    TKassaPlaces p_;
    // The preview may go first when the main window frees its children.
    QPointer<vort::sheet::TFCustomPreview> preview_;
    TKassaState kassa_;
    std::unique_ptr<TPreviewAdapter> adapter_;
};

} // namespace vort::stock::cash
