#pragma once
#include "schemes/LinkValues.h"
#include "schemes/SchemeCalc.h"
#include "schemes/SchemeStore.h"

#include <QMap>
#include <QVector>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolBar;
class QToolButton;

namespace vort {
class IMessageService;
}

namespace vort::schemes::ui {

class TFrameEL;
class TFrameL;
class TPlanSketch;

// What a scheme frame needs from the window around it.
struct TShemaHooks {
    std::function<void()> EnableSave;
    // Input dialog: caption, prompt, current text; nullopt when cancelled.
    std::function<std::optional<QString>(const QString&, const QString&, const QString&)> askText;
    // The scheme's name changed (tab caption, link panel list).
    std::function<void(const QString&)> renamed;
    // The electrics list of every scheme: 0 print (preview), 1 PDF, 2 workbook opened.
    std::function<void(int)> electroOutput;
};

// One room scheme: wall developments, the floor and ceiling plan, and the totals with their
// corrections. Every input goes into the store at once, then the totals are computed from the
// stored rows and the document is marked changed. Filling from the store writes nothing.
class TShemaFrame : public QWidget {
    Q_OBJECT
public:
    // fresh: a scheme just made (wall 1 starts with one door); otherwise door and window counts
    // come from the stored rows.
    // opened: the scheme as just read from the store by the caller, saving the frame its own read.
    TShemaFrame(TSchemeStore& store, const QString& name, bool fresh, vort::IMessageService& messages,
                TShemaHooks hooks, QWidget* parent = nullptr, std::optional<TScheme> opened = std::nullopt);

    const QString& schemeName() const { return name_; }
    const TSchemeTotals& totals() const { return totals_; }
    TFrameL* wallEditor(int wall) const;  // 1-based, null when absent
    TFrameEL* electroEditor(int wall) const;  // 1-based, null when absent
    // The electrics list as shown (ElectroCalc of the stored device rows).
    const QVector<TElectroLine>& electroList() const { return electro_; }
    void ElectroCalc();

    // SpolaCalc and SStenCalc over the stored rows; results shown.
    void recalc();
    // Rename through the input dialog.
    void spdNameShemClick();
    // The wall count as typed (below 1 becomes 1).
    void CountStenChange(int walls);
    void btnClearBoxClick();
    void btnClearPBoxClick();

    QLabel* labNameShem;
    QToolButton* spdNameShem;
    QSpinBox* CountSten;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QWidget* TabSheet3;  // "Электрика"
    QWidget* PanelDevice;
    // The electrics list and its tools: made when the electrics page is first chosen.
    QTableWidget* GridDevice = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QAction* ToolPrint = nullptr;
    QAction* ToolPDF = nullptr;
    QAction* ToolXLS = nullptr;
    // The pages' controls exist once their page (or the totals beside it) has been shown; null
    // before. The frame keeps the scheme and its totals all the same.
    QLineEdit *L1 = nullptr, *L2 = nullptr, *L3 = nullptr, *L4 = nullptr, *Hp = nullptr;
    std::array<QCheckBox*, 4> CheckBox{};
    std::array<QLineEdit*, 4> KW{}, KH{};
    std::array<QComboBox*, 4> ComboBoxA{}, ComboBoxB{};
    std::array<QCheckBox*, 4> PCheckBox{};
    std::array<QLineEdit*, 4> WPK{};
    QCheckBox* PCheckBoxCircle = nullptr;
    QLineEdit* WPC = nullptr;
    QPushButton* btnClearBox = nullptr;
    QPushButton* btnClearPBox = nullptr;
    // The nine corrected totals by key: result, sign button, correction.
    std::array<QLineEdit*, CorrCount> ed{};
    std::array<QPushButton*, CorrCount> btn{};
    std::array<QLineEdit*, CorrCount> edPop{};
    std::array<QLineEdit*, 4> Sk{}, Pk{}, SPK{}, PPK{};
    QLineEdit* SCircle = nullptr;
    QLineEdit* PMCircle = nullptr;

Q_SIGNALS:
    void totalsChanged();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    QWidget* buildPlan();
    QWidget* buildTotals();
    void addWallEditors(int from, int to, bool fresh, const TScheme& s);
    void removeWallEditors(int from);
    void refresh();
    void refreshPlan();
    void buildDevicePanel();
    void showTotals();
    void stored();
    void storeBox(int n);
    void storeCeil(int n);
    void storeCorrection(int key);
    void showPlanPage(bool show);
    void pageChanged();
    void addElectroEditors(int from, int to, const TScheme& s);

    TSchemeStore& store_;
    QString name_;
    vort::IMessageService& messages_;
    TShemaHooks hooks_;
    TScheme scheme_;
    TSchemeTotals totals_;
    QVector<TFrameL*> walls_;
    QVector<TFrameEL*> els_;
    bool fresh_;
    bool wallsBuilt_ = false, planBuilt_ = false, totalsBuilt_ = false, elBuilt_ = false;
    QVector<TElectroLine> electro_;
    QWidget* wallStrip_;
    QWidget* elStrip_ = nullptr;
    QScrollArea* side_;
    QWidget* totalsBox_ = nullptr;
    TPlanSketch* sketch_ = nullptr;
    bool filling_ = false;
};

} // namespace vort::schemes::ui
