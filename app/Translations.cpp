#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installQtTranslations(QCoreApplication& app) {
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* qt = new QTranslator(&app);
    if (!qt->load(ru, QStringLiteral("qtbase"), QStringLiteral("_"), dir)) {
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    return true;
}

bool installRussianLocale(QCoreApplication& app) {
    // Widgets take the default locale when they are made, so this runs before the first window.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    return installQtTranslations(app);
}
