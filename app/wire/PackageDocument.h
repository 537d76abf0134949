#pragma once
#include "parties/journal/ui/PackageDocument.h"

#include <functional>

class TAccountWiring;
class TContractWiring;
class TDocGrid;
class TDocumentWindow;
class TInWord;
class TKsWiring;
class TOutputWiring;
class TPartiesWiring;
struct TDocState;
namespace vort::docfiles {
class TDocFiles;
class TDocModelWindow;
struct TFolderInput;
}

// The open document of the main window as the journal and the packages see it: the one
// implementation, over the workspace's parts. The parts are held by reference to the workspace's
// own pointers: some are made after this, and a part the window frees is null from then on.
class TPackageDocument final : public IPackageDocument {
public:
    struct Parts {
        TDocumentWindow*& win;
        TMainState& state;
        TModuleSQL& bases;
        TDocState& st;
        TDocGrid& grid;
        TInWord& words;
        vort::docfiles::TDocModelWindow*& docWin;
        vort::docfiles::TDocFiles*& docFiles;
        TOutputWiring*& output;
        vort::sheet::TFCustomPreview*& preview;
        TPartiesWiring*& parties;
        TAccountWiring*& invoice;
        TKsWiring*& ks;
        TContractWiring*& contract;
        std::function<void(vort::docfiles::TFolderInput&)> folderMenu;
    };
    explicit TPackageDocument(Parts parts) : p_(std::move(parts)) {}

    IDocumentWindow& window() override;
    TMainState& state() override;
    TModuleSQL& bases() override;

    QString baseName() const override;
    void setBaseName(const QString& name) override;
    QString exportBaseName() override;
    bool saveEnabled() const override;
    void setSaveEnabled(bool on) override;
    int kind() const override;
    int layout() const override;
    void setLayout(int layout) override;
    void setNumber(const QString& number, const QString& word) override;
    bool numberFromDate() const override;
    void writeHeader() override;
    void fileMoved(const QString& path, bool draft) override;
    QString documentFolder(const QString& customer, const QString& object) override;

    bool silentPdf() const override;
    void setSilentPdf(bool on) override;
    bool readyForExport() override;
    void writeWorkbook(bool check) override;
    void writePdf(bool fromShownPage) override;
    void preview() override;
    void print() override;
    vort::sheet::TFCustomPreview* pdfPreview() override;
    std::unique_ptr<vort::invoice::TAccountInvoice> headlessInvoice() override;
    void showInvoice() override;
    vort::ks::TKs2Act* ksAct() override;
    void ksActShown() override;
    void freeKsPage() override;

    bool contractAvailable() const override;
    TContractResult writeContract(const TContractJob& job) override;
    void showContract() override;

private:
    Parts p_;
};
