#pragma once
#include "parties/ui/PartyEnv.h"
#include "parties/ui/PartyFields.h"

#include <QObject>
#include <memory>

class IDocumentWindow;
class QAction;
class QMenu;
class QToolButton;
class QWidget;
class TModuleSQL;
struct TMainState;

namespace vort {
class IMessageService;
namespace docfiles {
struct TFolderInput;
class TDocModelWindow;
}
}

// Where the parties meet the main window.
struct TPartiesPlaces {
    // The window (owner of the directories and of the wiring), its tool bar, file menu, party
    // boxes, pages and header.
    IDocumentWindow* doc = nullptr;
    TModuleSQL* module = nullptr;
    TMainState* state = nullptr;
    QAction* CheckBossDir = nullptr;  // the address items go after it
    std::function<void()> EnableSave;
};

// How customers, objects and contractors reach the main window: the two directory launchers on the
// tool bar, the party boxes' handlers and the button that empties the customer, the menu items of
// the document folders and the legal-data lines, and the older customer card for the KS act page.
class TPartiesWiring : public QObject {
    Q_OBJECT
public:
    struct TParts {
        vort::docfiles::TDocModelWindow* docWindow = nullptr;
        // The window's own number proposal and new-document test, when it has them.
        std::function<void()> proposeNumber;
        std::function<bool()> isNewDocument;
    };
    // parent: the object whose lifetime bounds the hooks in parts (the window when null).
    TPartiesWiring(TPartiesPlaces places, vort::IMessageService& messages, TParts parts,
                   vort::parties::IInputService* input = nullptr, QObject* parent = nullptr);
    ~TPartiesWiring() override;

    vort::parties::TPartyEnv& env() { return env_; }
    TPartyFields& fields() { return *fields_; }
    // The KS act page sets its boxes and handlers here when it exists.
    TPartyFields::THooks& hooks() { return fields_->hooks(); }

    // The folder menu items and the documents folder into a folder request; the captions the lookup found, back.
    void fillFolderInput(vort::docfiles::TFolderInput& in) const;
    void setAddressCaptions(const QStringList& captions);
    bool customerLegalData() const;    // ZCheckBoxUridDan
    bool contractorLegalData() const;  // MPCheckBoxUridDan

    // Launchers: the directory (tool bar), the contractors (tool bar), and the older card that the
    // KS act page's "Заказчики и объекты" opens.
    void spdZakazAndObjectClick();
    void spdPodryadClick();
    void showZakazAndObject();
    // The KS act page's "Данные подрядчика": the directory, then the contractor list refilled.
    void showPodryadForKs();

    QAction* spdZakazAndObject = nullptr;
    QAction* spdPodryad = nullptr;
    QToolButton* spdClearZakaz = nullptr;
    QAction* CheckBoxDetailAddress = nullptr;
    QMenu* MAddress = nullptr;
    QAction *CheckBoxRegion = nullptr, *CheckBoxArea = nullptr, *CheckBoxCity = nullptr, *CheckBoxStreet = nullptr,
            *CheckBoxHouse = nullptr, *CheckBoxApartment = nullptr;
    QAction* ZCheckBoxUridDan = nullptr;
    QAction* MPCheckBoxUridDan = nullptr;

private:
    void buildMenus();
    void applyMenu(const QString& key, bool on);
    QAction* menuItem(const QString& name) const;

    TPartiesPlaces places_;
    std::unique_ptr<vort::parties::IInputService> ownInput_;
    vort::parties::TPartyEnv env_;
    TParts parts_;
    TPartyFields* fields_ = nullptr;
};
