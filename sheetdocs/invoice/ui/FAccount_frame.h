#pragma once
#include "sheetdocs/invoice/AccountInvoice.h"

#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

// The invoice frame: the widgets over TAccountInvoice. Every handler runs in the invoice object;
// the widgets show its fields again after each one.
class TFAccount : public QWidget {
    Q_OBJECT
public:
    TFAccount(vort::invoice::TInvoiceEnv env, QWidget* parent = nullptr);
    ~TFAccount() override;

    vort::invoice::TAccountInvoice& invoice() { return inv_; }
    // Fills the frame from the main window (run once when the frame is first shown).
    void FrameEnter();
    // Light text for the VAT choice under the dark themes.
    void setDarkTheme(bool dark);

    void spdExcelClick();
    void spdPrintClick();
    void spdPDFClick();
    void spdClearClick();

    QAction *spdClear = nullptr, *spdPrint = nullptr, *spdPDF = nullptr, *spdExcel = nullptr;
    QLineEdit* edNumber = nullptr;
    QDateEdit* DateEdit = nullptr;
    QToolButton* spdSumma = nullptr;
    QLineEdit* edSumma = nullptr;
    QComboBox* EditValuta = nullptr;
    QToolButton* spdNamePodr = nullptr;
    QCheckBox* PodryadCheckBoxUridDan = nullptr;
    QComboBox* ComboBoxPodryad = nullptr;
    QCheckBox* ZCheckBoxUridDan = nullptr;
    QComboBox* ComboBoxZakaz = nullptr;
    QTableWidget* StringGridUslug = nullptr;
    QCheckBox* CheckBoxWork = nullptr;
    QCheckBox* CheckBoxMat = nullptr;
    QCheckBox* ToggleSwitch1 = nullptr;
    QLineEdit* EditItogo = nullptr;
    QCheckBox* CheckBoxNDS = nullptr;
    QSpinBox* SpinEditNDS = nullptr;
    QWidget* RadioGroupNDS = nullptr;
    QRadioButton* rbtSumma = nullptr;     // "Сумма + НДС"
    QRadioButton* rbtIncluded = nullptr;  // "НДС в том числе"
    std::array<QLineEdit*, vort::invoice::BankFieldCount> BankEdits{};  // Edit8 ... Edit15
    QPushButton* btnClose = nullptr;

Q_SIGNALS:
    void closeRequested();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void build();
    void buildToolBar(QVBoxLayout* v);
    void buildHead(QVBoxLayout* v);
    void buildParties(QVBoxLayout* v);
    void buildServices(QVBoxLayout* v);
    void buildTotals(QVBoxLayout* v);
    void buildBankDetails(QVBoxLayout* v);
    void connectHandlers();
    void show_();
    void takeFields();
    void gridEdited(int row, int col);

    vort::invoice::TAccountInvoice inv_;
    bool entered_ = false;
    bool showing_ = false;
};
