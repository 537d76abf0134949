// The room-scheme store: rows written by each action, renumbering, limits, file checks.
#include "schemes/SchemeStore.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <QFile>
#include <QSet>
#include <random>
#include <gtest/gtest.h>

using namespace vort::schemes;

namespace {

// An empty base with the scheme table and a store working on it. The store's lambda holds this, so
// a copy of the struct would still work on the first one's db; each test makes its own and keeps
// it in place.
struct Store {
    // Members are destroyed in reverse order: the store goes first, then db, and the folder last,
    // once nothing above it is in use.
    vort::test::TempDir dir;
    vort::SqlDb db;
    TSchemeStore store{[this]() -> vort::SqlDb& { return db; }};
    Store() {
        // The store is already built at this point, but the base is opened and the table made only
        // here, before any test can call the store.
        db.open(dir.file("schema.db"));
        db.exec("CREATE TABLE IF NOT EXISTS shema (number TEXT, name TEXT, stena TEXT, type TEXT, width TEXT, "
                "height TEXT, otkos TEXT, sill TEXT, bblock TEXT);");
    }
    // Every row as "number|name|stena|type|width|height|otkos|sill|bblock", table order.
    QStringList dump() {
        QStringList out;
        for (const TShemaRow& r : store.rows())
            out << r.toList().join('|');
        return out;
    }
    // Passing the names in use lets the store choose one that is free.
    TNewScheme add() { return store.addScheme(store.names()); }
};

// The rows a new scheme must have, in table order: the head row, then three rows for each of four
// walls, then the corrections. With nine correction keys that is 1 + 12 + 9 = 22 rows. The head
// row keeps the wall count in the stena column.
QStringList firstScheme(const QString& num, const QString& name) {
    QStringList r{num + "|" + name + "|4|countL|||||"};
    for (int w = 1; w <= 4; ++w) {
        const QString st = "Стена L" + QString::number(w);
        r << num + "|" + name + "|" + st + "|L" + QString::number(w) + "|0|0|||";
        r << num + "|" + name + "|" + st + "|D1|0|0|||";
        // A window starts with reveals and sill switched on, stored as -1; a door starts with
        // these columns empty.
        r << num + "|" + name + "|" + st + "|W1|0|0|-1|-1|";
    }
    // A correction uses the columns in its own way: the sign is in type, the value in width and
    // the key in height.
    for (const QString& k : correctionKeys())
        r << num + "|" + name + "|correct|+|0|" + k + "|||";
    return r;
}

} // namespace

