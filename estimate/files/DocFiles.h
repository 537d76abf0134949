#pragma once
#include "estimate/files/DocNumbers.h"
#include "estimate/files/WorkingBase.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>

class TModuleSQL;
struct TMainState;
class ThreadAutosave;
class ThreadDelAutosave;

namespace vort {
class IMessageService;
class SqlDb;
class TPartyReader;
}

namespace vort::docfiles {

// --- Files ---

// The path with ".sim" appended unless it already ends so (any case).
QString withDocSuffix(const QString& path);

// "Файл … уже существует. Заменить его?" for the settled name of a save.
QString replaceQuestion(const QString& path);
// Why a document cannot be saved under this name (too long once the save's temporary suffix is
// added); empty when it can.
QString docFileNameProblem(const QString& path);

// The message for a file that is not a document (not a base, damaged, missing tables).
QString notADocumentMessage(const QString& path);

// Copies the file beside `workingBase`, checks the copy (a base, intact, with the document
// tables) and brings it up to date. Returns the copy's path, ready to be renamed over the working
// base; throws AppError(notADocumentMessage) and leaves nothing behind when the file is refused.
QString prepareDocumentCopy(const QString& path, const QString& workingBase);

// What a document file held when the program last read or wrote it: another program's change
// since then shows as a different content.
struct TSeenFile {
    QString path;  // empty: nothing seen (a document never opened nor saved)
    bool exists = false;
    QByteArray hash;
    friend bool operator==(const TSeenFile&, const TSeenFile&) = default;
};
TSeenFile seenFile(const QString& path);

// Writes a consistent copy of the base to target: a temporary file in the target's folder is
// filled through SQLite, flushed and renamed over the target. Throws AppError on failure.
// Returns what the file holds now (seenFile of the copy before its rename).
TSeenFile saveBaseToFile(vort::SqlDb& base, const QString& target);

// "Файл «…» изменён другой программой. Заменить его?"
QString changedOnDiskQuestion(const QString& path);
// True when another program is writing the file now (a write lock of a base, an exclusive lock).
bool heldByAnotherProgram(const QString& path);
// What the user is told when the file is held.
QString heldMessage(const QString& path);

// --- Recent list (table LastDoc of the people base) ---

// Moves path to the newest place (at most 10 entries); an empty path only reads the list.
// Returns the list newest first, as the menu shows it.
QStringList LastDoc(vort::SqlDb& people, const QString& path);
QStringList recentDocs(vort::SqlDb& people);

// --- The window as the document commands see it ---

class IDocWindow {
public:
    virtual ~IDocWindow() = default;

    // The document as the window holds it now (header, rows, schemes, snapshots are filled by the
    // commands). With autosave the estimate grid's values are taken whatever page is shown.
    virtual TWorkingDoc collectDocument(bool autosave) = 0;
    // The header as shown now, without recomputing anything (numbers, names, folders).
    virtual TDocParams currentParams() { return collectDocument(false).params; }
    // Shows a document read from the working base (header, extras, rows, totals, KS page, schemes).
    virtual void applyDocument(const TReadDoc& doc) = 0;
    // The window's part of a new document: add mode, header fields, grids, extras, KS page, scheme
    // window, coefficient panel.
    virtual void resetForNewDocument() = 0;
    // The working base is empty again: rows that a new document starts with (KS act data).
    virtual void fillNewWorkingBase(vort::SqlDb& working) { (void)working; }
    // The number proposed for a new document.
    virtual void setDocNumber(const QString& number) = 0;

    virtual QString tabCaption() const = 0;
    virtual void setTabCaption(const QString& caption) = 0;
    virtual bool saveEnabled() const = 0;  // spdSave: unsaved changes
    virtual void setSaveEnabled(bool on) = 0;
    virtual int currentPage() const = 0;
    virtual void showPage0() = 0;
    virtual void setDraftIcons(bool draft) { (void)draft; }

    // Dialogs; an empty result means cancelled.
    virtual QString askSaveFileName(const QString& folder, const QString& name, const QString& title) = 0;
    virtual QString askOpenFileName(const QString& folder, const QString& filter, const QString& title) = 0;

    // Menu options and captions for the folder routine (document fields are filled by the caller).
    virtual TFolderInput folderOptions() { return {}; }
    virtual void setAddressCaptions(const QStringList& captions) { (void)captions; }

