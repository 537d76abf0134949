#include "TrustKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace vort::trustkeys {

QStringList searchFolders() {
    QStringList out;
    if (QCoreApplication::instance()) {
        const QString bin = QCoreApplication::applicationDirPath();
        out << bin + QStringLiteral("/keys");
        out << QDir::cleanPath(bin + QStringLiteral("/../share/vort8/keys"));
        // The installed programs live in <prefix>/libexec/vort-8.
        out << QDir::cleanPath(bin + QStringLiteral("/../../share/vort8/keys"));
    }
    out << QStringLiteral("/etc/vort8/keys");
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    out << config + QStringLiteral("/vort/keys");
    return out;
}

QString trustKey(const QString& name) { return trustKey(name, searchFolders()); }

QString trustKey(const QString& name, const QStringList& folders) {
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

} // namespace vort::trustkeys
