#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class IDocumentWindow;
class TModuleSQL;
struct TMainState;

namespace vort {
namespace sheet {
class TFCustomPreview;
}
namespace invoice {
class TAccountInvoice;
}
namespace ks {
class TKs2Act;
}
}

// The contract composer without its window, as the package and the journal drive it: fill the
// template for the open document, replace the number and the end date, write DOCX or PDF.
struct TContractJob {
    QString templatePath, number, file;
    QDate endDate;
    bool pdf = false;
};
struct TContractResult {
    QString avans, allsum;  // the composer's texts as shown
};

// The open document of the main window as "Мои документы", the document package and the mail's
// package see it: its files and header, "write this kind", the invoice and KS act it carries and
// the contract's text. The workspace implements it once; these units reach no other part of the
// window.
class IPackageDocument {
public:
    virtual ~IPackageDocument() = default;

    // The window's typed face (header, parties, pages, kind, number, totals, menus), the shared
    // state and the bases.
    virtual IDocumentWindow& window() = 0;
    virtual TMainState& state() = 0;
    virtual TModuleSQL& bases() = 0;

    // ---- the open document's files and header
    // The base name of the files made from the document.
    virtual QString baseName() const = 0;
    virtual void setBaseName(const QString& name) = 0;
    // The base name an export of the document would give it now.
    virtual QString exportBaseName() = 0;
    virtual bool saveEnabled() const = 0;
    virtual void setSaveEnabled(bool on) = 0;
    // The document kind and layout as stored (the kind box's and the layout box's items).
    virtual int kind() const = 0;
    virtual int layout() const = 0;
    virtual void setLayout(int layout) = 0;
    // The number and its word, in the header strip and in the header the writers read.
    virtual void setNumber(const QString& number, const QString& word) = 0;
    // The number word follows the document's date.
    virtual bool numberFromDate() const = 0;
    // The header written into the working base.
    virtual void writeHeader() = 0;
    // The open document's file moved elsewhere (a draft made a document or back).
    virtual void fileMoved(const QString& path, bool draft) = 0;
    // The folder a save of a document for this customer and object would choose; the save and
    // open dialogs start there from now on.
    virtual QString documentFolder(const QString& customer, const QString& object) = 0;

    // ---- write this kind
    // Silent PDF mode: the PDF goes under its proposed name without a dialog.
    virtual bool silentPdf() const = 0;
    virtual void setSilentPdf(bool on) = 0;
    // The page shown and the header taken, then the checks an export makes first; false: refused,
    // already told.
    virtual bool readyForExport() = 0;
    // The workbook of the kind shown: with the export's checks, or right away after them.
    virtual void writeWorkbook(bool check = true) = 0;
    // The PDF of the kind shown; fromShownPage: the page shown and the header taken first, as the
    // window's own command does.
    virtual void writePdf(bool fromShownPage = false) = 0;
    virtual void preview() = 0;
    virtual void print() = 0;
    // The preview that writes the PDFs (null: none).
    virtual vort::sheet::TFCustomPreview* pdfPreview() = 0;
    // The payment invoice without its window (null: no invoice here), and its window.
    virtual std::unique_ptr<vort::invoice::TAccountInvoice> headlessInvoice() = 0;
    virtual void showInvoice() = 0;
    // The KS act of the open document (null: none), its page shown anew, and the page taken away.
    virtual vort::ks::TKs2Act* ksAct() = 0;
    virtual void ksActShown() = 0;
    virtual void freeKsPage() = 0;

    // ---- the contract's text
    virtual bool contractAvailable() const = 0;
    // Throws AppError (no composer, a template that cannot be loaded, a file not written).
    virtual TContractResult writeContract(const TContractJob& job) = 0;
    virtual void showContract() = 0;
};
