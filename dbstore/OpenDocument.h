#pragma once
#include <QObject>
#include <QString>

// The document open in the main window: its file, the base name of the files made from it, its
// draft state, whether it is being loaded, whether an autosave copy is running, and whether the
// shared bases changed since the last archive. One object owns these; every unit asks it and
// changes them only through it, and a change is signalled once (a set to the same value is not
// a change).
class TOpenDocument : public QObject {
    Q_OBJECT
public:
    explicit TOpenDocument(QObject* parent = nullptr);

    // Path of the open .sim; empty while the document was never saved.
    const QString& fileName() const { return fileName_; }
    bool hasFile() const { return !fileName_.isEmpty(); }
    // Base path of the workbooks and PDFs made from the document.
    const QString& baseName() const { return baseName_; }
    bool isDraft() const { return draft_; }
    bool isLoading() const { return loading_; }
    bool basesChanged() const { return basesChanged_; }

    // The document now lives in path; its outputs are named from baseName. Both change together.
    void setFile(const QString& path, const QString& baseName);
    // A new document: no file and no base name yet.
    void clearFile();
    // The outputs of the document are named from another base (a folder chosen by the customer
    // and object, a rate list or a cash report written under its own name).
    void setBaseName(const QString& baseName);
    void setDraft(bool draft);
    void setLoading(bool loading);

    // Loading for the lifetime of the scope; the state before it comes back after, also when the
    // work inside throws.
    class LoadingScope {
    public:
        explicit LoadingScope(TOpenDocument& doc);
        ~LoadingScope();
        LoadingScope(const LoadingScope&) = delete;
        LoadingScope& operator=(const LoadingScope&) = delete;

    private:
        TOpenDocument& doc_;
        bool before_;
    };

    // Autosave: a copy starts only while none runs and nobody holds a pause.
    bool isAutosaveRunning() const { return autosaveRunning_; }
    bool isAutosavePaused() const { return pauses_ > 0; }
    // Claims the autosave for one copy; false while one runs or the autosave is paused.
    bool beginAutosave();
    // The running copy ended (or never started after beginAutosave).
    void endAutosave();

    // Holds the autosave off while a command writes the working base or the outputs from it;
    // released when the scope ends, also when the command throws. No document: holds nothing.
    class AutosavePause {
    public:
        explicit AutosavePause(TOpenDocument* doc);
        ~AutosavePause();
        AutosavePause(const AutosavePause&) = delete;
        AutosavePause& operator=(const AutosavePause&) = delete;

    private:
        TOpenDocument* doc_;
    };
    [[nodiscard]] AutosavePause pauseAutosave() { return AutosavePause(this); }

    // A shared base (customers, rates, cash book, journal...) changed: the archive is due.
    void markBasesChanged() { setBasesChanged(true); }
    // The bases were archived or read afresh.
    void clearBasesChanged() { setBasesChanged(false); }

Q_SIGNALS:
    void fileChanged(const QString& fileName);
    void baseNameChanged(const QString& baseName);
    void draftChanged(bool draft);
    void loadingChanged(bool loading);
    void autosaveRunningChanged(bool running);
    void autosavePausedChanged(bool paused);
    void basesChangedChanged(bool changed);

private:
    void setBasesChanged(bool changed);
    void setAutosaveRunning(bool running);

    QString fileName_;
    QString baseName_;
    bool draft_ = false;
    bool loading_ = false;
    bool autosaveRunning_ = false;
    int pauses_ = 0;
    bool basesChanged_ = false;
};
