#pragma once
#include "platform/Errors.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>
#include <optional>

class TAppSettings;
class TAppSettings;
struct TMainState;

// The archive of the shared bases, "mybase.zip": written at exit, read back by the restore.
namespace vort::restore {

// Where the bases live; the entries are put back by their names, and only into these places.
struct TRestorePaths {
    QString homeDir;
    QString contractPath;  // Path/Contract; taken only inside homeDir
    QString cashBasePath;  // the cash base the running program uses, whatever its file name
    QString accountKey;    // opens a sealed cash entry; empty or "no": none
    // The running program's settings (its places survive a restored store); none: the home's.
    std::shared_ptr<TAppSettings> settings;
};

// The settings' archive folder (Path/ZipBase, default HomeDir/Sp) + "/mybase.zip", and the
// contract template (Path/Contract, default HomeDir/Sh/ДОГОВОР НА РЕМОНТ.docx).
QString archivePath(const TAppSettings& ini, const QString& homeDir);
QString contractPath(const TAppSettings& ini, const QString& homeDir);

// The places a restore may write, as the restore window takes them when it opens: the home
// folder, the contract template named by the settings (refused by the restore unless it lies in
// the home folder) and the cash base the running program holds. The cash path is never read
// from the settings store here: a restore may have replaced the store since the program started.
TRestorePaths restorePathsFor(const TMainState& state, const TAppSettings& ini);

// What an archive entry stands for, by its name.
enum class EntryKind { Contract, Cash, Settings, Base };
struct TEntryTarget {
    EntryKind kind;
    QString path;   // the file it replaces
    QString label;  // "Договор", "Касса", "Настройки", "Материалы", ...
};
// nullopt for any name but the bare names of the program's own files.
std::optional<TEntryTarget> targetFor(const QString& entry, const TRestorePaths& p);

// The label of an entry by its name ("Договор", "Касса", "Настройки", "Материалы", "Документы",
// "Заказчики", "Расценки"), empty for a name the restore does not take.
QString entryLabel(const QString& entry, const TRestorePaths& p);
// The file an entry replaces; nullopt for any name but the known bare names.
std::optional<QString> destinationFor(const QString& entry, const TRestorePaths& p);

// True when path lies inside folder, also once symbolic links of the folders that exist are
// followed (a relative path never does).
bool insideFolder(const QString& path, const QString& folder);

// The tables an entry must hold to replace its file: those that tell each base from the others
// (empty for the contract template).
QStringList tablesOfBase(const QString& entry, const QString& target, const TRestorePaths& p);

// Entry names in archive order. AppError ("Архив \"mybase.zip\" повреждён ...") when the file is
// not a readable zip archive.
QStringList listArchive(const QString& zipPath);

// Writes the archive atomically: each existing file deflated under its bare name, in the given
// order (contract template, cash base, settings copy, listmat.db, mydoc.db, peoplebase.db,
// price.db). Missing files are left out.
void writeBasesArchive(const QString& zipPath, const QStringList& files);

struct TRestoreHooks {
    std::function<void()> closeBases;   // price, people, cash, materials list, journal
    std::function<void()> reopenBases;  // runs also after a failure
};

// How much an entry may inflate to, by what it stands for, whatever the archive declares; and
// the room always left free on the disk that receives it.
struct TRestoreLimits {
    qint64 baseBytes = qint64(1) << 30;         // listmat, mydoc, peoplebase, price
    qint64 cashBytes = qint64(256) << 20;       // checked in memory
    qint64 settingsBytes = qint64(64) << 20;
    qint64 contractBytes = qint64(64) << 20;
    qint64 diskReserve = qint64(64) << 20;
    // The free bytes of a folder's disk; statvfs when unset.
    std::function<qint64(const QString& folder)> freeSpace;

    qint64 limitFor(EntryKind kind) const
    {
        switch (kind) {
        case EntryKind::Cash: return cashBytes;
        case EntryKind::Settings: return settingsBytes;
        case EntryKind::Contract: return contractBytes;
        case EntryKind::Base: break;
        }
        return baseBytes;
    }
};

// The restore stopped by the user before anything was replaced.
class RestoreStopped : public AppError {
public:
    using AppError::AppError;
};

// Progress of the extraction (bytes inflated of the expected total) and the user's stop; both
// looked at from the thread that extracts.
struct TRestoreProgress {
    std::function<void(qint64 done, qint64 total)> onProgress;
    const std::atomic<bool>* cancel = nullptr;
};

// The checked copies of the chosen entries, each beside its target, waiting to be moved into
// place; removed when dropped unused.
class TPreparedRestore {
public:
    ~TPreparedRestore();
    TPreparedRestore(const TPreparedRestore&) = delete;
    TPreparedRestore& operator=(const TPreparedRestore&) = delete;
    struct Item;

private:
    TPreparedRestore();
    void dropTemps();
    std::vector<Item> items_;
    friend std::unique_ptr<TPreparedRestore> prepareRestore(const QString&, const QStringList&, const TRestorePaths&,
                                                            const TRestoreLimits&, const TRestoreProgress&);
    friend QStringList commitRestore(TPreparedRestore&, const TRestoreHooks&);
};

// Puts the chosen entries back, in two steps. Every entry must be one of the program's own files
// (refused by name otherwise); the contract template's target must lie in the home folder and be
// a DOCX or RTF file. Temporary files that a killed restore left beside the targets are removed
// first. Every entry is read no further than its limit (and, on disk, than the free space leaves
// room for) and checked for what it claims to be: a base holding its tables, the cash base so
// whatever its name (checked in memory; a sealed one must open with the account key, a plain one
// is sealed with it before it is written), the contract template a DOCX or RTF document the
// rich-text reader opens. A settings store is rebuilt from its key/value rows and keeps this
// installation's places (TSQLiteIniFile::rebuildFrom). prepareRestore does all that without
// touching the live files (on any thread, stoppable: RestoreStopped); a failure leaves nothing
// behind. commitRestore then closes the bases and moves the files into place, each by one rename;
// a failure while moving puts back the files already moved. Both throw AppError naming the entry
// or the path; commitRestore returns the files replaced.
std::unique_ptr<TPreparedRestore> prepareRestore(const QString& zipPath, const QStringList& chosen,
                                                 const TRestorePaths& p, const TRestoreLimits& limits = {},
                                                 const TRestoreProgress& progress = {});
QStringList commitRestore(TPreparedRestore& prepared, const TRestoreHooks& hooks = {});
// Both steps on the calling thread.
QStringList restoreEntries(const QString& zipPath, const QStringList& chosen, const TRestorePaths& p,
                           const TRestoreHooks& hooks = {}, const TRestoreLimits& limits = {});

} // namespace vort::restore
