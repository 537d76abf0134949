// The electrics takeoff of a scheme: counts, frames and cable lengths from its device lines.
#include "schemes/ElectroCalc.h"
#include "platform/NumText.h"
#include "schemes/SchemeStore.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace vort::schemes;

namespace {

// Four walls 4,00 / 3,00 / 4,00 / 3,00, all 2,70 high; devices by wall (from 1).
TScheme room(const QVector<std::pair<int, TDevice>>& devices) {
    // Length goes by index: 0 and 2 get 4,00, 1 and 3 get 3,00, so a device given for wall 2 hangs
    // on a 3,00 wall.
    TScheme s;
    s.name = "Схема 1";
    s.walls.resize(4);
    for (int j = 0; j < 4; ++j) {
        s.walls[j].length = j % 2 ? "3,00" : "4,00";
        s.walls[j].height = "2,70";
    }
    // The wall number must lie in 1 to 4, because wall - 1 indexes the list sized to four above.
    // Pairs that name the same wall keep their order, which is how a case puts several device
    // lines on one wall.
    for (const auto& [wall, d] : devices)
        s.walls[wall - 1].devices.append(d);
    return s;
}

// The list as "name|unit|quantity" lines, quantities as the list shows them.
QStringList shown(const QVector<TElectroLine>& list) {
    QStringList out;
    // Pieces are shown without decimals and every other unit with two, so 2 sockets read "2" and
    // 9.2 metres read "9,20".
    for (const TElectroLine& l : list)
        out << l.name + "|" + l.unit + "|" + vort::numtext::fmt(l.qty, l.unit == "шт" ? 0 : 2);
    return out;
}

} // namespace

TEST(ElectroCalc, TakeoffTable) {
    struct Case {
        const char* what;
        QVector<std::pair<int, TDevice>> devices;
        QStringList expect;
    };
    // Each list is compared whole, so a missing, extra or misplaced line fails too. Frames go by
    // group, not by outlet: one two-place Internet line gives 2 outlets and 1 frame, and 3 blocks
    // of two sockets give 6 sockets and 3 frames. Air conditioners give cable but no line of their
    // own. Moving the internet outlet on wall 1 from 0,30 to 0,80 shortens its UTP cable by the
    // same 0,50, from 6,20 to 5,70.
    const QVector<Case> cases{
        {"two sockets on wall 2",
         {{2, {"1 место", "0,30", "2", "Розетка ~220В", ""}}},
         {"Розетка ~220В|шт|2", "Подрозетники|шт|2", "Рамка 1-мест.|шт|2", "Кабель 3х2,5|м/п|9,20"}},
        {"two-key switch on wall 1",
         {{1, {"1 место", "0,80", "1", "Выключатель 2-х кл.", ""}}},
         {"Выключатель 2-х кл.|шт|1", "Подрозетники|шт|1", "Рамка 1-мест.|шт|1", "Кабель 3х1,5|м/п|2,20"}},
        {"two ceiling lamps after a two-place row add no frame",
         {{1, {"2 места", "0,30", "1", "Internet", ""}}, {1, {"", "", "2", "Потолочный светильник", ""}}},
         {"Internet|шт|2", "Подрозетники|шт|2", "Рамка 2-мест.|шт|1", "Потолочный свет.|шт|2",
          "Кабель 2х1,5|м/п|4,00", "Кабель UTP|м/п|6,20"}},
        {"block of socket, internet outlet and one-key switch",
         {{1, {"3 места", "0,80", "1", "Блок Р-И-В1", "1"}}},
         {"Розетка ~220В|шт|1", "Internet|шт|1", "Выключатель|шт|1", "Подрозетники|шт|3", "Рамка 3-мест.|шт|1",
          "Кабель 3х2,5|м/п|5,70", "Кабель 2х1,5|м/п|2,20", "Кабель UTP|м/п|5,70"}},
        {"a block adds each part's cable once per row",
         {{1, {"2 места", "0,30", "3", "Блок Р-Р", "1"}}},
         {"Розетка ~220В|шт|6", "Подрозетники|шт|6", "Рамка 2-мест.|шт|3", "Кабель 3х2,5|м/п|6,20"}},
        {"two air conditioners on wall 2, made without a height", {{2, {"", "", "2", "Кондиционер", ""}}},
         {"Кабель 3х2,5|м/п|13,00"}},
        {"a chandelier adds its wall length once whatever its count", {{2, {"", "", "2", "Люстра", ""}}},
         {"Люстра|шт|2", "Кабель 4х1,5|м/п|3,00"}},
        {"wall lights multiply only the rise", {{1, {"", "2,10", "2", "Бра", ""}}},
         {"Бра|шт|2", "Кабель 3х1,5|м/п|5,30"}},
        {"a height that is not a number adds only the tally", {{1, {"1 место", "abc", "1", "TV", ""}}},
         {"TV|шт|1", "Подрозетники|шт|1", "Рамка 1-мест.|шт|1"}},
        {"a socket typed above the ceiling adds its route but no negative rise",
         {{1, {"1 место", "0,30", "2", "Розетка ~220В", ""}}, {1, {"1 место", "30", "1", "Розетка ~220В", ""}}},
         {"Розетка ~220В|шт|3", "Подрозетники|шт|3", "Рамка 1-мест.|шт|3", "Кабель 3х2,5|м/п|9,70"}},
        {"no devices", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shown(ElectroCalc(room(c.devices))), c.expect);
    }
}

// Lines written through the store come back and count, walls of the whole scheme together.
TEST(ElectroCalc, FromStoredLines) {
    // Declared before db, so db is destroyed first and the folder after it.
    vort::test::TempDir dir;
    vort::SqlDb db;
    db.open(dir.file("schema.db"));
    db.exec("CREATE TABLE shema (number TEXT, name TEXT, stena TEXT, type TEXT, width TEXT, height TEXT, otkos TEXT, "
            "sill TEXT, bblock TEXT)");
    // The return type is spelled out because a lambda would otherwise return SqlDb by value
    // instead of the db opened above.
    TSchemeStore s([&]() -> vort::SqlDb& { return db; });
    const QString n = s.addScheme({}).name;
    // A new scheme has four walls, so walls 3 and 4 take these two lengths and the room matches
    // the one in the table test.
    s.setLength(n, 1, "4,00");
    s.setLength(n, 2, "3,00");
    s.setHeight(n, 1, "2,70");
    s.writeDevices(n, 2, {{"1 место", "0,30", "2", "Розетка ~220В", ""}});
    s.writeDevices(n, 1, {{"1 место", "0,80", "1", "Выключатель 2-х кл.", ""}});
    // The socket on wall 2 comes before the switch on wall 1, so the list does not follow wall
    // order. Boxes and frames add up over both walls, 2 + 1 = 3, while each cable keeps the length
    // it has in the table test.
    EXPECT_EQ(shown(ElectroCalc(s.read(n))),
              (QStringList{"Розетка ~220В|шт|2", "Выключатель 2-х кл.|шт|1", "Подрозетники|шт|3",
                           "Рамка 1-мест.|шт|3", "Кабель 3х2,5|м/п|9,20", "Кабель 3х1,5|м/п|2,20"}));
    // An empty list clears the wall. What stays is the socket's own four lines: the socket, its
    // boxes, its frames and its cable.
    s.writeDevices(n, 1, {});
    EXPECT_EQ(shown(ElectroCalc(s.read(n))).size(), 4);
}
