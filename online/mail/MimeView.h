#pragma once
#include <QByteArray>
#include <QString>
#include <QTextDocument>

#include <map>
#include <vector>

namespace vmime {
class text;
}

namespace vort::mail {

// Header text bytes in their charset; with none named (raw 8-bit headers) UTF-8 when the bytes are
// valid UTF-8, else windows-1251.
QString DecodeHeaderBytes(const QByteArray& bytes, const QString& charsetName);
// A header's encoded words joined, each decoded as above.
QString DecodeHeaderText(const vmime::text& t);

struct MimeAttachment {
    QString name;     // cleaned: safe as a file name, never empty
    QString rawName;  // as the message names it, for display
    QString mimeType;
    QByteArray data;  // transfer encoding decoded
};

// What the message window shows of a raw message.
struct MimeView {
    QString subject, from, to, date;
    QString html;   // the HTML alternative in UTF-8; empty when the message has none
    QString plain;  // the plain-text alternative
    std::map<QString, QByteArray> pictures;  // inline parts by Content-ID, without the angle brackets
    std::vector<MimeAttachment> attachments;

    // The HTML to show: the message's own HTML, else its plain text escaped.
    QString displayHtml() const;
    // The decoded text a reply quotes: the plain text, else the HTML's text.
    QString bodyText() const;
};

// Parses a raw message (RFC 5322 / MIME). Never throws on malformed input: what cannot be parsed
// is left out of the view. Without attachmentData the attachments are listed without their bytes,
// which is all that showing a message needs.
MimeView ParseMimeMessage(const QByteArray& raw, bool attachmentData = true);

// A document for the message view: loads only the message's own "cid:" pictures, nothing remote
// and nothing from disk, and runs no script (a text document has none).
class MessageDocument : public QTextDocument {
public:
    explicit MessageDocument(QObject* parent = nullptr) : QTextDocument(parent) {}
    void show(const MimeView& view);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    std::map<QString, QByteArray> pictures_;
};

} // namespace vort::mail