TEST(SchemeStore, ScenariosWriteExactlyTheseRows) {
    {
        SCOPED_TRACE("first scheme");
        Store s;
        const TNewScheme n = s.add();
        EXPECT_EQ(n.name, "Схема 1");
        EXPECT_EQ(n.number, 1);
        // The scheme count is a row of its own ahead of all schemes, with "count" in stena and the
        // number in width.
        EXPECT_EQ(s.dump(), QStringList{"||count||1||||"} + firstScheme("1", "Схема 1"));
    }
    {
        SCOPED_TRACE("delete and renumber");
        Store s;
        s.add();
        s.add();
        s.store.deleteScheme("Схема 1");
        // The remaining scheme moves up to number 1 in all its rows but keeps its name, so number
        // and name no longer agree.
        EXPECT_EQ(s.dump(), QStringList{"||count||1||||"} + firstScheme("1", "Схема 2"));
        const TNewScheme n = s.add();  // number 2, and "Схема 2" is taken
        EXPECT_EQ(n.number, 2);
        EXPECT_EQ(n.name, "Схема 3");
        // The tag follows the number in the name, 3, not the position, 2.
        EXPECT_EQ(n.tag, 3);
        EXPECT_EQ(s.store.names(), QStringList({"Схема 2", "Схема 3"}));
    }
    {
        SCOPED_TRACE("the 51st is refused");
        Store s;
        for (int i = 0; i < 50; ++i)
            s.add();
        const QStringList before = s.dump();
        // Caught by hand instead of with EXPECT_THROW, because both the message and the caption
        // are checked.
        try {
            s.add();
            FAIL() << "51st scheme added";
        } catch (const vort::AppError& e) {
            EXPECT_EQ(e.message(), "Максимальное количество схем - 50");
            EXPECT_EQ(e.caption(), "Предупреждение");
        }
        // The refusal has to come before any write: neither the rows nor the count may change.
        EXPECT_EQ(s.dump(), before);
        EXPECT_EQ(s.store.count(), 50);
    }
    {
        SCOPED_TRACE("last scheme deleted");
        Store s;
        s.add();
        s.store.deleteScheme("Схема 1");
        // The count row stays and holds 0, so the next scheme starts from number 1 again.
        EXPECT_EQ(s.dump(), QStringList{"||count||0||||"});
        EXPECT_EQ(s.add().name, "Схема 1");
    }
    {
        SCOPED_TRACE("walls 5 and 6 added, then removed");
        Store s;
        s.add();
        const QStringList before = s.dump();
        s.store.setWallCount("Схема 1", 6);
        QStringList after = before;
        // Row 0 is the count of schemes, so the head row is at index 1. It is changed in place,
        // while the rows of the new walls go to the end of the table, after the corrections.
        after[1] = "1|Схема 1|6|countL|||||";
        for (int w : {5, 6}) {
            const QString st = "Стена L" + QString::number(w);
            after << "1|Схема 1|" + st + "|L" + QString::number(w) + "|0|0|||";
            after << "1|Схема 1|" + st + "|D1|0|0|||";
            after << "1|Схема 1|" + st + "|W1|0|0|-1|-1|";
        }
        EXPECT_EQ(s.dump(), after);
        // The count actually set is returned, which the caller needs because it may differ from
        // the one asked for.
        EXPECT_EQ(s.store.setWallCount("Схема 1", 0), 1);  // below 1 becomes 1
        EXPECT_EQ(s.store.read(1).walls.size(), 1);
        // Removed walls lose their rows too, not just their place in the count.
        EXPECT_EQ(s.dump().filter("Стена L2").size(), 0);
    }
    {
        SCOPED_TRACE("seven correction rows gain Zug and PZug");
        Store s;
        s.add();
        // Takes two of the nine keys away, which leaves the seven rows the label speaks of.
        s.db.exec("DELETE FROM shema WHERE height IN ('Zug', 'PZug')");
        const QStringList before = s.dump();
        EXPECT_EQ(s.store.addMissingCorrections(), 2);
        EXPECT_EQ(s.dump(), before + QStringList({"1|Схема 1|correct|+|0|Zug|||", "1|Схема 1|correct|+|0|PZug|||"}));
        // A second run finds every key present and adds nothing, so it can be repeated without
        // making duplicates.
        EXPECT_EQ(s.store.addMissingCorrections(), 0);
    }
}

TEST(SchemeStore, WallEditsMirrorAsTheEditorsDo) {
    Store s;
    s.add();
    const QString n = "Схема 1";
    // Reads the walls back from the table each time, so the checks see what was stored.
    auto walls = [&] {
        QStringList out;
        for (const TWall& w : s.store.read(1).walls)
            out << w.length + "x" + w.height;
        return out;
    };
    s.store.setLength(n, 1, "3,50");  // four walls: wall 3 follows wall 1
    s.store.setLength(n, 3, "3,60");  // never the other way
    // Wall 4 follows wall 2 in the same way, which gives the second 2,00 below.
    s.store.setLength(n, 2, "2,00");
    EXPECT_EQ(walls(), QStringList({"3,50x0", "2,00x0", "3,60x0", "2,00x0"}));
    s.store.setHeight(n, 1, "2,70");
    // Heights spread otherwise than lengths: wall 1 passed 2,70 to wall 2, and wall 3 now passes
    // 2,50 to wall 4. Walls 1 and 2 keep theirs.
    s.store.setHeight(n, 3, "2,50");
    EXPECT_EQ(walls(), QStringList({"3,50x2,70", "2,00x2,70", "3,60x2,50", "2,00x2,50"}));

    s.store.setWallCount(n, 5);
    s.store.setLength(n, 2, "4,00");  // five walls: no mirroring
    // mid(1, 3) takes walls 2 to 4. Wall 4 still has 2,00 although wall 2 went to 4,00, and the
    // heights are untouched.
    EXPECT_EQ(walls().mid(1, 3), QStringList({"4,00x2,70", "3,60x2,50", "2,00x2,50"}));
}

