/*
 * Turns a literal list of rows into a grid, so a test can write its document inline.
 */
#pragma once
#include "estimate/DocGrid.h"

#include <QString>
#include <initializer_list>

// A document from (kind, name, sum) triples, rows from row 2.
struct RowSpec {
    const char* kind;
    const char* name;
    const char* sum;
};

inline TDocGrid makeGrid(std::initializer_list<RowSpec> rows)
{
    TDocGrid g;
    // The grid is sized before any cell is written; three specs fill rows 2 to 4.
    g.setDataRowCount(int(rows.size()));
    int r = TDocGrid::FirstDataRow;
    for (const RowSpec& s : rows) {
        g.setCell(TDocGrid::ColKind, r, QString::fromUtf8(s.kind));
        g.setCell(TDocGrid::ColName, r, QString::fromUtf8(s.name));
        g.setCell(TDocGrid::ColSum, r, QString::fromUtf8(s.sum));
        ++r;
    }
    return g;
}
