#pragma once
#include <QByteArray>

class QTextDocument;

namespace vort::richtext {

// The program's own form of a rich-text document (the mail body kept between compose windows):
// Qt's HTML of the document with every picture it shows stored beside it as PNG, so that pictures
// that live only in memory come back. readNative throws AppError on anything it cannot read.
QByteArray writeNative(const QTextDocument& doc);
void readNative(const QByteArray& data, QTextDocument& doc);

} // namespace vort::richtext
