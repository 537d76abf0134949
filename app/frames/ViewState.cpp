/*
 * Turns stored view settings into the numbers, colours and style sheet text the windows use, and
 * writes changed settings back. The functions keep no state of their own: heights, theme name and
 * font size are read from the passed TAppSettings on each call. A theme's name is the key to
 * everything about it, both its colours and, through themeFileName, its sheet on disk.
 * installThemes has to run before loadThemeSheet can find a built-in sheet in a new home folder.
 */
#include "app/frames/ViewState.h"

#include "platform/FileUtil.h"
#include "dbstore/SettingKeys.h"

#include <QDir>
#include <QFile>

// Stays outside the namespace because Q_INIT_RESOURCE declares an external function, which would
// otherwise be looked up inside vort::frames and fail to link.
static void initThemeResources() {
    Q_INIT_RESOURCE(frames_themes);
}

namespace vort::frames {

// A stored height wins whatever the window size; without one, a client height of 700 gives 700 / 2
// - 50 = 300.
int userViewHeight(const TAppSettings& ini, int clientHeight) {
    return int(ini.get(setting::documentPanelHeight, clientHeight / 2 - 50));
}

int panel6HeightFor(ViewMode mode, const TAppSettings& ini, int clientHeight) {
    switch (mode) {
    case ViewMode::SmetaMax:
        return clientHeight - 55;
    case ViewMode::PriceMax:
        return 64;
    case ViewMode::User:
        break;
    }
    return userViewHeight(ini, clientHeight);
}

// Once activated, the stored height is ignored: a client height of 700 gives 402.
int panel6HeightOnResize(bool activated, const TAppSettings& ini, int clientHeight) {
    return activated ? clientHeight / 2 + 52 : userViewHeight(ini, clientHeight);
}

int panel6HeightForPage(int page, const TAppSettings& ini, int clientHeight) {
    switch (page) {
    case PageExtras:
        return 575;
    case PageKS2:
        return 505;
    default:
        return userViewHeight(ini, clientHeight);
    }
}

void storeUserViewHeight(TAppSettings& ini, int height) {
    ini.set(setting::documentPanelHeight, height);
}

QStringList themeNames() {
    return {QStringLiteral("Amethyst Kamri"), QStringLiteral("Aqua Light Slate"), QStringLiteral("Charcoal Dark Slate"),
            QStringLiteral("Cyan Dusk"),      QStringLiteral("Lavender Classico"), QStringLiteral("Sky"),
            QStringLiteral("Windows10"),      QStringLiteral("Windows10 SlateGray"), QStringLiteral("Windows")};
}

// An empty result tells loadThemeSheet and installThemes that there is no sheet to handle. The
// comparison is exact, so "Windows10" still gets a file, and "Windows10 SlateGray" becomes
// "Windows10SlateGray.qss".
QString themeFileName(const QString& theme) {
    if (theme == QLatin1String(kDefaultTheme) || theme.isEmpty())
        return {};
    return QString(theme).remove(QLatin1Char(' ')) + QStringLiteral(".qss");
}

QString readTheme(const TAppSettings& ini) {
    return ini.get(setting::theme);
}

void writeTheme(TAppSettings& ini, const QString& theme) {
    ini.set(setting::theme, theme);
}

QString themeFromCaption(const QString& caption) {
    return QString(caption).remove(QLatin1Char('&'));
}

bool storedThemeDark(const TAppSettings& settings) {
    try {
        return themeColors(readTheme(settings)).dark;
    } catch (const std::exception&) {
        return false;
    }
}

ThemeColors themeColors(const QString& t) {
    // An invalid darkEdit marks a theme as light, so unknown and empty names get the light
    // colours. A new dark theme needs an entry here and in fontBoxBackground, which repeats the
    // same RGB values.
    ThemeColors c;
    // The themes whose window is dark: their edits' background as their sheets paint it.
    const QColor darkEdit = t == QLatin1String("Charcoal Dark Slate")  ? QColor(22, 28, 35)
                            : t == QLatin1String("Windows10 SlateGray") ? QColor(75, 89, 99)
                            : t == QLatin1String("Cyan Dusk")           ? QColor(28, 42, 51)
                                                                        : QColor();
    if (darkEdit.isValid()) {
        c.dark = true;
        c.ndsText = QColor();  // window colour
        c.helpLabelText = QColor(244, 249, 200);
        c.editBackground = darkEdit;
        c.editText = QColor();
        return c;
    }
    c.ndsText = QColor(Qt::black);
    c.helpLabelText = QColor(6, 102, 102);
    c.editBackground = QColor();
    c.editText = QColor(Qt::black);
    return c;
}

QColor fontBoxBackground(const QString& t) {
    if (t == QLatin1String("Windows10 SlateGray"))
        return QColor(75, 89, 99);
    if (t == QLatin1String("Charcoal Dark Slate"))
        return QColor(22, 28, 35);
    if (t == QLatin1String("Cyan Dusk"))
        return QColor(28, 42, 51);
    return {};
}

int readFontSize(const TAppSettings& ini) {
    return fontSizeFromText(ini.get(setting::tableFontSize));
}

void writeFontSize(TAppSettings& ini, int size) {
    ini.set(setting::tableFontSize, QString::number(size));
}

// Surrounding blanks are accepted, so " 12 " gives 12, while "10.5" or a number too large for int
// gives 9. No range is applied: "0" stays 0.
int fontSizeFromText(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 9;
}

QString loadThemeSheet(const QString& homeDir, const QString& theme) {
    const QString name = themeFileName(theme);
    if (name.isEmpty())
        return {};
    QFile f(homeDir + QStringLiteral("/Themes/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

int installThemes(const QString& homeDir) {
    initThemeResources();
    const QString target = homeDir + QStringLiteral("/Themes");
    if (!QDir().mkpath(target))
        return 0;
    int written = 0;
    for (const QString& theme : themeNames()) {
        const QString name = themeFileName(theme);
        // Keeps a sheet the user has edited, but also means a changed built-in sheet does not
        // replace an installed one.
        if (name.isEmpty() || QFile::exists(target + QLatin1Char('/') + name))
            continue;
        QFile src(QStringLiteral(":/themes/") + name);
        if (!src.open(QIODevice::ReadOnly))
            continue;
        // Caught per theme so that one failed write does not stop the rest; the count grows only
        // after a write succeeds.
        try {
            fileutil::writeAtomic(target + QLatin1Char('/') + name, src.readAll());
            ++written;
        } catch (...) {
            // a theme that cannot be written is simply not offered by its file
        }
    }
    return written;
}

} // namespace vort::frames
