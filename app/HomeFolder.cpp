#include "HomeFolder.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString cleanDir(const QString& d) {
    QString s = QDir::cleanPath(QDir(d).absolutePath());
    while (s.size() > 1 && s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

} // namespace

TStartArgs resolveStartArgs(const QStringList& args, const QString& currentDir, const QString& envHome,
                            const QString& storedHome) {
    TStartArgs r;
    const bool withFile = !args.isEmpty() && QFileInfo(args.first()).isFile();
    if (withFile)
        r.documentFile = QFileInfo(args.first()).absoluteFilePath();
    if (!envHome.trimmed().isEmpty())
        r.homeDir = cleanDir(envHome);
    else if (withFile && !storedHome.isEmpty() && QFileInfo(storedHome).isDir())
        r.homeDir = cleanDir(storedHome);
    else
        r.homeDir = cleanDir(currentDir);
    return r;
}

bool shouldRecordHome(const TStartArgs& start, const QString& storedHome) {
    if (!start.documentFile.isEmpty() || start.homeDir.isEmpty())
        return false;
    return storedHome.isEmpty() || cleanDir(storedHome) != start.homeDir;
}

void createHomeFolders(const QString& homeDir) {
    for (const char* sub : {"Sh", "Sp", "Sm", "Sm/Autosave", "Temp"})
        QDir().mkpath(homeDir + QLatin1Char('/') + QLatin1String(sub));
}
