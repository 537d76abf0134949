/*
 * Makes Qt's own texts, file sizes and file dates Russian. The default locale is set first, then
 * an event filter is put on the application and the Qt catalogue is loaded. The filter waits for a
 * file dialog to be shown and gives it a proxy model that rewrites some columns of its list.
 * Filter and translator are children of the application and live as long as it does.
 */
#include "app/Translations.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QTreeView>

namespace {

// 1536 bytes give "1,5 КБ"; 1048576 bytes start as 1024 КБ, pass the loop once and give "1,0 МБ".
QString russianSize(qint64 bytes)
{
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    if (bytes < 1024)
        return ru.toString(bytes) + QStringLiteral(" байт");
    const char16_t* units[] = {u"КБ", u"МБ", u"ГБ", u"ТБ"};
    double v = double(bytes) / 1024;
    int unit = 0;
    // The limit of 3 keeps the index inside the four units, so larger sizes stay in ТБ with a
    // number above 1024.
    while (v >= 1024 && unit < 3) {
        v /= 1024;
        ++unit;
    }
    return ru.toString(v, 'f', 1) + u' ' + QString::fromUtf16(units[unit]);
}

// Qt's file list writes sizes and dates in the system's locale and names folders with a text its
// Russian catalogue lacks; the program's own (Russian) locale is used instead.
class RussianFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Changes only the displayed text; other roles, such as icons, come from the source model
    // untouched.
    QVariant data(const QModelIndex& index, int role) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        // The file model understands only its own indexes, so the proxy's index is mapped before
        // any question to it.
        const QModelIndex source = mapToSource(index);
        const QLocale ru(QLocale::Russian, QLocale::Russia);
        switch (index.column()) {
        case 1:
            // A folder has no size text of its own here and falls through to the base model's
            // answer.
            if (!files->isDir(source))
                return russianSize(files->size(source));
            break;
        case 2:
            if (files->isDir(source))
                return QStringLiteral("Папка");
            break;
        case 3:
            return ru.toString(files->lastModified(source), QStringLiteral("dd.MM.yyyy HH:mm"));
        default:
            break;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

class RussianFileDialogs : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show) {
            // Only Qt's own dialog has the list; a desktop's dialog speaks the desktop's language.
            auto* d = qobject_cast<QFileDialog*>(o);
            if (d && !d->proxyModel() && d->findChild<QTreeView*>())
                d->setProxyModel(new RussianFileList(d));
        }
        // False lets the event go on to its target; the filter only watches.
        return false;
    }
};

} // namespace

bool installQtTranslations(QCoreApplication& app) {
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // RussianFileDialogs has no Q_OBJECT, so the search cannot tell it from other QObject children
    // by type; the object name does that and keeps a second call from adding a second filter. The
    // filter goes in before the catalogue is loaded, so it works even when false is returned.
    if (qobject_cast<QApplication*>(&app)
        && !app.findChild<RussianFileDialogs*>(QStringLiteral("vortRussianFileDialogs"), Qt::FindDirectChildrenOnly)) {
        auto* f = new RussianFileDialogs(&app);
        f->setObjectName(QStringLiteral("vortRussianFileDialogs"));
        app.installEventFilter(f);
    }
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
