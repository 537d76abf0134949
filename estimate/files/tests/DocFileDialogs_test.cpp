/*
 * Checks two helpers behind the document dialogs without showing a dialog: one turns a
 * pipe-separated filter string into Qt's form, the other fills a menu whose clicks hand a path to
 * a callback.
 */
#include "estimate/files/ui/DocFileDialogs.h"

#include <QMenu>
#include <gtest/gtest.h>

using namespace vort::docfiles;

TEST(DocFileDialogs, FiltersAsTheQtDialogTakesThem) {
    EXPECT_EQ(qtFileFilter(QStringLiteral("Файлы Ворт-Смета 6-8 (*.sme;*.sim)|*.sme;*.sim")),
              QStringLiteral("Файлы Ворт-Смета 6-8 (*.sme *.sim)"));
    // Commas between masks give way to spaces just as semicolons do, and two label|masks pairs
    // come out as two labels joined by ";;".
    EXPECT_EQ(qtFileFilter(QStringLiteral("Файлы Excel (*.xls, *.xlsx)|*.xls;*.xlsx|Все (*.*)|*.*")),
              QStringLiteral("Файлы Excel (*.xls *.xlsx);;Все (*.*)"));
}

TEST(DocFileDialogs, RecentMenuOpensTheClickedPath) {
    QMenu menu;
    QStringList opened;
    fillRecentMenu(&menu, {QStringLiteral("/b.sim"), QStringLiteral("/a.sim")},
                   [&](const QString& p) { opened << p; });
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("/b.sim"));
    menu.actions()[1]->trigger();
    EXPECT_EQ(opened, QStringList{QStringLiteral("/a.sim")});
    // Refilling replaces the old entries, so one action remains, not three. Qt reads "&" in action
    // text as a shortcut mark, yet the callback must get the path intact.
    fillRecentMenu(&menu, {QStringLiteral("/Иванов & сын.sim")}, [&](const QString& p) { opened << p; });
    ASSERT_EQ(menu.actions().size(), 1);
    menu.actions()[0]->trigger();
    EXPECT_EQ(opened.last(), QStringLiteral("/Иванов & сын.sim"));
}
