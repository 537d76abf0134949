#pragma once
// The merged areas of one sheet. They are kept by their top row, so that the area holding a cell,
// the areas crossing a range and the areas a new one overlaps are found by looking at a few rows
// rather than at every area of the sheet (a long estimate merges a pair of cells on each row).
// Areas never overlap: adding one removes those it overlaps first.
#include "workbook/Formula.h"

#include <vector>

namespace vort::sheet {

class MergeSet {
public:
    // Adds an area of two cells or more, first removing every area it overlaps.
    void add(const CellRange& r);
    // Removes every area overlapping `r`.
    void remove(const CellRange& r);
    // The area holding the cell, or nullptr; valid until the set changes.
    const CellRange* at(int col, int row) const;
    // Every area crossing `r`, by top row and then left column.
    std::vector<CellRange> crossing(const CellRange& r) const;
    // Every area, by top row and then left column.
    std::vector<CellRange> all() const;
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Rows (byRows) or columns inserted at `at` (count > 0) or deleted from it (count < 0): areas
    // move, grow, shrink or vanish with their cells; an area left as one cell is dropped.
    void shift(bool byRows, int at, int count);

private:
    // Areas up to this many rows tall are kept under their top row; taller ones (a form's signature
    // block, a title beside a table) are few and kept apart.
    static constexpr int kShortRows = 16;

    void insertShort(const CellRange& r);
    void placeShortOrTall(const CellRange& r);
    void shiftRows(int at, int count);
    void shiftColumns(int at, int count);
    // First row whose areas may reach down to `row`.
    int firstTopFor(int row) const { return row - span_ + 1 > 0 ? row - span_ + 1 : 0; }

    std::vector<std::vector<CellRange>> byTop_;  // short areas by top row, each row's by left column
    std::vector<CellRange> tall_;
    int span_ = 1;  // the tallest short area held: how far above a cell its area may start
    size_t count_ = 0;
};

} // namespace vort::sheet
