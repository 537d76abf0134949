#pragma once
#include "Sql.h"

#include <QString>
#include <QStringList>

// One local base of the data module: a file name, the statements that create its tables when it
// connects, and, for the cash, mobile-cash and mail bases, the at-rest encryption with the
// account key. The connection opens on first use.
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
    // The account key; empty or "no" counts as absent.
    void setPassword(const QString& key) { password_ = key; }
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
    void close();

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

    QString name_;
    QStringList afterConnect_;
    Cipher cipher_;
    QString fileName_;
    QString password_;
    bool scratch_ = false;
    vort::SqlDb db_;
};

// True when the account key counts as present (not empty and not "no").
bool accountKeyPresent(const QString& key);
