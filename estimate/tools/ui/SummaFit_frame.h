#pragma once
#include "estimate/tools/SummaFitDoc.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace vort {
class IMessageService;
}

namespace vort::estimate::tools {

// What the fitting window needs from the main window.
struct TSummaFitEnv {
    // The document as it stands, read on the main thread when "Считать" is pressed.
    std::function<TFitDocument()> document;
    // Writes the fitted quantities, recomputes the totals, marks the document changed; gives Edit5.
    std::function<long double(const TFitDocument&, const TFitResult&)> apply;
    // "Откат": the document opened again from its file.
    std::function<void()> undo;
    // "Принять": the backup is dropped, the fitted document stays.
    std::function<void()> accept;
    QStringList workUnits, matUnits;  // captions of the unit buttons
    bool materialsEnabled = true;     // materials total above 0 and not the "Zadavaridazeduv" layout
};

// "Корректировка суммы сметы": the wanted sum, the unit lists to leave alone, and the fitting
// run on a worker; the result is applied once on the main thread.
class TSummaFit : public QWidget {
    Q_OBJECT
public:
    TSummaFit(TSummaFitEnv env, vort::IMessageService& messages, QWidget* parent = nullptr);
    ~TSummaFit() override;

    QLineEdit* EditSummaFit;
    QLineEdit* EditSummaResult;
    QProgressBar* ProgressBar1;
    QCheckBox* CheckBoxRab;
    QPlainTextEdit* MemoRab;
    QWidget* ButtonGroupRab;
    QPushButton* btnClearRab;
    QCheckBox* CheckBoxMat;
    QGroupBox* AdvGroupBoxMat;
    QPlainTextEdit* MemoMat;
    QWidget* ButtonGroupMat;
    QPushButton* btnClearMat;
    QPushButton* btnOk;
    QPushButton* btnReturn;
    QPushButton* btnSave;
    QPushButton* btnCancel;

    void btnOkClick();
    void btnReturnClick();
    void btnSaveClick();
    bool running() const { return !thread_.isNull(); }
    bool accepted() const { return accepted_; }

Q_SIGNALS:
    // The job ended (fitted, refused or failed).
    void finished();

private:
    void fitted(const TFitResult& r);
    void closeHost();

    TSummaFitEnv env_;
    vort::IMessageService& msg_;
    TFitDocument doc_;
    QPointer<ThreadCalc> thread_;
    bool accepted_ = false;
};

} // namespace vort::estimate::tools