    virtual void recentListChanged(const QStringList& newestFirst) { (void)newestFirst; }
    virtual void importOldGridFile(const QString& path) { (void)path; }  // ".sme"
    virtual void stopAutosaveTimer() {}
    // A large document's rows read after the first screen: appended at the grid's end (with the
    // brigade rows) while the user already works on the first ones; complete once the last came.
    virtual void appendDocumentRows(const QVector<QStringList>& smeta) { (void)smeta; }
    virtual void documentRowsComplete() {}
    // What takes the rest in when the whole document is needed (save, output, a change of the
    // grid's shape); null: none pending. A window that cannot hold them takes them in at once.
    virtual void setPendingRows(std::function<void()> takeIn) {
        if (takeIn)
            takeIn();
    }
    // Whether the rows the last open left pending are still wanted (no other document since).
    virtual bool rowsPending() const { return false; }
    // The coefficient set now lives in the document's working base (its first save wrote it
    // there): the coefficient panel and the totals read it anew.
    virtual void koefSetMoved() {}
    // After a successful save: the server copy when its option is on.
    virtual void afterSave(const QString& path, const QString& customer) {
        (void)path;
        (void)customer;
    }
};

// The document life cycle of the main window: new, open, save, save as, recent list, autosave.
class TDocFiles {
public:
    // parties reads the customer and contractor rows a saved document keeps and its folders name.
    TDocFiles(TModuleSQL& data, TMainState& state, vort::IMessageService& messages, IDocWindow& window,
              const vort::TPartyReader& parties);
    ~TDocFiles();  // waits for an autosave copy still running
    TDocFiles(const TDocFiles&) = delete;
    TDocFiles& operator=(const TDocFiles&) = delete;

    // The save question before the open document is replaced, asked only while it has unsaved
    // changes; true when the command may go on (a Yes whose save fails or is cancelled stops it).
    // Every command that replaces the document asks through here.
    bool saveQuestion(const QString& text = QStringLiteral("Сохранить файл?"));

    bool createDocument();
    bool createDraft();
    bool openDocument();
    bool openDraft();
    bool save();
    bool saveAs();
    bool openRecent(const QString& caption);

    void CreateNewDoc();
    // Opens a document file; a refused file leaves the open document as it was.
    bool OpenMyFile(const QString& path, bool asDraft);
    // The same with at most firstRows of the estimate's rows read now (the first screen of a large
    // document); the rest follow through loadMoreRows, or at once when the whole is needed.
    bool OpenMyFile(const QString& path, bool asDraft, int firstRows);
    // Reads up to count more of those rows into the window; false when none remain.
    bool loadMoreRows(int count);
    // Writes the window into the working base (the journal entry of an estimate whose file exists).
    void WriteSQLparams(bool autosave);
    QStringList LastDoc();

    // One autosave tick. Returns the started copy thread (deleted when done), or null when nothing
    // was pending or the document pages do not show page 0.
    ThreadAutosave* TimerAutosaveTimer(const QDateTime& now);
    ThreadDelAutosave* TimerDelAutosaveTimer(int days, const QDate& today);
    // The same with the days to keep autosaves as the settings give them.
    ThreadDelAutosave* TimerDelAutosaveTimer();

    QString workingBasePath() const;
    QString autosaveRoot() const;

    // Dialog memory (folders and the name of the save dialog).
    QString saveDialogFolder, saveDialogFileName, openDialogFolder;
    // Folder for a dialog whose own folder is still empty: Path/LastDir, else the documents folder.
    QString firstDialogFolder() const;
    // The folder the next save dialog opens in.
    QString dialogFolder() const { return saveDialogFolder.isEmpty() ? firstDialogFolder() : saveDialogFolder; }

    // The program itself moved the open document's file (the journal): what it holds is still
    // what the window last read or wrote.
    void documentMoved(const QString& path) {
        if (!seen_.path.isEmpty())
            seen_.path = path;
    }

    // Waits for an autosave copy still running (before anything else writes the working base).
    void waitAutosave();

    // A copy of the document as the window holds it now, for a program that has to end after an
    // error: an autosave copy, else (a full or read-only home) a file in the user's private
    // runtime folder. Touches no base of the program. Returns its path, empty when none was written.
    QString writeRecoveryCopy(const QDateTime& now);
    // The folder of recovery copies that did not fit into the home.
    static QString recoveryFolder();

private:
    // New document or new draft: the save question, the draft mark, then CreateNewDoc.
    bool createNew(bool draft);
    TWorkingDoc collectForWrite(bool autosave);
    // replaceConfirmed: the user has just agreed to replace whatever the file holds.
    bool saveTo(const QString& path, bool replaceConfirmed = false);
    void writeDocument(bool autosave, bool journal);
    void prepareFolders(TFolderInput& in);
    // The folders of the current customer and object (the people base when it opens); the open
    // dialog's folder, the address captions and the outputs' base name follow them.
    TFolderResult customerFolders();
    QString docBaseNameFor(const QString& path) const;
    void autosaveDone(bool ok, const QString& error);
    // limit < 0: every row still to come.
    void readPendingRows(int limit);

    TModuleSQL& data_;
    TMainState& state_;
    vort::IMessageService& msg_;
    IDocWindow& win_;
    const vort::TPartyReader& parties_;
    QPointer<ThreadAutosave> running_;
    // The open document's file as it was read or last written.
    TSeenFile seen_;
    bool autosaveFailed_ = false;
    // The working base's rowid after which the open document's rows are still to be read; 0: none.
    qint64 pendingAfter_ = 0;
    // Temporaries older than this are left by killed runs, never by a save of this one.
    const QDateTime started_ = QDateTime::currentDateTime();
};

} // namespace vort::docfiles
