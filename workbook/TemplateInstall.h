#pragma once
#include <QString>
#include <functional>

namespace vort::sheet {

class Workbook;

// Writes the template built by build into Sh/ of the home folder, unless a file of that name is
// there already: a template the user has edited stays. Returns whether it was written; throws
// AppError when the folder cannot be made.
bool installTemplate(const QString& homeDir, const QString& fileName, const std::function<Workbook()>& build);

// The path installTemplate writes.
QString installedTemplatePath(const QString& homeDir, const QString& fileName);

} // namespace vort::sheet
