#pragma once
#include <QString>

// The private folder (mode 0700) for what must not reach the home's disk in the clear: the plain
// working copies of the encrypted bases and opened mail attachments. $XDG_RUNTIME_DIR/vort8
// (memory-backed), else /dev/shm/vort8-<uid>, else the fallback set by the program (the home's
// Temp, with a warning in the log).
namespace vort::runtimedir {

// Throws AppError when no private folder can be made.
QString path();
void setFallback(const QString& dir);

// The plain working copy of a sealed base: one name per sealed path, so that bases of other
// homes never meet.
QString workCopyFor(const QString& sealedPath);
// A private sub-folder of path() for files a window opens.
QString subFolder(const QString& name);

} // namespace vort::runtimedir
