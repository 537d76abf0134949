// The device picker's lines and the block composer's names, numbers and limit.
#include "schemes/ElectroPick.h"

#include <gtest/gtest.h>

using namespace vort::schemes;

TEST(ElectroPick, PickerDefaults) {
    struct Case {
        // The picker's own wording, which can differ from the name stored: "Одна клавиша" makes a
        // line named "Выключатель".
        const char* item;
        TDevice line;
        int icon;
        // Whether the new line is to be stored at once. In these cases that goes with a count
        // already filled in; the other lines still wait for one.
        bool stored;
    };
    const Case cases[] = {
        {"Розетка ~220В", {"1 место", "0,30", "", "Розетка ~220В", ""}, 0, false},
        {"Одна клавиша", {"1 место", "0,80", "", "Выключатель", ""}, 3, false},
        {"Три клавиши", {"1 место", "0,80", "", "Выключатель 3-х кл.", ""}, 5, false},
        {"Кондиционер", {"", "", "1", "Кондиционер", ""}, 6, true},
        {"Потолочный светильник", {"", "", "", "Потолочный светильник", ""}, 9, false},
        {"Бра", {"", "2,10", "", "Бра", ""}, 8, false},
        {"Люстра", {"", "", "1", "Люстра", ""}, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        QVector<TDevice> lines{TDevice{}};  // the editor's one empty line
        const TAddedLine a = addDevice(lines, c.item);
        // The size stays 1 because the device fills the empty line instead of adding another.
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0], c.line);
        EXPECT_EQ(a.row, 0);
        EXPECT_EQ(a.store, c.stored);
        EXPECT_EQ(deviceDefaults(c.item)->icon, c.icon);
    }
    QVector<TDevice> lines;
    // "Собрать блок" is an entry of the picker but no device: row -1 says that nothing was added.
    EXPECT_EQ(addDevice(lines, "Собрать блок").row, -1);
    EXPECT_TRUE(lines.isEmpty());
}

TEST(ElectroPick, LargeDevicesOncePerWall) {
    QVector<TDevice> lines{TDevice{}};
    EXPECT_EQ(addDevice(lines, "Кондиционер").row, 0);
    EXPECT_EQ(addDevice(lines, "Розетка ~220В").row, 1);
    // The second air conditioner points back to row 0 and asks for no storing, yet an empty line
    // is still appended as row 2.
    const TAddedLine again = addDevice(lines, "Кондиционер");
    EXPECT_EQ(again.row, 0);
    EXPECT_FALSE(again.store);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].name.isEmpty());  // the appended line stays empty
    // The next device fills that empty line rather than appending another.
    EXPECT_EQ(addDevice(lines, "TV").row, 2);
    EXPECT_EQ(lines.size(), 3);
}

TEST(ElectroPick, BlockComposer) {
    struct Case {
        const char* what;
        QStringList items;
        TDevice line;
    };
    // Places equal the number of parts, and the name joins their short marks in the order picked.
    // One switch of any kind lifts the whole block to 0,80; without one it stays at 0,30.
    const Case cases[] = {
        {"socket, internet, two-key switch", {"Розетка ~220В", "Internet", "Две клавиши"},
         {"3 места", "0,80", "1", "Блок Р-И-В2", "1"}},
        {"two sockets", {"Розетка ~220В", "Розетка ~220В"}, {"2 места", "0,30", "1", "Блок Р-Р", "1"}},
        {"a sixth device is refused",
         {"TV", "Одна клавиша", "Три клавиши", "Internet", "Розетка ~220В", "Розетка ~220В"},
         {"5 мест", "0,80", "1", "Блок Т-В1-В3-И-Р", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList block;
        // The result is ignored on purpose: a refused sixth device shows in the line, which stays
        // at five parts.
        for (const QString& item : c.items)
            addBlockDevice(block, item);
        EXPECT_EQ(blockLine(block, 1), c.line);
    }
    QStringList full{"TV", "TV", "TV", "TV", "TV"};
    EXPECT_FALSE(addBlockDevice(full, "TV"));
    EXPECT_EQ(full.size(), 5);
}

TEST(ElectroPick, BlockNumbers) {
    QVector<TDevice> lines;
    EXPECT_EQ(nextBlockNumber(lines), 1);
    lines.append(blockLine({"Розетка ~220В"}, 1));
    lines.append(blockLine({"TV"}, 2));
    lines.append({"1 место", "0,30", "1", "Розетка ~220В", ""});
    // The next number is that of the last numbered line plus one, 2 + 1 = 3. The plain socket
    // after it has no number and is passed over.
    EXPECT_EQ(nextBlockNumber(lines), 3);
    lines.remove(1);  // block 2's line deleted: block 1 is the last numbered line
    EXPECT_EQ(nextBlockNumber(lines), 2);
}

// The picker makes no line beyond what the reader takes back.
TEST(ElectroPick, NoLineBeyondTheWallsLimit) {
    QVector<TDevice> lines;
    // The list starts without the editor's empty line, so each call appends and i is the row. One
    // place is left free for the chandelier.
    for (int i = 0; i < kMaxDeviceLines - 1; ++i)
        ASSERT_EQ(addDevice(lines, "Розетка ~220В").row, i);
    EXPECT_EQ(addDevice(lines, "Люстра").row, kMaxDeviceLines - 1);
    EXPECT_EQ(addDevice(lines, "Розетка ~220В").row, -1);
    EXPECT_FALSE(canAddLine(lines));
    // A once-per-wall device already there is still pointed at.
    EXPECT_EQ(addDevice(lines, "Люстра").row, kMaxDeviceLines - 1);
    EXPECT_EQ(lines.size(), kMaxDeviceLines);
}
