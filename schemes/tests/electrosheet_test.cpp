// The wall sketch's pictures, the device grid's rules and the electrics list workbook.
#include "schemes/ElectroSheet.h"
#include "schemes/ElectroSketch.h"
#include "platform/tests/TestSupport.h"
#include "workbook/Workbook.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace vort::schemes;
using vort::sheet::Border;

namespace {

// Arguments come in the order a case reads best, not in TDevice's order of places, height, count,
// name, block. The height is fixed at 0,30, so no test built on this helper depends on it.
TDevice line(const char* name, const char* places, const char* count, const char* block = "")
{
    return {QString::fromUtf8(places), QStringLiteral("0,30"), QString::fromUtf8(count), QString::fromUtf8(name),
            QString::fromUtf8(block)};
}

QStringList names(const QVector<TSketchItem>& items)
{
    QStringList out;
    for (const TSketchItem& i : items)
        out << i.name;
    return out;
}

} // namespace

TEST(ElectroSketch, OnePictureGroupPerKindAndPlacesInUse)
{
    struct Case {
        const char* what;
        QVector<TDevice> lines;
        QStringList pictures;
    };
    // The digits in a switch picture are keys, then places: a two-key switch in one place is
    // imgSwitch21, a one-key switch in three places imgSwitch13. Бра is drawn even with an empty
    // count, while a socket without a count gives no picture. The pictures of large devices also
    // need not follow the lines: Люстра is given first here, yet imgBra precedes imgLight.
    const Case cases[] = {
        {"two two-place socket lines make one group", {line("Розетка ~220В", "2 места", "3"), line("Розетка ~220В", "2 места", "1")},
         {"imgRoset2"}},
        {"a one-place line adds a single picture",
         {line("Розетка ~220В", "2 места", "3"), line("Розетка ~220В", "2 места", "1"), line("Розетка ~220В", "1 место", "1")},
         {"imgRoset2", "imgRoset1"}},
        {"no count, no picture", {line("Розетка ~220В", "1 место", "")}, {}},
        {"switches by keys", {line("Выключатель 2-х кл.", "1 место", "1"), line("Выключатель", "3 места", "1")},
         {"imgSwitch21", "imgSwitch13"}},
        {"large devices once, TV with a count",
         {line("Люстра", "", "1"), line("Бра", "", ""), line("TV", "1 место", "2"), line("TV", "1 место", "1")},
         {"imgBra", "imgLight", "imgTV"}},
        {"internet", {line("Internet", "2 места", "1")}, {"imgInternet2"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(sketchItems(c.lines)), c.pictures) << c.what;

    // A four-place socket group: left, two middle, right pieces.
    const auto four = sketchItems({line("Розетка ~220В", "4 места", "1")});
    // Stops the test here if the group is missing, since four[0] below would read past the end.
    ASSERT_EQ(four.size(), 1);
    EXPECT_EQ(four[0].pieces, (QVector<TSketchPiece>{{0, TPiece::Left}, {0, TPiece::Center}, {0, TPiece::Center},
                                                     {0, TPiece::Right}}));
    // A block of socket, internet and one-key switch: one panel among the switches.
    const auto block = sketchItems({line("Блок Р-И-В1", "3 места", "1", "1")});
    ASSERT_EQ(block.size(), 1);
    EXPECT_EQ(block[0].name, QStringLiteral("imgBlock1"));
    EXPECT_EQ(block[0].panel, TSketchPanel::Switch);
    // The number in a piece tells which part it draws: 0 the socket, 1 the internet outlet, 3 the
    // one-key switch. The side depends on the position in the block alone.
    EXPECT_EQ(block[0].pieces, (QVector<TSketchPiece>{{0, TPiece::Left}, {1, TPiece::Center}, {3, TPiece::Right}}));
    // Without a switch among its parts a block goes to the socket panel, whatever its number.
    EXPECT_EQ(sketchItems({line("Блок Р-Р", "2 места", "1", "2")})[0].panel, TSketchPanel::Roset);
}

TEST(ElectroSketch, GridCellsAndKeys)
{
    struct Case {
        TDevice line;
        bool places, height, count, dropDown;
    };
    // Places can be edited, and drop down, for the socket alone. A block also has places, but they
    // come from its parts and stay fixed. Height is open where the device is mounted at a chosen
    // height, so not for ceiling lights, chandeliers or air conditioners. Count is open in every
    // case, even on the empty line.
    const Case cases[] = {
        {line("Розетка ~220В", "1 место", ""), true, true, true, true},
        {line("", "", ""), false, false, true, false},
        {line("Потолочный светильник", "", ""), false, false, true, false},
        {line("Кондиционер", "", "1"), false, false, true, false},
        {line("Люстра", "", "1"), false, false, true, false},
        {line("TV", "1 место", ""), false, true, true, false},
        {line("Бра", "", ""), false, true, true, false},
        {line("Блок Р-И", "2 места", "1", "1"), false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.name.toStdString());
        // Icon and name are closed for every kind of line, so they need no column in the table of
        // cases.
        EXPECT_FALSE(deviceCellEditable(c.line, ElIcon));
        EXPECT_FALSE(deviceCellEditable(c.line, ElName));
        EXPECT_EQ(deviceCellEditable(c.line, ElPlaces), c.places);
        EXPECT_EQ(deviceCellEditable(c.line, ElHeight), c.height);
        EXPECT_EQ(deviceCellEditable(c.line, ElCount), c.count);
        EXPECT_EQ(placesDropDown(c.line), c.dropDown);
    }
    // deviceKey gives back the character to enter, or an empty result when the key is refused. A
    // point typed in the height becomes the decimal comma; in the count, which is whole, the comma
    // is refused. Backspace must pass, or a typed count could not be corrected.
    EXPECT_EQ(deviceKey(ElHeight, QLatin1Char('.')), QChar(QLatin1Char(',')));
    EXPECT_EQ(deviceKey(ElHeight, QLatin1Char('3')), QChar(QLatin1Char('3')));
    EXPECT_FALSE(deviceKey(ElCount, QLatin1Char(',')));
    EXPECT_FALSE(deviceKey(ElCount, QChar(u'ж')));
    EXPECT_FALSE(deviceKey(ElPlaces, QLatin1Char('-')));
    EXPECT_EQ(deviceKey(ElCount, QLatin1Char('\b')), QChar(QLatin1Char('\b')));
}

namespace {

TElectroList scheme(const QString& name, const QVector<TElectroLine>& lines) { return {name, lines}; }

} // namespace

TEST(ElectroSheet, SchemesInPairsWithTheCustomerLineAndTheTotal)
{
    // The quantities are picked for rounding: 9.5 and 8.5 lie exactly halfway and 4.2 does not. An
    // odd number of schemes leaves the right half of the last pair empty.
    const QVector<TElectroList> three = {
        scheme("Кухня", {{"Розетка ~220В", "шт", 2}, {"Подрозетники", "шт", 2}, {"Кабель 3х2,5", "м/п", 9.5L}}),
        scheme("Спальня", {{"Бра", "шт", 1}, {"Кабель 3х1,5", "м/п", 8.5L}}),
        scheme("Ванная", {{"Розетка ~220В", "шт", 1}, {"Кабель 3х2,5", "м/п", 4.2L}})};
    vort::sheet::Workbook wb = electroWorkbook(three, "Иванов И.И.", "Квартира");
    const vort::sheet::Sheet& s = wb.sheet(0);
    // A pair takes seven columns: 0 to 2 for the left scheme, 3 as the gap and 4 to 6 for the
    // right one. Cells are addressed as column, then row, both from 0.
    EXPECT_EQ(s.columnWidthPx(0), 155);
    EXPECT_EQ(s.columnWidthPx(3), 100);
    EXPECT_EQ(s.columnWidthPx(6), 50);
    EXPECT_EQ(s.text(0, 0), QStringLiteral("Иванов И.И., Квартира"));
    ASSERT_NE(s.mergeAt(3, 0), nullptr);
    // First pair from row 2 (1-based): names merged over three cells, 30 px high.
    EXPECT_EQ(s.text(0, 1), QStringLiteral("Кухня"));
    EXPECT_EQ(s.text(4, 1), QStringLiteral("Спальня"));
    EXPECT_EQ(s.rowHeightPx(1), 30);
    // Cell 1 lies inside the merged name, so the border has to be set on the covered cells as well
    // as on the first.
    EXPECT_EQ(s.style(1, 1).bottom, Border::Medium);
    EXPECT_EQ(s.text(0, 2), QStringLiteral("Розетка ~220В"));
    EXPECT_EQ(s.text(1, 2), QStringLiteral("шт"));
    // Lengths rounded to whole metres, halves to the even neighbour.
    EXPECT_EQ(s.number(2, 4), 10);
    EXPECT_EQ(s.number(6, 3), 8);
    EXPECT_EQ(s.style(0, 3).bottom, Border::Hair);
    // Second pair two rows below the last used row (row 5, 1-based): starts at row 7.
    EXPECT_EQ(s.text(0, 6), QStringLiteral("Ванная"));
    EXPECT_TRUE(s.text(4, 6).isEmpty());
    // "Итого" two rows below the last used row, then the totals in their order.
    EXPECT_EQ(s.text(0, 10), QStringLiteral("Итого"));
    EXPECT_TRUE(s.style(3, 10).filled);
    EXPECT_EQ(s.style(3, 10).fillColor, 0xFFC0C0C0u);
    EXPECT_TRUE(s.style(0, 10).bold);
    EXPECT_EQ(s.style(0, 10).top, Border::Medium);
    // Pieces come before cables: Бра from the second scheme stands ahead of the cable that the
    // first scheme already had. Sockets add up as 2 + 1 = 3. The 3х2,5 cable gives 14 either as 10
    // + 4 or as 13.7 rounded.
    const QStringList want = {"Розетка ~220В|шт|3", "Подрозетники|шт|2", "Бра|шт|1", "Кабель 3х2,5|м/п|14",
                              "Кабель 3х1,5|м/п|8"};
    QStringList got;
    for (int r = 12; r < 12 + want.size(); ++r)
        got << s.text(0, r) + "|" + s.text(1, r) + "|" + QString::number(s.number(2, r));
    EXPECT_EQ(got, want);
    // The loop reads just as many rows as are wanted, so a surplus total would show up only here.
    EXPECT_TRUE(s.text(0, 12 + want.size()).isEmpty());

    // One scheme: no total; no object: a blank after the customer.
    vort::sheet::Workbook one = electroWorkbook({three[0]}, "Иванов", "");
    EXPECT_EQ(one.sheet(0).text(0, 0), QStringLiteral("Иванов "));
    for (int r = 0; r < 20; ++r)
        EXPECT_NE(one.sheet(0).text(0, r), QStringLiteral("Итого"));

    EXPECT_EQ(electroListFile("/home/u/Sm", "Кухня.sim"), QStringLiteral("/home/u/Sm/Список электрики Кухня.sim.xlsx"));
    // Were the slashes kept, the path would point to another folder. The file has to stay directly
    // in the folder given.
    EXPECT_EQ(QFileInfo(electroListFile("/home/u/Sm", "../x/y")).path(), QStringLiteral("/home/u/Sm"));
}

TEST(ElectroSheet, WrittenWorkbookOpensInOpenpyxl)
{
    vort::test::TempDir dir;
    const QString file = dir.file("Список электрики Новый документ.xlsx");
    electroWorkbook({scheme("Кухня", {{"Розетка ~220В", "шт", 2}}), scheme("Зал", {{"TV", "шт", 1}})}, "Петров", "Дом")
        .save(file);
    QProcess py;
    // Arguments go to the program as a list, without a shell, so the spaces and Cyrillic letters
    // in the file name need no quoting. With -c the file is sys.argv[1].
    py.start("/usr/bin/python3", {"-c",
                                  "import sys, openpyxl\n"
                                  "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                  "print(ws['A1'].value, ws['A2'].value, ws['E2'].value, ws['C3'].value)\n",
                                  file});
    // Waits at most 30 seconds and is also false when python cannot be started. The exit code and
    // output below mean something only after it has finished.
    ASSERT_TRUE(py.waitForFinished(30000));
    const QString out = QString::fromUtf8(py.readAllStandardOutput()).trimmed();
    // A missing openpyxl fails the test with a plain reason instead of skipping it.
    if (py.exitCode() != 0 && QString::fromUtf8(py.readAllStandardError()).contains("No module named"))
        GTEST_FAIL() << "openpyxl is not installed";
    // E2 is the name of the second scheme in the right half and C3 the first quantity. It prints
    // as 2, not 2.0 or text, so it was stored as a whole number.
    EXPECT_EQ(out, QStringLiteral("Петров, Дом Кухня Зал 2")) << py.readAllStandardError().toStdString();
}

// A quantity beyond the integer range is written as the number it is, never wrapped to a
// negative integer.
TEST(ElectroSheet, HugeQuantityIsNotWrapped)
{
    // 1e30 is far above the largest 64-bit integer, about 9.2e18. Two schemes are needed because a
    // single one gets no total, and the sum is to be checked as well.
    const QVector<TElectroList> two = {scheme("А", {{"Кабель 3х2,5", "м/п", 1e30L}}),
                                       scheme("Б", {{"Кабель 3х2,5", "м/п", 1e30L}})};
    vort::sheet::Workbook wb = electroWorkbook(two, "", "");
    const vort::sheet::Sheet& s = wb.sheet(0);
    EXPECT_DOUBLE_EQ(s.number(2, 2), 1e30);
    EXPECT_DOUBLE_EQ(s.number(6, 2), 1e30);
    bool total = false;
    // Looks for the total by name instead of a fixed row. Starting at row 3 skips the first
    // scheme's own line in row 2.
    for (int r = 3; r < 12; ++r)
        if (s.text(0, r) == QStringLiteral("Кабель 3х2,5")) {
            EXPECT_DOUBLE_EQ(s.number(2, r), 2e30);
            total = true;
        }
    // Without this flag the test would pass even if no total row were found.
    EXPECT_TRUE(total);
}
