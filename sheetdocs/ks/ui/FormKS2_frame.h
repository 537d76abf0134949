#pragma once
#include "sheetdocs/ks/Ks2Act.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QVBoxLayout;

// The KS-2 act data page: a thin view over TKs2Act. Every user action takes the widgets into the
// logic, runs its handler and shows the result.
class TFormKS2 : public QWidget {
    Q_OBJECT
public:
    TFormKS2(vort::ks::TKs2Act& act, QWidget* parent = nullptr);

    vort::ks::TKs2Act& act() { return act_; }

    // Shows the logic's values, and takes the widgets' values back.
    void load();
    void store();
    void FrameEnter();
    void FrameExit();

    QComboBox *ComboBoxZakaz = nullptr, *ComboBoxPodryad = nullptr, *ComboBoxObject = nullptr,
              *ComboBoxTypeWork = nullptr, *EditDolSdal = nullptr, *EditDolPrinal = nullptr;
    QLineEdit *ZEditAddress = nullptr, *ZEditPhone = nullptr, *ZEditFax = nullptr, *PEditAddress = nullptr,
              *PEditPhone = nullptr, *PEditFax = nullptr, *EditNameWork = nullptr, *AddressWork = nullptr,
              *EditNumDoc = nullptr, *EditSumSmet = nullptr, *EditSummaWord = nullptr, *EditSdal = nullptr,
              *EditPrinal = nullptr, *EditNumKv = nullptr;
    QDateEdit *DateEditContract = nullptr, *DateEditPeriodS = nullptr, *DateEditPeriodPo = nullptr;
    QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr;
    QToolButton *spdWritePodryad = nullptr, *spdWriteZakaz = nullptr;
    QWidget* Panel6 = nullptr;
    QLabel* LabelOutputHint = nullptr;  // how the act is printed and saved
    QPushButton *btnClose = nullptr, *spdZakazAndObject = nullptr, *spdPodryad = nullptr;

private:
    void buildParties(QVBoxLayout* root);
    void buildActData(QVBoxLayout* root);
    void buildExtraInfo(QVBoxLayout* root);
    void buildFooter(QVBoxLayout* root);
    void connectHandlers();
    // Runs a handler of the logic between taking and showing the values.
    template <typename F> void run(F&& handler);
    void edited();

    vort::ks::TKs2Act& act_;
    QList<QWidget*> row3_, row4_;
    bool loading_ = false;
};
