#pragma once
#include "online/mail/MailSession.h"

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
    // The folder's UIDVALIDITY under which uId was read (0: unknown), and the message's size in
    // bytes (-1: unknown). With the Message-ID they tell whether a UID still names this message.
    quint32 uidValidity = 0;
    qint64 size = -1;
};

// Whether a message the server lists (its summary) is the one the row describes: the same
// Message-ID, or for a message without one the same size and date.
bool SameMessage(const MessageRow& row, const ImapSummary& s);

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
    // The UIDVALIDITY last seen for the folder (kept in its folders row; informational).
    quint32 uidValidity(const QByteArray& box) const;
    void setUidValidity(const QByteArray& box, quint32 v);
    // Whether every cached row of the folder that has a UID was read under this UIDVALIDITY; rows
    // read under another one or under an unknown one make the folder want a refill.
    bool rowsCurrent(const QByteArray& box, quint32 serverValidity) const;
    // Marks the folder's UID rows as read under an unknown UIDVALIDITY: the next synchronisation
    // fills the folder anew (a UID was found naming another message than its row's).
    void invalidateRows(const QByteArray& box);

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
    // One row with its body, by the identity a list node keeps: UID, Message-ID and UIDVALIDITY
    // for a message with a UID, else the Message-ID among the rows without a UID (kept copies of
    // sent mail). A row whose UID now names another message is not found by the old identity.
    std::optional<MessageRow> message(const QByteArray& box, const QString& uId, const QString& messId,
                                      quint32 uidValidity) const;
    // Keeps a downloaded message in the row of that identity: its source as stored (Base64 lines)
    // and its attachment names.
    void storeBody(const QByteArray& box, const MessageRow& identity, const QString& body, const QString& attachment);
    void setFlag(const QByteArray& box, const MessageRow& identity, const QString& flag);
    void removeMessage(const QByteArray& box, const MessageRow& identity);

private:
    vort::SqlDb& db_;
    QString account_;
};

} // namespace vort::mail
