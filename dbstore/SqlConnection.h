#pragma once
#include "platform/Sql.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <memory>

class QTimer;

// One local base of the data module: a file name, the statements that create its tables when it
// connects, and, for the cash, mobile-cash and mail bases, the at-rest encryption with the
// account key. The connection opens on first use.
//
// With the account key such a base is "sealed": the file named here stays encrypted, and SQLite
// works on a plain copy in the private runtime folder (never on the home's disk). The sealed file
// is brought up to date a short while after the last change, and when the connection closes,
// which also removes the plain copy. A copy left by a killed run is sealed back at the next start.
class TSqlConnection {
public:
    enum class Cipher { None, DecryptOnConnect, DecryptOnConnectEncryptOnClose };

    TSqlConnection(QString name, QStringList afterConnect, Cipher cipher = Cipher::None);
    ~TSqlConnection();
    TSqlConnection(const TSqlConnection&) = delete;
    TSqlConnection& operator=(const TSqlConnection&) = delete;

    const QString& name() const { return name_; }
    const QString& fileName() const { return fileName_; }
    // Changing the file of an open connection closes it first.
    void setFileName(const QString& path);
    // The account key; empty or "no" counts as absent. A base open in the clear in the home when a
    // key comes is closed (it reopens through a working copy); a working copy held when the key
    // goes is sealed with the old key first.
    void setPassword(const QString& key);
    bool hasPassword() const;
    bool encryptable() const { return cipher_ != Cipher::None; }
    // A scratch base (the open document's working copy, the undo journal): written at every edit,
    // so kept in a write-ahead log that does not wait for the disk at each commit. Closing it
    // moves the log into the file, so a closed base is one file that can be copied.
    void setScratch(bool on) { scratch_ = on; }
    bool scratch() const { return scratch_; }

    bool connected() const { return db_.isOpen(); }
    // Opens when needed (creating a missing file and its tables) and gives the connection.
    vort::SqlDb& db();
    void open();
    // Closes and, for a sealed base, seals the working copy and removes it.
    void close();
    // Lets go of the connection but keeps a sealed base's working copy (another connection may
    // attach it by workFileName()); close() or sealNow() seals it later.
    void release();

    // The file SQLite works on: the plain working copy of a sealed base, else fileName().
    QString workFileName() const;
    // True when the base is kept sealed (encryptable and a key is set).
    bool sealedBase() const { return encryptable() && hasPassword(); }
    // Brings the sealed file up to date from the working copy now (no-op when not unsealed).
    void sealNow();
    // After a change the sealed file is written once no change came for quietMs, and at the
    // latest maxMs after the first unsealed change (while the event loop runs).
    void setSealDelays(int quietMs, int maxMs) { quietMs_ = quietMs; maxMs_ = maxMs; }

    // Seals back, with the key, every working copy a killed run left in the private folders
    // (runtimedir::privateFolders) and removes it, and then the folders of runs that have ended;
    // copies held by a running connection are left alone. Without a key no copy is touched (it
    // waits for the key), and only the ended runs' folders that hold none go.
    // Returns how many were sealed back.
    static int sealBackLeftCopies(const QString& key);

    // Indexes made after the tables at every connect. A file whose table lacks a column of one
    // (made by another program) keeps working without that index.
    void setIndexes(QStringList sql) { indexes_ = std::move(sql); }
    // Makes the missing ones (after a table was made again), inside the caller's transaction.
    void makeIndexes();

    const QStringList& createStatements() const { return afterConnect_; }
    // The creating statement of a table of this base (names compare without case), or empty.
    QString createStatementOf(const QString& table) const;

    // Encrypts the closed file with the account key when it is a plain base; a base that is
    // already encrypted, missing or not a base is left as it is, and so is any base without a
    // key. Then removes what killed runs left beside the file (its temporary copies).
    void encryptFile();

private:
    void decryptBeforeConnect();
    void afterConnect();
    void unsealToWork();
    void sealWork();
    void dropWork();
    void pollSeal();

    QString name_;
    QStringList afterConnect_;
    QStringList indexes_;
    Cipher cipher_;
    QString fileName_;
    QString password_;
    bool scratch_ = false;
    vort::SqlDb db_;
    QString workPath_;  // set while a sealed base is unsealed
    int lockFd_ = -1;   // held on the working copy's marker while unsealed
    int baseLockFd_ = -1;  // held on the lock beside the sealed file while unsealed
    std::unique_ptr<QTimer> sealTimer_;
    qint64 lastVersion_ = -1, lastChanges_ = -1;
    bool dirty_ = false;
    QElapsedTimer sinceChange_, sinceDirty_;
    int quietMs_ = 1000, maxMs_ = 3000;
};

// True when the account key counts as present (not empty and not "no").
bool accountKeyPresent(const QString& key);
