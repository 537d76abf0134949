#include "app/HomeFolder.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString cleanDir(const QString& d) {
    QString s = QDir::cleanPath(QDir(d).absolutePath());
    while (s.size() > 1 && s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

// Qt reads these from the command line itself; the ones in the first list take a value.
const QStringList& qtOptionsWithValue() {
    static const QStringList o{"-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry",
                               "-qwindowtitle", "-qwindowicon", "-style", "-stylesheet", "-session", "-display",
                               "-geometry", "-name", "-title", "-visual"};
    return o;
}
const QStringList& qtFlags() {
    static const QStringList o{"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};
    return o;
}

} // namespace

QString usageLine() { return QStringLiteral("Использование: vort_8 [ФАЙЛ.sim | ФАЙЛ.schm] | --version | --help"); }

TCommandLine parseCommandLine(const QStringList& args) {
    TCommandLine c;
    bool options = true;
    auto refuse = [&c](const QString& what) {
        c.action = TCommandLine::Action::Refuse;
        c.refused = what;
        return c;
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (options && a == QLatin1String("--")) {
            options = false;
        } else if (options && a == QLatin1String("--version")) {
            c.action = TCommandLine::Action::Version;
            return c;
        } else if (options && (a == QLatin1String("--help") || a == QLatin1String("-h"))) {
            c.action = TCommandLine::Action::Help;
            return c;
        } else if (options && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            // Qt takes its options in both spellings ("-style x", "--style=x").
            QString name = a.startsWith(QLatin1String("--")) ? a.mid(1) : a;
            const bool inlineValue = name.contains(QLatin1Char('='));
            name = name.section(QLatin1Char('='), 0, 0);
            if (qtOptionsWithValue().contains(name)) {
                if (!inlineValue && ++i >= args.size())
                    return refuse(a);
            } else if (!qtFlags().contains(name) || inlineValue) {
                return refuse(a);
            }
        } else if (c.document.isNull()) {
            c.document = a;
        } else {
            return refuse(a);
        }
    }
    return c;
}

QString defaultHomeDir() { return QDir::homePath() + QStringLiteral("/Ворт-Смета"); }

TStartArgs resolveStartArgs(const QString& document, const QString& currentDir, const QString& envHome,
                            const QString& storedHome, const QString& defaultHome) {
    TStartArgs r;
    r.documentArgument = !document.isEmpty();
    if (r.documentArgument) {
        const QFileInfo fi(QDir(currentDir).absoluteFilePath(document));
        if (fi.isFile())
            r.documentFile = fi.absoluteFilePath();
        else
            r.notices << QStringLiteral("Файл \"%1\" не найден.").arg(QDir::toNativeSeparators(document));
    }
    if (!envHome.trimmed().isEmpty()) {
        r.homeDir = cleanDir(envHome);
    } else if (!r.documentArgument) {
        r.homeDir = cleanDir(currentDir);
    } else if (!storedHome.isEmpty() && QFileInfo(storedHome).isDir()) {
        r.homeDir = cleanDir(storedHome);
    } else {
        r.homeDir = cleanDir(defaultHome);
        if (!storedHome.isEmpty())
            r.notices << QStringLiteral("Папка программы \"%1\" не найдена. Данные программы будут в папке \"%2\".")
                             .arg(storedHome, r.homeDir);
    }
    return r;
}

bool shouldRecordHome(const TStartArgs& start, const QString& storedHome) {
    if (start.documentArgument || start.homeDir.isEmpty())
        return false;
    return storedHome.isEmpty() || cleanDir(storedHome) != start.homeDir;
}

void createHomeFolders(const QString& homeDir) {
    for (const char* sub : {"Sh", "Sp", "Sm", "Sm/Autosave", "Temp"})
        QDir().mkpath(homeDir + QLatin1Char('/') + QLatin1String(sub));
}
