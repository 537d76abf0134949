// Mail comes from strangers: everything from the raw message to the view and the attachment list,
// as read from the server and as read back from the cache.
#include "online/mail/AttachmentFiles.h"
#include "online/mail/MailText.h"
#include "online/mail/MimeView.h"

#include <cstddef>
#include <cstdint>

namespace {

void checkView(const vort::mail::MimeView& v)
{
    for (const auto& a : v.attachments) {
        const QString p = vort::mail::AttachmentPathIn(QStringLiteral("/nonexistent/save"), a.rawName);
        if (!p.isEmpty() && !p.startsWith(QStringLiteral("/nonexistent/save/")))
            __builtin_trap();
        if (a.name.isEmpty() || a.name == QStringLiteral("..") || a.name.contains(u'/'))
            __builtin_trap();
    }
    (void)v.displayHtml();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char*>(data), qsizetype(size));
    const vort::mail::MimeView full = vort::mail::ParseMimeMessage(raw);
    checkView(full);
    // The window shows the cached copy without attachment bytes; it must list the same files.
    const QByteArray cached = vort::mail::DecodeBase64Bytes(vort::mail::EncodeBase64Bytes(raw));
    if (cached != raw)
        __builtin_trap();
    const vort::mail::MimeView shown = vort::mail::ParseMimeMessage(cached, false);
    checkView(shown);
    if (shown.attachments.size() != full.attachments.size())
        __builtin_trap();
    for (size_t i = 0; i < shown.attachments.size(); ++i)
        if (shown.attachments[i].name != full.attachments[i].name)
            __builtin_trap();
    return 0;
}
