#pragma once
#include "platform/richtext/Native.h"

#include <QByteArray>
#include <QList>
#include <QMarginsF>
#include <QPair>
#include <QString>

class QPageLayout;
class QPagedPaintDevice;
class QTextDocument;

// Rich text of contracts, mail bodies and signatures: QTextDocument is the model; our own readers
// and writers for RTF (Windows-1251 and \uN), DOCX and plain text, and PDF through QPdfWriter.
// The formatting kept: paragraphs with alignment, indents and spacing; bold, italic, underline,
// font, size, text and background colour; hyperlinks; simple tables. Readers throw vort::AppError.
namespace vort::richtext {

enum class Format { Unknown, Rtf, Docx, Text, Doc };

// By the file name's extension (lower case compared): ".rtf", ".docx", ".txt", ".doc".
Format formatOfName(const QString& path);
// By the content's signature: "{\rtf", a zip package, an OLE compound file (old .doc).
Format sniff(const QByteArray& data);

void readRtf(const QByteArray& data, QTextDocument& doc);
QByteArray writeRtf(const QTextDocument& doc);
void readDocx(const QByteArray& data, QTextDocument& doc);
QByteArray writeDocx(const QTextDocument& doc);
// Windows-1251 unless the text starts with a UTF-8 BOM; one paragraph a line.
void readText(const QByteArray& data, QTextDocument& doc);
// UTF-8 with a BOM (so that the reading rule gives it back unchanged), CR LF between paragraphs.
QByteArray writeText(const QTextDocument& doc);

// Loads a file into doc (cleared first). ".rtf" is read as RTF and ".txt" as text; other names are
// told by their content. An old binary .doc and anything unreadable throw AppError.
void loadFile(const QString& path, QTextDocument& doc);
// Writes doc in the format of the name's extension (".docx" for any other than ".rtf" and ".txt"),
// atomically. Throws AppError when it cannot be written.
void saveFile(const QTextDocument& doc, const QString& path);

// The same for callers that only need to know whether it worked (the settings' signature).
bool tryLoadFile(const QString& path, QTextDocument& doc);
bool trySaveFile(const QTextDocument& doc, const QString& path);

struct PdfOptions {
    QMarginsF marginsInch{1.0, 0.5, 0.5, 0.5};  // left, top, right, bottom
    QString title;
    QString creator = QStringLiteral("Ворт-Смета 8");
};
// Renders doc straight into a PDF (A4, fonts embedded), written atomically.
void writePdf(const QTextDocument& doc, const QString& path, const PdfOptions& options = {});
QByteArray pdfBytes(const QTextDocument& doc, const PdfOptions& options = {});
// Paginates doc onto the device's pages (its page layout set by the caller): PDF, printer, preview.
void printTo(const QTextDocument& doc, QPagedPaintDevice& device);
int pageCount(const QTextDocument& doc, const QPageLayout& layout);

// Replaces every occurrence of each token (letter case ignored, found across formatting runs) by
// its value in one pass: inserted text is never searched again. The value takes the format of the
// token's first character. Returns how many were replaced.
int replaceTokens(QTextDocument& doc, const QList<QPair<QString, QString>>& tokens);
// The first occurrence of needle (case ignored) from the start of the text replaced; false when none.
bool replaceFirst(QTextDocument& doc, const QString& needle, const QString& value);

// Links the user may open from a document: http, https and mailto only.
bool isSafeLink(const QString& href);

} // namespace vort::richtext
