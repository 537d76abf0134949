#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>

class TAppSettings;

namespace vort {
class IMessageService;
class SqlDb;
class TPartyReader;
}

// The KS-2 act data page without its widgets: what it shows, how it follows the main window and
// the directories, and how it stores itself in table ks2 of the working base. The document
// package and the journal drive it the same way the page does.
namespace vort::ks {

// What the page reads and sets of the main window.
class IKs2Window {
public:
    virtual ~IKs2Window() = default;
    virtual QStringList customerItems() const = 0;
    virtual QStringList objectItems() const = 0;
    virtual QStringList contractorItems() const = 0;
    virtual QString customerText() const = 0;
    virtual QString objectText() const = 0;
    virtual QString contractorText() const = 0;
    // The box takes the item with that text, or the text itself when there is none.
    virtual void setCustomer(const QString& text) = 0;
    virtual void setObject(const QString& text) = 0;
    virtual void setContractor(const QString& text) = 0;
    virtual QString nameWork() const = 0;
    virtual QString numericSmeta() const = 0;
    virtual QString numericSmetaWord() const = 0;
    virtual QDate docDate() const = 0;
    virtual QString edit5Text() const = 0;
    virtual QString inWordText() const = 0;
    virtual QString tabCaption() const = 0;
    virtual bool docLoading() const = 0;
    virtual void setDocLoading(bool on) = 0;
    virtual void EnableSave() = 0;
};

// The page's controls as values.
struct TKs2Fields {
    QStringList zakazItems, objectItems, podryadItems;
    QString ComboBoxZakaz, ZEditAddress, ZEditPhone, ZEditFax;
    QString ComboBoxPodryad, PEditAddress, PEditPhone, PEditFax;
    int ComboBoxTypeWork = 0;  // 0 "Наименование стройки", 1 "Основание"
    QString EditNameWork, AddressWork;
    bool AddressWorkEnabled = true;
    QString ComboBoxObject, EditNumDoc;
    QDate DateEditContract;  // invalid: empty
    QString EditSumSmet, EditSummaWord;
    QString EditSdal, EditDolSdal, EditPrinal, EditDolPrinal, EditNumKv;
    QDate DateEditPeriodS, DateEditPeriodPo;
    bool forOrganisations = true;  // "Организации"; false: "Собственники"
    // Heights of the layout rows 3 (the acceptor's position) and 4 (the flat number).
    int row3Height = 32, row4Height = 0;
};

class TKs2Act {
public:
    // The directories are read through parties from the people and cash bases (either may be null).
    TKs2Act(IKs2Window& window, vort::SqlDb& working, vort::SqlDb* people, vort::SqlDb* cash,
            const vort::TPartyReader& parties, std::shared_ptr<TAppSettings> settings,
            vort::IMessageService& messages);

    TKs2Fields f;

    // Items of the heading box; the first holds a no-break space as stored documents have it.
    static QStringList typeWorkItems();
    static const QStringList& signerPositions();   // EditDolSdal
    static const QStringList& acceptorPositions(); // EditDolPrinal

    void FrameEnter();
    void FrameExit();
    // The user picked a heading: the name of works (and for a construction its address) follow.
    void ComboBoxTypeWorkSelect();
    // userChoice: picked on the page; otherwise the main window's box changed and the page follows.
    void ComboBoxZakazSelect(bool userChoice);
    void ComboBoxPodryadSelect(bool userChoice);
    // The user picked an object on the page.
    void ComboBoxObjectSelect();
    void ReadBaseZakaz();
    void ReadBaseContractor();
    void rowLayoutChanged();
    void takeContractorAsSender();
    void takeCustomerAsReceiver();
    // A value typed on the page: the document is changed (not while a document loads).
    void userEdited();

    // "Смета № [word-]number, договор № contract" for the heading "Основание".
    QString basisName() const;

private:
    // entry: the page is being entered, so what the document stores stays unless it is empty.
    void readCustomer(bool entry);
    void readContractor(bool entry);
    // Returns whether a value changed.
    bool deriveFromHeading(bool onlyEmpty);
    void markChanged();
    QStringList customerRow(const QString& name);
    QStringList firstObject(const QString& customer);

    IKs2Window& win_;
    vort::SqlDb& working_;
    vort::SqlDb* people_;
    vort::SqlDb* cash_;
    const vort::TPartyReader& parties_;
    std::shared_ptr<TAppSettings> settings_;
    vort::IMessageService& msgs_;
};

} // namespace vort::ks
