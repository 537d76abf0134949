// Fuzz target for what IMAP servers send about attachments and folders. Odd first byte: the rest
// is a folder name in modified UTF-7 (decoded, and a decoded name must come back from its own
// encoding). Even first byte: the rest is a server's untagged answer to FETCH ... BODYSTRUCTURE or
// LIST, read by the session's parser and readers; the attachment names are cleaned as the
// window saves them and the folder names decoded.
#include "online/mail/AttachmentFiles.h"
#include "online/mail/MailCache.h"
#include "online/mail/MailSession.h"

#include <QCoreApplication>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] & 1) {
        const QString name = vort::mail::decodeMailboxName(rest);
        if (vort::mail::decodeMailboxName(vort::mail::encodeMailboxName(name)) != name)
            __builtin_trap();
        return 0;
    }
    try {
        const vort::mail::ImapAnswer a = vort::mail::parseImapAnswer(rest);
        for (const vort::mail::ImapSummary& s : a.summaries)
            for (const QString& n : s.attachments)
                (void)vort::mail::CleanAttachmentName(n);
        for (const vort::mail::ImapMailbox& m : a.mailboxes)
            (void)vort::mail::decodeMailboxName(m.name);
    } catch (const vort::AppError&) {
    }
    return 0;
}
