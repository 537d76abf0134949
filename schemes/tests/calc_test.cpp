// Areas and perimeters of a scheme, from rows written through the store.
#include "schemes/LinkValues.h"
#include "platform/NumText.h"
#include "schemes/SchemeCalc.h"
#include "schemes/SchemeStore.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace vort::schemes;

namespace {

// The name addScheme({}) must give the first scheme of an empty store. Writers find their rows by
// it, while read(1) goes by position.
const QString N = "Схема 1";

// Room 4,00 x 3,00 x 2,70, door 0,80 x 2,00 with reveals on wall 1, window 1,50 x 1,40 with
// reveals and a sill on wall 2.
void room(TSchemeStore& s) {
    // Lengths of walls 1 and 2 are mirrored to walls 3 and 4 while the room has four walls, so two
    // calls give the perimeter 4,00 + 3,00 + 4,00 + 3,00 = 14,00.
    s.setLength(N, 1, "4,00");
    s.setLength(N, 2, "3,00");
    // Set on wall 1, the height holds for all four walls.
    s.setHeight(N, 1, "2,70");
    s.setDoorSize(N, 1, 1, false, "0,80");
    s.setDoorSize(N, 1, 1, true, "2,00");
    s.setDoorReveals(N, 1, 1, true);
    // Nothing here switches the window's reveals on, yet the expected 9,10 includes them, so the
    // store must have them on by default.
    s.setWindowSize(N, 2, 1, false, "1,50");
    s.setWindowSize(N, 2, 1, true, "1,40");
}

// Keys the totals by name so that a case can list just the ones it checks. A new key in a case
// needs an entry here, or got.at() throws.
std::map<QString, long double> values(const TSchemeTotals& t) {
    return {{"SPola", t.SPola},     {"SSten", t.SSten},   {"PmPotolok", t.PmPotolok}, {"PmPola", t.PmPola},
            {"Otkos", t.Otkos},     {"SOkon", t.SOkon},   {"Zug", t.Zug},             {"PZug", t.PZug},
            {"Sk1", t.Sk[0]},       {"Pk1", t.Pk[0]},     {"PPK1", t.PPK[0]},         {"SPK1", t.SPK[0]},
            {"PPK2", t.PPK[1]},     {"SPK2", t.SPK[1]},   {"SCircle", t.SCircle},     {"PMCircle", t.PMCircle},
            {"SGKL", t.SGKL}};
}

// One table entry: setup edits a scheme fresh from addScheme, and expect holds totals as text with
// two decimals. Totals not listed are not checked.
struct Case {
    const char* what;
    std::function<void(TSchemeStore&)> setup;
    std::map<QString, QString> expect;
};

} // namespace

