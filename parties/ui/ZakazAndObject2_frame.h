#pragma once
#include "parties/ui/CustomerWindows.h"
#include "parties/ui/PartyEnv.h"
#include "parties/PartyRules.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QToolButton;
class TDynamic_Form;
class TZakazAndObject2Uri;
namespace vort::parties {
class TRequisitesCard;
}

// The customer and object directory: the customer list with "Инфо" in every row, and the card of
// one customer with its objects, saved when the user returns to the list.
class TZakazAndObject2 : public QWidget {
    Q_OBJECT
public:
    TZakazAndObject2(vort::parties::TPartyEnv& env, QWidget* parent = nullptr);
    ~TZakazAndObject2() override;

    void FrameEnter();
    void stZakazButtonClick(int col, int row);
    void spdCloseSplitClick();
    void spdAddCustomerClick();
    void spdAddObjectClick();
    void spdDelObjectClick();
    void spdDelZakazClick();
    void spdClearClick();
    void spdUriDanClick();
    void ListBoxObjectClick();
    void CheckBoxINNClick(QCheckBox* box);
    void WriteCustomerAndObject();

    bool cardOpen() const;
    bool cardChanged() const;
    void markChanged();
    TZakazAndObject2Uri* detail() const { return uri_; }
    void closeDetail();
    vort::parties::TLegalFields legalFields() const;
    vort::parties::TLegalTicks legalTicks() const;

    QToolButton *spdClear, *spdDelZakaz, *spdAddCustomer, *spdUriDan, *spdCloseSplit;
    QTableWidget* stZakaz;
    QStackedWidget* pages;
    QWidget* SplitView1;
    QPlainTextEdit *EditFIO, *EditAdress, *MemoPasport;
    QLineEdit *EditPhone, *EditFax, *EditEmail, *EditAgent;
    QCheckBox *CheckBoxINN, *CheckBoxOGRN, *CheckBoxBank, *CheckBoxAccount, *CheckBoxKorAccount, *CheckBoxBIK,
        *CheckBoxKPP, *CheckBoxCertificate, *CheckBoxPasport;
    QLineEdit *EditINN, *EditOKPO, *EditBank, *EditAccount, *EditKorAccount, *EditBIK, *EditKPP, *EditBoss,
        *EditGlavbuh, *EditCertificate;
    QListWidget* ListBoxObject;
    QToolButton *spdAddObject, *spdDelObject, *spdEditObject;
    QLabel* LabelNote;
    QLineEdit* EditNoteObect;
    QPushButton* btnClose;
    int Tag = 0;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void setCardVisible(bool on);
    static void setToolVisible(QToolButton* b, bool on);
    void fillCard(int row);
    qint64 rowId(int row) const;
    QString rowName(int row) const;
    void addListRow(const QString& name, qint64 id);
    // An object of the card's list; its people-base key rides along for a delete.
    void addObjectItem(const QString& name, qint64 id);

    vort::parties::TRequisitesCard* requisites_ = nullptr;
    vort::parties::TPartyEnv& env_;
    vort::parties::TPartyStore store_;
    bool loading_ = false;
    int cardRow_ = -1;
    // The stored values the card keeps when the detail window is not opened for it.
    vort::parties::TCustomerCard stored_;
    QPointer<TDynamic_Form> uriHost_;
    QPointer<TZakazAndObject2Uri> uri_;
    bool entered_ = false;
};

// The card's detail window: address parts, the folder-address switches and the legal-data line.
class TZakazAndObject2Uri : public QWidget, public vort::parties::TAddressDetailControls {
    Q_OBJECT
public:
    TZakazAndObject2Uri(TZakazAndObject2& card, vort::parties::TPartyEnv& env, QWidget* parent = nullptr);

    void load(const vort::parties::TCustomerCard& c);
    void CheckBoxDetailAddressClick(QCheckBox* box);
    void spdAddressClick();
    void spdUridDanClick();
    vort::parties::TAddressParts parts() const;


private:
    QList<QCheckBox*> partBoxes() const;
    void enableAddress(bool on);

    TZakazAndObject2& card_;
    vort::parties::TPartyEnv& env_;
    bool loading_ = false;
};

namespace vort::parties {
// TForm1.spdZakazAndObjectClick: the directory in its modal host "ZakazAndObject"; afterwards the
// eight detail keys are given to the main window's menu items through applyMenu(key, state).
void showZakazAndObject2(QWidget* mainWindow, TPartyEnv& env,
                         const std::function<void(const QString&, bool)>& applyMenu);
}
