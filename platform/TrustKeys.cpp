/*
 * Looks up a public key by name as a .pem file in a list of folders and returns its text. Without
 * a list from the caller the folders come from searchFolders(), whose answer a living TestFolders
 * object replaces through a shared static value.
 */
#include "platform/TrustKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <optional>

namespace vort::trustkeys {

namespace {

std::optional<QStringList>& testFolders() {
    static std::optional<QStringList> folders;
    return folders;
}

} // namespace

QStringList searchFolders() {
    if (testFolders())
        return *testFolders();
    QStringList out;
    // Without an application object applicationDirPath() is empty, and the first entry would
    // become "/keys".
    if (QCoreApplication::instance()) {
        const QString bin = QCoreApplication::applicationDirPath();
        out << bin + QStringLiteral("/keys");
        out << QDir::cleanPath(bin + QStringLiteral("/../share/vort8/keys"));
        // The installed programs live in <prefix>/libexec/vort-8.
        out << QDir::cleanPath(bin + QStringLiteral("/../../share/vort8/keys"));
    }
    out << QStringLiteral("/etc/vort8/keys");
    return out;
}

QString trustKey(const QString& name) { return trustKey(name, searchFolders()); }

QString trustKey(const QString& name, const QStringList& folders) {
    // The name becomes part of a path; "../x" is refused here because dots and slashes do not
    // match.
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9_-]{1,32}$"));
    if (!plain.match(name).hasMatch())
        return {};
    for (const QString& dir : folders) {
        QFile f(dir + QLatin1Char('/') + name + QStringLiteral(".pem"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // A key file is a few hundred bytes; anything large is not one.
        const QByteArray pem = f.read(64 * 1024);
        if (pem.contains("-----BEGIN PUBLIC KEY-----"))
            return QString::fromLatin1(pem);
    }
    return {};
}

// Instances nest: the destructor puts back what was in force before, so they must end in reverse
// order.
TestFolders::TestFolders(QStringList folders)
    : previous_(testFolders().value_or(QStringList())), hadPrevious_(testFolders().has_value()) {
    testFolders() = std::move(folders);
}

TestFolders::~TestFolders() {
    if (hadPrevious_)
        testFolders() = previous_;
    else
        testFolders().reset();
}

} // namespace vort::trustkeys
