/*
 * Checks that inserting and deleting rows and columns carries along what is tied to a position:
 * formula references, print areas, merged areas, values and formats. The table tests build a fresh
 * workbook for each case, make one edit through a shared helper and compare the result. The random
 * test makes the same edits on a sheet and on a plain list of areas and compares the two after
 * every step. Calls take zero-based indexes while formula text counts from one, so index 9 is row
 * 10, and ranges are written as first column, first row, last column, last row, both ends
 * included.
 */
#include "workbook/Workbook.h"
#include "platform/Errors.h"

#include <QColor>

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

using namespace vort::sheet;

namespace {

// The random test casts a number from 0 to 3 to this type, so the values have to stay contiguous
// from zero.
enum Op { InsRows, DelRows, InsCols, DelCols };

struct ShiftCase {
    const char* name;
    const char* formula;  // in D20 of "Лист1" (or wherever the case puts it)
    Op op;
    // The index is zero-based, and the count is positive for deletions too, as the operation gives
    // the direction.
    int at, count;
    // Written as formula() returns it: no leading equals sign, a point in decimals and commas
    // between arguments.
    const char* expected;
};

void apply(Sheet& s, Op op, int at, int count) {
    switch (op) {
    case InsRows: s.insertRows(at, count); break;
    case DelRows: s.deleteRows(at, count); break;
    case InsCols: s.insertColumns(at, count); break;
    case DelCols: s.deleteColumns(at, count); break;
    }
}

} // namespace

