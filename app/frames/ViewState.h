#pragma once
#include <QColor>
#include <QString>
#include <QStringList>

class TAppSettings;

namespace vort::frames {

// The three divisions of the main window between the document and the rates.
enum class ViewMode { User, SmetaMax, PriceMax };

// Pages of the document page control.
enum DocPage { PageEstimate = 0, PageBrigade = 1, PageExtras = 2, PageKS2 = 3 };

// Height of the upper part (Panel6) in the user view: View/Panel6, default half the client height
// minus 50.
int userViewHeight(const TAppSettings& ini, int clientHeight);
int panel6HeightFor(ViewMode mode, const TAppSettings& ini, int clientHeight);
// On a resize: the user view from the settings before the first activation, afterwards half the
// client height plus 52.
int panel6HeightOnResize(bool activated, const TAppSettings& ini, int clientHeight);
// After a page switch: the user view for the estimate and brigade pages, fixed heights for the
// extras (575) and KS-2 (505) pages.
int panel6HeightForPage(int page, const TAppSettings& ini, int clientHeight);
// The splitter moved while the user view is checked.
void storeUserViewHeight(TAppSettings& ini, int height);

// Themes: the nine theme items, "Windows" being the plain system look.
QStringList themeNames();
inline const char* const kDefaultTheme = "Windows";
// File of a theme in HomeDir/Themes: the name without blanks + ".qss"; empty for "Windows".
QString themeFileName(const QString& theme);
QString readTheme(const TAppSettings& ini);
void writeTheme(TAppSettings& ini, const QString& theme);
// A theme name taken from a menu caption ("&" accelerators removed).
QString themeFromCaption(const QString& caption);

// Colours that follow the active theme (RadioGroupNDS text, LabelHelpRazdel text, background and
// text of the total edits Edit4, Edit5, Edit6). An invalid colour means "the window colour".
struct ThemeColors {
    QColor ndsText;
    QColor helpLabelText;
    QColor editBackground;
    QColor editText;
    bool dark = false;
};
ThemeColors themeColors(const QString& activeTheme);
// The stored theme is a dark one (false when the store cannot be read).
bool storedThemeDark(const TAppSettings& settings);
// Background of the settings frame's font-size box for the two dark themes (invalid otherwise).
QColor fontBoxBackground(const QString& activeTheme);

// Table font size: View/FontSizeTable, default 9.
int readFontSize(const TAppSettings& ini);
void writeFontSize(TAppSettings& ini, int size);
// The settings frame's box text: empty gives "9"; a text that is not a number gives 9.
int fontSizeFromText(const QString& text);

// The style sheet of a theme from HomeDir/Themes; empty when the file is absent or unreadable.
QString loadThemeSheet(const QString& homeDir, const QString& theme);
// Installs the program's theme files into HomeDir/Themes (files already there are kept).
// Returns the number of files written.
int installThemes(const QString& homeDir);

} // namespace vort::frames
