/*
 * Gives mail tests an IMAP session without a server, or a wrapper around a real one. The first
 * class answers from fixed data: it counts as connected from the start, searches and fetches come
 * back empty, and a change leaves no trace except the append counter. The second owns another
 * session and hands each call straight to it, so a test derives from it and overrides just the
 * calls it wants to watch or alter, then calls the base to keep the real behaviour.
 */
#pragma once
#include "online/mail/MailSession.h"

#include <memory>
#include <utility>
#include <vector>

namespace vort::mail::test {

// A server that lists the given mailboxes, holds no messages and accepts every change.
class NullImapSession : public IImapSession {
public:
    // capable is the one answer to every capability query, so a test can choose a server with all
    // extensions or with none, but not a mix.
    explicit NullImapSession(std::vector<ImapMailbox> boxes = {}, bool capable = false)
        : boxes_(std::move(boxes)), capable_(capable) {}
    void connect() override {}
    bool connected() const override { return true; }
    void close() override {}
    bool hasCapability(const QString&) override { return capable_; }
    std::vector<ImapMailbox> list() override { return boxes_; }
    void subscribe(const QByteArray&) override {}
    ImapSelected select(const QByteArray&) override { return {}; }
    std::vector<quint32> uidSearchAll() override { return {}; }
    std::vector<quint32> uidSearchUnseen() override { return {}; }
    std::vector<ImapSummary> fetchSummaries(const std::vector<quint32>&) override { return {}; }
    QByteArray fetchMessage(quint32, const Progress&) override { return {}; }
    void uidStore(const std::vector<quint32>&, char, const QStringList&) override {}
    void uidCopy(const std::vector<quint32>&, const QByteArray&) override {}
    void uidMove(const std::vector<quint32>&, const QByteArray&) override {}
    void uidExpunge(const std::vector<quint32>&) override {}
    void expunge() override {}
    // The message is dropped; a test can learn how often append() was called, but not with what.
    quint32 append(const QByteArray&, const QStringList&, const QByteArray&) override {
        ++appended;
        return 0;
    }
    int appended = 0;

private:
    std::vector<ImapMailbox> boxes_;
    bool capable_;
};

// Fields not set here, such as subscribed, keep the defaults of ImapMailbox.
inline ImapMailbox mailbox(const QByteArray& name, const QStringList& flags = {}, const QString& separator = QStringLiteral("/")) {
    ImapMailbox b;
    b.name = name;
    b.flags = flags;
    b.separator = separator;
    return b;
}

// A real session passed through, for counting or hiding what a test needs to.
class ForwardingImapSession : public IImapSession {
public:
    // Takes over the session, which must not be null: the methods below use it without a check.
    explicit ForwardingImapSession(std::unique_ptr<IImapSession> s) : s_(std::move(s)) {}
    void connect() override { s_->connect(); }
    bool connected() const override { return s_->connected(); }
    void close() override { s_->close(); }
    bool hasCapability(const QString& c) override { return s_->hasCapability(c); }
    std::vector<ImapMailbox> list() override { return s_->list(); }
    void subscribe(const QByteArray& m) override { s_->subscribe(m); }
    ImapSelected select(const QByteArray& m) override { return s_->select(m); }
    std::vector<quint32> uidSearchAll() override { return s_->uidSearchAll(); }
    std::vector<quint32> uidSearchUnseen() override { return s_->uidSearchUnseen(); }
    std::vector<ImapSummary> fetchSummaries(const std::vector<quint32>& u) override { return s_->fetchSummaries(u); }
    QByteArray fetchMessage(quint32 uid, const Progress& p) override { return s_->fetchMessage(uid, p); }
    void uidStore(const std::vector<quint32>& u, char m, const QStringList& f) override { s_->uidStore(u, m, f); }
    void uidCopy(const std::vector<quint32>& u, const QByteArray& d) override { s_->uidCopy(u, d); }
    void uidMove(const std::vector<quint32>& u, const QByteArray& d) override { s_->uidMove(u, d); }
    void uidExpunge(const std::vector<quint32>& u) override { s_->uidExpunge(u); }
    void expunge() override { s_->expunge(); }
    quint32 append(const QByteArray& m, const QStringList& f, const QByteArray& msg) override {
        return s_->append(m, f, msg);
    }

private:
    std::unique_ptr<IImapSession> s_;
};

} // namespace vort::mail::test
