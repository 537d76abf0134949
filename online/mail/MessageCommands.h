#pragma once
#include "online/mail/MailCache.h"
#include "online/mail/MailSession.h"
#include "platform/Services.h"

namespace vort {
class SqlDb;
}

namespace vort::mail {

// The commands of the mail window that change a message on the server and in mail.db together.
// Every server command names the message by UID; the cache row goes only after the server
// confirmed. Failures are MailError with the text to show ("Не найден номер сообщения"...).
// The row's UID no longer names the message the row describes: the mailbox was recreated (its
// UIDVALIDITY differs or is unknown), the message is gone, or the UID names another message.
// Carries "Не найден номер сообщения"; nothing was changed. refill: the folder's rows are not to
// be trusted and want filling anew; else a synchronisation drops the row.
class StaleUidsError : public MailError {
public:
    StaleUidsError(const QString& text, bool refill) : MailError(text), refill(refill) {}
    bool refill;
};

// Selects the folder and returns the UID that names the row's message, checked: the row's
// UIDVALIDITY is the folder's and the server's message of that UID is the row's (Message-ID, else
// size and date). A row without a UID (a kept copy of sent mail) is found by its Message-ID.
// StaleUidsError on any mismatch, MailError when the server fails.
quint32 CheckedUid(IImapSession& imap, const QByteArray& box, const MessageRow& row);

// The whole source of the row's message, fetched by its checked UID and checked again itself.
QByteArray FetchCheckedSource(IImapSession& imap, const QByteArray& box, const MessageRow& row,
                              const Progress& progress = {});

class TMessageCommands {
public:
    TMessageCommands(IImapSession& imap, vort::SqlDb& db, TMailCache& cache);

    // Sets or clears \Flagged; returns the row's new flag text.
    QString toggleStar(const QByteArray& box, const MessageRow& row);

    // Into the trash: UID MOVE where the server has it, else UID COPY, \Deleted and UID EXPUNGE of
    // that UID (a plain EXPUNGE only without UIDPLUS). trashless: only marked \Deleted and expunged.
    void deleteMessage(const QByteArray& box, const MessageRow& row, bool trashless);
    void moveToInbox(const QByteArray& box, const MessageRow& row);

    // Empties a trash folder after asking "Удалить все письма в папке "<folder>"?"; returns whether it ran.
    bool emptyTrash(const QByteArray& box, const QString& shownName, vort::IMessageService& messages);

    // The trash: the mailbox marked \Trash, else the cached "Корзина" or "Удалённые", else INBOX<sep>Trash.
    QByteArray trashMailbox();
    QByteArray inboxMailbox() const;

private:
    void transfer(const QByteArray& box, quint32 uid, const QByteArray& dest);
    void renumber(const QByteArray& box);

    IImapSession& imap_;
    vort::SqlDb& db_;
    TMailCache& cache_;
};

// Whether the folder pop-up offers "Очистить "Удалённые"" for a folder: its shown name names a
// trash, or the server marks it \Trash.
bool IsTrashFolder(const QString& shownName, const QStringList& serverFlags = {});

// The UID of the message with this Message-ID in the selected mailbox; 0 when there is none.
quint32 FindUidByMessageId(IImapSession& imap, const QString& messId);

// Whether the login belongs to the providers whose delete only marks a message: it contains one
// of their domains with its "@".
bool IsTrashlessAccount(const QString& login, const QStringList& domains);

} // namespace vort::mail
