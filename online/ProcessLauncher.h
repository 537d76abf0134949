/*
 * Puts the start of another program behind one interface, so that a caller can be given either the
 * launcher that runs a detached process through Qt or the one that merely notes each request and
 * reports success.
 */
#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>

namespace vort::online {

// Starts another program of ours (the update downloader) detached from this one.
class IProcessLauncher {
public:
    virtual ~IProcessLauncher() = default;
    virtual bool startDetached(const QString& program, const QString& workingDir) = 0;
};

class TProcessLauncher : public IProcessLauncher {
public:
    bool startDetached(const QString& program, const QString& workingDir) override {
        return QProcess::startDetached(program, {}, workingDir);
    }
};

class TRecordingLauncher : public IProcessLauncher {
public:
    bool startDetached(const QString& program, const QString& workingDir) override {
        started << program;
        dirs << workingDir;
        return true;
    }
    // Entries at the same index come from the same call.
    QStringList started, dirs;
};

} // namespace vort::online
