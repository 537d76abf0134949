#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The private folder (mode 0700) for what must not reach the home's disk in the clear: the plain
// working copies of the encrypted bases and opened mail attachments. Each run makes a fresh one
// with an unpredictable name (mkdtemp) under $XDG_RUNTIME_DIR, else /dev/shm (memory-backed), so
// that nobody can put a folder of theirs in its place beforehand; only when no memory-backed
// folder can be made at all, under the fallback set by the program (the home's Temp), with a
// notice once per run. A lock held inside for the run's lifetime tells a folder of a run that
// has ended from one in use.
namespace vort::runtimedir {

// This run's folder, made on first use. Throws AppError when no private folder can be made.
QString path();
void setFallback(const QString& dir);
// Told, once per run, when the plain copies go to the fallback on disk; without it the notice
// goes to the log.
void setFallbackNotice(std::function<void(const QString& text)> notice);
// The memory-backed places tried in turn; by default $XDG_RUNTIME_DIR and /dev/shm. Empty: the
// default again.
void setMemoryParents(const QStringList& parents);

// The plain working copy of a sealed base: one name per sealed path, so that bases of other
// homes never meet.
QString workCopyFor(const QString& sealedPath);
// A private sub-folder of path() for files a window opens.
QString subFolder(const QString& name);

// The private folders of this user where plain copies may wait to be sealed back: this run's,
// those of runs that have ended (ended: removed once sealed back), and the fixed-name folders of
// earlier versions. Only real folders owned by this user and closed to others count.
struct TPrivateFolder {
    QString path;
    bool ended = false;
};
QList<TPrivateFolder> privateFolders();
// Removes a folder of a run that has ended.
void removeEnded(const QString& folder);
// Removes this run's folder when no working copy is held in it (also done at exit).
void removeOwn();

} // namespace vort::runtimedir