TEST(SchemeStore, DoorAndWindowCountsAndTheBalconyBlock) {
    Store s;
    s.add();
    const QString n = "Схема 1";
    // Reads the table directly in row order, to show which rows exist and in what order they were
    // added. The wall's own L row is left out. Each line is type, width, reveals, sill and balcony
    // block.
    auto types = [&](int wall) {
        QStringList t;
        for (const QStringList& r : s.db.rows("SELECT type, width, otkos, sill, bblock FROM shema WHERE stena = ?1 "
                                               "AND type <> 'L" + QString::number(wall) + "' ORDER BY rowid",
                                               {wallCaption(wall)}))
            t << r.join(',');
        return t;
    };
    s.store.setDoorCount(n, 1, 3);
    s.store.setWindowCount(n, 1, 2);
    // New openings go to the end of the table, so doors 2 and 3 come after window 1. They are
    // therefore found by type, not by position.
    EXPECT_EQ(types(1), QStringList({"D1,0,,,", "W1,0,-1,-1,", "D2,0,,,", "D3,0,,,", "W2,0,-1,-1,"}));
    s.store.setDoorCount(n, 1, 1);
    // Lowering the count drops the highest numbers: doors 2 and 3 go, door 1 and both windows
    // stay.
    EXPECT_EQ(types(1), QStringList({"D1,0,,,", "W1,0,-1,-1,", "W2,0,-1,-1,"}));

    // Counts stop at 30: "1000" must not build a thousand rows.
    s.store.setDoorCount(n, 2, 1000);
    EXPECT_EQ(s.store.read(1).walls[1].doors.size(), kMaxOpenings);

    // Balcony block on wall 3: door 1 and window 1 with reveals; clearing the door ends the block.
    s.store.setDoorSize(n, 3, 1, false, "0,70");
    s.store.setBalcony(n, 3, true);
    // The width "0,70" brings a comma of its own, so the door's line reads as D1, width 0,70,
    // reveals -1, no sill, block -1. The block sets reveals on the door as well.
    EXPECT_EQ(types(3), QStringList({"D1,0,70,-1,,-1", "W1,0,-1,-1,-1"}));
    s.store.setDoorCount(n, 3, 0);
    // The row of door 1 is not deleted at count 0 but set back to zeros. Ending the block also
    // clears the window's reveals and block mark, while its sill stays at -1.
    EXPECT_EQ(types(3), QStringList({"D1,0,0,,0", "W1,0,0,-1,0"}));

    // A window switched off and on again starts with reveals and a sill.
    s.store.setWindowCount(n, 4, 0);
    // As with doors, the first window keeps its row at count 0, with reveals and sill at 0.
    EXPECT_EQ(types(4), QStringList({"D1,0,,,", "W1,0,0,0,"}));
    s.store.setWindowCount(n, 4, 1, true);
    EXPECT_EQ(types(4), QStringList({"D1,0,,,", "W1,0,-1,-1,"}));
}

