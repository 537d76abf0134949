#pragma once
#include "parties/ui/PartyEnv.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;
namespace vort::parties {
class TRequisitesCard;
}

// The contractor directory: one contractor at a time, chosen in the box, with its names, phone,
// e-mail, address and requisites; changes are saved when another one is chosen or on closing.
class TPodryadList : public QWidget {
    Q_OBJECT
public:
    TPodryadList(vort::parties::TPartyEnv& env, QWidget* parent = nullptr);

    void AddContractorToCash();
    void ReadBaseContractor();
    void UpdateBase(const QString& id);
    void WriteContractorBox();
    void AddPodryad(const QString& name);
    void ComboBoxPodryadSelect(int index);
    void btnAddClick();
    void btnDelRowClick();
    void btnClearClick();
    void btnCloseClick();
    void spdUridDanClick();
    void CheckBoxINNClick(QCheckBox* box);
    void TimerAddPodryadTimer();
    bool pending() const;

    QComboBox* ComboBoxPodryad;
    QLineEdit *Edit3, *Edit4, *Edit16, *Edit8, *Edit17, *Edit13, *Edit12, *Edit15, *Edit14, *Edit9, *Edit10, *Edit11,
        *Edit5;
    QPlainTextEdit *Edit7, *Edit6, *Memo1;
    QCheckBox *CheckBoxINN, *CheckBoxOGRN, *CheckBoxBank, *CheckBoxAccount, *CheckBoxKorAccount, *CheckBoxBIK,
        *CheckBoxKPP, *CheckBoxCertificate, *CheckBoxPasport, *CheckBoxUridDan;
    QPushButton* spdUridDan;
    QToolButton *btnClear, *btnDelRow, *btnAdd;
    QPushButton* btnOk;     // hidden; enabled while changes are pending
    QLineEdit* SpinBox1;    // hidden; the shown contractor's id
    QPushButton* btnClose;
    QTimer* TimerAddPodryad;
    // The text the main window's contractor box had when the directory was opened from it.
    QString offeredName;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void markPending();
    void clearFields(bool withBox);
    void showContractor(const std::optional<vort::parties::TContractor>& c,
              const std::optional<vort::parties::TRequisites>& r);

    vort::parties::TRequisitesCard* requisites_ = nullptr;
    vort::parties::TPartyEnv& env_;
    vort::parties::TPartyStore store_;
    bool loading_ = false;
    QString shownName_;  // the short name the shown contractor was loaded with
};

namespace vort::parties {
// The directory in its modal host "FormPodryadList"; offerName starts the one-second offer to add
// that name. Returns the state of the frame's "Добавлять к имени подрядчика в смете".
bool showPodryadList(QWidget* mainWindow, TPartyEnv& env, const QString& offerName = {});
}
