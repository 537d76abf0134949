#pragma once
#include "parties/ui/CustomerWindows.h"
#include "parties/ui/PartyEnv.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
namespace vort::parties {
class TRequisitesCard;
}

// The older customer card: the customer list with the chosen customer's objects, the card and the
// address parts side by side; changes are saved before a list, a list button or "Закрыть" acts.
class TZakazAndObject : public QWidget, public vort::parties::TAddressDetailControls {
    Q_OBJECT
public:
    TZakazAndObject(vort::parties::TPartyEnv& env, QWidget* parent = nullptr);

    void FrameEnter();
    void ListBoxZakazClick();
    void ListBoxObjectClick();
    void btnAllObjectClick();
    void btnOKClick();
    void SetNullEdit();
    void spdAddCustomerClick();
    void spdAddObjectClick();
    void spdEditObjectClick();
    void spdDelObjectClick();
    void spdDelZakazClick();
    void spdClearClick();
    void spdAddressClick();
    void spdUridDanClick();
    void CheckBoxRegionClick(QCheckBox* box);
    void EditFIOKeyPress();
    bool EditFIOEnter();
    void EditNoteObectKeyPress();
    void EditNoteObectExit();
    QList<QCheckBox*> allBoxes() const;

    QToolButton *spdAddCustomer, *spdClear, *spdDelZakaz, *spdAddObject, *spdEditObject, *spdDelObject;
    QPushButton* btnAllObject;
    QLineEdit* EditID;
    QListWidget *ListBoxZakaz, *ListBoxObject;
    QLineEdit* EditNoteObect;
    QLineEdit *EditFIO, *EditPhone, *EditFax, *EditEmail, *EditAgent;
    QPlainTextEdit *EditAdress, *MemoPasport;
    QCheckBox *CheckBoxINN, *CheckBoxOGRN, *CheckBoxBank, *CheckBoxAccount, *CheckBoxKorAccount, *CheckBoxBIK,
        *CheckBoxKPP, *CheckBoxCertificate, *CheckBoxPasport;
    QLineEdit *EditINN, *EditOKPO, *EditBank, *EditAccount, *EditKorAccount, *EditBIK, *EditKPP, *EditBoss,
        *EditGlavbuh, *EditCertificate;
    QPushButton* btnOK;
    QPushButton *btnClose, *btnCancel;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QString chosenCustomer() const;
    // The chosen customer's people-base key (0 when none): namesakes are told apart by it.
    qint64 chosenId() const;
    void showCustomer(qint64 id, const QString& name);
    void showChosen();
    void addCustomerItem(const QString& name, qint64 id);
    void reload();
    QList<QWidget*> cardFields() const;

    vort::parties::TRequisitesCard* requisites_ = nullptr;
    vort::parties::TPartyEnv& env_;
    vort::parties::TPartyStore store_;
    bool loading_ = false;
};

namespace vort::parties {
// The KS act page's "Заказчики и объекты": the older card in its modal host "ZakazAndObject";
// afterwards the detail keys go to the main window's menu through applyMenu and its lists are
// refilled.
void showZakazAndObject(QWidget* mainWindow, TPartyEnv& env,
                        const std::function<void(const QString&, bool)>& applyMenu);
}
