#pragma once
#include <QString>
#include <QStringList>

// The note printed under every rate list sheet, kept in Sh/prim.txt of the home folder.
namespace vort::rates::tools {

QStringList defaultNoteLines();
QString notePath(const QString& homeDir);
// The file's text (Windows-1251, or UTF-8 after a BOM), lines joined by "\n"; the default lines
// when the file does not exist. Throws AppError when it exists but cannot be read.
QString readNote(const QString& homeDir);
// Replaces the file atomically with the text as UTF-8 with a BOM (an empty text gives an empty
// file). Throws AppError.
void writeNote(const QString& homeDir, const QString& text);

} // namespace vort::rates::tools
