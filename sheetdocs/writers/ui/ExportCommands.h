#pragma once
#include "sheetdocs/writers/ExportPipeline.h"

#include <memory>

class TDocGrid;

namespace vort::sheet {
class TFCustomPreview;
}

// The print preview window as the output commands drive it.
class TPreviewAdapter : public vort::writers::IPreviewTarget {
public:
    explicit TPreviewAdapter(vort::sheet::TFCustomPreview& preview) : preview_(preview) {}
    void LoadFile(const QString& path) override;
    void LoadFile(const QString& path, const QString& shownAs) override;
    void setExcelCode(int code) override;
    void showModal() override;
    void print() override;
    void exportPdf(const QString& folder, const QString& fileName) override;

private:
    vort::sheet::TFCustomPreview& preview_;
};

// The four output commands of the main window: spdExcelClick, spdPreViewClick, spdPrintClick and
// spdPDFClick. The last writer frame stays alive until the next command, as the workbook command
// leaves it.
class TExportCommands {
public:
    TExportCommands(vort::writers::TExportContext ctx, const TDocGrid& grid, vort::sheet::TFCustomPreview* preview);

    vort::writers::TExportContext& context() { return ctx_; }

    void spdExcelClick();
    void ExportExcel();
    void PreviewAndExportPDF(int action);
    void spdPreViewClick() { PreviewAndExportPDF(0); }
    void spdPrintClick() { PreviewAndExportPDF(1); }
    void spdPDFClick() { PreviewAndExportPDF(2); }

    const vort::writers::TFrameExcel* FrameExcel() const { return frame_.get(); }

private:
    // A failure after the checks goes to the general error report.
    void report(const std::exception& e);

    vort::writers::TExportContext ctx_;
    const TDocGrid& grid_;
    vort::sheet::TFCustomPreview* preview_;
    std::unique_ptr<vort::writers::TFrameExcel> frame_;
};
