#pragma once
#include "sheetdocs/writers/ExportInputs.h"
#include "sheetdocs/writers/SheetWriter.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

class TDocGrid;
class TOpenDocument;

namespace vort {
class IMessageService;
class IShellService;
}

// The road from the open document to a workbook file: the checks before any output, the template
// choice, the writer run and the files handed to the shell or the print preview.
namespace vort::writers {

// Refuses unpaired section or sub-section starts and totals (AppError with the warning text and
// the caption "Предупреждение").
void checkSectionPairs(const TDocGrid& grid);
// Refuses a document whose number cell holds text that is not a number (AppError naming the row
// number and the column heading, caption "Ошибка").
void checkNumberCells(const TDocGrid& grid);

// Path of the template for a layout and document kind (by its text): the KS kinds have their own.
QString templatePath(const QString& homeDir, DocLayout layout, const QString& kindText);

// Items of the layout drop-down; the third is the local-estimate heading, first letter capital.
QStringList layoutItems(const QString& editLocal);
QString capitalizeFirst(const QString& s);

// The outputs' base name with its extension replaced ("xlsx", "tmp", "pdf"); characters that a file name
// cannot hold are replaced in the name part.
QString outputPath(const QString& docBaseName, const QString& ext);

// The base name of a document of this kind: the KS-2 and KS-3 acts take their own kind's word
// ("Акт КС-2 №1 от ...") in place of another kind's, or before a name of the user's; the estimate
// and the act keep the name as it is.
QString kindBaseName(const QString& docBaseName, DocKind kind);

// Which output command the column widths are set for.
enum class OutputKind { Workbook, Preview, Print, Pdf };
// The column widths (column, pixels) an output gives the written sheet.
QVector<QPair<int, int>> outputColumnWidths(DocKind kind, DocLayout layout, OutputKind out);
void applyOutputWidths(vort::sheet::Sheet& s, DocKind kind, DocLayout layout, OutputKind out);

// Loads the template and, when the document has rows, runs the writer, which fits its rows to the
// widths of that output. The template stays as it was read when there are none. Throws AppError
// when the template cannot be read.
std::unique_ptr<TFrameExcel> writeDocument(const QString& templateFile, const TExportSources& src,
                                           vort::IMessageService& msgs, OutputKind out = OutputKind::Workbook);

// The print preview as the output commands drive it.
class IPreviewTarget {
public:
    virtual ~IPreviewTarget() = default;
    virtual void LoadFile(const QString& path) = 0;
    // A copy written for the preview, shown under the document's own file name.
    virtual void LoadFile(const QString& path, const QString& shownAs)
    {
        (void)shownAs;
        LoadFile(path);
    }
    virtual void setExcelCode(int code) = 0;
    virtual void showModal() = 0;
    virtual void print() = 0;
    // Folder and proposed file name of the PDF save dialog (name empty: none proposed), then the
    // PDF action.
    virtual void exportPdf(const QString& folder, const QString& fileName) = 0;
};

// A workbook written only to be shown or printed: a file of its own in the program's private
// temporary folder, never beside the customer's documents, removed when this ends. Throws AppError
// when the folder cannot be made.
class TPreviewFile {
public:
    TPreviewFile();
    ~TPreviewFile();
    TPreviewFile(const TPreviewFile&) = delete;
    TPreviewFile& operator=(const TPreviewFile&) = delete;
    const QString& path() const { return path_; }

private:
    QString path_;
};

// What the output commands need of the main window.
struct TExportContext {
    QString homeDir;
    TOpenDocument* document = nullptr;  // its outputs' base name; loading; the autosave held off
    QString templatePath;               // the template the pre-check found for the document
    vort::IMessageService* msgs = nullptr;
    vort::IShellService* shell = nullptr;
    bool silentPdf = false;   // the PDF button's tag is not 0
    int pageIndex = 0;        // the document page shown
    std::function<void()> showFirstPage;          // page 0 and the user view mode
    std::function<void()> writeWorkingBase;       // the whole document into the working base
    std::function<QString()> buildDocBaseName;    // customer and object folders
    std::function<QString()> lastOpenedFile;      // the open dialog's last file
    std::function<TExportSources()> sources;      // the document as the writer reads it
    // Stages of the workbook command for the window to show: step of steps with its text; the
    // last call has step == steps (done, also after a failure). May be empty.
    std::function<void(int step, int steps, const QString& text)> progress;
};

// "Файл «name» уже существует. Заменить его?"
QString replaceWorkbookQuestion(const QString& path);
// A workbook may be written under path: no file is there, the command runs silently (silent PDF
// mode: the program makes its own files again), or the user answers Yes to the question above.
bool mayWriteWorkbook(vort::IMessageService* msgs, const QString& path, bool silent);

// The checks of every output command; false when output must not go on (the reason shown).
bool BeforeSmetaXLS(TExportContext& ctx, const TDocGrid& grid, DocLayout layout, const QString& kindText);
// Writes the workbook next to the document and opens it (not in silent PDF mode). A workbook of
// that name already there is replaced only when the user says so (outside silent PDF mode); No
// leaves it as it is. Returns the file; empty when the user kept the old one or the writer reported
// a failure (nothing is written or opened then).
// The frame is handed back so that it can stay alive until the next output command.
QString ExportExcel(TExportContext& ctx, std::unique_ptr<TFrameExcel>* keep = nullptr);
// Action 0 preview, 1 print, 2 PDF, through the preview; the ".tmp" file is always removed; a
// failure the writer reported stops before anything is shown.
void PreviewAndExportPDF(TExportContext& ctx, const TDocGrid& grid, int action, IPreviewTarget& preview);

} // namespace vort::writers