TEST(SchemeStore, RenameBoxesAndCorrectionsByKey) {
    Store s;
    s.add();
    s.add();
    // The first letter is raised and the rest stored as typed. The quotes and SQL words must
    // remain plain text: reading the names on the next line needs the table to be still there.
    EXPECT_EQ(s.store.rename("Схема 2", "кухня \"Лофт\"'; DROP TABLE shema;--"), "Кухня \"Лофт\"'; DROP TABLE shema;--");
    EXPECT_EQ(s.store.names().value(1), "Кухня \"Лофт\"'; DROP TABLE shema;--");
    // The three refused names are one in use, here the scheme's own, one of spaces alone and a
    // null string.
    for (const QString& bad : {QString("Схема 1"), QString("  "), QString()}) {
        const QStringList before = s.dump();
        EXPECT_THROW(s.store.rename("Схема 1", bad), vort::AppError) << bad.toStdString();
        EXPECT_EQ(s.dump(), before);
    }

    // Corrections are found by key, so a store missing a row neither shifts values nor loses one.
    s.db.exec("DELETE FROM shema WHERE name = 'Схема 1' AND height = 'SSten'");
    s.store.setCorrection("Схема 1", CSOkon, "-", "1,00");
    // The row for this key was deleted above, so it is made again. COtkos, which nobody set, must
    // still read +0.
    s.store.setCorrection("Схема 1", CSSten, "-", "2,00");
    const TScheme sc = s.store.read(1);
    // Sign and value are kept apart, so joining them checks both: "-" and "1,00" give "-1,00".
    EXPECT_EQ(sc.corr[CSOkon].sign + sc.corr[CSOkon].value, "-1,00");
    EXPECT_EQ(sc.corr[CSSten].sign + sc.corr[CSSten].value, "-2,00");
    EXPECT_EQ(sc.corr[COtkos].sign + sc.corr[COtkos].value, "+0");

    // The first box input makes the scheme's four rows; the other scheme keeps none.
    std::array<TWallBox, 4> all{};
    TWallBox b;
    b.a = "0,30";
    b.on = true;
    // Boxes count from 1 here and from 0 in the scheme read back, so box 2 is boxes[1]. The last
    // argument gives the state of all four boxes, whose rows do not exist yet.
    s.store.setWallBox("Схема 1", 2, b, all);
    const TScheme after = s.store.read(1);
    EXPECT_EQ(after.wallBoxRow, (std::array<bool, 4>{true, true, true, true}));
    EXPECT_EQ(after.boxes[1].a, "0,30");
    EXPECT_TRUE(after.boxes[1].on);
    // The number picks the scheme: the second one must not gain box rows from input in the first.
    EXPECT_FALSE(s.store.read(2).hasWallBoxes());
    // A missing box row is made again on its next input.
    s.db.exec("DELETE FROM shema WHERE type = 'K4'");
    b.a = "0,10";
    s.store.setWallBox("Схема 1", 4, b, all);
    EXPECT_EQ(s.store.read(1).boxes[3].a, "0,10");
}

TEST(SchemeStore, DevicesOfAWallAreReplacedTogether) {
    Store s;
    s.add();
    s.store.writeDevices("Схема 1", 2, {{"1 место", "0,30", "2", "Розетка ~220В", ""}, {"3 места", "0,90", "1", "Блок Р-И-В", "1"}});
    // The second call gives one line where the first gave two. Both old lines have to go, the
    // block included, or the size would be 2 or 3.
    s.store.writeDevices("Схема 1", 2, {{"1 место", "1,20", "1", "Выключатель", ""}});
    const TScheme sc = s.store.read(1);
    ASSERT_EQ(sc.walls[1].devices.size(), 1);
    EXPECT_EQ(sc.walls[1].devices[0], (TDevice{"1 место", "1,20", "1", "Выключатель", ""}));
}

// ---------------------------------------------------------------- files

namespace {

// Builds a base by running the given statements in order. The connection is local and gone on
// return, so the path can then be opened by the reader.
QString makeFile(const vort::test::TempDir& dir, const QString& name, const QStringList& sql) {
    const QString path = dir.file(name);
    vort::SqlDb db;
    db.open(path);
    for (const QString& s : sql)
        db.exec(s);
    return path;
}

const QString kCreate = "CREATE TABLE shema (number TEXT, name TEXT, stena TEXT, type TEXT, width TEXT, height TEXT, "
                        "otkos TEXT, sill TEXT, bblock TEXT)";

} // namespace

