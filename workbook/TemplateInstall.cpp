/*
 * Stores a generated template workbook in the Sh folder under the home folder, leaving a file that
 * is already there as it is.
 */
#include "workbook/TemplateInstall.h"

#include "platform/Errors.h"
#include "workbook/Workbook.h"

#include <QDir>
#include <QFileInfo>

namespace vort::sheet {

QString installedTemplatePath(const QString& homeDir, const QString& fileName)
{
    return QDir(homeDir).filePath(QStringLiteral("Sh/") + fileName);
}

bool installTemplate(const QString& homeDir, const QString& fileName, const std::function<Workbook()>& build)
{
    const QString dir = QDir(homeDir).filePath(QStringLiteral("Sh"));
    // mkpath also succeeds when the folder exists already, so repeated calls get past this check.
    if (!QDir().mkpath(dir))
        throw AppError(QStringLiteral("Не удалось создать папку ") + dir);
    const QString path = QDir(dir).filePath(fileName);
    if (QFileInfo::exists(path))
        return false;
    build().save(path);
    return true;
}

} // namespace vort::sheet