TEST(Shift, FormulaReferencesTable) {
    // The formula sits in Z100 (col 25, row 99), away from every change below.
    const ShiftCase cases[] = {
        {"ref before insert", "A5", InsRows, 9, 2, "A5"},
        {"ref after insert", "A15", InsRows, 9, 2, "A17"},
        {"ref at insert row moves", "A10", InsRows, 9, 1, "A11"},
        {"absolute ref moves too", "$A$15", InsRows, 9, 3, "$A$18"},
        {"range grows", "SUM(J5:J19)-J12-J15", InsRows, 11, 1, "SUM(J5:J20)-J13-J16"},
        {"range below end unchanged", "SUM(J5:J19)", InsRows, 19, 1, "SUM(J5:J19)"},
        {"range start moves", "SUM(J5:J19)", InsRows, 4, 1, "SUM(J6:J20)"},
        {"delete before ref", "A15", DelRows, 2, 3, "A12"},
        {"delete the ref", "A15+1", DelRows, 14, 1, "#REF!+1"},
        {"range shrinks", "SUM(J5:J19)", DelRows, 9, 2, "SUM(J5:J17)"},
        {"range loses its top", "SUM(J5:J19)", DelRows, 3, 4, "SUM(J4:J15)"},
        {"range loses its bottom", "SUM(J5:J19)", DelRows, 17, 5, "SUM(J5:J17)"},
        {"range vanishes", "SUM(J5:J7)+1", DelRows, 3, 6, "SUM(#REF!)+1"},
        {"column insert", "(Y34+Z34)*U34", InsCols, 24, 1, "(Z34+AA34)*U34"},
        {"column delete", "(Y34+Z34)*U34", DelCols, 24, 1, "(#REF!+Y34)*U34"},
        {"column range grows", "SUM(A1:C1)", InsCols, 1, 2, "SUM(A1:E1)"},
        {"percent and comma kept", "G16*1,15+G16*10%", InsRows, 0, 1, "G17*1.15+G17*10%"},
    };
    // Two cases traced: deleting indexes 3 to 6 removes rows 4 to 7, so J5:J19 loses its first
    // three rows and the remaining 8 to 19 move up by four to J4:J15. Inserting at index 19 opens
    // a row before row 20, just past the end of J5:J19, so that range stays as it is.
    for (const ShiftCase& c : cases) {
        Workbook wb;
        Sheet& s = wb.sheet(0);
        const int fcol = 25, frow = 99;
        s.setFormula(fcol, frow, QString::fromUtf8(c.formula));
        apply(s, c.op, c.at, c.count);
        int col = fcol, row = frow;
        // The formula's own cell moves as well, so the result has to be looked up where it went: a
        // column inserted at 24 takes it from column 25 to 26. The subtraction for deletions holds
        // as long as a case doesn't delete the formula's own row or column.
        if (c.op == InsRows && c.at <= frow) row += c.count;
        if (c.op == DelRows && c.at <= frow) row -= c.count;
        if (c.op == InsCols && c.at <= fcol) col += c.count;
        if (c.op == DelCols && c.at <= fcol) col -= c.count;
        EXPECT_EQ(s.formula(col, row), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST(Shift, OtherSheetsAndDefinedNamesFollow) {
    Workbook wb;
    Sheet& s1 = wb.sheet(0);
    Sheet& s2 = wb.addSheet(QStringLiteral("Итоги"));
    // The second A10 has no sheet name, so it means the second sheet's own cell and must not
    // follow an insertion in the first sheet.
    s2.setFormula(0, 0, QStringLiteral("Лист1!A10+A10"));
    s1.setPrintArea({0, 0, 7, 49});
    s1.insertRows(5, 3);
    EXPECT_EQ(s2.formula(0, 0), QStringLiteral("Лист1!A13+A10"));
    CellRange pa;
    ASSERT_TRUE(s1.printArea(pa));
    // The insertion falls inside the area, so its last row goes from 49 to 52 while the start
    // stays at 0. The two deletions below take rows from its top and then its last column, giving
    // 50 and 6.
    EXPECT_EQ(pa, (CellRange{0, 0, 7, 52}));
    s1.deleteRows(0, 2);
    ASSERT_TRUE(s1.printArea(pa));
    EXPECT_EQ(pa, (CellRange{0, 0, 7, 50}));
    s1.deleteColumns(7, 1);
    ASSERT_TRUE(s1.printArea(pa));
    EXPECT_EQ(pa, (CellRange{0, 0, 6, 50}));
}

TEST(Shift, CellsMergesAndFormatsMove) {
    struct MergeCase {
        const char* name;
        CellRange merge;
        Op op;
        int at, count;
        bool kept;
        // Compared for cases with kept set; the vanishing ones leave it at its default.
        CellRange expected;
    };
    const MergeCase cases[] = {
        {"below insert moves", {1, 10, 2, 11}, InsRows, 5, 2, true, {1, 12, 2, 13}},
        {"inside insert grows", {1, 10, 2, 12}, InsRows, 11, 1, true, {1, 10, 2, 13}},
        {"above insert stays", {1, 1, 2, 2}, InsRows, 5, 1, true, {1, 1, 2, 2}},
        {"delete inside shrinks", {1, 10, 2, 14}, DelRows, 11, 2, true, {1, 10, 2, 12}},
        {"delete whole vanishes", {1, 10, 2, 11}, DelRows, 9, 4, false, {}},
        {"shrinks to one cell vanishes", {1, 10, 1, 11}, DelRows, 11, 1, false, {}},
        {"column insert grows", {1, 3, 4, 3}, InsCols, 2, 1, true, {1, 3, 5, 3}},
        {"column delete moves", {5, 3, 6, 3}, DelCols, 0, 2, true, {3, 3, 4, 3}},
    };
    // For example, rows 10 to 14 without rows 11 and 12 end at 12. Rows 10 to 11 in a single
    // column without row 11 leave one cell, which is no longer a merged area.
    for (const MergeCase& c : cases) {
        Workbook wb;
        Sheet& s = wb.sheet(0);
        s.merge(c.merge);
        apply(s, c.op, c.at, c.count);
        if (!c.kept) {
            EXPECT_TRUE(s.merges().empty()) << c.name;
        } else {
            // Stops here on a wrong size, since the next line would otherwise index an empty list.
            ASSERT_EQ(s.merges().size(), 1u) << c.name;
            EXPECT_EQ(s.merges()[0], c.expected) << c.name;
        }
    }

    Workbook wb;
    Sheet& s = wb.sheet(0);
    s.setText(0, 4, QStringLiteral("шапка"));
    s.setNumber(1, 5, 7);
    s.setFontStyle({0, 5, 3, 5}, FontStyle::Bold);
    s.setOutline({0, 5, 3, 5}, Border::Thin);
    s.setRowHeightPt(5, 30);
    // Index 6 is directly below the formatted row 5, which is therefore the row the new ones copy.
    // The text in row 4 and the number in row 5 stay in place.
    s.insertRows(6, 2);
    EXPECT_EQ(s.text(0, 4), QStringLiteral("шапка"));
    EXPECT_DOUBLE_EQ(s.number(1, 5), 7);
    // The inserted rows take the formats of the row above, without its values.
    for (int r = 6; r <= 7; ++r) {
        EXPECT_TRUE(s.style(2, r).bold);
        EXPECT_EQ(s.style(0, r).left, Border::Thin);
        EXPECT_EQ(s.type(1, r), CellType::Empty);
        EXPECT_DOUBLE_EQ(s.rowHeightPt(r), 30);
    }
    // An insertion at the very top has no row above it; what matters here is that the contents
    // move down by one, from rows 4 and 5 to 5 and 6.
    s.insertRows(0, 1);
    EXPECT_EQ(s.text(0, 5), QStringLiteral("шапка"));
    EXPECT_DOUBLE_EQ(s.number(1, 6), 7);
    // Removes the rows above the text, which arrives in row 0 with the number in row 1 below it.
    // The column insertion then moves both to the right by one.
    s.deleteRows(0, 5);
    EXPECT_EQ(s.text(0, 0), QStringLiteral("шапка"));
    s.insertColumns(0, 1);
    EXPECT_EQ(s.text(1, 0), QStringLiteral("шапка"));
    EXPECT_DOUBLE_EQ(s.number(2, 1), 7);
}

TEST(Shift, WriterStyleAnchorLoopKeepsTotalsRight) {
    // A template: item row 11 (index 10), a spare row, and the total over both below them.
    Workbook wb;
    Sheet& s = wb.sheet(0);
    s.setText(0, 10, QStringLiteral("образец"));
    s.setFormula(6, 12, QStringLiteral("SUM(G11:G12)"));
    int anchor = 10;
    // Each pass opens a row inside the summed range, so its end grows by one, and fills the row
    // above the new one. After five passes the values 10 to 50 stand in indexes 10 to 14, the
    // anchor is 15 and the range is G11:G17.
    for (int i = 0; i < 5; ++i) {
        s.insertRows(anchor + 1, 1);
        ++anchor;
        s.setNumber(6, anchor - 1, 10 * (i + 1));
    }
    // Drops the last inserted row, which was never filled. The range shrinks to G11:G16 and the
    // total moves from index 17 to 16, which is anchor + 1.
    s.deleteRows(anchor, 1);
    wb.recalculate();
    EXPECT_EQ(s.formula(6, anchor + 1), QStringLiteral("SUM(G11:G16)"));
    EXPECT_DOUBLE_EQ(s.number(6, anchor + 1), 150);
}

TEST(Shift, SheetNamesAreCheckedAndRenamesFollowInFormulas) {
    Workbook wb;
    Sheet& s2 = wb.addSheet(QStringLiteral("Итоги"));
    s2.setFormula(0, 0, QStringLiteral("Лист1!A1*2"));
    wb.sheet(0).setName(QStringLiteral("Смета 1"));
    // The new name contains a space, so the reference gains quotes that it didn't need before.
    EXPECT_EQ(s2.formula(0, 0), QStringLiteral("'Смета 1'!A1*2"));
    // Rejected in turn: an empty name, a slash, square brackets, a name of 33 characters, and a
    // name the second sheet already has.
    for (const char* bad : {"", "a/b", "[x]", "очень длинное имя листа больше 31", "Итоги"})
        EXPECT_THROW(wb.sheet(0).setName(QString::fromUtf8(bad)), vort::AppError) << bad;
    wb.sheet(0).setText(0, 3, QStringLiteral("x"));
    wb.sheet(0).clearRows(3);
    EXPECT_EQ(wb.sheet(0).type(0, 3), CellType::Empty);
}

TEST(Shift, CopyFormatTakesAnotherCellsLook) {
    Workbook wb;
    Sheet& s = wb.sheet(0);
    s.setFontStyle({0, 0, 0, 0}, FontStyle::Bold);
    s.setFillColor({0, 0, 0, 0}, 1, 2, 3);
    s.setNumber(2, 5, 4);
    // Source column and row come first, then the target. The target's number has to survive, as
    // the last check shows.
    s.copyFormat(0, 0, 2, 5);
    EXPECT_TRUE(s.style(2, 5).bold);
    EXPECT_EQ(s.style(2, 5).fillColor, qRgb(1, 2, 3));
    EXPECT_DOUBLE_EQ(s.number(2, 5), 4);
}

namespace {

// The merged areas as a plain list, changed the simplest way: the exact model the sheet's indexed
// areas must agree with.
struct MergeModel {
    // No two areas overlap: merge() first removes whatever the new area touches, and shifting
    // keeps disjoint areas disjoint. The order is that of insertion, so crossing() sorts before a
    // comparison.
    std::vector<CellRange> areas;

    // Moves the inclusive span a to b for an insertion (positive count) or a deletion (negative
    // count) at the given index. On false the span is gone and a and b must not be used. The limit
    // is one past the last valid index.
    static bool shiftSpan(int& a, int& b, int at, int count, int limit) {
        if (count > 0) {
            // An insertion at the first line moves the whole span, while one further inside moves
            // just its end and so makes it longer.
            if (a >= at) a += count;
            if (b >= at) b += count;
            // A span pushed completely past the sheet's end is lost; one pushed partly past it is
            // cut at the last line.
            if (a >= limit) return false;
            b = std::min(b, limit - 1);
            return true;
        }
        const int n = -count, last = at + n - 1;
        if (b < at) return true;
        if (a >= at && b <= last) return false;
        const int na = a < at ? a : (a > last ? a - n : at);
        // An end inside the block falls back to the line before it. The result can't lie before
        // the start, because a span wholly inside the block has already returned.
        b = b > last ? b - n : at - 1;
        a = na;
        return true;
    }
    void unmerge(const CellRange& r) {
        std::erase_if(areas, [&](const CellRange& m) { return m.intersects(r); });
    }
    void merge(const CellRange& r) {
        unmerge(r);
        // A single cell still clears the areas it touches but is not stored as an area.
        if (r.r1 != r.r2 || r.c1 != r.c2) areas.push_back(r);
    }
    void shift(Op op, int at, int count) {
        const bool rows = op == InsRows || op == DelRows;
        const int limit = rows ? kMaxRows : kMaxCols;
        // Near the end of the sheet fewer lines remain than asked for, so the count is cut before
        // its sign is set.
        count = std::min(count, limit - at);
        if (op == DelRows || op == DelCols) count = -count;
        std::vector<CellRange> kept;
        // Taken by copy, since shiftSpan changes the ends in place even when the area is then
        // dropped.
        for (CellRange m : areas) {
            const bool ok = rows ? shiftSpan(m.r1, m.r2, at, count, limit) : shiftSpan(m.c1, m.c2, at, count, limit);
            if (ok && (m.r1 != m.r2 || m.c1 != m.c2)) kept.push_back(m);
        }
        areas = kept;
    }
    std::vector<CellRange> crossing(const CellRange& r) const {
        std::vector<CellRange> out;
        for (const CellRange& m : areas)
            if (m.intersects(r)) out.push_back(m);
        // Disjoint areas have different top left corners, so row and then column give one definite
        // order.
        std::sort(out.begin(), out.end(), [](const CellRange& a, const CellRange& b) {
            return std::pair(a.r1, a.c1) < std::pair(b.r1, b.c1);
        });
        return out;
    }
    // The pointer leads into the vector and holds until the next edit of the model.
    const CellRange* at(int col, int row) const {
        for (const CellRange& m : areas)
            if (m.contains(col, row)) return &m;
        return nullptr;
    }
};

} // namespace

TEST(Shift, MergedAreasAgreeWithAPlainListThroughRandomEdits) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        // The first rows and columns; in every third seed now and then the sheet's last ones.
        const bool edges = seed % 3 == 0;
        // Subtracting at least 1 keeps the index valid, as kMaxRows itself lies just past the last
        // row.
        auto row = [&] { return edges && pick(0, 9) == 0 ? kMaxRows - pick(1, 40) : pick(0, 120); };
        auto col = [&] { return edges && pick(0, 9) == 0 ? kMaxCols - pick(1, 12) : pick(0, 14); };
        Workbook wb;
        Sheet& s = wb.sheet(0);
        MergeModel model;
        for (int step = 0; step < 250; ++step) {
            // Half of the steps merge, one in ten unmerges and four in ten insert or delete lines.
            const int kind = pick(0, 9);
            if (kind <= 4) {
                const int r1 = row(), c1 = col();
                // Most areas span a row or two; some are taller than a screen.
                const int h = pick(0, 5) == 0 ? pick(0, 40) : pick(0, 2);
                // Clamped because a start near the edge plus a random size could leave the sheet.
                const CellRange r{c1, r1, std::min(c1 + pick(0, 3), kMaxCols - 1), std::min(r1 + h, kMaxRows - 1)};
                s.merge(r);
                model.merge(r);
            } else if (kind == 5) {
                const int r1 = row(), c1 = col();
                const CellRange r{c1, r1, std::min(c1 + pick(0, 6), kMaxCols - 1), std::min(r1 + pick(0, 30), kMaxRows - 1)};
                s.unmerge(r);
                model.unmerge(r);
            } else {
                const Op op = Op(pick(0, 3));
                const bool rows = op == InsRows || op == DelRows;
                const int at = rows ? row() : col();
                // May exceed the lines left near the edge, so the sheet has to cut it just as the
                // model does.
                const int count = pick(1, 25);
                apply(s, op, at, count);
                model.shift(op, at, count);
            }
            const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            // Asking the model for the whole sheet returns its complete list in sorted order, so
            // this compares the order as well as the areas.
            ASSERT_EQ(s.merges(), model.crossing({0, 0, kMaxCols - 1, kMaxRows - 1})) << where;
            ASSERT_EQ(s.mergeCount(), model.areas.size()) << where;
            for (int probe = 0; probe < 60; ++probe) {
                const int c = col(), r = row();
                const CellRange* got = s.mergeAt(c, r);
                const CellRange* want = model.at(c, r);
                // Agreement on whether there is an area comes first, because the next line
                // dereferences both pointers.
                ASSERT_EQ(got != nullptr, want != nullptr) << where << " cell " << c << "," << r;
                if (got) ASSERT_EQ(*got, *want) << where;
            }
            const int r1 = row(), c1 = col();
            const CellRange page{c1, r1, std::min(c1 + pick(0, 8), kMaxCols - 1), std::min(r1 + pick(0, 50), kMaxRows - 1)};
            // Areas that reach beyond the page are expected whole, not cut to it.
            ASSERT_EQ(s.mergesCrossing(page), model.crossing(page)) << where;
        }
    }
}
