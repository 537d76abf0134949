/*
 * Checks how the height of the window's upper part is chosen and how the theme and font size are
 * stored and installed. Heights come from the view mode or the page, the window's height and a
 * user height that may be in the store. Each test has a temporary folder of its own, so the first
 * reads show the defaults.
 */
#include "dbstore/Settings.h"
#include "platform/tests/TestSupport.h"
#include "app/frames/ViewState.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vort::frames;

TEST(ViewState, ModesAndPagesGiveTheUpperPartsHeight) {
    vort::test::TempDir dir;
    const auto store = TAppSettings::atFile(dir.file(QStringLiteral("IniFile.db")));
    TAppSettings& ini = *store;
    const int h = 900;
    // 900 / 2 - 50 = 400.
    EXPECT_EQ(panel6HeightFor(ViewMode::User, ini, h), 400);  // no stored height: half minus 50
    EXPECT_EQ(panel6HeightFor(ViewMode::SmetaMax, ini, h), 845);
    EXPECT_EQ(panel6HeightFor(ViewMode::PriceMax, ini, h), 64);
    // Once a height is stored, the user mode and the estimate and brigade pages follow it. The
    // extras and KS2 pages and a resize with true keep heights of their own, although 333 is
    // stored.
    storeUserViewHeight(ini, 333);
    EXPECT_EQ(panel6HeightFor(ViewMode::User, ini, h), 333);
    EXPECT_EQ(panel6HeightForPage(PageEstimate, ini, h), 333);
    EXPECT_EQ(panel6HeightForPage(PageBrigade, ini, h), 333);
    EXPECT_EQ(panel6HeightForPage(PageExtras, ini, h), 575);
    EXPECT_EQ(panel6HeightForPage(PageKS2, ini, h), 505);
    EXPECT_EQ(panel6HeightOnResize(false, ini, h), 333);
    EXPECT_EQ(panel6HeightOnResize(true, ini, h), 502);
}

TEST(ViewState, ThemeAndFontSizePersistAcrossARestart) {
    vort::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("IniFile.db"));
    {
        // The block closes the first store, so the second one below has to read the values from
        // the file.
        const auto store = TAppSettings::atFile(path);
        TAppSettings& ini = *store;
        EXPECT_EQ(readTheme(ini), QStringLiteral("Windows"));
        EXPECT_EQ(readFontSize(ini), 9);
        // The caption comes from a menu, where & marks the shortcut letter; the stored name is
        // without it.
        writeTheme(ini, themeFromCaption(QStringLiteral("&Charcoal Dark Slate")));
        writeFontSize(ini, fontSizeFromText(QStringLiteral(" 12 ")));
    }
    const auto reopened = TAppSettings::atFile(path);
    const TAppSettings& again = *reopened;
    EXPECT_EQ(readTheme(again), QStringLiteral("Charcoal Dark Slate"));
    EXPECT_EQ(readFontSize(again), 12);
    // Text that holds no number gives the default of 9, whether it is empty or made of letters.
    EXPECT_EQ(fontSizeFromText(QString()), 9);
    EXPECT_EQ(fontSizeFromText(QStringLiteral("abc")), 9);
}

TEST(ViewState, ThemesInstallAsStyleSheetsNamedWithoutBlanks) {
    vort::test::TempDir dir;
    EXPECT_EQ(installThemes(dir.path()), 8);
    for (const QString& t : themeNames()) {
        // This name stands for the look without a sheet: nothing is loaded and no file is
        // expected.
        if (t == QLatin1String("Windows")) {
            EXPECT_TRUE(loadThemeSheet(dir.path(), t).isEmpty());
            continue;
        }
        // "Charcoal Dark Slate" is looked for as CharcoalDarkSlate.qss. The name is copied first
        // because remove() changes the string it is called on.
        EXPECT_TRUE(QFile::exists(dir.path() + "/Themes/" + QString(t).remove(' ') + ".qss")) << t.toStdString();
        EXPECT_TRUE(loadThemeSheet(dir.path(), t).contains(QStringLiteral("QWidget"))) << t.toStdString();
    }
    // The second run installs nothing, so sheets that are already in the folder are not written
    // over.
    EXPECT_EQ(installThemes(dir.path()), 0);  // present files are kept
    EXPECT_EQ(themeColors(QStringLiteral("Windows10 SlateGray")).editBackground, QColor(75, 89, 99));
    EXPECT_EQ(themeColors(QStringLiteral("Sky")).helpLabelText, QColor(6, 102, 102));
}
