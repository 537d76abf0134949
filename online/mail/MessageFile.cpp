#include "MessageFile.h"

namespace vort::mail {

QString ProposedMessageFileName(const QString& subject, const QDateTime& now)
{
    QString s = subject.trimmed();
    if (s.isEmpty())
        return now.toString(QStringLiteral("yyyyMMddHHmmss"));
    for (QChar c : {u'\\', u'/', u'"', u'|', u'*', u'?', u'<', u'>'})
        s.replace(c, u'`');
    s.replace(u':', u' ');
    s.remove(u'%');
    // Line breaks and other control characters cannot stand in a file name either.
    for (QChar& c : s)
        if (c.unicode() < 0x20)
            c = u' ';
    return s;
}

QString ReplyQuote(const MessageRow& row, const MimeView& view)
{
    const QString who = row.namefrom.isEmpty() ? row.emailfrom : row.namefrom;
    return row.date + QStringLiteral(", ") + who + QStringLiteral(" пишет:\n---\n\n") + view.bodyText().trimmed();
}

} // namespace vort::mail
