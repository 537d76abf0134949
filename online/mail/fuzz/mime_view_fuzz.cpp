// Mail comes from strangers: everything from the raw message to the view and the attachment list.
#include "AttachmentFiles.h"
#include "MimeView.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char*>(data), qsizetype(size));
    const vort::mail::MimeView v = vort::mail::ParseMimeMessage(raw);
    for (const auto& a : v.attachments) {
        const QString p = vort::mail::AttachmentPathIn(QStringLiteral("/nonexistent/save"), a.rawName);
        if (!p.isEmpty() && !p.startsWith(QStringLiteral("/nonexistent/save/")))
            __builtin_trap();
        if (a.name.isEmpty() || a.name == QStringLiteral("..") || a.name.contains(u'/'))
            __builtin_trap();
    }
    (void)v.displayHtml();
    return 0;
}
