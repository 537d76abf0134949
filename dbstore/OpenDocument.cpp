/*
 * Keeps the state of the open document and tells listeners when it changes. The setters compare
 * first, store next and signal last, so a listener that asks back sees the new value. Loading is
 * held through a scope object, and autosave through a claim plus a count of pauses.
 */
#include "dbstore/OpenDocument.h"

TOpenDocument::TOpenDocument(QObject* parent) : QObject(parent) {}

void TOpenDocument::setFile(const QString& path, const QString& baseName)
{
    // Both are in place before either signal, so a listener of one reads the other as it is now.
    const bool fileMoved = fileName_ != path, baseMoved = baseName_ != baseName;
    fileName_ = path;
    baseName_ = baseName;
    if (fileMoved)
        Q_EMIT fileChanged(fileName_);
    if (baseMoved)
        Q_EMIT baseNameChanged(baseName_);
}

void TOpenDocument::clearFile()
{
    setFile({}, {});
}

void TOpenDocument::setBaseName(const QString& baseName)
{
    if (baseName_ == baseName)
        return;
    baseName_ = baseName;
    Q_EMIT baseNameChanged(baseName_);
}

void TOpenDocument::setDraft(bool draft)
{
    if (draft_ == draft)
        return;
    draft_ = draft;
    Q_EMIT draftChanged(draft_);
}

void TOpenDocument::setLoading(bool loading)
{
    if (loading_ == loading)
        return;
    loading_ = loading;
    Q_EMIT loadingChanged(loading_);
}

// Scopes can nest: an inner one finds loading already on and puts it back to on, so only the
// outermost signals the end.
TOpenDocument::LoadingScope::LoadingScope(TOpenDocument& doc) : doc_(doc), before_(doc.isLoading())
{
    doc_.setLoading(true);
}

TOpenDocument::LoadingScope::~LoadingScope()
{
    doc_.setLoading(before_);
}

void TOpenDocument::setAutosaveRunning(bool running)
{
    if (autosaveRunning_ == running)
        return;
    autosaveRunning_ = running;
    Q_EMIT autosaveRunningChanged(running);
}

// A pause blocks new copies only; one already running goes on until endAutosave.
bool TOpenDocument::beginAutosave()
{
    if (autosaveRunning_ || pauses_ > 0)
        return false;
    setAutosaveRunning(true);
    return true;
}

void TOpenDocument::endAutosave()
{
    setAutosaveRunning(false);
}

TOpenDocument::AutosavePause::AutosavePause(TOpenDocument* doc) : doc_(doc)
{
    // With two pauses held, only the first taken and the last released signal.
    if (doc_ && doc_->pauses_++ == 0)
        Q_EMIT doc_->autosavePausedChanged(true);
}

TOpenDocument::AutosavePause::~AutosavePause()
{
    if (doc_ && --doc_->pauses_ == 0)
        Q_EMIT doc_->autosavePausedChanged(false);
}

void TOpenDocument::setBasesChanged(bool changed)
{
    if (basesChanged_ == changed)
        return;
    basesChanged_ = changed;
    Q_EMIT basesChangedChanged(changed);
}
