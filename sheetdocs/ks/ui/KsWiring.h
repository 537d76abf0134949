#pragma once
#include "estimate/ui/DocumentWindow.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QScrollArea;
class TFormKS2;
class TInWord;
struct TDocState;
struct TMainState;
class TModuleSQL;

namespace vort {
class IMessageService;
class TPartyReader;
namespace docfiles {
class TDocModelWindow;
}
namespace ks {
class TKs2Act;
class TKs2WindowAdapter;
}
}

// The KS acts in the main window: the kinds' page with the act data frame, its entry and exit,
// the act data of a new or an older document, and the layout rules of the KS kinds.
struct TKsWiringParts {
    TMainState& state;
    TModuleSQL& data;
    TDocState& st;
    TInWord& words;
    vort::docfiles::TDocModelWindow& docWindow;
    vort::IMessageService& messages;
    IDocumentWindow& doc;  // the pages, the parties and the header
    std::function<void()> EnableSave;
    std::function<void()> writeWorkingBase;  // the window into the working base
    std::function<void(int)> setPanel6Height;
    // The page's "Заказчики и объекты" (the older customer card) and "Данные подрядчика" (the
    // contractor directory); each refills the main window's lists before it returns.
    std::function<void()> openCustomers, openContractors;
    // How the act reads the customer, object and contractor directories.
    const vort::TPartyReader& parties;
};

class TKsWiring : public QObject {
    Q_OBJECT
public:
    TKsWiring(TKsWiringParts parts, QObject* parent = nullptr);
    ~TKsWiring() override;

    // The frame on the KS page, or null while the document is no KS act.
    TFormKS2* frame() const;
    vort::ks::TKs2Act* act() const;

    // The kind's close-up for "АКТ КС-2" and "АКТ КС-3": the page once, retitled by kind.
    void kindChosen();
    // The page and its frame go (another kind, a new document of another kind).
    void freePage();

private:
    void ensurePage(const QString& title);
    // The act page scrolled to its head.
    void showHead();
    void pageChanged(int index);
    bool isKsKind() const;
    void openDirectory(const std::function<void()>& open);

    TKsWiringParts p_;
    std::unique_ptr<vort::ks::TKs2WindowAdapter> window_;
    std::unique_ptr<vort::ks::TKs2Act> act_;
    QPointer<QScrollArea> page_;
    QPointer<TFormKS2> frame_;
    int shownPage_ = 0;
};
