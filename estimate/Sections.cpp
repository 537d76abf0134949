/*
 * Keeps the sections, sub-sections, running numbers and totals of the estimate grid in step with
 * the row markers in column ColKind. To open or close a section, a command picks or inserts a row,
 * sets its marker and leaves the numbering to SetNumRazdel, which also sets the add mode that
 * decides whether the next add makes a section or a sub-section. Renumbering and totalling both
 * store their last results in the figures of the grid, with a journal mark each, so that a later
 * call can look only at the rows written since. A change to either pass must keep these stored
 * results true to the cells.
 */
#include "estimate/Sections.h"

#include "estimate/DocFigures.h"
#include "platform/NumText.h"

#include <algorithm>

#include <QRegularExpression>

namespace vort::estimate {

namespace {

const QString kRazdel = QStringLiteral("РАЗДЕЛ");

struct KindCount {
    int br = 0, ir = 0, bp = 0, ip = 0;
};

// Counts openings and closings over the whole grid. The commands compare them in pairs: br != ir
// means a section is still open, bp != ip a sub-section.
KindCount countKinds(const TDocGrid& g)
{
    KindCount n;
    for (int r = TDocGrid::FirstDataRow; r < g.rowCount(); ++r) {
        const QString& k = g.cell(TDocGrid::ColKind, r);
        if (k.isEmpty())
            continue;
        if (k.contains(KindSection))
            ++n.br;
        if (k.contains(KindSectionTotal))
            ++n.ir;
        if (k.contains(KindSub))
            ++n.bp;
        if (k.contains(KindSubTotal))
            ++n.ip;
    }
    return n;
}

void setCursor(TDocState& st, int row, int col = TDocGrid::ColName)
{
    st.CurDocRow = row;
    st.CurDocCol = col;
}

// Title typed after a heading word without the ". " of a number: a stray number is dropped.
QString typedTitle(const QString& afterWord)
{
    // Takes off leading blanks, digits and dots in one go: " 2. Кровля" gives "Кровля".
    static const QRegularExpression number(QStringLiteral("^[\\s0-9.]*"));
    QString t = afterWord;
    t.remove(number);
    return t.trimmed();
}

int clampRow(const TDocGrid& g, int r)
{
    return qBound(TDocGrid::FirstDataRow, r, g.lastRow());
}

} // namespace

bool isHeadingOrTotal(const TDocGrid& g, int row)
{
    const QString& k = g.cell(TDocGrid::ColKind, row);
    return k == KindSection || k == KindSectionTotal || k == KindSub || k == KindSubTotal;
}

void setHeaderTexts(TDocGrid& g)
{
    static const char* const heads[TDocGrid::ColCount] = {
        "№", "№ рас.", "Наименование работ", "Ед. изм.", "Кол-во", "Цена", "Сумма", "idRas", "idDoc",
        "NamePrice", "colSelect", "numRazdel", "Стоимость за ед.изм.", "", "", "", "Итого"};
    for (int c = 0; c < TDocGrid::ColCount; ++c) {
        g.setCell(c, 0, QString::fromUtf8(heads[c]));
        g.setCell(c, 1, QString());
    }
    g.setCell(TDocGrid::ColMachine, 1, QStringLiteral("машины"));
    g.setCell(TDocGrid::ColMat, 1, QStringLiteral("материал"));
    g.setCell(TDocGrid::ColWork, 1, QStringLiteral("работа"));
    g.setCell(TDocGrid::ColTotal, 1, QStringLiteral("всего"));
}

namespace {

enum : uint8_t { KindNone = 0, KindCodeSection, KindCodeSectionTotal, KindCodeSub, KindCodeSubTotal, KindCodeOther };

// Reduces a marker to one byte for the row cache. A marker outside the four known ones gets its
// own code, so that it still differs from an item row.
uint8_t kindCode(const QString& k)
{
    if (k.isEmpty())
        return KindNone;
    if (k == KindSection)
        return KindCodeSection;
    if (k == KindSectionTotal)
        return KindCodeSectionTotal;
    if (k == KindSub)
        return KindCodeSub;
    if (k == KindSubTotal)
        return KindCodeSubTotal;
    return KindCodeOther;
}

// Numbering depends only on the kinds of the rows and the names of headings and totals: an edit
// of an item row leaves it as it was.
bool headingsUnchanged(const TDocGrid& g, TDocFigures& f)
{
    std::vector<int> rows;
    // The stored rows can be compared only when the journal can list what was written since the
    // mark and there is one entry per grid row. In any other case the caller renumbers everything.
    if (!g.rowsWrittenSince(f.headingsMark, rows) || f.rows.size() != size_t(g.rowCount()))
        return false;
    for (int r : rows) {
        const TDocFigures::Row& m = f.rows[size_t(r)];
        const uint8_t k = kindCode(g.cell(TDocGrid::ColKind, r));
        // headingName is the text the last full pass left in the cell, so a name typed over a
        // heading is noticed. For a row without a marker the name is not compared at all.
        if (k != m.kindCode || (k != KindNone && g.cell(TDocGrid::ColName, r) != m.headingName))
            return false;
    }
    return true;
}

} // namespace

void SetNumRazdel(TDocGrid& g, TDocState& st)
{
    TDocFigures& f = g.figures();
    // The add mode is put back from the stored values even though no heading changed, because
    // ViewRoomAndRazdel may have altered it for the cursor position in between.
    if (headingsUnchanged(g, f)) {
        st.AddModeSection = f.addModeSection;
        st.LastSectionClosed = f.lastSectionClosed;
        f.headingsMark = g.journalEnd();
        return;
    }
    // The add mode follows what the grid holds: with no heading left (one was deleted) the next
    // add makes a section again.
    st.AddModeSection = true;
    st.LastSectionClosed = true;
    f.rows.resize(size_t(g.rowCount()));
    // i is the number of the current section and j that of the current sub-section. j goes back to
    // 0 at a section total, so the next section starts its sub-sections from 1.
    int i = 0, j = 0;
    // The heading of row r made by `make`, unless the same text was numbered the same way before.
    auto renumber = [&](int r, const QString& name, int kind, auto&& make) {
        TDocFigures::Row& m = f.rows[size_t(r)];
        // The stored text depends on the name read, the kind of heading and both numbers. If one
        // of them differs it is built again; make reads name, so it runs before the cell is
        // overwritten.
        if (m.headingKind != kind || m.headingSection != i || m.headingSub != j || name != m.headingIn) {
            m.headingIn = name;
            m.headingOut = make();
            m.headingKind = kind;
            m.headingSection = i;
            m.headingSub = j;
        }
        g.setCell(TDocGrid::ColName, r, m.headingOut);
    };
    for (int r = 1; r < g.rowCount(); ++r) {
        const QString& k = g.cell(TDocGrid::ColKind, r);
        f.rows[size_t(r)].kindCode = kindCode(k);
        if (k.isEmpty())
            continue;
        const QString& name = g.cell(TDocGrid::ColName, r);
        if (k == KindSection) {
            ++i;
            renumber(r, name, 0, [&]() -> QString {
                const QString prefix = kRazdel + QLatin1Char(' ') + QString::number(i) + QStringLiteral(". ");
                if (name.startsWith(kRazdel, Qt::CaseInsensitive)) {
                    // The title starts two characters after the first dot, past the dot and its
                    // blank. If "РАЗДЕЛ 3. КРОВЛЯ" is now the first section, the dot is at 8, the
                    // rest from 10 is "КРОВЛЯ" and the result is "РАЗДЕЛ 1. КРОВЛЯ".
                    const int dot = name.indexOf(QLatin1Char('.'));
                    // A heading typed without its number keeps its text after the new number.
                    const QString rest = dot < 0 ? typedTitle(name.mid(kRazdel.size())) : name.mid(dot + 2);
                    return (prefix + rest).toUpper();
                }
                // A title typed over the whole heading is kept after the number.
                return (prefix + typedTitle(name)).toUpper();
            });
            st.AddModeSection = false;
            st.LastSectionClosed = false;
        } else if (k == KindSectionTotal && i > 0) {
            // The name of a total is replaced whole, so text typed there does not survive. A
            // section total above the first section has no number to take and is left as it is.
            renumber(r, name, 1, [&]() -> QString { return QStringLiteral("Итого по разделу ") + QString::number(i); });
            st.AddModeSection = true;
            st.LastSectionClosed = true;
            j = 0;
        } else if (k == KindSub) {
            ++j;
            renumber(r, name, 2, [&]() -> QString {
                const QString prefix = QStringLiteral("       § ") + QString::number(i) + QLatin1Char('.') +
                                       QString::number(j) + QStringLiteral(". ");
                const int para = name.indexOf(QChar(0x00A7));
                if (para >= 0) {
                    // The search is for a dot with a blank after it, as the number has a dot
                    // inside: in "§ 1.2. Стены" the dot after 1 is passed over and the title is
                    // "Стены".
                    const int pos = name.indexOf(QStringLiteral(". "));
                    const QString rest = pos < 0 ? typedTitle(name.mid(para + 1)) : name.mid(pos + 2);
                    return prefix + rest;
                }
                return prefix + typedTitle(name);
            });
        } else if (k == KindSubTotal && j > 0) {
            renumber(r, name, 3, [&]() -> QString {
                return QStringLiteral("              Итого по § ") + QString::number(i) + QLatin1Char('.') +
                       QString::number(j);
            });
        }
    }
    // The names are stored after the loop above has rewritten them, since headingsUnchanged
    // compares later cells with the finished text and not with what was typed.
    for (int r = 1; r < g.rowCount(); ++r)
        if (f.rows[size_t(r)].kindCode != KindNone)
            f.rows[size_t(r)].headingName = g.cell(TDocGrid::ColName, r);
    f.addModeSection = st.AddModeSection;
    f.lastSectionClosed = st.LastSectionClosed;
    // The mark is taken after the pass's own writes; taken earlier, these writes would be listed
    // as changes on the next call.
    f.headingsMark = g.journalEnd();
}

QString ViewRoomAndRazdel(const TDocGrid& g, TDocState& st)
{
    QString secName, subName;
    bool inside = false, decided = false;
    // Walks up from the cursor to the first data row. The first heading found on the way is the
    // nearest one, and the isNull tests below keep later finds from replacing it.
    for (int r = qMin(st.CurDocRow, g.lastRow()); r >= TDocGrid::FirstDataRow; --r) {
        const QString& k = g.cell(TDocGrid::ColKind, r);
        if (k.isEmpty())
            continue;
        // The nearest marker above or at the cursor decides the position: a section total means
        // the cursor is outside a section, while a section, a sub-section or its total means
        // inside.
        if (!decided) {
            if (k == KindSectionTotal) {
                decided = true;
            } else if (k == KindSection || k == KindSub || k == KindSubTotal) {
                inside = true;
                decided = true;
            }
        }
        if (k == KindSection && secName.isNull())
            secName = g.cell(TDocGrid::ColName, r);
        if (k == KindSub && subName.isNull())
            subName = g.cell(TDocGrid::ColName, r);
    }
    // Inside a section the next add makes a sub-section. Outside, the mode follows whether the
    // last section of the grid is closed.
    st.AddModeSection = inside ? false : st.LastSectionClosed;
    return secName + QStringLiteral("  ") + subName;
}

bool ToolAddRazdel(TDocGrid& g, TDocState& st, const QString& schemeName)
{
    const KindCount n = countKinds(g);
    // A new section needs all earlier ones closed, and a new sub-section needs the same of the
    // sub-sections. Both tests come before the first change to the grid, so a refusal leaves it
    // alone.
    if (st.AddModeSection && n.ir != n.br)
        return false;
    if (!st.AddModeSection && n.ip != n.bp)
        return false;
    int cur = clampRow(g, st.CurDocRow);

    // A sub-section needs a section to belong to. The walk up from the cursor looks for its
    // heading; a sub-section heading met before a sub-section total means the cursor stands in an
    // open one.
    if (!st.AddModeSection) {
        bool found = false, seenSubTotal = false;
        for (int r = cur; r >= TDocGrid::FirstDataRow; --r) {
            const QString& k = g.cell(TDocGrid::ColKind, r);
            if (k == KindSection) {
                found = true;
                break;
            }
            if (k == KindSubTotal)
                seenSubTotal = true;
            if (k == KindSub && !seenSubTotal)
                return false;  // sub-sections do not nest
        }
        // With no section at or above the cursor, the first section below is taken, and the new
        // sub-section goes in from that heading.
        if (!found) {
            int below = -1;
            for (int r = cur; r < g.rowCount(); ++r)
                if (g.cell(TDocGrid::ColKind, r) == KindSection) {
                    below = r;
                    break;
                }
            if (below < 0)
                return false;
            cur = below;
            setCursor(st, cur);
        }
    }

    int target;
    const QString& k = g.cell(TDocGrid::ColKind, cur);
    // A row with no name is reused. Otherwise the place depends on the current row: from a section
    // heading or a sub-section total the new row goes below, from the last row it is appended, and
    // from another row it takes that row's place and pushes it down. With an item on row 5 of a
    // longer grid the target is 5 and the item moves to 6.
    if (g.cell(TDocGrid::ColName, cur).isEmpty()) {
        target = cur;
    } else if (k == KindSubTotal && cur != g.lastRow()) {
        target = cur + 1;
        g.insertRow(target);
    } else if (cur == g.lastRow()) {
        g.appendRow();
        target = g.lastRow();
    } else if (k == KindSection) {
        target = cur + 1;
        g.insertRow(target);
    } else {
        target = cur;
        g.insertRow(target);
    }
    const bool section = st.AddModeSection;
    g.setCell(TDocGrid::ColKind, target, section ? KindSection : KindSub);
    // The number in the prefix is only a placeholder that SetNumRazdel replaces. The prefix is
    // still needed: it marks where the title begins, so that a scheme name such as "2 этаж" keeps
    // its leading digit, which typedTitle would drop.
    if (!schemeName.isEmpty())
        g.setCell(TDocGrid::ColName, target,
                  (section ? QStringLiteral("РАЗДЕЛ 1. ") : QStringLiteral("§ 1.1. ")) + schemeName);
    SetNumRazdel(g, st);
    setCursor(st, target);
    return true;
}

bool ToolEndRazdel(TDocGrid& g, TDocState& st)
{
    const KindCount n = countKinds(g);
    // With every section and sub-section closed there is nothing to end.
    if (n.ir == n.br && n.ip == n.bp)
        return false;
    int cur = clampRow(g, st.CurDocRow);
    if (st.AddModeSection && g.cell(TDocGrid::ColKind, cur) == KindSectionTotal)
        return false;

    // Looks down from the cursor for the end of the section. A total already there only gets the
    // cursor; a next section heading gets a total inserted before it. The heading under the cursor
    // is passed over, as it opens the section being closed.
    if (st.AddModeSection || n.ir != n.br) {
        for (int r = cur; r < g.rowCount(); ++r) {
            const QString& k = g.cell(TDocGrid::ColKind, r);
            if (k == KindSectionTotal) {
                setCursor(st, r);
                return true;
            }
            if (k == KindSection && r != cur) {
                g.insertRow(r);
                g.setCell(TDocGrid::ColKind, r, KindSectionTotal);
                SetNumRazdel(g, st);
                setCursor(st, r);
                return true;
            }
        }
        // Neither a total nor another section lies below, so the section runs to the end of the
        // grid and is closed there.
        cur = g.lastRow();
    }

    if (!g.cell(TDocGrid::ColName, cur).isEmpty()) {
        if (cur == g.lastRow()) {
            g.appendRow();
            cur = g.lastRow();
        } else {
            g.insertRow(cur + 1);
            cur = cur + 1;
        }
    }
    // An open sub-section is closed before its section, one total per call: with both open at the
    // end of the grid, the first call writes the sub-section total and the second the section
    // total.
    if (n.ip != n.bp) {
        g.setCell(TDocGrid::ColKind, cur, KindSubTotal);
    } else {
        if (!g.cell(TDocGrid::ColName, cur).isEmpty()) {
            g.appendRow();
            cur = g.lastRow();
        }
        g.setCell(TDocGrid::ColKind, cur, KindSectionTotal);
    }
    SetNumRazdel(g, st);
    setCursor(st, cur);
    return true;
}

void ToolAddRowDoc(TDocGrid& g, TDocState& st)
{
    g.appendRow();
    setCursor(st, g.lastRow());
}

void ToolInsertRowDoc(TDocGrid& g, TDocState& st)
{
    const int at = clampRow(g, st.CurDocRow);
    g.insertRow(at);
    // The column of the cursor is kept here, while the other row commands move it to the name.
    setCursor(st, at, st.CurDocCol);
}

DeleteQuestion deleteQuestion(const TDocGrid& g, int curRow, int top, int bottom)
{
    if (g.cell(TDocGrid::ColKind, curRow) == KindSection) {
        // The caption is the start of the heading without its dot: "РАЗДЕЛ 1. КРОВЛЯ" is cut to
        // "РАЗДЕЛ 1." and shown as "РАЗДЕЛ 1". With two digits the nine characters end before the
        // dot, giving "РАЗДЕЛ 12".
        QString cap = g.cell(TDocGrid::ColName, curRow).left(9);
        const int dot = cap.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            cap.remove(dot, 1);
        return {QStringLiteral("Удалить наименование раздела?"), cap};
    }
    if (bottom <= top)
        return {QStringLiteral("Удалить запись?"), QStringLiteral("Удаление строки")};
    return {QStringLiteral("Удалить выделенные строки?"), QStringLiteral("Удаление строк")};
}

void removeDocRows(TDocGrid& g, int top, int bottom)
{
    // The range is clipped to the data rows, so a selection that reaches into the header does not
    // delete it. Nothing is left to do when the clipped range is empty.
    top = qMax(top, int(TDocGrid::FirstDataRow));
    bottom = qMin(bottom, g.lastRow());
    if (bottom < top)
        return;
    if (g.dataRowCount() == 1) {
        g.clearRow(TDocGrid::FirstDataRow);
        return;
    }
    // Both ends are included: rows 4 to 6 make a count of 3.
    g.removeRows(top, bottom - top + 1);
    if (g.dataRowCount() < 1)
        g.appendRow();
}

long double numberRowsAndTotals(TDocGrid& g)
{
    static const QString itogo = QStringLiteral("Итого");
    static const QString itogoSub = QStringLiteral("Итого по §");
    static const QString itogoSec = QStringLiteral("Итого по разделу");
    enum : uint8_t { HasItogo = 1, ItogoSub = 2, ItogoSec = 4 };
    TDocFigures& f = g.figures();
    std::vector<int> changed;
    // Only the changed rows need reading when the journal can list them and both stored arrays
    // match the grid in size. Otherwise each data row is read again.
    const bool local = g.rowsWrittenSince(f.totalsMark, changed) && f.rows.size() == size_t(g.rowCount()) &&
                       f.adds.size() == size_t(g.rowCount());
    f.rows.resize(size_t(g.rowCount()));
    f.adds.resize(size_t(g.rowCount()));

    // What row r is and adds, from its own cells; its running number put right.
    auto readRow = [&](int r) {
        TDocFigures::Row& m = f.rows[size_t(r)];
        const QString& num = g.cell(TDocGrid::ColNum, r);
        const int n = r - 1;
        // The number is written only when it is wrong. The empty test is separate because toInt
        // gives 0 for an empty text as well as for a zero.
        if (num.isEmpty() || num.toInt() != n)
            g.setCell(TDocGrid::ColNum, r, QString::number(n));
        m.startsSub = g.cell(TDocGrid::ColKind, r) == KindSub;
        const QString& name = g.cell(TDocGrid::ColName, r);
        // nameKnown and sumKnown tell a value never read from one that was read and is empty.
        // While the text stays the same, neither the name search nor the number parsing is
        // repeated.
        if (!m.nameKnown || name != m.name) {
            m.name = name;
            m.nameFlags = 0;
            if (name.contains(itogo)) {
                m.nameFlags |= HasItogo;
                if (name.contains(itogoSub))
                    m.nameFlags |= ItogoSub;
                if (name.contains(itogoSec))
                    m.nameFlags |= ItogoSec;
            }
            m.nameKnown = true;
        }
        // A total row's own sum is written by the pass and never counts, so reading it here,
        // before or after, gives the same.
        const QString& sum = g.cell(TDocGrid::ColSum, r);
        // Total rows are left out by name, not by marker, so a sum whose name contains "Итого" is
        // never added a second time.
        m.counts = !sum.isEmpty() && !(m.nameFlags & HasItogo);
        if (m.counts) {
            if (!m.sumKnown || sum != m.sum) {
                m.value = numtext::toNum(sum);
                m.sum = sum;
                m.sumKnown = true;
            }
            m.x = m.value;
        } else {
            m.x = 0;
        }
        f.adds[size_t(r)] = m.x;
    };
    // A running total written on row r: formatted again only when it differs from the last one.
    auto writeTotal = [&](TDocFigures::Row& m, int r, long double v) {
        if (!m.totalKnown || m.total != v) {
            m.totalText = numtext::fmt(v);
            m.total = v;
            m.totalKnown = true;
        }
        g.setCell(TDocGrid::ColSum, r, m.totalText);
        g.setCell(TDocGrid::ColItogo, r, m.totalText);
    };
    // Row r on the running sums of its sub-section (s) and section (t); true when they come out
    // as they did last time, so that nothing below can change.
    auto step = [&](int r, long double& s, long double& t) {
        TDocFigures::Row& m = f.rows[size_t(r)];
        // The order within a row matters: a sub-section heading clears s, a total writes its sum
        // and then clears it, and only then is the row's own amount added. After a heading, rows
        // of 100 and 50 give a sub-section total of 150; a further row of 30 makes the section
        // total 180.
        if (m.startsSub)
            s = 0;
        if (m.nameFlags & ItogoSub) {
            writeTotal(m, r, s);
            s = 0;
        }
        if (m.nameFlags & ItogoSec) {
            writeTotal(m, r, t);
            t = 0;
        }
        if (m.counts) {
            s += m.x;
            t += m.x;
        }
        // A row below depends only on its own cells and on these two sums, so equal sums mean the
        // results already stored further down still hold.
        const bool same = m.subAfter == s && m.sectionAfter == t;
        m.subAfter = s;
        m.sectionAfter = t;
        return same;
    };

    const int first = TDocGrid::FirstDataRow;
    if (!local) {
        long double s = 0, t = 0;
        for (int r = first; r < g.rowCount(); ++r) {
            readRow(r);
            step(r, s, t);
        }
    } else {
        // The walk below goes down the grid and needs the rows in order, each once and within the
        // data rows.
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        changed.erase(std::remove_if(changed.begin(), changed.end(),
                                     [&](int r) { return r < first || r >= g.rowCount(); }),
                      changed.end());
        // Every changed row is read before summing starts, because a walk from one changed row may
        // pass through others further down and would otherwise add their old amounts.
        for (int r : changed)
            readRow(r);
        // From each changed row on until the running sums meet what they were.
        size_t i = 0;
        while (i < changed.size()) {
            const int from = changed[i];
            // The walk picks up the sums as the row above left them; the first data row starts
            // from zero.
            long double s = from > first ? f.rows[size_t(from - 1)].subAfter : 0;
            long double t = from > first ? f.rows[size_t(from - 1)].sectionAfter : 0;
            int r = from;
            while (i < changed.size() && changed[i] <= r)
                ++i;
            for (; r < g.rowCount(); ++r) {
                const bool same = step(r, s, t);
                while (i < changed.size() && changed[i] <= r)
                    ++i;
                const bool changedNext = i < changed.size() && changed[i] == r + 1;
                // If an item on row 5 goes from 100 to 120, with the sub-section total on row 8
                // and the section total on row 9, the walk ends at row 9, where both sums are 0
                // again as before. A changed row directly below keeps it going.
                if (same && !changedNext)
                    break;
            }
        }
    }
    // Taken last, so that the numbers and totals written by this pass are not listed as changes
    // next time.
    f.totalsMark = g.journalEnd();

    // The work sum in row order, as the rows add it; a row that does not count adds 0, which
    // leaves the sum as it was to the last bit.
    long double w = 0;
    for (const long double x : f.adds)
        w += x;
    return w;
}

void applyDocKind(TDocState& st, bool fromSelect)
{
    if (st.ComboBox3 == 1) {
        // A selection made by the user keeps template 3; otherwise this document kind falls back
        // to template 0. The other kinds leave the template as it is.
        if (!fromSelect || st.ComboBoxShablon != 3)
            st.ComboBoxShablon = 0;
        st.documentTotalLabel = QStringLiteral("Основная зарплата");
        st.CheckBoxProverilCaption = QStringLiteral("Принял");
        st.CheckBoxSostavilCaption = QStringLiteral("Сдал");
    } else {
        st.documentTotalLabel = QStringLiteral("Сметная стоимость");
        st.CheckBoxProverilCaption = QStringLiteral("Проверил");
        st.CheckBoxSostavilCaption = QStringLiteral("Составил");
    }
}

void DateEditChange(TDocState& st, bool format1)
{
    if (!st.spdDateNumericSmetaWord)
        return;
    st.NumericSmetaWord = st.DateEdit.toString(format1 ? QStringLiteral("ddMMyyyy") : QStringLiteral("yyyyMMdd"));
}

void toggleDateNumber(TDocState& st, bool down, bool format1)
{
    // The flag is set first because DateEditChange tests it: with the toggle up that call returns
    // at once and the cleared text stays.
    st.spdDateNumericSmetaWord = down;
    if (!down)
        st.NumericSmetaWord.clear();
    DateEditChange(st, format1);
}

} // namespace vort::estimate
