#pragma once
#include "parties/contract/Contract.h"
#include "parties/ui/Contract_frame.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class IDocumentWindow;
class QAction;

// How the contract composer reaches the main window: "Договор" on the tool bar (spdContract) and
// in the menu (MContract), its host window, and the composer without a window ("ContractCreate")
// that the document package and the mail attachments use.
class TContractWiring : public QObject {
    Q_OBJECT
public:
    struct TPlaces {
        IDocumentWindow* doc = nullptr;      // its parties, header, tool bar and "Сервис" menu (null: none)
        std::function<long double()> total;  // the estimate total
        std::function<int()> currency;       // EditValuta's item
        // Prepares the save folder and the outputs' base name (the main window's own rule).
        std::function<void()> prepareDocBaseName;
    };
    TContractWiring(TPlaces places, TModuleSQL& m, TMainState& state, TInWord& words, vort::IMessageService& msgs,
                    vort::IShellService& shell, QObject* parent = nullptr);
    // What the composer takes from the main window now.
    vort::contract::TContractInputs inputs() const;
    ~TContractWiring() override;

    // The Param/CheckBoxContract setting of the tool button.
    void setButtonVisible(bool visible);
    void spdContractClick();

    // The composer without a window, as "ContractCreate": the template of the settings (or the
    // one given) loaded, the main window's customer and total, the stored percentage, the tokens
    // filled. The caller replaces "№" and "[дата окончания]" and saves (save / savePdf).
    std::unique_ptr<vort::contract::TContractComposer> ContractCreate(const QString& templatePath = QString());

    QAction* spdContract = nullptr;
    QAction* MContract = nullptr;
    QPointer<TContract> HostedFrame;

private:
    TPlaces places_;
    TContractEnv env_;
};
