#pragma once
#include "online/mail/MailCache.h"
#include "online/mail/MailSession.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

class QTextDocument;

namespace vort::mail {

struct ComposePicture {
    QString fileName;    // "img1.png"; also the part's name
    QByteArray contentId;  // without angle brackets; the HTML says "cid:" + this
    QByteArray mimeType;   // "image/png" or "image/jpeg"
    QByteArray bytes;
};

// A message as the compose window hands it over.
struct ComposeMessage {
    QString fromAddress, fromName, toAddress, subject;
    QString plain;
    QString html;  // pictures referred to as "cid:" + contentId
    std::vector<ComposePicture> pictures;
    QStringList attachmentPaths;  // sent under their base names
};

// Takes the body: its plain text, its HTML with each picture written as PNG (JPEG for a
// photograph) and referred to by a matching Content-ID.
void TakeBody(const QTextDocument& body, ComposeMessage& msg);

// An RFC 2047 encoded-word form of a header text, CR and LF removed first; plain ASCII stays as is.
QByteArray EncodeHeaderText(const QString& text);

// The whole message source: UTF-8 text parts, pictures as related inline parts, named attachments.
// Addresses go lower-cased. Throws MailError("Не удалось прочитать файл ...") for an unreadable attachment.
QByteArray BuildMimeMessage(const ComposeMessage& msg, const QDateTime& now = QDateTime::currentDateTime());

// The progress label: position of maximum as a whole percentage followed by " %".
QString ProgressText(quint64 done, quint64 total);

// Sends a built message; the SMTP session's error (never carrying the password) passes through.
void SendMessage(ISmtpSession& smtp, const ComposeMessage& msg, const QByteArray& source,
                 const Progress& progress = {});

// The mailbox a sent copy goes to: the listed mailbox marked \Sent, else the cached mapping
// (the folder shown as "Отправленные"), else a listed "Sent" or "<INBOX><sep>Sent". Empty when
// the server lists none of these.
QByteArray FindSentMailbox(const std::vector<ImapMailbox>& listed, const QVector<FolderRow>& cached);

enum class SentCopy { Appended, LocalRow, Skipped };
// Keeps the copy of a sent message: appended to the server's Sent mailbox when there is one, else
// one row in mail.db under "Sent" (no UID, flag "\Recent", attachment base names, numbered within
// that folder). A server that lists no mailboxes gets no copy.
SentCopy KeepSentCopy(IImapSession& imap, TMailCache& cache, const ComposeMessage& msg, const QByteArray& source);
// The same in two halves for a send on a worker: the server's half (list, append) with a snapshot
// of the cached folders, answering LocalRow when the row is still to be kept, and the cache's half
// that keeps that row on the cache's thread.
SentCopy AppendSentCopy(IImapSession& imap, const QVector<FolderRow>& cachedFolders, const QByteArray& source);
void AddLocalSentRow(TMailCache& cache, const ComposeMessage& msg, const QByteArray& source);

} // namespace vort::mail
