#pragma once
#include "platform/Sql.h"

#include <QString>
#include <memory>
#include <optional>

// The settings store: an INI file (sections, keys, values) kept in an SQLite base
// (HomeDir + "/IniFile.db"). Open one, read or write, let it go: there is no long-lived object.
// Section and key names compare without regard to case. Reading a missing file gives the
// defaults and creates nothing; the first write creates the file.
class TSQLiteIniFile {
public:
    explicit TSQLiteIniFile(const QString& fileName);
    ~TSQLiteIniFile();
    TSQLiteIniFile(const TSQLiteIniFile&) = delete;
    TSQLiteIniFile& operator=(const TSQLiteIniFile&) = delete;

    const QString& fileName() const { return fileName_; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    qint64 ReadInteger(const QString& section, const QString& key, qint64 def) const;
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    double ReadFloat(const QString& section, const QString& key, double def) const;
    bool ValueExists(const QString& section, const QString& key) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, qint64 value);
    void WriteBool(const QString& section, const QString& key, bool value);
    void WriteFloat(const QString& section, const QString& key, double value);
    void DeleteKey(const QString& section, const QString& key);

    // Groups the writes that follow into one transaction until EndUpdate (or destruction,
    // which commits what was written).
    void BeginUpdate();
    void EndUpdate();

    // The exact creating script of the store (lines separated by CR LF).
    static QString createScript();

    // True for a key that names a place of this installation: every key of section "Path"
    // (Cashbook, Contract, ZipBase, Smeta, LastDir, ...) and the certificate files ("...CA").
    static bool isPlaceKey(const QString& section, const QString& key);
    // Makes a fresh store at target (which must not exist) from only the section, key and value
    // rows of another store, read without writing to it: nothing else of that file (triggers,
    // views, indexes, other tables) comes along. Place keys are not taken from it: they keep the
    // values of own (left out where own has none). Throws AppError when the other store cannot
    // be read as a settings store.
    static void rebuildFrom(const QString& foreign, const QString& target, const TSQLiteIniFile& own);

    // Every row in the order written: (section, key, value).
    QVector<QStringList> allRows() const;

private:
    // Opens the file when needed; false when it is absent and only read.
    bool ensureOpen(bool forWrite) const;
    std::optional<QString> readRaw(const QString& section, const QString& key) const;
    // The stored text as a whole number (ReadInteger, ReadBool); nullopt when absent or not one.
    std::optional<qint64> readWhole(const QString& section, const QString& key) const;

    QString fileName_;
    mutable vort::SqlDb db_;
    std::unique_ptr<vort::SqlTransaction> batch_;
};
