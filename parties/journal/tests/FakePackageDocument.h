/*
 * Lets tests drive code written against IPackageDocument without a real window's document. The
 * setters write plain fields that the matching getters return, so a test can prepare the state
 * directly and read back what was changed. Output calls append a text to one list in call order
 * and write no file. What this double does not provide answers with null, false or an empty value,
 * so callers meet those branches.
 */
#pragma once
// The open document as the journal and the packages see it, over a fake window: its base name,
// save state, kind and layout kept here; no invoice, KS act or contract composer; the output
// commands asked for are recorded.
#include "estimate/ui/DocumentWindow.h"
#include "parties/journal/ui/PackageDocument.h"
#include "sheetdocs/invoice/AccountInvoice.h"

#include <QStringList>

struct FakePackageDocument : IPackageDocument {
    FakePackageDocument(IDocumentWindow& w, TMainState& s, TModuleSQL& m) : win(w), st(s), module(m) {}

    IDocumentWindow& window() override { return win; }
    TMainState& state() override { return st; }
    TModuleSQL& bases() override { return module; }

    QString baseName() const override { return base; }
    void setBaseName(const QString& name) override { base = name; }
    QString exportBaseName() override { return base; }
    bool saveEnabled() const override { return saveOn; }
    void setSaveEnabled(bool on) override { saveOn = on; }
    int kind() const override { return kindShown; }
    int layout() const override { return layoutShown; }
    void setLayout(int l) override { layoutShown = l; }
    // The number and its word go straight on to the window and are not kept here, so a test has to
    // look for them in the window.
    void setNumber(const QString& number, const QString& word) override {
        win.setNumber(number);
        win.setNumberPrefix(word);
    }
    bool numberFromDate() const override { return false; }
    void writeHeader() override {}
    void fileMoved(const QString&, bool) override {}
    QString documentFolder(const QString&, const QString&) override { return {}; }

    bool silentPdf() const override { return silent; }
    void setSilentPdf(bool on) override { silent = on; }
    bool readyForExport() override { return ready; }
    // The check flag shows up only in the recorded text: true gives "workbook", false gives
    // "workbook unchecked".
    void writeWorkbook(bool check) override { outputs << (check ? "workbook" : "workbook unchecked"); }
    void writePdf(bool fromShownPage) override { outputs << (fromShownPage ? "pdf of the page shown" : "pdf"); }
    void preview() override { outputs << "preview"; }
    void print() override { outputs << "print"; }
    vort::sheet::TFCustomPreview* pdfPreview() override { return previewer; }
    std::unique_ptr<vort::invoice::TAccountInvoice> headlessInvoice() override { return nullptr; }
    void showInvoice() override { outputs << "invoice"; }
    vort::ks::TKs2Act* ksAct() override { return nullptr; }
    void ksActShown() override {}
    void freeKsPage() override {}

    bool contractAvailable() const override { return false; }
    TContractResult writeContract(const TContractJob&) override { return {}; }
    void showContract() override {}

    // The three references are borrowed: the window, state and bases have to outlive this object.
    IDocumentWindow& win;
    TMainState& st;
    TModuleSQL& module;
    // Null until a test sets it; the pointer is not owned and is not deleted here.
    vort::sheet::TFCustomPreview* previewer = nullptr;
    QString base;
    // Export is allowed from the start, so a test of the refusal has to clear ready itself.
    bool saveOn = false, silent = false, ready = true;
    int kindShown = 0, layoutShown = 0;
    QStringList outputs;
};
