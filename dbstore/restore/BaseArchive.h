#pragma once
#include "platform/Errors.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TSQLiteIniFile;
struct TMainState;

// The archive of the shared bases, "mybase.zip": written at exit, read back by the restore.
namespace vort::restore {

// Where the bases live; the entries are put back by their names, and only into these places.
struct TRestorePaths {
    QString homeDir;
    QString contractPath;  // Path/Contract; taken only inside homeDir
    QString cashBasePath;  // the cash base the running program uses, whatever its file name
    QString accountKey;    // opens a sealed cash entry; empty or "no": none
};

// The settings' archive folder (Path/ZipBase, default HomeDir/Sp) + "/mybase.zip", and the
// contract template (Path/Contract, default HomeDir/Sh/ДОГОВОР НА РЕМОНТ.docx).
QString archivePath(const TSQLiteIniFile& ini, const QString& homeDir);
QString contractPath(const TSQLiteIniFile& ini, const QString& homeDir);

// The places a restore may write, as the restore window takes them when it opens: the home
// folder, the contract template named by the settings (refused by the restore unless it lies in
// the home folder) and the cash base the running program holds. The cash path is never read
// from the settings store here: a restore may have replaced the store since the program started.
TRestorePaths restorePathsFor(const TMainState& state, const TSQLiteIniFile& ini);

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

// Puts the chosen entries back. Every entry must be one of the program's own files (refused by
// name otherwise); the contract template's target must lie in the home folder and be a DOCX or
// RTF file. Temporary files that a killed restore left beside the targets are removed first.
// Every entry is then checked for what it claims to be: a base holding its tables, the cash base
// so whatever its name (checked in memory; a sealed one must open with the account key, a plain
// one is sealed with it before it is written), the contract template a DOCX or RTF document the
// rich-text reader opens. A settings store keeps this installation's cash and template paths.
// Only when all pass are the bases closed and the files moved into place, each by one rename. A
// failure before that changes nothing; a failure while moving puts back the files already moved.
// Throws AppError naming the entry or the path. Returns the files replaced.
QStringList restoreEntries(const QString& zipPath, const QStringList& chosen, const TRestorePaths& p,
                           const TRestoreHooks& hooks = {});

} // namespace vort::restore
