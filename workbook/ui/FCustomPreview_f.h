#pragma once
// The print preview window: shows a workbook file page by page, prints it and exports it to PDF
// on worker threads, and re-runs the export that made the file ("Excel" button).
//
// Use: LoadFile(path); setExcelCode(code); then exec() (show modally), ActionPrintExecute(), or
// PdfSaveDialog.InitialDir/FileName = ...; ActionPdfExecute().

#include "workbook/ui/PreviewJobs.h"
#include "workbook/ui/SheetPreviewer.h"
#include "platform/Services.h"

#include <QDialog>

#include <functional>
#include <map>
#include <memory>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPrinter;
class QProgressBar;
class QPushButton;
class QSlider;
class QToolButton;
class QWidget;

namespace vort::sheet {

class TFCustomPreview : public QDialog {
    Q_OBJECT
public:
    TFCustomPreview(IMessageService& messages, IShellService& shell, QWidget* parent = nullptr);
    ~TFCustomPreview() override;

    // shownAs: the document's own file (its name titles the window and names the PDF) when
    // fileName is a copy written for the preview.
    void LoadFile(const QString& fileName, const QString& shownAs = {});

    // Excel button: the code chooses the export to re-run; the callers register one per code.
    void setExcelCode(int code);
    int excelCode() const;
    void setExcelAction(int code, std::function<void()> action) { ExcelActions[code] = std::move(action); }
    std::map<int, std::function<void()>> ExcelActions;

    // Silent PDF mode of the main window: no file dialog, nothing opened afterwards.
    std::function<bool()> IsSilentPdf;

    // What the PDF save dialog starts with and what it returned.
    struct PdfSaveDialogState {
        QString InitialDir;
        QString FileName;
    } PdfSaveDialog;

    // Dialog hooks (tests replace them; by default the Qt dialogs are shown).
    // Print dialog: configure the printer; set from/to (1-based) when a page range was chosen.
    std::function<bool(QPrinter& printer, int total, bool& range, int& from, int& to)> PrintDialogHook;
    // PDF dialog: returns the chosen file or an empty text on cancel.
    std::function<QString(const QString& initialDir, const QString& fileName)> PdfDialogHook;
    std::function<QString()> OpenDialogHook;

    // Actions of the toolbar.
    void ActionOpenExecute();
    void ActionPrintExecute();
    void ActionPdfExecute();
    // Jobs of the silent PDF mode that were replaced and have not ended yet; the current jobs.
    int retiredPdfJobs() const { return int(retiredPdf_.size()); }
    const TPdfThread* pdfJob() const { return pdfThread_.get(); }
    const TPrintingThread* printJob() const { return printingThread_.get(); }
    void ActionCloseExecute();
    void ActionZoomExecute();
    void tlbXLSClick();
    void btnOpenGeneratedFileClick();
    void btnPdfCancelClick();
    void btnPrintCancelClick();

    // State seen by the tests.
    const Workbook& Xls() const { return *xls_; }
    TSheetPreviewer* MainPreview = nullptr;
    TSheetPreviewer* Thumbs = nullptr;
    QLineEdit* edPage = nullptr;
    QLabel* lblTotalPages = nullptr;
    QToolButton* ToolButtonZoom = nullptr;
    QFrame* PanelZoom = nullptr;
    QSlider* TrackBarZoom = nullptr;
    QWidget *PanelPrinting = nullptr, *PanelPdf = nullptr, *PanelPdfError = nullptr, *PanelPrintingError = nullptr,
            *PanelPrintingOk = nullptr, *PanelPdfOk = nullptr;
    QLabel *lblPrintPage = nullptr, *lblPdfPage = nullptr, *lblPdfError = nullptr, *lblPrintingError = nullptr;
    QProgressBar *PrintProgressBar = nullptr, *PdfProgressBar = nullptr;
    QPushButton *btnPrintCancel = nullptr, *btnPdfCancel = nullptr;
    QAction *ActionOpen = nullptr, *ActionPrint = nullptr, *ActionPdf = nullptr, *ActionZoom = nullptr,
            *ActionClose = nullptr;
    QToolButton* tlbXLS = nullptr;
    QCheckBox* cbAllSheets = nullptr;
    QWidget* PageBox = nullptr;
    TPrintingThread* PrintingThread() const { return printingThread_.get(); }
    TPdfThread* PdfThread() const { return pdfThread_.get(); }
    // PDF jobs started so far; a caller that started one waits for its pdfJobFinished.
    int pdfJobsStarted() const { return pdfSerial_; }
    // Zoom buttons of the zoom panel: 25, 50, 75, 100, 150 percent.
    void zoomButtonClick(int percent);
    bool eventFilter(QObject* o, QEvent* e) override;

    void setVisible(bool visible) override;

Q_SIGNALS:
    // Every PDF job's end, also of one replaced by a later job (job = pdfJobsStarted() at its start).
    void pdfJobFinished(int job, bool ok, const QString& file);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void disableCommonActions();
    void enableCommonActions();
    void refreshPages();
    void showStartPage(int page);
    void showZoom(double zoom);
    void printProgress(int percent, const QString& text);
    void printFinished(bool ok, const QString& message);
    void pdfProgress(int percent, const QString& text);
    void pdfFinished(bool ok, const QString& message);
    bool silentPdf() const { return IsSilentPdf && IsSilentPdf(); }

    IMessageService& messages_;
    IShellService& shell_;
    std::shared_ptr<Workbook> xls_;
    QString openFileName_;
    int DisabledCount = 0;
    bool ChangingZoom = false;
    bool loadFailed_ = false;
    int printSerial_ = 0, pdfSerial_ = 0;  // feedback of a replaced job is told apart
    std::unique_ptr<TPrintingThread> printingThread_;
    std::unique_ptr<TPdfThread> pdfThread_;
    std::vector<std::unique_ptr<TPdfThread>> retiredPdf_;  // silent-mode jobs still running
};

} // namespace vort::sheet
