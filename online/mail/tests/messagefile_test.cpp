/*
 * Checks how a message's subject and a fixed moment become a file name, and how a parsed message
 * is quoted in a reply.
 */
#include "online/mail/MessageFile.h"

#include <gtest/gtest.h>

using namespace vort::mail;

TEST(MessageFile, ProposedNameTable)
{
    const QDateTime now(QDate(2026, 12, 17), QTime(6, 5, 9));
    // A blank subject falls back to the moment as yyyyMMddhhmmss. A colon turns into a blank, so
    // "Смета: кухня" gets two; a percent sign vanishes and slashes become backticks, which leaves
    // "../../x" without a separator.
    const struct { const char* subject; const char* name; } cases[] = {
        {"", "20261217060509"},
        {"   ", "20261217060509"},
        {" Смета: кухня ", "Смета  кухня"},
        {"a\\b/c\"d|e*f?g<h>i", "a`b`c`d`e`f`g`h`i"},
        {"100% готово", "100 готово"},
        {"../../x", "..`..`x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProposedMessageFileName(QString::fromUtf8(c.subject), now), QString::fromUtf8(c.name)) << c.subject;
}

TEST(MessageFile, ReplyQuotesTheDecodedText)
{
    const QByteArray raw = "From: a@b.ru\r\nSubject: x\r\nContent-Type: text/html; charset=utf-8\r\n"
                           "Content-Transfer-Encoding: base64\r\n\r\n"
                           + QStringLiteral("<html><body><p>Привет, <b>мир</b></p></body></html>").toUtf8().toBase64()
                           + "\r\n";
    MessageRow row;
    row.date = QStringLiteral("17.12.2026 06:05");
    row.emailfrom = QStringLiteral("a@b.ru");
    const QString q = ReplyQuote(row, ParseMimeMessage(raw));
    EXPECT_EQ(q, QStringLiteral("17.12.2026 06:05, a@b.ru пишет:\n---\n\nПривет, мир"));
    // A filled namefrom takes the place of the address in the heading line.
    row.namefrom = QStringLiteral("Анна");
    EXPECT_TRUE(ReplyQuote(row, ParseMimeMessage(raw)).startsWith(QStringLiteral("17.12.2026 06:05, Анна пишет:")));
}
