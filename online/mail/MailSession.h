#pragma once
#include "platform/Errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vort::mail {

// A failed mail operation; the text names what failed and never carries a password or token.
class MailError : public vort::AppError {
public:
    using AppError::AppError;
};

enum class TlsMode {
    Automatic,  // implicit TLS on the well-known TLS port (993, 465), else STARTTLS required
    Implicit,
    StartTls,
};

// What a client is told when a server certificate fails verification.
struct CertificateProblem {
    QString host;
    QString statusText;      // why verification failed, as OpenSSL says it
    QByteArray fingerprint;  // SHA-256 of the leaf certificate
};
// Returns true to proceed with that certificate; absent: a failing certificate fails the connection.
using CertificateDecision = std::function<bool(const CertificateProblem&)>;

struct MailServer {
    QString host;
    int port = 0;
    TlsMode tls = TlsMode::Automatic;
    int timeoutMs = 60000;
    QString user;
    QString password;
    QString oauthToken;  // an access token: the login goes by XOAUTH2 instead of the password
    QString caFile;      // trusted besides the system bundle (tests, private servers)
    CertificateDecision decide;
    const std::atomic<bool>* cancel = nullptr;  // set: the operation in progress ends
};

struct ImapMailbox {
    QByteArray name;  // the server's name as listed (modified UTF-7), used in commands
    QString separator;
    QStringList flags;  // "\Sent", "\Trash", "\HasChildren"...
    bool subscribed = false;
};

struct ImapSelected {
    quint32 exists = 0;
    quint32 uidValidity = 0;
    quint32 uidNext = 0;
    quint32 firstUnseen = 0;  // sequence number, 0 when the server names none
};

// What lists a message without its body.
struct ImapSummary {
    quint32 uid = 0;
    QStringList flags;
    quint64 size = 0;
    QByteArray header;          // the raw header block
    QStringList attachments;    // file names from the body structure
    bool structureParsed = true;
};

using Progress = std::function<void(quint64 done, quint64 total)>;

// One IMAP connection. Messages are always named by UID; nothing here sets \Seen implicitly.
class IImapSession {
public:
    virtual ~IImapSession() = default;
    virtual void connect() = 0;
    virtual bool connected() const = 0;
    virtual void close() = 0;
    virtual bool hasCapability(const QString& cap) = 0;

    virtual std::vector<ImapMailbox> list() = 0;  // LIST "" "*" with LSUB marking subscribed ones
    virtual void subscribe(const QByteArray& mailbox) = 0;
    virtual ImapSelected select(const QByteArray& mailbox) = 0;
    virtual std::vector<quint32> uidSearchAll() = 0;
    virtual std::vector<quint32> uidSearchUnseen() = 0;
    virtual std::vector<ImapSummary> fetchSummaries(const std::vector<quint32>& uids) = 0;
    virtual QByteArray fetchMessage(quint32 uid, const Progress& progress = {}) = 0;  // BODY.PEEK[]
    // mode '+', '-' or '=' as in +FLAGS, -FLAGS, FLAGS.
    virtual void uidStore(const std::vector<quint32>& uids, char mode, const QStringList& flags) = 0;
    virtual void uidCopy(const std::vector<quint32>& uids, const QByteArray& dest) = 0;
    virtual void uidMove(const std::vector<quint32>& uids, const QByteArray& dest) = 0;  // needs MOVE
    virtual void uidExpunge(const std::vector<quint32>& uids) = 0;  // needs UIDPLUS
    virtual void expunge() = 0;
    // Returns the new message's UID when the server tells it (UIDPLUS), else 0.
    virtual quint32 append(const QByteArray& mailbox, const QStringList& flags, const QByteArray& message) = 0;
};

// One SMTP submission.
class ISmtpSession {
public:
    virtual ~ISmtpSession() = default;
    virtual void connect() = 0;
    virtual void close() = 0;
    virtual void send(const QString& from, const QStringList& recipients, const QByteArray& message,
                      const Progress& progress = {}) = 0;
};

// A server's untagged answer lines to FETCH (UID FLAGS RFC822.SIZE BODY.PEEK[HEADER]
// BODYSTRUCTURE) or LIST, read from bytes by the same parser and readers as a session reads them
// off the connection. MailError when they are not an IMAP answer.
struct ImapAnswer {
    std::vector<ImapSummary> summaries;
    std::vector<ImapMailbox> mailboxes;
};
ImapAnswer parseImapAnswer(const QByteArray& untagged);

std::unique_ptr<IImapSession> makeImapSession(const MailServer& server);
std::unique_ptr<ISmtpSession> makeSmtpSession(const MailServer& server);

// Why a mail connection or command failed, in Russian where the cause is known (refused, timed
// out, name not found, certificate refused, login refused); else the library's own text.
QString MailFailureReason(const QString& libraryText, bool certificate, bool authentication, bool timedOut);

// A set of UIDs in the compact IMAP form ("1:5,9").
QByteArray uidSetText(std::vector<quint32> uids);

} // namespace vort::mail
