/*
 * Keeps the merged areas of a sheet findable by row while rows and columns come and go. Short
 * areas lie in lists indexed by top row and tall ones in one plain list; a lookup walks the few
 * rows from which a short area can still reach the cell, then scans the tall list. Adding first
 * clears what overlaps, while shifting rewrites bounds, moves the row lists and files again the
 * areas whose place changed. The area count and the span figure must stay in step with both
 * stores.
 */
#include "workbook/MergeSet.h"

#include <algorithm>

namespace vort::sheet {

namespace {

// New bounds of [a, b] after `count` rows or columns inserted at `at` (count > 0) or deleted from
// it (count < 0); false when the span vanishes.
bool shiftSpan(int& a, int& b, int at, int count, int limit) {
    // An edge at or past the insertion moves, so a span starting at `at` moves whole and one
    // straddling it grows: [2, 4] with 2 inserted at 3 becomes [2, 6]. A span pushed past the
    // limit vanishes; one that only reaches over it is cut.
    if (count > 0) {
        if (a >= at) a += count;
        if (b >= at) b += count;
        if (a >= limit) return false;
        b = std::min(b, limit - 1);
        return true;
    }
    const int n = -count, last = at + n - 1;
    if (b < at) return true;
    if (a >= at && b <= last) return false;
    // An edge inside the deleted part snaps to its border. Deleting 2 at 3 removes 3 and 4, so [2,
    // 6] becomes [2, 4] and [4, 7] becomes [3, 5].
    const int na = a < at ? a : (a > last ? a - n : at);
    const int nb = b > last ? b - n : at - 1;
    a = na;
    b = nb;
    return true;
}

bool oneCell(const CellRange& r) { return r.r1 == r.r2 && r.c1 == r.c2; }

bool byPosition(const CellRange& a, const CellRange& b) {
    return a.r1 != b.r1 ? a.r1 < b.r1 : a.c1 < b.c1;
}

} // namespace

void MergeSet::insertShort(const CellRange& r) {
    if (size_t(r.r1) >= byTop_.size()) byTop_.resize(size_t(r.r1) + 1);
    auto& list = byTop_[size_t(r.r1)];
    list.insert(std::upper_bound(list.begin(), list.end(), r, byPosition), r);
    // The span only grows here and removal does not lower it, so it is an upper bound: lookups may
    // visit a row too many but do not miss an area.
    span_ = std::max(span_, r.rows());
    ++count_;
}

void MergeSet::placeShortOrTall(const CellRange& r) {
    if (r.rows() > kShortRows) {
        tall_.push_back(r);
        ++count_;
    } else {
        insertShort(r);
    }
}

void MergeSet::add(const CellRange& r) {
    remove(r);
    placeShortOrTall(r);
}

void MergeSet::remove(const CellRange& r) {
    const int last = std::min(r.r2, int(byTop_.size()) - 1);
    for (int k = firstTopFor(r.r1); k <= last; ++k) {
        auto& list = byTop_[size_t(k)];
        const size_t before = list.size();
        std::erase_if(list, [&](const CellRange& m) { return m.intersects(r); });
        count_ -= before - list.size();
    }
    const size_t before = tall_.size();
    std::erase_if(tall_, [&](const CellRange& m) { return m.intersects(r); });
    count_ -= before - tall_.size();
}

const CellRange* MergeSet::at(int col, int row) const {
    if (col < 0 || row < 0) return nullptr;
    for (int k = std::min(row, int(byTop_.size()) - 1); k >= firstTopFor(row); --k)
        for (const CellRange& m : byTop_[size_t(k)]) {
            // The row's list is sorted by left column, so nothing further on can hold the cell.
            if (m.c1 > col) break;
            if (m.r2 >= row && m.c2 >= col) return &m;
        }
    for (const CellRange& m : tall_)
        if (m.contains(col, row)) return &m;
    return nullptr;
}

std::vector<CellRange> MergeSet::crossing(const CellRange& r) const {
    std::vector<CellRange> out;
    const int last = std::min(r.r2, int(byTop_.size()) - 1);
    for (int k = firstTopFor(r.r1); k <= last; ++k)
        for (const CellRange& m : byTop_[size_t(k)])
            if (m.intersects(r)) out.push_back(m);
    bool tall = false;
    for (const CellRange& m : tall_)
        if (m.intersects(r)) {
            out.push_back(m);
            tall = true;
        }
    // Short areas come out in order already, row by row; only tall ones appended at the end call
    // for a sort.
    if (tall) std::sort(out.begin(), out.end(), byPosition);
    return out;
}

std::vector<CellRange> MergeSet::all() const {
    return crossing({0, 0, kMaxCols - 1, kMaxRows - 1});
}

void MergeSet::shift(bool byRows, int at, int count) {
    if (count == 0 || count_ == 0) return;
    if (byRows) shiftRows(at, count);
    else shiftColumns(at, count);
}

void MergeSet::shiftRows(int at, int count) {
    const int size = int(byTop_.size());
    std::vector<CellRange> replace;  // areas that leave their row of the index

    // Areas starting above the change that reach into it grow or shrink where they are.
    for (int k = firstTopFor(at); k < std::min(at, size); ++k) {
        auto& list = byTop_[size_t(k)];
        for (auto it = list.begin(); it != list.end();) {
            CellRange m = *it;
            if (m.r2 < at) {
                ++it;
                continue;
            }
            shiftSpan(m.r1, m.r2, at, count, kMaxRows);  // starts above `at`: never vanishes
            if (oneCell(m) || m.rows() > kShortRows) {
                // An area grown past the short limit belongs in the tall list. It is uncounted
                // here and counted again when it is placed at the end.
                if (!oneCell(m)) replace.push_back(m);
                it = list.erase(it);
                --count_;
                continue;
            }
            *it = m;
            span_ = std::max(span_, m.rows());
            ++it;
        }
    }

    if (count > 0) {
        if (at < size) {
            byTop_.insert(byTop_.begin() + at, size_t(count), {});
            if (byTop_.size() > size_t(kMaxRows)) {
                for (size_t k = size_t(kMaxRows); k < byTop_.size(); ++k) count_ -= byTop_[k].size();
                byTop_.resize(size_t(kMaxRows));
            }
            for (size_t k = size_t(at + count); k < byTop_.size(); ++k)
                for (CellRange& m : byTop_[k]) {
                    m.r1 += count;
                    m.r2 = std::min(m.r2 + count, kMaxRows - 1);
                }
        }
    } else if (at < size) {
        const int n = -count, last = std::min(at + n - 1, size - 1);
        // Areas starting in the deleted rows keep what lies below them, now starting at `at`.
        for (int k = at; k <= last; ++k) {
            // Copied because the bounds are rewritten while the row lists holding the original are
            // about to be erased.
            for (CellRange m : byTop_[size_t(k)]) {
                --count_;
                if (shiftSpan(m.r1, m.r2, at, count, kMaxRows) && !oneCell(m)) replace.push_back(m);
            }
        }
        byTop_.erase(byTop_.begin() + at, byTop_.begin() + last + 1);
        for (size_t k = size_t(at); k < byTop_.size(); ++k)
            for (CellRange& m : byTop_[k]) {
                m.r1 -= n;
                m.r2 -= n;
            }
    }

    // The list is emptied first because placing an area may append to it again, and a shrunken
    // area may now be short. Placing must follow the move of the row lists, since the new bounds
    // use the new row numbers.
    std::vector<CellRange> tall;
    tall.swap(tall_);
    count_ -= tall.size();
    for (CellRange m : tall)
        if (shiftSpan(m.r1, m.r2, at, count, kMaxRows) && !oneCell(m)) placeShortOrTall(m);
    for (const CellRange& m : replace) placeShortOrTall(m);
}

void MergeSet::shiftColumns(int at, int count) {
    // Columns move in the same order, so each row's areas stay sorted.
    auto shiftList = [&](std::vector<CellRange>& list) {
        size_t kept = 0;
        for (CellRange m : list)
            if (shiftSpan(m.c1, m.c2, at, count, kMaxCols) && !oneCell(m)) list[kept++] = m;
        count_ -= list.size() - kept;
        list.resize(kept);
    };
    for (auto& list : byTop_) shiftList(list);
    shiftList(tall_);
}

} // namespace vort::sheet
