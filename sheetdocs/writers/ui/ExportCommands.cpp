/*
 * Runs the Excel, preview, print and PDF commands by passing the context to the writers pipeline
 * and turning exceptions from it into error messages. The pipeline reaches the preview window
 * through TPreviewAdapter, which forwards each call. Each run first drops the frame kept from the
 * previous one.
 */
#include "sheetdocs/writers/ui/ExportCommands.h"
#include "platform/Failure.h"

#include "platform/Errors.h"
#include "workbook/ui/FCustomPreview_f.h"
#include "platform/Services.h"

using namespace vort;
using namespace vort::writers;

void TPreviewAdapter::LoadFile(const QString& path) { preview_.LoadFile(path); }
void TPreviewAdapter::LoadFile(const QString& path, const QString& shownAs) { preview_.LoadFile(path, shownAs); }
void TPreviewAdapter::setExcelCode(int code) { preview_.setExcelCode(code); }
void TPreviewAdapter::showModal() { preview_.exec(); }
void TPreviewAdapter::print() { preview_.ActionPrintExecute(); }

void TPreviewAdapter::exportPdf(const QString& folder, const QString& fileName)
{
    // The dialog fields are set before the action that uses them; an empty fileName leaves the
    // dialog's current name.
    preview_.PdfSaveDialog.InitialDir = folder;
    if (!fileName.isEmpty())
        preview_.PdfSaveDialog.FileName = fileName;
    preview_.ActionPdfExecute();
}

TExportCommands::TExportCommands(TExportContext ctx, const TDocGrid& grid, sheet::TFCustomPreview* preview)
    : ctx_(std::move(ctx)), grid_(grid), preview_(preview)
{
    // The callback holds this, so this object must stay alive and in place while the preview can
    // call it.
    if (preview_)
        preview_->setExcelAction(1, [this] { spdExcelClick(); });
}

void TExportCommands::report(const std::exception& e)
{
    // An AppError brings its own caption; other exceptions get the general one.
    const auto* app = dynamic_cast<const AppError*>(&e);
    if (ctx_.msgs)
        ctx_.msgs->error(vort::failureText(e), app ? app->caption() : QStringLiteral("Ошибка"));
}

void TExportCommands::spdExcelClick()
{
    const TExportSources probe = ctx_.sources ? ctx_.sources() : TExportSources{};
    if (BeforeSmetaXLS(ctx_, grid_, probe.header.layout, probe.header.kindText))
        ExportExcel();
}

void TExportCommands::ExportExcel()
{
    frame_.reset();
    try {
        writers::ExportExcel(ctx_, &frame_);
    } catch (const std::exception& e) {
        report(e);
    }
}

void TExportCommands::PreviewAndExportPDF(int action)
{
    // Returning before the reset keeps the last frame when there is no preview.
    if (!preview_)
        return;
    frame_.reset();
    TPreviewAdapter adapter(*preview_);
    try {
        writers::PreviewAndExportPDF(ctx_, grid_, action, adapter);
    } catch (const std::exception& e) {
        report(e);
    }
}
