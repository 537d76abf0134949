/*
 * Stores one folder path per user as a line of UTF-8 text; reading and writing both locate it
 * through configFile().
 */
#include "platform/HomeConfig.h"
#include "platform/FileUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vort::homeconfig {

QString configFile()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/vort/home.conf");
}

QString readHomeDir()
{
    QFile f(configFile());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The trim takes off the newline writeHomeDir() adds, and blanks around the path too.
    return QString::fromUtf8(f.readAll()).trimmed();
}

void writeHomeDir(const QString& dir)
{
    const QString path = configFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    fileutil::writeAtomic(path, dir.toUtf8() + '\n');
}

} // namespace vort::homeconfig
