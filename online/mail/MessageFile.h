#pragma once
#include "MailCache.h"
#include "MimeView.h"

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

// Writes the chosen attachments of a message into folder and returns their paths. Each name is
// cleaned and kept inside the folder (a file of that name is replaced); an attachment without a
// usable name gets a fresh "(n).dat". Nothing else in the folder is touched. Raises MailError
// naming the file that could not be written.
QStringList SaveAttachmentsTo(const QString& folder, const MimeView& view, const QList<int>& which);

// The wish button's hundred wishes, in their order.
const QStringList& MailWishes();

} // namespace vort::mail
