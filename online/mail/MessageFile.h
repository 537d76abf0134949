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

} // namespace vort::mail
