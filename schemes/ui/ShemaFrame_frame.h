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

// What the editors show of a scheme beyond its stored rows, kept while another scheme is shown:
// the page chosen, door and window counts as the user left them (a door of zero size is still a
// door), device lines not counted yet, open device pickers, and where the pages were scrolled.
// Per wall, 1-based wall n at index n - 1; a wall beyond the vectors takes what the store says.
struct TShemaView {
    int page = 0;
    QVector<int> doors, windows;
    QVector<QVector<TDevice>> lines;  // empty until the electrics page has been shown
    QVector<int> pickers;
    int wallScroll = 0, electroScroll = 0, sideScroll = 0;
};

// The editors of a room scheme: wall developments, the floor and ceiling plan, and the totals
// with their corrections. One frame serves every scheme of the window: showScheme fills it with
// the scheme of the tab chosen. Every input goes into the store at once, then the totals are
// computed from the stored rows and the document is marked changed. Filling writes nothing.
class TShemaFrame : public QWidget {
    Q_OBJECT
public:
    TShemaFrame(TSchemeStore& store, vort::IMessageService& messages, TShemaHooks hooks, QWidget* parent = nullptr);

    // Shows the scheme of that name: as the caller just read it (opened), else as the store holds
    // it. view: as the editors left it; without one, door and window counts come from the stored
    // rows, or for a scheme just made (fresh) wall 1 has one door. Throws AppError when the store
    // cannot be read, the frame then left as it was.
    void showScheme(const QString& name, bool fresh, const std::optional<TShemaView>& view,
                    std::optional<TScheme> opened = std::nullopt);
    // What showScheme takes back to show this scheme again as it is now.
    TShemaView view() const;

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

private:
    QWidget* buildPlan();
    QWidget* buildTotals();
    void addWallEditors(int from, int to);
    void removeWallEditors(int from);
    void refresh();
    void refreshPlan();
    void refreshPlanAndCorrections();
    void growEditors(int walls);
    void buildDevicePanel();
    void showTotals();
    void stored();
    void storeBox(int n);
    void storeCeil(int n);
    void storeCorrection(int key);
    void showPlanPage(bool show);
    void pageChanged();
    void addElectroEditors(int from, int to);
    void fillEditors();
    void restoreScroll(QScrollArea* area, Qt::Orientation o, int value);

    TSchemeStore& store_;
    QString name_;
    vort::IMessageService& messages_;
    TShemaHooks hooks_;
    TScheme scheme_;
    TShemaView view_;  // as the scheme was shown; the editors made since hold their own state
    TSchemeTotals totals_;
    QVector<TFrameL*> walls_;
    QVector<TFrameEL*> els_;
    QVector<TFrameL*> spareWalls_;  // hidden editors of walls beyond the scheme's, highest first
    QVector<TFrameEL*> spareEls_;
    bool wallsBuilt_ = false, planBuilt_ = false, totalsBuilt_ = false, elBuilt_ = false;
    QVector<TElectroLine> electro_;
    QWidget* wallStrip_;
    QScrollArea* wallScroll_;
    QWidget* elStrip_ = nullptr;
    QScrollArea* elScroll_ = nullptr;
    QScrollArea* side_;
    QWidget* totalsBox_ = nullptr;
    TPlanSketch* sketch_ = nullptr;
    bool filling_ = false;
};

} // namespace vort::schemes::ui
