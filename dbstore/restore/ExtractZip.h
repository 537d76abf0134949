#pragma once
#include "dbstore/restore/BaseArchive.h"

#include <QList>

namespace vort {
class IMessageService;
}

namespace vort::restore {

// What the restore window does, without its widgets: the archive's entries with their labels and
// ticks, and the restore with its question and messages.
class TExtractZip {
public:
    TExtractZip(TRestorePaths paths, QString zipPath, IMessageService& msgs, TRestoreHooks hooks = {});

    // Lists the archive; a missing or damaged archive is said and leaves the list empty.
    void FrameEnter();
    // Asks, restores the ticked entries and reports; true when the bases were replaced.
    bool extract();
    void checkAll() { checked.fill(true); }
    void checkNone() { checked.fill(false); }
    // "Извлечь" is of use only while an entry is ticked.
    bool canExtract() const { return checked.contains(true); }

    QStringList entries;
    QStringList labels;
    QList<bool> checked;

    // The long step of the restore (reading and checking the entries): the window runs it off its
    // thread with a progress bar and a stop button; unset, it runs here.
    using PrepareJob = std::function<std::unique_ptr<TPreparedRestore>(const TRestoreProgress&)>;
    std::function<std::unique_ptr<TPreparedRestore>(const PrepareJob&)> runPrepare;
    TRestoreLimits limits;

private:
    TRestorePaths paths_;
    QString zip_;
    IMessageService& msgs_;
    TRestoreHooks hooks_;
};

} // namespace vort::restore
