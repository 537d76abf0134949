#pragma once
#include "parties/contract/Contract.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QTableWidget;
class QTextCharFormat;
class QTextEdit;
class QToolBar;
class QToolButton;
class TInWord;
class TModuleSQL;
struct TMainState;
class TContract_Preview;

namespace vort {
class IMessageService;
class IShellService;
}

// File, colour and print dialogs of the composer; the program shows Qt's, tests answer them.
struct TContractDialogs {
    // caption, start folder or file, filter, default suffix; empty is Cancel.
    std::function<QString(QWidget*, const QString&, const QString&, const QString&)> openFile;
    std::function<QString(QWidget*, const QString&, const QString&, const QString&, const QString&)> saveFile;
    std::function<std::optional<QColor>(QWidget*, const QColor&)> color;
    std::function<bool(QWidget*, QPrinter&, int pageCount)> print;
    // Shows the preview modally (tests drive it instead).
    std::function<void(TContract_Preview&)> showPreview;
    static TContractDialogs qt();
};

// What the composer takes from the main window.
struct TContractEnv {
    TModuleSQL& m;
    TMainState& state;
    TInWord& words;
    vort::IMessageService& msgs;
    vort::IShellService& shell;
    // Date, contractor, object, work, total, currency and e-mail as the main window has them;
    // the customer box is the composer's own.
    std::function<vort::contract::TContractInputs()> inputs;
    TContractDialogs dialogs;
};

// The contract composer "Договор": template, legend, editor with its tool bar, advance and the
// outputs (document, PDF, print preview).
class TContract : public QWidget {
    Q_OBJECT
public:
    TContract(TContractEnv env, QWidget* parent = nullptr);
    ~TContract() override;

    vort::contract::TContractComposer& composer() { return *composer_; }

    void FrameEnter();
    void btnLoadShablonClick();
    void btnEditClick();  // "Составить договор"
    void btnSaveShablonClick();
    void SpeedButton1Click();
    void btnSaveClick();
    void btnPDFClick();
    void btnPrintClick();
    void btnCloseClick();
    void showLegend(vort::contract::LegendGroup g);
    void insertToken(int line);
    void Edit6Change();
    void EditAvansChange();
    // Applies the size box's text (10 when it is not a number).
    void applySize();
    void openLink(const QString& href);

    QComboBox* cmbFileContract = nullptr;
    QComboBox* ComboBoxZakaz = nullptr;
    QLineEdit* Edit6 = nullptr;
    QDoubleSpinBox* SpinEditAvans = nullptr;
    QLineEdit* EditAvans = nullptr;
    QLineEdit* EditOstatok = nullptr;
    QTextEdit* RichViewEdit1 = nullptr;
    QToolBar* ToolBar = nullptr;
    QAction *actLoadDefault = nullptr, *actSaveDefault = nullptr, *actUndo = nullptr, *actRedo = nullptr;
    QAction *actLeft = nullptr, *actCenter = nullptr, *actRight = nullptr, *actJustify = nullptr;
    QAction *actIndent = nullptr, *actOutdent = nullptr, *actBold = nullptr, *actItalic = nullptr,
            *actUnderline = nullptr, *actColor = nullptr, *actBackColor = nullptr, *actPage = nullptr;
    QFontComboBox* FontBox = nullptr;
    QComboBox* SizeBox = nullptr;
    QPushButton *btnEdit = nullptr, *btnLoadShablon = nullptr, *btnSaveShablon = nullptr, *btnSave = nullptr,
                *btnPDF = nullptr, *btnPrint = nullptr, *btnClose = nullptr;
    QToolButton *btnAll = nullptr, *btnPodryad = nullptr, *btnZakaz = nullptr;
    QTableWidget* Legend = nullptr;
    QPushButton* SpeedButton1 = nullptr;

Q_SIGNALS:
    void closeRequested();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void buildUi();
    void buildToolBar();
    void followCaret();
    void setTemplateSavable(bool on);
    void mergeFormat(const std::function<void(QTextCharFormat&)>& f);
    void setAlignment(Qt::Alignment a);
    void changeIndent(int delta);
    void pickColor(bool background);
    QString saveFolder() const;
    QString templatePathNow() const;
    long double totalNow() const;

    TContractEnv env_;
    std::unique_ptr<vort::contract::TContractComposer> composer_;
    vort::contract::LegendGroup legend_ = vort::contract::LegendGroup::General;
    bool IgnoreChanges = false;
    bool loading_ = false;
    QString lastFolder_;  // where the save dialogs start
};
