#pragma once
#include "dbstore/IniFile.h"

#include <QString>
#include <memory>

struct TMainState;

// One setting: where the store keeps it and its one default. Every setting the program reads or
// writes is declared once in dbstore/SettingKeys.h; callers name it by that declaration.
struct TTextKey {
    const char* section;
    const char* key;
    const char* def = "";
};
struct TNumberKey {
    const char* section;
    const char* key;
    qint64 def = 0;
};
struct TSwitchKey {
    const char* section;
    const char* key;
    bool def = false;
};
struct TRealKey {
    const char* section;
    const char* key;
    double def = 0;
};
// A section whose keys are named at run time (a window's switches under its controls' names, a
// server's connection fields, a mail preset's hosts); the defaults live in the caller's table.
struct TKeyFamily {
    const char* section;
};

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
    [[nodiscard]] Batch batch() { return Batch(store_); }

    // Typed settings: a key declared in dbstore/SettingKeys.h, read with its declared default.
    QString get(const TTextKey& k) const;
    qint64 get(const TNumberKey& k) const;
    bool get(const TSwitchKey& k) const;
    double get(const TRealKey& k) const;
    void set(const TTextKey& k, const QString& value);
    void set(const TNumberKey& k, qint64 value);
    void set(const TSwitchKey& k, bool value);
    void set(const TRealKey& k, double value);
    // A key whose default is known only at run time (a place under the home folder, another
    // setting's value, a size from the screen); its declaration names that default.
    QString get(const TTextKey& k, const QString& def) const;
    qint64 get(const TNumberKey& k, qint64 def) const;
    template <class Key>
    bool has(const Key& k) const {
        return store_.ValueExists(QString::fromUtf8(k.section), QString::fromUtf8(k.key));
    }
    template <class Key>
    void remove(const Key& k) {
        store_.DeleteKey(QString::fromUtf8(k.section), QString::fromUtf8(k.key));
    }


    // Any key of a family.
    QString text(const TKeyFamily& f, const QString& key, const QString& def) const;
    qint64 number(const TKeyFamily& f, const QString& key, qint64 def) const;
    bool isOn(const TKeyFamily& f, const QString& key, bool def) const;
    void writeText(const TKeyFamily& f, const QString& key, const QString& value);
    void writeNumber(const TKeyFamily& f, const QString& key, qint64 value);
    void writeSwitch(const TKeyFamily& f, const QString& key, bool value);

    // Rebuilds a restored store at target from the rows of foreign, keeping this store's places
    // (see TSQLiteIniFile::rebuildFrom).
    void rebuildInto(const QString& foreign, const QString& target) const;

private:
    struct FileTag {};
    TAppSettings(FileTag, const QString& path);

    QString homeDir_;
    TSQLiteIniFile store_;
};

// The settings the main window's state carries (made once at start-up); a state made without
// them (a part used alone) gets the store of its home folder.
std::shared_ptr<TAppSettings> settingsOf(const TMainState& state);
