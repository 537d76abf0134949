#pragma once
#include "estimate/files/DocFiles.h"

#include <QVector>
#include <functional>

class TDocGrid;
class TInWord;
struct TDocState;

namespace vort::docfiles {

// Header controls of the main window that the document state does not hold.
struct TDocHeaderFields {
    QString NumericSmeta = QStringLiteral("1");
    QString ComboBoxZakaz, ComboBoxObject, ComboBoxPodryad, EditNameWork;
};

// The document commands' view of the window, built on the shared models: the estimate grid, the
// brigade grid cells, the document state and the header fields. The widgets follow through the
// hooks (refresh after a read, dialogs, save button, tab caption).
class TDocModelWindow : public IDocWindow {
public:
    TDocModelWindow(TModuleSQL& data, TDocGrid& grid, TDocState& state, TInWord& words);

    // Brigade grid cells (row 0 header, row r - 1 belongs to document row r); may stay null.
    QVector<QStringList>* brigade = nullptr;
    TDocHeaderFields header;
    // Rows 13 to 42 as last read; the fields the document state holds override them on write.
    QStringList extrasRows;
    bool saveOn = false;
    // The window's save button: unsaved changes as the window shows them at this moment (edits
    // enable it without passing through here). Unset: saveOn.
    std::function<bool()> saveButton;
    // Numbers the open document holds per kind (restored when the user goes back to a kind).
    TKindNumbers kindNumbers;

    // Hooks; each may stay empty.
    std::function<void()> onApplied;              // refresh views, KS page by kind, coefficient panel
    // A large document's later rows: `append` puts count rows at the grid's end, told to the view
    // around it; then, with the last, the totals of the whole document.
    std::function<void(int count, const std::function<void()>& append)> onRowsAppended;
    std::function<void()> onRowsComplete;
    std::function<void()> onReset;                // views of a new document, extras and KS page freed
    std::function<void(vort::SqlDb&)> onNewBase;  // default rows of the KS act data
    std::function<void(bool)> onSaveEnabled;      // spdSave and МSaveFile
    std::function<void(const QString&)> onCaption;
    std::function<void(bool)> onDraftIcons;
    // The room-scheme window has a tab; unset: the scheme base exists (no scheme window yet).
    std::function<bool()> hasSchemes;
    // Scheme rows of the opened document that the scheme window could not take: saved back as
    // they are while the store holds none.
    std::function<QVector<QStringList>()> keptSchemeRows;
    std::function<QString(const QString&, const QString&, const QString&)> saveDialog, openDialog;
    std::function<TFolderInput()> folderMenu;
    std::function<void(const QStringList&)> onAddressCaptions, onRecentList;
    std::function<void(const QString&)> onImportOldGrid;
    std::function<void()> onStopAutosave;
    std::function<void(const QString&, const QString&)> onSaved;
    std::function<void()> onKoefSetMoved;  // coefficient panel and totals from the document's set

    TWorkingDoc collectDocument(bool autosave) override;
    TDocParams currentParams() override;
    void applyDocument(const TReadDoc& doc) override;
    void appendDocumentRows(const QVector<QStringList>& smeta) override;
    void documentRowsComplete() override;
    void setPendingRows(std::function<void()> takeIn) override;
    bool rowsPending() const override;
    void resetForNewDocument() override;
    void fillNewWorkingBase(vort::SqlDb& working) override;
    void setDocNumber(const QString& number) override;
    QString tabCaption() const override;
    void setTabCaption(const QString& caption) override;
    bool saveEnabled() const override { return saveButton ? saveButton() : saveOn; }
    void setSaveEnabled(bool on) override;
    int currentPage() const override;
    void showPage0() override;
    void setDraftIcons(bool draft) override;
    QString askSaveFileName(const QString& folder, const QString& name, const QString& title) override;
    QString askOpenFileName(const QString& folder, const QString& filter, const QString& title) override;
    TFolderInput folderOptions() override;
    void setAddressCaptions(const QStringList& captions) override;
    void recentListChanged(const QStringList& newestFirst) override;
    void importOldGridFile(const QString& path) override;
    void stopAutosaveTimer() override;
    void koefSetMoved() override;
    void afterSave(const QString& path, const QString& customer) override;

    // Calculated2 then Calculated1; a coefficient that is not a number leaves the totals as shown.
    void recalculate();

private:
    TModuleSQL& data_;
    TDocGrid& grid_;
    TDocState& st_;
    TInWord& words_;
};

} // namespace vort::docfiles
