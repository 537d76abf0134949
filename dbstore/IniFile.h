#pragma once
#include "platform/Sql.h"

#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// The settings store: an INI file (sections, keys, values) kept in an SQLite base. The program
// reaches it only through TSettings (dbstore/Settings.h), which keeps one of these for the run.
// Section and key names compare without regard to case. Reading a missing file gives the
// defaults and creates nothing; the first write creates the file. A file replaced or removed
// behind an open connection (a restore, a copy over it) is opened afresh at the next access.
// Calls may come from several threads; each is serialised.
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
    // which commits what was written). Nested pairs join the outermost one.
    void BeginUpdate();
    void EndUpdate();

    // BeginUpdate for a scope: its end (an exception included) ends the group as EndUpdate does,
    // so a store kept open for the run is never left inside a transaction.
    class Batch {
    public:
        explicit Batch(TSQLiteIniFile& f) : f_(&f) { f.BeginUpdate(); }
        ~Batch() {
            try {
                commit();
            } catch (...) {
            }
        }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Ends this scope's share now; a failed commit throws.
        void commit() {
            if (auto* f = std::exchange(f_, nullptr))
                f->EndUpdate();
        }

    private:
        TSQLiteIniFile* f_;
    };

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
    // True while the open connection still names the file at fileName_.
    bool sameFileOpen() const;
    std::optional<QString> readRaw(const QString& section, const QString& key) const;
    // The stored text as a whole number (ReadInteger, ReadBool); nullopt when absent or not one.
    std::optional<qint64> readWhole(const QString& section, const QString& key) const;

    QString fileName_;
    mutable std::recursive_mutex mutex_;
    mutable vort::SqlDb db_;
    mutable quint64 openDev_ = 0;
    mutable quint64 openIno_ = 0;
    std::unique_ptr<vort::SqlTransaction> batch_;
    int batchDepth_ = 0;
};