TEST(SchemeCalc, TotalsAsShown) {
    // For the plain room, SSten is 14,00 x 2,70 less the door's 1,60 and the window's 2,10 =
    // 34,10. Otkos is two sides and the top of each opening: 4,80 for the door plus 4,30 for the
    // window = 9,10. PmPola is 14,00 less the door width.
    const std::vector<Case> cases = {
        {"room with a door and a window", room,
         {{"PmPotolok", "14,00"}, {"SPola", "12,00"}, {"PmPola", "13,20"}, {"SOkon", "2,10"}, {"Otkos", "9,10"},
          {"SSten", "34,10"}, {"Zug", "0,00"}, {"PZug", "0,00"}, {"SGKL", "0,00"}}},
        {"with wall box 1",
         [](TSchemeStore& s) {
             // The box section is 0,30 x 0,20 = 0,06. Its two edges of 2,70 give Pk1 5,40, which
             // also raises Otkos from 9,10 to 14,50, and SSten loses (0,30 + 0,20) x 2,70 = 1,35.
             room(s);
             TWallBox b;
             b.a = "0,30";
             b.b = "0,20";
             b.on = true;
             s.setWallBox(N, 1, b, {});
         },
         {{"Sk1", "0,06"}, {"Pk1", "5,40"}, {"Zug", "2,70"}, {"Otkos", "14,50"}, {"SSten", "32,75"}}},
        {"with ceiling boxes and the circle",
         [](TSchemeStore& s) {
             // Boxes 1 and 2 meet in a corner, so each inner edge is shortened by the other's
             // width: 4,00 - 0,30 = 3,70 and 3,00 - 0,40 = 2,60. The shared 0,40 x 0,30 is split
             // evenly: SPK1 is 1,60 - 0,06 = 1,54. PZug adds both edges and the circle's 3,14.
             room(s);
             s.setCeilBox(N, 1, {"0,40", true}, {});
             std::array<TCeilBox, 4> all{};
             all[0] = {"0,40", true};
             s.setCeilBox(N, 2, {"0,30", true}, all);
             s.setCircle(N, {"1,00", true});
         },
         {{"PPK1", "3,70"}, {"SPK1", "1,54"}, {"PPK2", "2,60"}, {"SPK2", "0,84"}, {"SCircle", "0,79"},
          {"PMCircle", "3,14"}, {"PZug", "9,44"}}},
        {"balcony block with reveals and a sill",
         [](TSchemeStore& s) {
             s.setDoorSize(N, 1, 1, false, "0,70");
             s.setDoorSize(N, 1, 1, true, "2,10");
             s.setWindowSize(N, 1, 1, false, "1,20");
             s.setWindowSize(N, 1, 1, true, "1,50");
             // Door and window count as one outline: 2 x 2,10 + 0,70 + 1,20 = 6,10.
             s.setBalcony(N, 1, true);
         },
         {{"Otkos", "6,10"}}},
        {"two balcony walls each pair with their own door",
         [](TSchemeStore& s) {
             s.setDoorSize(N, 1, 1, false, "0,70");
             s.setDoorSize(N, 1, 1, true, "2,10");
             s.setWindowSize(N, 1, 1, false, "1,20");
             s.setWindowSize(N, 1, 1, true, "1,50");
             s.setBalcony(N, 1, true);
             s.setDoorSize(N, 2, 1, false, "0,80");
             s.setDoorSize(N, 2, 1, true, "2,00");
             s.setWindowSize(N, 2, 1, false, "1,00");
             s.setWindowSize(N, 2, 1, true, "1,40");
             // Wall 2 adds 2 x 2,00 + 0,80 + 1,00 = 5,80 to the 6,10 of wall 1.
             s.setBalcony(N, 2, true);
         },
         {{"Otkos", "11,90"}}},
        {"a window without reveals adds no sill line",
         [](TSchemeStore& s) {
             room(s);
             // Takes off the window's whole 4,30 and leaves the door's 4,80; the window area
             // stays.
             s.setWindowReveals(N, 2, 1, false);
         },
         {{"Otkos", "4,80"}, {"SOkon", "2,10"}}},
        {"five walls",
         [](TSchemeStore& s) {
             room(s);
             // Must follow room(): lengths are mirrored only in a four-wall room, so with five
             // walls set first, walls 3 and 4 would get none.
             s.setWallCount(N, 5);
             s.setLength(N, 5, "1,25");
         },
         {{"SPola", "0,00"}, {"PmPotolok", "15,25"}, {"PmPola", "14,45"}}},
        {"floor area correction",
         [](TSchemeStore& s) {
             room(s);
             s.setCorrection(N, CSPola, "-", "1,00");
         },
         {{"SPola", "11,00"}}},
        {"a height never typed takes the room height, a typed 0,00 does not",
         [](TSchemeStore& s) {
             s.setLength(N, 1, "4,00");
             s.setLength(N, 2, "3,00");
             // Written by SQL because setHeight on wall 1 would also fill walls 2 to 4. Walls 2
             // and 3 take 2,70 and wall 4 counts as zero: (4,00 + 3,00 + 4,00) x 2,70 = 29,70.
             s.db().exec("UPDATE shema SET height = '2,70' WHERE type = 'L1'");
             s.db().exec("UPDATE shema SET height = '0,00' WHERE type = 'L4'");
         },
         {{"SSten", "29,70"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before db so that the base is destroyed before its directory.
        vort::test::TempDir dir;
        vort::SqlDb db;
        db.open(dir.file("schema.db"));
        db.exec("CREATE TABLE shema (number TEXT, name TEXT, stena TEXT, type TEXT, width TEXT, height TEXT, otkos TEXT, "
                "sill TEXT, bblock TEXT)");
        TSchemeStore s([&]() -> vort::SqlDb& { return db; });
        s.addScheme({});
        c.setup(s);
        // Reads the scheme back from the store, so a case covers the writers and the reader as
        // well as the calculation.
        const auto got = values(calcScheme(s.read(1)));
        for (const auto& [key, want] : c.expect)
            EXPECT_EQ(vort::numtext::fmt(got.at(key), 2), want) << key.toStdString();
    }
}

TEST(SchemeCalc, MissingWallBoxRowCountsNothing) {
    // wallBoxRow keeps its false defaults, so no K row exists. The openings have zero sizes, which
    // leaves SSten at 4 x 3,00 x 2,50 = 30,00.
    TScheme s;
    s.walls.resize(4);
    for (TWall& w : s.walls) {
        w.length = "3,00";
        w.height = "2,50";
        w.doors = {TDoor{}};
        w.windows = {TWindow{}};
    }
    // Values left in a box whose row is gone must not count.
    s.boxes[0].a = "0,50";
    s.boxes[0].b = "0,50";
    const TSchemeTotals t = calcScheme(s);
    EXPECT_EQ(t.Sk[0], 0);
    EXPECT_EQ(t.Zug, 0);
    EXPECT_EQ(vort::numtext::fmt(t.SSten, 2), "30,00");
}

TEST(SchemeLink, ValuesOfOneSchemeAndOfAll) {
    TSchemeTotals a, b;
    a.SPola = 12.0L;
    b.SPola = 8.5L;
    a.Sk = {0.06L, 0.1L, 0, 0};
    // Sockets add up with the TV and Internet outlets, 2 + 1 + 1 = 4; switches of both kinds give
    // 1 + 2 = 3; cable lengths give 9,2 + 2,2 = 11,40.
    const QVector<TElectroLine> el = {{"Розетка ~220В", "шт", 2}, {"TV", "шт", 1}, {"Internet", "шт", 1},
                                      {"Выключатель", "шт", 1},  {"Выключатель 2-х кл.", "шт", 2},
                                      {"Кабель 3х2,5", "м/п", 9.2L}, {"Кабель 3х1,5", "м/п", 2.2L}};
    const TLinkValues one = linkValues(a, el);
    EXPECT_EQ(linkText(LRoset, one[LRoset]), "4");
    EXPECT_EQ(linkText(LSwitch, one[LSwitch]), "3");
    EXPECT_EQ(linkText(LLine, one[LLine]), "11,40");
    EXPECT_EQ(linkText(LSSBox, one[LSSBox]), "0,16");
    // Starts from zeros because addLinkValues accumulates: 12,0 + 8,5 = 20,50.
    TLinkValues all{};
    addLinkValues(all, one);
    addLinkValues(all, linkValues(b, {}));
    EXPECT_EQ(linkText(LSPola, all[LSPola]), "20,50");
}

// A box switched off counts nothing; its sizes stay stored and count again once it is back on.
TEST(SchemeCalc, SwitchedOffWallBoxCountsNothing) {
    vort::test::TempDir dir;
    vort::SqlDb db;
    db.open(dir.file("schema.db"));
    db.exec("CREATE TABLE shema (number TEXT, name TEXT, stena TEXT, type TEXT, width TEXT, height TEXT, otkos TEXT, "
            "sill TEXT, bblock TEXT)");
    TSchemeStore s([&]() -> vort::SqlDb& { return db; });
    s.addScheme({});
    room(s);
    TWallBox b;
    b.a = "0,30";
    b.b = "0,20";
    struct Step {
        bool on;
        const char *sSten, *otkos, *zug, *sk1;
    };
    // The steps share one store, so the third shows that switching off loses nothing. The off step
    // must equal the plain room's totals.
    for (const Step& st : {Step{true, "32,75", "14,50", "2,70", "0,06"}, Step{false, "34,10", "9,10", "0,00", "0,00"},
                           Step{true, "32,75", "14,50", "2,70", "0,06"}}) {
        SCOPED_TRACE(st.on ? "on" : "off");
        b.on = st.on;
        s.setWallBox(N, 1, b, {});
        const TScheme sc = s.read(1);
        // setWallBox counts boxes from 1, the array from 0.
        EXPECT_EQ(sc.boxes[0].a, "0,30");
        const TSchemeTotals t = calcScheme(sc);
        EXPECT_EQ(vort::numtext::fmt(t.SSten, 2), st.sSten);
        EXPECT_EQ(vort::numtext::fmt(t.Otkos, 2), st.otkos);
        EXPECT_EQ(vort::numtext::fmt(t.Zug, 2), st.zug);
        EXPECT_EQ(vort::numtext::fmt(t.Sk[0], 2), st.sk1);
    }
}
