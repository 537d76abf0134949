#pragma once
#include "dbstore/IniFile.h"

#include <QString>
#include <memory>

struct TMainState;

// The program's settings: the one store of a home folder ("IniFile.db"), kept open for the run.
// The program makes it once when the home folder is known and keeps it; every part that reads or
// writes a setting reaches that same store (one connection), so a value one part writes is what
// the next read of another part gets. Its file, sections and keys are those of every
// installation so far: nothing here renames them.
class TAppSettings {
public:
    // The store of the home folder homeDir: the one the program holds when it holds one, else a
    // store opened for the caller alone (a part used without the program around it).
    static std::shared_ptr<TAppSettings> of(const QString& homeDir);
    // The same for a store named by its full path (pathIn of a home folder, or a copy elsewhere).
    static std::shared_ptr<TAppSettings> ofFile(const QString& path);
    explicit TAppSettings(const QString& homeDir);
    // A store at a file of any name (a rebuilt copy on its way into the home, another program's
    // folder): the same layout and keys.
    static std::unique_ptr<TAppSettings> atFile(const QString& path);

    TAppSettings(const TAppSettings&) = delete;
    TAppSettings& operator=(const TAppSettings&) = delete;

    // The store's file name and where it lies in a folder.
    static QString fileName();
    static QString pathIn(const QString& folder);
    const QString& path() const { return store_.fileName(); }

    // The keys and values themselves (sections and keys as the store names them).
    TSQLiteIniFile& store() { return store_; }
    const TSQLiteIniFile& store() const { return store_; }

    // Writes grouped into one transaction while a Batch lives (one wait for the disk, not one
    // per key); nested batches join the outer one.
    using Batch = TSQLiteIniFile::Batch;

    // Typed settings, each with its one default.
    // Section "Param": a switch of the document window's options.
    bool paramSwitch(const QString& key, bool def) const;
    // Section "View": a switch of the views and printed forms.
    bool viewSwitch(const QString& key, bool def) const;

    // Rebuilds a restored store at target from the rows of foreign, keeping this store's places
    // (see TSQLiteIniFile::rebuildFrom).
    void rebuildInto(const QString& foreign, const QString& target) const;

private:
    struct FileTag {};
    TAppSettings(FileTag, const QString& path);

    QString homeDir_;
    TSQLiteIniFile store_;
};

// The settings of the home folder the main window's state names.
std::shared_ptr<TAppSettings> settingsOf(const TMainState& state);
