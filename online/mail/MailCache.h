#pragma once
#include "MailSession.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace vort {
class SqlDb;
}

namespace vort::mail {

// ---- folder names ----

// Mailbox names travel in IMAP's modified UTF-7 ("&BCAEMAQxBD4EQgQw-" is "Работа").
QString decodeMailboxName(const QByteArray& raw);
QByteArray encodeMailboxName(const QString& name);

struct FolderDisplay {
    QString name;    // nameboxrus
    int numPos = 99;
};
// The Russian display name of a (decoded) server name and its place in the tree.
FolderDisplay displayFolderName(const QString& serverName);

// The five provider domains whose folders are named "SentBox", "DraftBox"... (a setting).
QStringList boxNamingDomains();
// Server name from a display path when no folders row names it: the fixed reverse table, the
// provider family decided by the login's domain being one of the family's (not by containment).
QString reverseFolderName(const QString& displayPath, const QString& login);

// ---- rows ----

struct FolderRow {
    QByteArray namebox;  // raw server name
    QString nameboxrus;
    QString separator;
    int numPos = 99;
};

struct MessageRow {
    QString emailto, namefrom, emailfrom, subject, body, attachment, date, flag, messId, uId, datecompare;
    qint64 numMess = 0;
    QString isNew;  // "1" from the new-mail check, empty text once shown, null otherwise
    bool newIsNull = true;
};

// The flag text of a message: the system flags that are set, in their fixed order.
QString flagText(const QStringList& flags);
// A cache row from a message's summary (headers parsed here; the body is fetched when shown).
MessageRow rowFromSummary(const ImapSummary& s, qint64 numMess);
// Parsed header fields; date text and the 14-digit date key as the row wants them.
MessageRow rowFromHeader(const QByteArray& header);

// ---- the base ----

// The tables `folders` and `messages` of mail.db for one account. Every value is bound; each
// batch is one transaction.
class TMailCache {
public:
    TMailCache(vort::SqlDb& db, QString account);
    // Adds what older bases lack (the UIDVALIDITY per folder).
    static void upgrade(vort::SqlDb& db);

    const QString& account() const { return account_; }

    QVector<FolderRow> folders() const;  // ordered by numPos, then row order
    void replaceFolders(const QVector<FolderRow>& rows);
    // The raw server name of a display path, through the account's folders rows.
    std::optional<QByteArray> serverNameOf(const QString& displayPath) const;
    QString separator() const;  // of the first row, "." when there is none
    void setSyncDate(const QByteArray& box, const QDate& day);
    quint32 uidValidity(const QByteArray& box) const;
    void setUidValidity(const QByteArray& box, quint32 v);

    bool hasMessages(const QByteArray& box) const;
    QSet<quint32> cachedUids(const QByteArray& box) const;
    quint32 maxUid(const QByteArray& box) const;
    void insertMessages(const QByteArray& box, const QVector<MessageRow>& rows);
    // Removes the rows of these UIDs; rows without a UID (kept copies of sent mail) stay.
    int deleteUids(const QByteArray& box, const QSet<quint32>& uids);
    // Removes every row of the folder that has a UID (a mailbox whose UIDs are no longer valid).
    void dropServerRows(const QByteArray& box);
    QVector<MessageRow> messages(const QByteArray& box) const;  // in table order
    void clearNew(const QByteArray& box, const QString& messId);
    // One row with its body: by UID when the message has one, else by Message-ID among the rows
    // without a UID (kept copies of sent mail), so that messages sharing a Message-ID stay apart.
    std::optional<MessageRow> message(const QByteArray& box, const QString& uId, const QString& messId) const;
    // Keeps a downloaded message: its source as stored (Base64 lines) and its attachment names.
    void storeBody(const QByteArray& box, const QString& uId, const QString& messId, const QString& body,
                   const QString& attachment);

private:
    vort::SqlDb& db_;
    QString account_;
};

} // namespace vort::mail
