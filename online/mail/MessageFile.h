#pragma once
#include "online/mail/MailCache.h"
#include "online/mail/MimeView.h"

#include <QDateTime>
#include <QString>

namespace vort::mail {

// The name "Сохранить" proposes for a message file: its subject with the characters Windows refuses
// replaced, else the time as "YYYYMMDDHHMMSS".
QString ProposedMessageFileName(const QString& subject, const QDateTime& now);

// The text a reply starts with: "<date>, <sender> пишет:", "---", an empty line and the message's
// decoded text (never its raw source with headers and Base64).
QString ReplyQuote(const MessageRow& row, const MimeView& view);

// A name not yet taken in folder: "<base>(n)<ext>" for n = 1, 2, ...; ".dat" gives "(1).dat".
QString UniqueFileName(const QString& folder, const QString& name);

struct SavedAttachments {
    QStringList written;  // paths
    QStringList failed;   // paths that could not be written
};
// Writes the chosen attachments of a message into folder. Each name is cleaned, cut to the file
// system's limit keeping its extension, and kept inside the folder (a file of that name is
// replaced); a name this save has already written gets a free "(n)" form, and an attachment without
// a usable name a fresh "(n).dat". An attachment that cannot be written does not stop the others.
// Nothing else in the folder is touched.
SavedAttachments SaveAttachmentsTo(const QString& folder, const MimeView& view, const QList<int>& which);

// The wish button's hundred wishes, in their order.
const QStringList& MailWishes();

} // namespace vort::mail
