#pragma once
#include <QByteArray>
#include <QString>

#include <vector>

class QTextDocument;

namespace vort::mail {

// The compose window's address check: a local part, an "@", a domain of at least five characters
// whose first dot has two characters after it, and only letters, digits, "-", "." and "_".
bool IsEmailChars(const QString& text);
bool CheckEmailAddress(const QString& address);

// Base64 of the text's UTF-8 bytes in CR LF separated lines of 76 characters, the form in which
// message sources are kept in mail.db; and back (line breaks and blanks ignored).
QString EncodeBase64Str(const QString& text);
QString DecodeBase64Str(const QString& text);
// The same for raw message bytes, which need not be UTF-8.
QString EncodeBase64Bytes(const QByteArray& bytes);
QByteArray DecodeBase64Bytes(const QString& text);

// One piece of a text cut by link detection.
struct TextPiece {
    QString text;
    bool link = false;
    QString target;  // the link's target: the text, "mailto:" in front of a bare e-mail address
};
// Cuts a text into plain and link pieces; a text without links is one plain piece.
std::vector<TextPiece> SplitLinks(const QString& text);

// Marks every web or e-mail address in the document as a link (blue, underlined, size 10);
// with storeTargets the link's target is kept as its anchor. Returns whether anything changed.
bool DetectLinks(QTextDocument& doc, bool storeTargets = true);

} // namespace vort::mail
