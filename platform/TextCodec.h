#pragma once
#include <QByteArray>
#include <QString>

namespace vort::textcodec {

// Windows-1251 text files (language files, notes): a UTF-8 BOM means UTF-8.
QString decodeLegacy(const QByteArray& bytes);
QString fromCp1251(const QByteArray& bytes);
QByteArray toCp1251(const QString& text);
// Reads a legacy text file; throws AppError naming the file when it cannot be read.
QString readLegacyFile(const QString& path);

} // namespace vort::textcodec