TEST(SchemeFiles, HostileFilesAreRefusedGoodOnesReadVerbatim) {
    Store good;
    good.add();
    good.add();
    good.store.rename("Схема 2", "Комната 'a'); DELETE FROM shema; --\"");
    // Closed before the file is read by its path further down; this store is not used after that.
    good.db.close();
    const QString goodPath = good.dir.file("schema.db");

    vort::test::TempDir dir;
    QFile junk(dir.file("junk.schm"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a base at all");
    junk.close();
    // A label and a finished file. The files are made while the array is being filled, so dir has
    // to exist before it.
    struct Case {
        const char* what;
        QString path;
    } bad[] = {
        {"not a base", dir.file("junk.schm")},
        {"no table", makeFile(dir, "a.schm", {"CREATE TABLE other (x TEXT)"})},
        {"missing columns", makeFile(dir, "b.schm", {"CREATE TABLE shema (number TEXT, name TEXT)"})},
        {"huge count", makeFile(dir, "c.schm", {kCreate, "INSERT INTO shema (stena, width) VALUES ('count', '100000')"})},
        {"count without its schemes", makeFile(dir, "d.schm", {kCreate, "INSERT INTO shema (stena, width) VALUES ('count', '1')"})},
        {"huge wall count",
         makeFile(dir, "e.schm", {kCreate, "INSERT INTO shema (stena, width) VALUES ('count', '1')",
                                  "INSERT INTO shema (number, name, stena, type) VALUES ('1', 'A', '99999', 'countL')"})},
        {"wall rows missing",
         makeFile(dir, "f.schm", {kCreate, "INSERT INTO shema (stena, width) VALUES ('count', '1')",
                                  "INSERT INTO shema (number, name, stena, type) VALUES ('1', 'A', '1', 'countL')"})},
        {"text for a length",
         makeFile(dir, "g.schm",
                  {kCreate, "INSERT INTO shema (stena, width) VALUES ('count', '1')",
                   "INSERT INTO shema (number, name, stena, type) VALUES ('1', 'A', '1', 'countL')",
                   "INSERT INTO shema (number, name, stena, type, width, height) VALUES ('1', 'A', 'Стена L1', 'L1', 'abc', '0')"})},
    };
    // A one-wall scheme with one more row: each value below is one a size edit or the device grid
    // cannot hold, so no editor writes it and the window must never show it.
    auto oneWall = [&](const char* file, const QString& extra) {
        // The rows before extra form a complete scheme, with no doors, windows or corrections
        // needed. A refusal can therefore be put down to the one row added.
        return makeFile(dir, file,
                        {kCreate, "INSERT INTO shema (stena, width) VALUES ('count', '1')",
                         "INSERT INTO shema (number, name, stena, type) VALUES ('1', 'A', '1', 'countL')",
                         "INSERT INTO shema (number, name, stena, type, width, height) VALUES ('1', 'A', 'Стена L1', "
                         "'L1', '4,00', '2,70')",
                         extra});
    };
    // A device row reuses the columns of an opening: places are in width, the height in height,
    // the count in otkos and the name in sill. %1 is the height and %2 the count.
    const QString dev = "INSERT INTO shema (number, name, stena, type, width, height, otkos, sill) VALUES "
                        "('1', 'A', 'Стена L1', 'Electro', '1 место', '%1', '%2', 'Розетка ~220В')";
    const QString door = "INSERT INTO shema (number, name, stena, type, width, height) VALUES ('1', 'A', 'Стена L1', "
                         "'D1', '%1', '2,00')";
    const QString corr = "INSERT INTO shema (number, name, stena, type, width, height) VALUES ('1', 'A', 'correct', "
                         "'+', '%1', 'SPola')";
    // Sizes have at most four integer digits and two decimals, without a sign or exponent: 9999,99
    // is taken below, 12345 and 1,234 are not. A count stops at 999. A correction may not be
    // negative either, since its sign has a column of its own.
    const Case hostile[] = {
        {"length 1e5000", oneWall("n1.schm", door.arg("1e5000"))},
        {"length 1e300", oneWall("n2.schm", door.arg("1e300"))},
        {"negative width", oneWall("n3.schm", door.arg("-4,00"))},
        {"five integer digits", oneWall("n4.schm", door.arg("12345"))},
        {"three decimals", oneWall("n5.schm", door.arg("1,234"))},
        {"not a number", oneWall("n6.schm", door.arg("inf"))},
        {"correction 1e300", oneWall("n7.schm", corr.arg("1e300"))},
        {"negative correction", oneWall("n8.schm", corr.arg("-1,00"))},
        {"count 1000", oneWall("n9.schm", dev.arg("0,30", "1000"))},
        {"negative count", oneWall("n10.schm", dev.arg("0,30", "-4"))},
        {"count 1e5", oneWall("n11.schm", dev.arg("0,30", "1e5"))},
        {"negative height", oneWall("n12.schm", dev.arg("-0,30", "1"))},
        {"height 1e300", oneWall("n13.schm", dev.arg("1e300", "1"))},
        {"box side 1e300",
         oneWall("n14.schm", "INSERT INTO shema (number, name, stena, type, width, height, otkos, sill, bblock) VALUES "
                             "('1', 'A', 'Стена L1', 'K1', '1e300', '0', '0', '0', '-1')")},
        {"circle -1",
         oneWall("n15.schm", "INSERT INTO shema (number, name, type, width, bblock) VALUES ('1', 'A', 'PC', '-1', '-1')")},
    };
    std::vector<Case> all(std::begin(bad), std::end(bad));
    all.insert(all.end(), std::begin(hostile), std::end(hostile));
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        try {
            readSchemeFile(c.path);
            // Does not end the test, so one accepted file does not hide the cases after it.
            ADD_FAILURE() << "accepted";
        } catch (const vort::AppError& e) {
            // All kinds of damage give the same message, from a file that is no base to a single
            // bad value.
            EXPECT_EQ(e.message(), "Файл схем повреждён");
        }
    }
    // The same one-wall file with sound values is taken.
    EXPECT_FALSE(readSchemeFile(oneWall("ok.schm", dev.arg("0,3", "999"))).capped);
    EXPECT_FALSE(readSchemeFile(oneWall("ok2.schm", door.arg("9999,99"))).capped);

    // A sound file comes back row for row, hostile name included, and replaces a store atomically.
    const QVector<TShemaRow> rows = readSchemeFile(goodPath).rows;
    Store target;
    target.add();
    const QString targetPath = target.dir.file("schema.db");
    // The base is closed while its file is replaced and opened again afterwards. The store asks
    // its lambda for db, so the same store object then sees the new rows: two schemes in place of
    // its one.
    target.db.close();
    writeStoreFile(targetPath, rows);
    target.db.open(targetPath);
    EXPECT_EQ(target.store.rows(), rows);
    EXPECT_EQ(target.store.names().value(1), "Комната 'a'); DELETE FROM shema; --\"");
}

// What every editor can store is read back as it stands: the limits of the editors are the
// reader's. Beyond them a file is read with the surplus left out, not refused.
TEST(SchemeFiles, WhatTheEditorsStoreIsReadBackAndSurplusIsCapped) {
    Store s;
    s.add();
    const QString n = "Схема 1";
    s.store.setWallCount(n, kMaxWalls);
    // Every wall is filled up to the limits: the largest length and width, a height of 0,01 for
    // the last window and the full number of openings. With this many walls no length is mirrored,
    // so each is set by itself.
    for (int w = 1; w <= kMaxWalls; ++w) {
        s.store.setLength(n, w, "9999,99");
        s.store.setHeight(n, w, "9999,99");
        s.store.setDoorCount(n, w, kMaxOpenings);
        s.store.setWindowCount(n, w, kMaxOpenings, true);
        // The flag picks the side: false sets the width, true on the next line the height.
        s.store.setDoorSize(n, w, kMaxOpenings, false, "9999,99");
        s.store.setWindowSize(n, w, kMaxOpenings, true, "0,01");
        s.store.setDoorReveals(n, w, 2, true);
        s.store.setWindowSill(n, w, 3, false);
    }
    s.store.setRoomHeight(n, "2,70");
    s.store.setBalcony(n, 2, true);
    s.store.setBalconyReveals(n, 2, false);
    for (int k = 0; k < CorrCount; ++k)
        s.store.setCorrection(n, k, "-", "9999,99");
    TWallBox b{"9999,99", "0,01", 1, 0, true};
    s.store.setWallBox(n, 3, b, {});
    s.store.setCeilBox(n, 2, {"9999,99", true}, {});
    s.store.setCircle(n, {"9999,99", false});
    QVector<TDevice> lines;
    for (int i = 0; i < kMaxDeviceLines; ++i)
        lines << TDevice{"5 мест", "9999,99", QString::number(kMaxDeviceCount), "Блок Р-И-Т-В1-В2", QString::number(i + 1)};
    // One line beyond the limit, cut off again by mid below, so the wall receives exactly
    // kMaxDeviceLines lines.
    lines << TDevice{"", "", "", "Бра", ""};
    s.store.writeDevices(n, kMaxWalls, lines.mid(0, kMaxDeviceLines));
    // Comes after the ceiling box and the circle were stored, so the reader also has to accept the
    // rows as clearing leaves them.
    s.store.clearCeiling(n);
    const QVector<TShemaRow> rows = s.store.rows();
    const TCheckedRows back = checkRows(rows);
    EXPECT_FALSE(back.capped);
    // Equal rows show that checking neither dropped nor rewrote a value.
    EXPECT_EQ(back.rows, rows);

    // A file from elsewhere with 31 walls, door 31 and 201 device lines.
    QVector<TShemaRow> more = rows;
    for (TShemaRow& r : more)
        if (r.type == "countL")
            r.stena = QString::number(kMaxWalls + 1);
    const QString st31 = wallCaption(kMaxWalls + 1);
    // Each surplus sits one past its own limit: a wall with a door, a door, a window and a device
    // on the already full last wall.
    more << TShemaRow{"1", n, st31, "L31", "1,00", "2,00", {}, {}, {}} << TShemaRow{"1", n, st31, "D1", "0", "0", {}, {}, {}}
         << TShemaRow{"1", n, wallCaption(1), "D31", "0,80", "2,00", {}, {}, {}}
         << TShemaRow{"1", n, wallCaption(1), "W31", "0,80", "2,00", "-1", "-1", {}}
         << TShemaRow{"1", n, wallCaption(kMaxWalls), "Electro", "1 место", "0,30", "1", "TV", {}};
    const TCheckedRows capped = checkRows(more);
    EXPECT_TRUE(capped.capped);
    // Taking out the surplus must give back the earlier rows exactly. This includes the head row,
    // whose wall count has to return from kMaxWalls + 1 to kMaxWalls.
    EXPECT_EQ(capped.rows, rows);
}

namespace {

// A scheme as read, flattened for comparison.
QStringList flat(const TScheme& s) {
    // Besides the values it lists whether box and circle rows exist, so a missing row and a row of
    // defaults do not compare as equal. Flags are written as numbers.
    QStringList o{QString::number(s.number), s.name, QString::number(s.wallCount)};
    for (const TWall& w : s.walls) {
        o << "wall" << w.length << w.height;
        for (const TDoor& d : w.doors)
            o << "D" << d.width << d.height << QString::number(d.otkos) << QString::number(d.bblock);
        for (const TWindow& x : w.windows)
            o << "W" << x.width << x.height << QString::number(x.otkos) << QString::number(x.sill)
              << QString::number(x.bblock);
        for (const TDevice& e : w.devices)
            o << "E" << e.places << e.height << e.count << e.name << e.block;
    }
    for (int k = 0; k < CorrCount; ++k)
        o << s.corr[k].sign << s.corr[k].value;
    for (int n = 0; n < 4; ++n)
        o << QString::number(s.wallBoxRow[n]) << s.boxes[n].a << s.boxes[n].b << QString::number(s.boxes[n].comboA)
          << QString::number(s.boxes[n].comboB) << QString::number(s.boxes[n].on) << QString::number(s.ceilBoxRow[n])
          << s.ceil[n].width << QString::number(s.ceil[n].on);
    o << QString::number(s.circleRow) << s.circle.width << QString::number(s.circle.on);
    return o;
}

} // namespace

// The window reads every scheme in one pass when it opens them: each must be what reading it by
// name gives, also in stores edited at random and in ones with odd rows (a scheme without its
// head row, a row without a number, a name used twice).
TEST(SchemeStore, ReadingEveryNameAtOnceEqualsReadingEachByName) {
    // VORT_SEEDS sets how many random stores are tried. Unset, zero or not a number, it gives 5.
    const int seeds = qEnvironmentVariableIntValue("VORT_SEEDS") > 0 ? qEnvironmentVariableIntValue("VORT_SEEDS") : 5;
    for (int seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE(seed);
        // Seeded with the loop number, so a failure can be repeated in the same build from the
        // seed in the trace.
        std::mt19937 rng(seed);
        // Gives 0 to n - 1, and n must be above 0. For the list of names this holds because the
        // last scheme is never deleted below.
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        Store s;
        for (int i = 0, n = 2 + pick(6); i < n; ++i)
            s.add();
        s.store.atomically([&] {
        for (int step = 0; step < 40; ++step) {
            // Read again at every step, since the step before may have deleted a scheme.
            const QStringList names = s.store.names();
            const QString name = names[pick(int(names.size()))];
            // Runs from "0,10" to "499,99". Adding 10 keeps the decimals at two digits.
            const QString size = QString::number(pick(500)) + "," + QString::number(10 + pick(90));
            // Wall counts go from 1 to 6 while the edits aim at walls 1 to 4, so some edits name a
            // wall the scheme does not have. What matters is that both ways of reading agree
            // afterwards.
            switch (pick(7)) {
            case 0: s.store.setLength(name, 1 + pick(4), size); break;
            case 1: s.store.setHeight(name, 1 + pick(4), size); break;
            case 2: s.store.setDoorCount(name, 1 + pick(4), pick(4)); break;
            case 3: s.store.setWindowSize(name, 1, 1, pick(2) == 0, size); break;
            case 4: s.store.setCorrection(name, pick(CorrCount), pick(2) ? "+" : "-", size); break;
            case 5: s.store.writeDevices(name, 1 + pick(4), {TDevice{"1 место", "0,30", "2", "Розетка ~220В", ""}}); break;
            case 6:
                if (names.size() > 1 && pick(4) == 0)
                    s.store.deleteScheme(name);
                else
                    s.store.setWallCount(name, 1 + pick(6));
                break;
            }
        }
        });
        // Odd seeds keep the table as the store wrote it; even ones, 2 and 4 by default, get the
        // odd rows.
        if (seed % 2 == 0) {
            s.db.exec("DELETE FROM shema WHERE type = 'countL' AND number = '1'");
            s.db.exec("INSERT INTO shema (number, name, stena, type) VALUES (NULL, ?1, 'Стена L1', 'L1')",
                      {s.store.names().value(0)});
            // Number 1 now occurs under a second name, so reading by number and by name can pick
            // different rows.
            s.db.exec("INSERT INTO shema (number, name, stena, type, width) VALUES ('1', 'Чужая', 'Стена L2', 'L2', '7')");
        }
        // "Схема 1" may already be in the list and so appear twice; "Нет такой" belongs to no
        // scheme.
        QStringList names = s.store.names() << QStringLiteral("Схема 1") << QStringLiteral("Нет такой");
        const QHash<QString, TScheme> all = s.store.readEach(names);
        // One entry for each different name, with the unknown one included. Without this check
        // value() below would hide a missing entry behind an empty scheme.
        ASSERT_EQ(all.size(), QSet<QString>(names.begin(), names.end()).size());
        for (const QString& n : names) {
            SCOPED_TRACE(n.toStdString());
            EXPECT_EQ(flat(all.value(n)), flat(s.store.read(n)));
        }
    }
}
