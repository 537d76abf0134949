/*
 * Turns the program's arguments and folders into what a start works with. The parsed document goes
 * into resolveStartArgs, which also picks the home folder; shouldRecordHome then compares that
 * result with the stored home. homeProblem creates the subfolders and proves by a real write that
 * the home is usable, returning an empty string on success and a message for the user otherwise.
 * Apart from creating folders and the trial file, the code here changes nothing on disk.
 */
#include "app/HomeFolder.h"

#include "platform/Failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString cleanDir(const QString& d) {
    // Every home folder chosen below takes this form, so shouldRecordHome can compare plain
    // strings: "/a/b/" and "/a/./b" both become "/a/b".
    QString s = QDir::cleanPath(QDir(d).absolutePath());
    // Stops at one character, so the root "/" survives.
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

// Expects the arguments without the program's name, which would otherwise be taken as the
// document. One document is accepted; a second refuses the start.
TCommandLine parseCommandLine(const QStringList& args) {
    TCommandLine c;
    // Cleared by "--", after which even a name with a leading dash counts as the document.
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
            // Returns at once: arguments after it are not checked, but an unknown one before it
            // has already refused the start.
            c.action = TCommandLine::Action::Version;
            return c;
        } else if (options && (a == QLatin1String("--help") || a == QLatin1String("-h"))) {
            c.action = TCommandLine::Action::Help;
            return c;
        } else if (options && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            // Qt takes its options in both spellings ("-style x", "--style=x").
            QString name = a.startsWith(QLatin1String("--")) ? a.mid(1) : a;
            // "--style=x" has become "-style=x" here: the value is inline, the name is cut to
            // "-style", and the next argument is not consumed.
            const bool inlineValue = name.contains(QLatin1Char('='));
            name = name.section(QLatin1Char('='), 0, 0);
            if (qtOptionsWithValue().contains(name)) {
                // A separate value is skipped by moving i, so "-style x a.sim" leaves a.sim as the
                // document; "-style" in last place is refused.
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

// The home is chosen in this order: envHome, the current folder when no document was given, the
// stored home if it still exists, the default. A document that is not found adds a notice but
// still counts as given, so the current folder does not become the home.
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

// With a document the current folder had no say in the home, so such a start leaves the stored one
// alone.
bool shouldRecordHome(const TStartArgs& start, const QString& storedHome) {
    if (start.documentArgument || start.homeDir.isEmpty())
        return false;
    return storedHome.isEmpty() || cleanDir(storedHome) != start.homeDir;
}

// Folders that exist are left as they are. A failure is not reported here; for Sp it shows up in
// homeProblem's trial write.
void createHomeFolders(const QString& homeDir) {
    for (const char* sub : {"Sh", "Sp", "Sm", "Sm/Autosave", "Temp"})
        QDir().mkpath(homeDir + QLatin1Char('/') + QLatin1String(sub));
}

QString homeProblem(const QString& homeDir) {
    const QString home = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(homeDir).absoluteFilePath()));
    const QString firstLine = QStringLiteral("Программа не может работать с папкой «%1».").arg(home);
    // The longest name the program gives a file of the bases: a save's temporary of the mobile
    // cash base with its journal; SQLite opens no path of 512 bytes or more.
    const QString longest = home + QStringLiteral("/Sp/.cashbasemobail.db.~4194304-ABCDEFGHIJKLM.tmp-journal");
    // Counted in UTF-8 bytes, where a Cyrillic letter takes two. The suffix is 57 bytes, so a home
    // of 454 passes (511) and one of 455 is refused before any folder is created.
    if (longest.toUtf8().size() >= 512)
        return firstLine + QStringLiteral("\nПуть к этой папке слишком длинный: базы программы по такому пути "
                                          "не открываются. Укажите папку с более коротким путём.");
    createHomeFolders(homeDir);
    // The process id keeps two programs starting on the same home from sharing a trial file.
    const QString trial = homeDir + QStringLiteral("/Sp/.vort-trial-%1").arg(QCoreApplication::applicationPid());
    // As much as a base's first write with its journal needs.
    const QByteArray block(64 * 1024, '\0');
    const QByteArray name = QFile::encodeName(trial);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int err = 0;
    if (fd < 0) {
        err = errno;
    } else {
        // A short write leaves errno untouched, so zero afterwards means the space ran out partway
        // and is reported as ENOSPC. The error is copied before close and unlink can change it.
        errno = 0;
        // File systems book the blocks at the write (no sync needed, so the start is not held up).
        if (::write(fd, block.constData(), size_t(block.size())) != block.size())
            err = errno == 0 ? ENOSPC : errno;
        ::close(fd);
        ::unlink(name.constData());
    }
    if (fd >= 0 && err == 0)
        return {};
    const vort::FileError e = vort::fileFailure(firstLine, trial, err, block.size());
    // With no known cause, the message names the Sp folder instead.
    if (e.cause() == vort::FailCause::Unknown)
        return firstLine + QStringLiteral("\nЗапись в папку «%1» не удалась.")
                               .arg(QDir::toNativeSeparators(homeDir + QStringLiteral("/Sp")));
    return e.message();
}
