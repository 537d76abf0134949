/*
 * Holds a workbook in memory as sparse rows of cells, edits it and computes its formulas. Cells
 * keep small indexes: styles and strings live in tables shared by the whole workbook, formulas in
 * a table of their sheet. Edits go through cellAt, which creates a cell on demand, and
 * releaseValue, which frees its old formula slot. Structural edits move the cells first, then the
 * merges, then the references in every sheet's formulas and in the defined names. Results are
 * cached: after edits, recalculate has to run before value or text show current formula results.
 */
#include "workbook/Workbook.h"

#include "workbook/NumberFormat.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cmath>

namespace vort::sheet {

// Small fields are packed into one number, each shifted to its own bits. Everything hashed here
// must also take part in CellStyle's equality: otherwise two equal styles could hash differently
// and be interned twice.
size_t qHash(const CellStyle& s, size_t seed) {
    size_t h = ::qHash(s.fontName, seed);
    h = h * 31 + ::qHash(s.fontSize);
    h = h * 31 + (size_t(s.bold) | size_t(s.italic) << 1 | size_t(s.underline) << 2 | size_t(s.filled) << 3 |
                  size_t(s.wrap) << 4 | size_t(s.hAlign) << 5 | size_t(s.vAlign) << 8 | size_t(s.left) << 10 |
                  size_t(s.right) << 12 | size_t(s.top) << 14 | size_t(s.bottom) << 16);
    h = h * 31 + s.fontColor;
    h = h * 31 + s.fillColor;
    h = h * 31 + ::qHash(s.numFmt);
    return h;
}

// One pixel is 1/7 of a character, and 18/256 of a character is just under half a pixel, so the
// cut to int rounds to the nearest pixel. 10 characters: 2578 / 256 * 7 = 70.49, which gives 70.
int widthCharsToPx(double chars) {
    if (chars <= 0) return 0;
    return int((256.0 * chars + 18.0) / 256.0 * 7.0);
}

// Rounds to whole 1/256ths of a character, so that widthCharsToPx returns the same pixel count: 64
// px becomes 2341/256 = 9.1445, and (2341 + 18) / 256 * 7 = 64.5 is cut back to 64.
double widthPxToChars(int px) {
    if (px <= 0) return 0;
    return std::floor(px / 7.0 * 256.0 + 0.5) / 256.0;
}

namespace {
// Columns and rows count from 0. Methods that create storage call this first, so a bad address
// throws before any vector grows.
void checkCell(int col, int row) {
    if (col < 0 || col >= kMaxCols || row < 0 || row >= kMaxRows)
        throw AppError(QStringLiteral("Адрес ячейки вне листа: столбец %1, строка %2").arg(col).arg(row));
}
} // namespace

// ---------------- Sheet ----------------

Sheet::Sheet(Workbook* owner, const QString& name) : wb_(owner), name_(name) {}

// Both checks throw before anything changes. The sheet itself is left out of the duplicate search,
// so it can be given its present name again.
void Sheet::setName(const QString& name) {
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    bool bad = name.trimmed().isEmpty() || name.size() > 31 || name.startsWith(u'\'') || name.endsWith(u'\'');
    for (QChar ch : name)
        if (forbidden.contains(ch)) bad = true;
    if (bad) throw AppError(QStringLiteral("Недопустимое имя листа \"%1\"").arg(name));
    for (const auto& sh : wb_->sheets_)
        if (sh.get() != this && sameSheetName(sh->name(), name))
            throw AppError(QStringLiteral("Лист \"%1\" уже есть в книге").arg(name));
    // The old name must be kept: the references below are still written with it after name_
    // changes.
    const QString old = name_;
    name_ = name;
    // tokens() turns a formula stored as text into tokens for good, so the edited tokens become
    // its only form. Rows and columns stay as they were, so the bounds need no update.
    for (auto& sh : wb_->sheets_)
        for (Formula& f : sh->formulas_)
            for (FToken& t : f.tokens())
                if (!t.sheet.isEmpty() && sameSheetName(t.sheet, old)) t.sheet = name;
    for (DefinedName& n : wb_->names_)
        for (FToken& t : n.toks)
            if (!t.sheet.isEmpty() && sameSheetName(t.sheet, old)) t.sheet = name;
}

// Growing rows_ can move the Row objects, so a Row reference taken before this call must not be
// used after it.
void Sheet::ensureRow(int row) {
    if (size_t(row) >= rows_.size()) rows_.resize(size_t(row) + 1);
}

// Relies on the cells of a row being sorted by column without duplicates, which every insertion
// has to keep. The pointer lasts until cells are added to or removed from the row.
const Cell* Sheet::findCell(int col, int row) const {
    if (row < 0 || size_t(row) >= rows_.size()) return nullptr;
    const auto& cells = rows_[size_t(row)].cells;
    auto it = std::lower_bound(cells.begin(), cells.end(), col,
                               [](const Cell& c, int v) { return c.col < v; });
    return it != cells.end() && it->col == col ? &*it : nullptr;
}

// The first match wins: the cell's own style, the row's if it was set explicitly, the column's,
// then the default style 0. A stored cell counts even when it is empty and has style 0.
uint32_t Sheet::cellStyleIndex(int col, int row) const {
    if (const Cell* c = findCell(col, row)) return c->style;
    if (row >= 0 && size_t(row) < rows_.size() && rows_[size_t(row)].customFormat) return rows_[size_t(row)].style;
    if (col >= 0 && size_t(col) < cols_.size()) return cols_[size_t(col)].style;
    return 0;
}

// Returns the stored cell or inserts an empty one at its sorted place. The reference is good until
// another cell is inserted in the same row.
Cell& Sheet::cellAt(int col, int row) {
    checkCell(col, row);
    ensureRow(row);
    auto& cells = rows_[size_t(row)].cells;
    auto it = std::lower_bound(cells.begin(), cells.end(), col,
                               [](const Cell& c, int v) { return c.col < v; });
    if (it != cells.end() && it->col == col) return *it;
    Cell c;
    c.col = uint16_t(col);
    // Must be read before the insertion, while the lookup still falls through to the row or
    // column. The new cell thus keeps the look its place had.
    c.style = cellStyleIndex(col, row);
    // A new row is usually as wide as the one above it: room for that many cells at once.
    if (cells.empty() && row > 0) {
        cells.reserve(rows_[size_t(row) - 1].cells.size());
        cells.push_back(c);
        return cells.back();
    }
    return *cells.insert(it, c);
}

// Drops the value but keeps the style. Cells refer to formulas by index, so a freed slot stays in
// place and goes to the free list instead of being erased.
void Sheet::releaseValue(Cell& c) {
    if (c.type == CellType::Formula && c.idx < formulas_.size()) {
        Formula& f = formulas_[c.idx];
        f.used = false;
        f.toks.clear();
        f.toks.shrink_to_fit();
        f.text.clear();
        f.text.shrink_to_fit();
        f.cached = Value();
        freeFormulas_.push_back(c.idx);
    }
    // Besides emptying the cell, this keeps a second release from putting the same slot on the
    // free list twice, which would hand it to two cells.
    c.type = CellType::Empty;
    c.num = 0;
}

// Records the furthest row and column referred to, on whatever sheet, so that shiftAll can pass
// over formulas without parsing them. Without references both stay -1, below any insertion point.
void Sheet::Formula::updateBounds() {
    maxRow = -1;
    maxCol = -1;
    for (const FToken& t : toks)
        if (t.kind == TokKind::Ref || t.kind == TokKind::Range) {
            maxRow = std::max({maxRow, t.r1, t.r2});
            maxCol = std::max({maxCol, t.c1, t.c2});
        }
}

// A formula is held in one of two forms: as UTF-8 text when that text parses back to the same
// tokens, else as tokens. Non-empty text means the text is the valid form.
void Sheet::Formula::assign(Tokens&& parsed) {
    toks = std::move(parsed);
    text.clear();
    // Has to come before the tokens are dropped, since the text form keeps nothing else to tell
    // the bounds from.
    updateBounds();
    if (!textReadsBack(toks)) return;
    appendFormulaUtf8(text, toks);
    toks.clear();
    toks.shrink_to_fit();
}

// Gives tokens that may be edited, dropping the text so that the two forms cannot disagree. A
// caller that changes row or column numbers must call updateBounds afterwards.
Tokens& Sheet::Formula::tokens() {
    if (!text.empty()) {
        toks = parseFormula(QString::fromUtf8(text.data(), qsizetype(text.size())));
        text.clear();
        text.shrink_to_fit();
    }
    return toks;
}

// Read-only counterpart of tokens(): the stored form does not change. The result may refer to
// scratch, so scratch must live as long as the result is used.
const Tokens& Sheet::Formula::tokensFor(Tokens& scratch) const {
    if (text.empty()) return toks;
    scratch = parseFormula(QString::fromUtf8(text.data(), qsizetype(text.size())));
    return scratch;
}

QString Sheet::Formula::formulaText() const {
    // The sheet:: prefix is needed because this method's own name hides the free function.
    return text.empty() ? sheet::formulaText(toks) : QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void Sheet::Formula::appendText(std::string& utf8) const {
    if (text.empty()) appendFormulaUtf8(utf8, toks);
    else utf8 += text;
}

uint32_t Sheet::addFormula(Tokens toks) {
    Formula f;
    f.assign(std::move(toks));
    if (!freeFormulas_.empty()) {
        uint32_t i = freeFormulas_.back();
        freeFormulas_.pop_back();
        // The whole slot is replaced, so no flag or cached result of the formula that used it
        // before survives.
        formulas_[i] = std::move(f);
        return i;
    }
    formulas_.push_back(std::move(f));
    return uint32_t(formulas_.size() - 1);
}

void Sheet::setText(int col, int row, const QString& text) {
    Cell& c = cellAt(col, row);
    releaseValue(c);
    // Setting an empty text is a way to clear the cell: the value is already released, and the
    // cell with its style stays.
    if (text.isEmpty()) return;
    c.type = CellType::Text;
    c.idx = wb_->internString(text);
}

void Sheet::setNumber(int col, int row, double value) {
    Cell& c = cellAt(col, row);
    releaseValue(c);
    c.type = CellType::Number;
    // Infinities and NaN are stored as 0.
    c.num = std::isfinite(value) ? value : 0;
}

void Sheet::setDate(int col, int row, const QDate& date) {
    setDateTime(col, row, QDateTime(date, QTime(0, 0)));
}

void Sheet::setDateTime(int col, int row, const QDateTime& dt) {
    setNumber(col, row, dateToSerial(dt));
    // A date format chosen earlier is kept; any other format is replaced so that the serial number
    // reads as a date. Midnight counts as having no time and gets the short format.
    if (!isDateFormat(style(col, row).numFmt)) {
        const bool hasTime = dt.time().isValid() && dt.time().msecsSinceStartOfDay() != 0;
        setNumberFormat({col, row, col, row}, hasTime ? QStringLiteral("dd.mm.yyyy hh:mm") : QStringLiteral("dd.mm.yyyy"));
    }
}

void Sheet::setBool(int col, int row, bool value) {
    Cell& c = cellAt(col, row);
    releaseValue(c);
    c.type = CellType::Bool;
    c.num = value ? 1 : 0;
}

void Sheet::setFormula(int col, int row, const QString& formula) {
    Tokens toks = parseFormula(formula);  // throws before the cell is touched
    Cell& c = cellAt(col, row);
    // The slot freed here is the last on the free list, so addFormula takes it straight back and
    // rewriting a formula does not grow the table.
    releaseValue(c);
    uint32_t i = addFormula(std::move(toks));
    Cell& c2 = cellAt(col, row);  // addFormula does not move cells; kept for clarity
    c2.type = CellType::Formula;
    c2.idx = i;
}

void Sheet::clear(int col, int row) { clear({col, row, col, row}); }

// Empties the cells but keeps them and their styles. Rows that are not stored are not created, and
// a range with swapped corners matches nothing.
void Sheet::clear(const CellRange& r) {
    for (int row = std::max(0, r.r1); row <= r.r2 && size_t(row) < rows_.size(); ++row) {
        auto& cells = rows_[size_t(row)].cells;
        auto it = std::lower_bound(cells.begin(), cells.end(), r.c1, [](const Cell& c, int v) { return c.col < v; });
        for (; it != cells.end() && it->col <= r.c2; ++it) releaseValue(*it);
    }
}

void Sheet::clearRows(int row, int count) {
    if (count > 0) clear({0, row, kMaxCols - 1, row + count - 1});
}

void Sheet::clearAll(const CellRange& r) {
    // Values must be released before the cells are erased: the formula slots would otherwise stay
    // marked as used and go on being computed with no cell to show them.
    clear(r);
    for (int row = std::max(0, r.r1); row <= r.r2 && size_t(row) < rows_.size(); ++row) {
        auto& cells = rows_[size_t(row)].cells;
        // With the cells gone, their places take the style of the row or column again.
        cells.erase(std::remove_if(cells.begin(), cells.end(), [&](const Cell& c) { return c.col >= r.c1 && c.col <= r.c2; }),
                    cells.end());
    }
}

CellType Sheet::type(int col, int row) const {
    const Cell* c = findCell(col, row);
    return c ? c->type : CellType::Empty;
}

// For a formula this is the cached result; nothing is computed here. A missing cell gives an empty
// value, the same as a stored empty one.
Value Sheet::value(int col, int row) const {
    const Cell* c = findCell(col, row);
    if (!c) return {};
    switch (c->type) {
    case CellType::Empty: return {};
    case CellType::Number: return Value::number(c->num);
    case CellType::Bool: return Value::boolean(c->num != 0);
    case CellType::Text: return Value::text(wb_->stringAt(c->idx));
    case CellType::Error: return Value::error(wb_->stringAt(c->idx));
    case CellType::Formula: return c->idx < formulas_.size() ? formulas_[c->idx].cached : Value();
    }
    return {};
}

QString Sheet::text(int col, int row) const {
    Value v = value(col, row);
    switch (v.kind) {
    case Value::Empty: return {};
    case Value::Num: return formatNumber(v.num, style(col, row).numFmt);
    case Value::Bool: return v.num != 0 ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛОЖЬ");
    case Value::Str: case Value::Err: return v.str;
    }
    return {};
}

// Text is read as a number when it looks like one: "1 234,50" loses its spaces, plain or no-break,
// the comma becomes a point, and 1234.5 is returned. Errors, empty cells and other text give 0.
double Sheet::number(int col, int row) const {
    Value v = value(col, row);
    if (v.kind == Value::Num || v.kind == Value::Bool) return v.num;
    if (v.kind == Value::Str) {
        QString t = v.str.trimmed();
        t.remove(u' ');
        t.remove(QChar(0x00A0));
        t.replace(u',', u'.');
        bool ok = false;
        double d = t.toDouble(&ok);
        return ok && std::isfinite(d) ? d : 0;
    }
    return 0;
}

// Only text entered directly counts; a formula whose result is text gives an empty string.
QString Sheet::rawText(int col, int row) const {
    const Cell* c = findCell(col, row);
    return c && c->type == CellType::Text ? wb_->stringAt(c->idx) : QString();
}

QString Sheet::formula(int col, int row) const {
    const Cell* c = findCell(col, row);
    if (!c || c->type != CellType::Formula || c->idx >= formulas_.size()) return {};
    return formulas_[c->idx].formulaText();
}

int Sheet::lastUsedRow() const {
    for (int r = int(rows_.size()) - 1; r >= 0; --r) {
        const Row& row = rows_[size_t(r)];
        // Formatting counts as use: an empty styled cell, a row style or an explicit height is
        // enough. lastValueRow looks for contents only.
        if (!row.cells.empty() || row.customFormat || row.height >= 0) return r;
    }
    return -1;
}

int Sheet::lastUsedCol() const {
    int m = -1;
    for (const Row& row : rows_)
        if (!row.cells.empty()) m = std::max(m, int(row.cells.back().col));
    return m;
}

int Sheet::lastValueRow() const {
    for (int r = int(rows_.size()) - 1; r >= 0; --r)
        for (const Cell& c : rows_[size_t(r)].cells)
            if (c.type != CellType::Empty) return r;
    return -1;
}

int Sheet::lastValueCol() const {
    int m = -1;
    for (const Row& row : rows_)
        for (auto it = row.cells.rbegin(); it != row.cells.rend(); ++it)
            if (it->type != CellType::Empty) { m = std::max(m, int(it->col)); break; }
    return m;
}

// ---- merges ----

void Sheet::merge(const CellRange& rIn) {
    CellRange r = rIn;
    if (r.c1 > r.c2) std::swap(r.c1, r.c2);
    if (r.r1 > r.r2) std::swap(r.r1, r.r2);
    checkCell(r.c1, r.r1);
    checkCell(r.c2, r.r2);
    // One cell cannot form a merge, so such a range takes the removal path instead.
    if (r.c1 == r.c2 && r.r1 == r.r2) merges_.remove(r);
    else merges_.add(r);
}

void Sheet::unmerge(const CellRange& r) { merges_.remove(r); }

// ---- sizes ----

double Sheet::columnWidth(int col) const {
    // A negative width means none was set. The hidden flag is not looked at here: columnWidthPx
    // turns a hidden column into 0, while its stored width stays for when it is shown again.
    if (col >= 0 && size_t(col) < cols_.size() && cols_[size_t(col)].width >= 0) return cols_[size_t(col)].width;
    return defaultColWidth_;
}

void Sheet::setColumnWidth(int col, double chars) {
    checkCell(col, 0);
    if (size_t(col) >= cols_.size()) cols_.resize(size_t(col) + 1);
    cols_[size_t(col)].width = std::clamp(chars, 0.0, 255.0);
}

int Sheet::columnWidthPx(int col) const {
    if (columnHidden(col)) return 0;
    return widthCharsToPx(columnWidth(col));
}

void Sheet::setColumnWidthPx(int col, int px) { setColumnWidth(col, widthPxToChars(px)); }

bool Sheet::columnHidden(int col) const {
    return col >= 0 && size_t(col) < cols_.size() && cols_[size_t(col)].hidden;
}

void Sheet::setColumnHidden(int col, bool hidden) {
    checkCell(col, 0);
    if (size_t(col) >= cols_.size()) cols_.resize(size_t(col) + 1);
    cols_[size_t(col)].hidden = hidden;
}

// Unlike columnWidth, this reports 0 for a hidden row. A negative stored height stands for the
// default, so an explicit height of 0 is kept apart from an unset one.
double Sheet::rowHeightPt(int row) const {
    if (row >= 0 && size_t(row) < rows_.size()) {
        const Row& r = rows_[size_t(row)];
        if (r.hidden) return 0;
        if (r.height >= 0) return r.height;
    }
    return defaultRowHeight_;
}

void Sheet::setRowHeightPt(int row, double pt) {
    checkCell(0, row);
    ensureRow(row);
    rows_[size_t(row)].height = float(std::clamp(pt, 0.0, 409.5));
}

// At 96 pixels and 72 points to the inch, 15 pt is 20 px, and setRowHeightPx takes 20 px back to
// 15 pt.
int Sheet::rowHeightPx(int row) const { return int(std::lround(rowHeightPt(row) * 96.0 / 72.0)); }
void Sheet::setRowHeightPx(int row, int px) { setRowHeightPt(row, px * 0.75); }

bool Sheet::rowHeightCustom(int row) const {
    return row >= 0 && size_t(row) < rows_.size() && rows_[size_t(row)].height >= 0;
}

bool Sheet::rowHidden(int row) const {
    return row >= 0 && size_t(row) < rows_.size() && rows_[size_t(row)].hidden;
}

void Sheet::setRowHidden(int row, bool hidden) {
    checkCell(0, row);
    ensureRow(row);
    rows_[size_t(row)].hidden = hidden;
}

// ---- styles ----

const CellStyle& Sheet::style(int col, int row) const { return wb_->styleAt(cellStyleIndex(col, row)); }

// idx must come from this workbook's style table; an index from another workbook would point at an
// unrelated style.
void Sheet::setStyleIndex(int col, int row, uint32_t idx) { cellAt(col, row).style = idx; }

void Sheet::setStyle(int col, int row, const CellStyle& st) { setStyleIndex(col, row, wb_->internStyle(st)); }

void Sheet::copyFormat(int srcCol, int srcRow, int col, int row) {
    // Copies the style as it appears, including one the source only inherits from its row or
    // column, and makes it the target cell's own.
    setStyleIndex(col, row, cellStyleIndex(srcCol, srcRow));
}

// Applies change to the style of each cell in the range, creating cells that are not stored yet,
// so a large range costs memory even where it is empty. The other formatting setters rest on this.
void Sheet::modifyStyle(const CellRange& rIn, const std::function<void(CellStyle&)>& change) {
    CellRange r = rIn;
    if (r.c1 > r.c2) std::swap(r.c1, r.c2);
    if (r.r1 > r.r2) std::swap(r.r1, r.r2);
    checkCell(r.c1, r.r1);
    checkCell(r.c2, r.r2);
    // The product is taken in 64 bits because rows times columns of a large range can exceed int.
    if (qint64(r.rows()) * r.cols() > 4'000'000)
        throw AppError(QStringLiteral("Слишком большой диапазон ячеек: %1").arg(rangeName(r)));
    // Maps old style indexes to new ones, so change runs once per distinct style: 1000 cells
    // sharing two styles need two calls. For that reason change must depend on nothing but the
    // style it is given.
    QHash<uint32_t, uint32_t> done;
    for (int row = r.r1; row <= r.r2; ++row)
        for (int col = r.c1; col <= r.c2; ++col) {
            Cell& c = cellAt(col, row);
            auto it = done.constFind(c.style);
            if (it != done.cend()) { c.style = *it; continue; }
            // A copy, because the table entry is shared by other cells and internStyle may grow
            // the table.
            CellStyle st = wb_->styleAt(c.style);
            change(st);
            uint32_t n = wb_->internStyle(st);
            // The old index is the key, so this has to come before c.style is overwritten.
            done.insert(c.style, n);
            c.style = n;
        }
}

void Sheet::setFontStyle(const CellRange& r, FontStyle fs) {
    modifyStyle(r, [fs](CellStyle& s) {
        s.bold = fs == FontStyle::Bold || fs == FontStyle::BoldItalic;
        s.italic = fs == FontStyle::Italic || fs == FontStyle::BoldItalic;
    });
}
void Sheet::setFontName(const CellRange& r, const QString& name) { modifyStyle(r, [&](CellStyle& s) { s.fontName = name; }); }
void Sheet::setFontSize(const CellRange& r, double size) {
    modifyStyle(r, [&](CellStyle& s) { s.fontSize = std::clamp(size, 1.0, 409.0); });
}
// Alpha is forced to opaque, so a colour given as plain RGB does not become transparent.
void Sheet::setFontColor(const CellRange& r, Argb color) { modifyStyle(r, [&](CellStyle& s) { s.fontColor = color | 0xFF000000u; }); }
void Sheet::setUnderline(const CellRange& r, bool on) { modifyStyle(r, [&](CellStyle& s) { s.underline = on; }); }
void Sheet::setFillColor(const CellRange& r, int red, int green, int blue) {
    modifyStyle(r, [&](CellStyle& s) {
        s.filled = true;
        s.fillColor = opaqueRgb(red, green, blue);
    });
}
// Resetting the colour as well lets cells that had different fills end up sharing one style.
void Sheet::clearFill(const CellRange& r) { modifyStyle(r, [](CellStyle& s) { s.filled = false; s.fillColor = 0xFFFFFFFF; }); }
void Sheet::setHAlign(const CellRange& r, HAlign a) { modifyStyle(r, [a](CellStyle& s) { s.hAlign = a; }); }
void Sheet::setVAlign(const CellRange& r, VAlign a) { modifyStyle(r, [a](CellStyle& s) { s.vAlign = a; }); }
void Sheet::setWrap(const CellRange& r, bool wrap) { modifyStyle(r, [wrap](CellStyle& s) { s.wrap = wrap; }); }
void Sheet::setNumberFormat(const CellRange& r, const QString& fmt) { modifyStyle(r, [&](CellStyle& s) { s.numFmt = fmt; }); }

// Each side is a strip one cell thick, so corner cells get two borders and a single cell gets all
// four. The corners must come in order: the strips are picked before modifyStyle could swap them.
void Sheet::setOutline(const CellRange& r, Border b) {
    modifyStyle({r.c1, r.r1, r.c2, r.r1}, [b](CellStyle& s) { s.top = b; });
    modifyStyle({r.c1, r.r2, r.c2, r.r2}, [b](CellStyle& s) { s.bottom = b; });
    modifyStyle({r.c1, r.r1, r.c1, r.r2}, [b](CellStyle& s) { s.left = b; });
    modifyStyle({r.c2, r.r1, r.c2, r.r2}, [b](CellStyle& s) { s.right = b; });
}

void Sheet::setInsideVertical(const CellRange& r, Border b) {
    // A single column has no inner edge. For columns 2..5 the calls below set the right border on
    // 2..4 and the left one on 3..5, so both neighbours agree on each edge and the outline is not
    // touched.
    if (r.c2 <= r.c1) return;
    modifyStyle({r.c1, r.r1, r.c2 - 1, r.r2}, [b](CellStyle& s) { s.right = b; });
    modifyStyle({r.c1 + 1, r.r1, r.c2, r.r2}, [b](CellStyle& s) { s.left = b; });
}

void Sheet::setTopBorder(const CellRange& r, Border b) { modifyStyle(r, [b](CellStyle& s) { s.top = b; }); }
void Sheet::setBottomBorder(const CellRange& r, Border b) { modifyStyle(r, [b](CellStyle& s) { s.bottom = b; }); }
void Sheet::setLeftBorder(const CellRange& r, Border b) { modifyStyle(r, [b](CellStyle& s) { s.left = b; }); }
void Sheet::setRightBorder(const CellRange& r, Border b) { modifyStyle(r, [b](CellStyle& s) { s.right = b; }); }

void Sheet::setRowStyle(int row, const CellStyle& st) {
    checkCell(0, row);
    ensureRow(row);
    rows_[size_t(row)].style = wb_->internStyle(st);
    // Without this flag cellStyleIndex would ignore the row style. Cells already stored in the row
    // keep their own styles.
    rows_[size_t(row)].customFormat = true;
}

void Sheet::setColumnStyle(int col, const CellStyle& st) {
    checkCell(col, 0);
    if (size_t(col) >= cols_.size()) cols_.resize(size_t(col) + 1);
    cols_[size_t(col)].style = wb_->internStyle(st);
}

// ---- print area ----

bool Sheet::printArea(CellRange& r) const {
    // The area is kept as a defined name local to the sheet, so the sheet first finds its own
    // position in the workbook.
    int idx = -1;
    for (int i = 0; i < wb_->sheetCount(); ++i)
        if (&wb_->sheet(i) == this) idx = i;
    for (const DefinedName& n : wb_->names_) {
        if (n.localSheet != idx || n.name.compare(QLatin1String("_xlnm.Print_Area"), Qt::CaseInsensitive) != 0) continue;
        for (const FToken& t : n.toks)
            if (t.kind == TokKind::Ref || t.kind == TokKind::Range) {
                // The first reference in the name is the result, with its corners put in order.
                // When false is returned, r is left as the caller set it.
                r = {std::min(t.c1, t.c2), std::min(t.r1, t.r2), std::max(t.c1, t.c2), std::max(t.r1, t.r2)};
                return true;
            }
        return false;
    }
    return false;
}

void Sheet::setPrintArea(const CellRange& r) {
    int idx = wb_->sheetIndex(name_);
    // Inside a quoted sheet name an apostrophe is doubled: a sheet called It's is written as
    // 'It''s'! before the range.
    QString q = QString(name_).replace(u'\'', QLatin1String("''"));
    wb_->setDefinedName(QStringLiteral("_xlnm.Print_Area"), u'\'' + q + QStringLiteral("'!") + rangeName(r, true), idx);
}

void Sheet::clearPrintArea() { wb_->removeDefinedName(QStringLiteral("_xlnm.Print_Area"), wb_->sheetIndex(name_)); }

// ---- rows and columns ----

void Sheet::shiftStructure(bool byRows, int at, int count) {
    // count is negative for a deletion. Callers get here even when no stored row or column moved,
    // because merges and references can lie beyond the stored cells.
    merges_.shift(byRows, at, count);
    wb_->shiftAll(*this, byRows, at, count);
}

void Sheet::insertRows(int row, int count) {
    if (count <= 0) return;
    checkCell(0, row);
    count = std::min(count, kMaxRows - row);
    // Inserting directly below the last stored row also adds rows, so that its formatting carries
    // on. Further down there is nothing to move.
    if (size_t(row) < rows_.size() || (row > 0 && size_t(row) == rows_.size())) {
        // The new rows take height, row style and styled cells from the row above, but no values.
        // It is a copy because the insertion below may move the rows.
        Row proto;
        if (row > 0) {
            const Row& above = rows_[size_t(row - 1)];
            proto.height = above.height;
            proto.style = above.style;
            proto.customFormat = above.customFormat;
            for (const Cell& c : above.cells)
                if (c.style != 0) {
                    Cell n;
                    n.col = c.col;
                    n.style = c.style;
                    proto.cells.push_back(n);
                }
        }
        rows_.insert(rows_.begin() + row, size_t(count), proto);
        // Rows pushed past the end of the sheet are dropped, and their formulas have to be
        // released first.
        if (rows_.size() > size_t(kMaxRows)) {
            for (size_t r = size_t(kMaxRows); r < rows_.size(); ++r)
                for (Cell& c : rows_[r].cells) releaseValue(c);
            rows_.resize(size_t(kMaxRows));
        }
    }
    shiftStructure(true, row, count);
}

void Sheet::deleteRows(int row, int count) {
    if (count <= 0) return;
    checkCell(0, row);
    count = std::min(count, kMaxRows - row);
    if (size_t(row) < rows_.size()) {
        size_t end = std::min(rows_.size(), size_t(row) + size_t(count));
        // Released formulas are no longer marked as used, so shiftStructure does not adjust
        // references in formulas that are going away.
        for (size_t r = size_t(row); r < end; ++r)
            for (Cell& c : rows_[r].cells) releaseValue(c);
        rows_.erase(rows_.begin() + row, rows_.begin() + long(end));
    }
    shiftStructure(true, row, -count);
}

void Sheet::insertColumns(int col, int count) {
    if (count <= 0) return;
    checkCell(col, 0);
    count = std::min(count, kMaxCols - col);
    for (Row& r : rows_) {
        uint32_t leftStyle = 0;
        bool hasLeft = false;
        std::vector<Cell> out;
        out.reserve(r.cells.size() + size_t(count));
        // Each row is rebuilt in order, working on copies. Inserting 2 columns at 3 moves the cell
        // in column 3 to 5, and the style of column 2 then fills 3 and 4.
        for (Cell c : r.cells) {
            if (c.col == col - 1) { leftStyle = c.style; hasLeft = true; }
            if (c.col >= col) {
                // The cell would leave the sheet. Releasing the copy is enough: the formula slot
                // is found by index, and the old vector is replaced afterwards.
                if (int(c.col) + count >= kMaxCols) { releaseValue(c); continue; }
                c.col = uint16_t(c.col + count);
            }
            out.push_back(c);
        }
        if (hasLeft && leftStyle != 0) {
            // No cell in out lies within the inserted columns, so all the new cells fit in at this
            // one position and the order holds.
            auto pos = std::lower_bound(out.begin(), out.end(), col, [](const Cell& c, int v) { return c.col < v; });
            std::vector<Cell> fresh;
            for (int i = 0; i < count; ++i) {
                Cell n;
                n.col = uint16_t(col + i);
                n.style = leftStyle;
                fresh.push_back(n);
            }
            out.insert(pos, fresh.begin(), fresh.end());
        }
        r.cells = std::move(out);
    }
    if (size_t(col) < cols_.size()) {
        // New columns repeat the settings of the column to their left; at the left edge they start
        // with defaults.
        Col proto = col > 0 ? cols_[size_t(col - 1)] : Col{};
        cols_.insert(cols_.begin() + col, size_t(count), proto);
        if (cols_.size() > size_t(kMaxCols)) cols_.resize(size_t(kMaxCols));
    }
    shiftStructure(false, col, count);
}

void Sheet::deleteColumns(int col, int count) {
    if (count <= 0) return;
    checkCell(col, 0);
    count = std::min(count, kMaxCols - col);
    for (Row& r : rows_) {
        std::vector<Cell> out;
        out.reserve(r.cells.size());
        for (Cell c : r.cells) {
            // Deleting 2 columns at 3 drops the cells in 3 and 4 and moves the one in 5 to 3. The
            // formulas of dropped cells are released, as in deleteRows.
            if (c.col >= col && c.col < col + count) { releaseValue(c); continue; }
            if (c.col >= col + count) c.col = uint16_t(c.col - count);
            out.push_back(c);
        }
        r.cells = std::move(out);
    }
    if (size_t(col) < cols_.size())
        cols_.erase(cols_.begin() + col, cols_.begin() + long(std::min(cols_.size(), size_t(col + count))));
    shiftStructure(false, col, -count);
}

// ---------------- Workbook ----------------

Workbook::Workbook() {
    // Style 0 must exist from the start: cellStyleIndex returns it for places without any
    // formatting.
    styles_.push_back(CellStyle());
    styleIndex_.insert(CellStyle(), 0);
    sheets_.push_back(std::make_unique<Sheet>(this, QStringLiteral("Лист1")));
}

Workbook::Workbook(const Workbook& o)
    : styles_(o.styles_), styleIndex_(o.styleIndex_), strings_(o.strings_), stringIndex_(o.stringIndex_),
      names_(o.names_), active_(o.active_) {
    // The tables are copied in the same order, so the indexes in the copied cells stay right. The
    // copied sheets still point to the source workbook until rebind.
    for (const auto& s : o.sheets_) sheets_.push_back(std::make_unique<Sheet>(*s));
    rebind();
}

Workbook& Workbook::operator=(const Workbook& o) {
    if (this != &o) {
        // The copy is finished before anything here is replaced, so if copying throws, this
        // workbook is unchanged.
        Workbook tmp(o);
        *this = std::move(tmp);
    }
    return *this;
}

Workbook::Workbook(Workbook&& o) noexcept
    : sheets_(std::move(o.sheets_)), styles_(std::move(o.styles_)), styleIndex_(std::move(o.styleIndex_)),
      strings_(std::move(o.strings_)), stringIndex_(std::move(o.stringIndex_)), names_(std::move(o.names_)),
      active_(o.active_) {
    // The sheets keep their addresses, but their back pointers still name the workbook they came
    // from.
    rebind();
}

Workbook& Workbook::operator=(Workbook&& o) noexcept {
    sheets_ = std::move(o.sheets_);
    styles_ = std::move(o.styles_);
    styleIndex_ = std::move(o.styleIndex_);
    strings_ = std::move(o.strings_);
    stringIndex_ = std::move(o.stringIndex_);
    names_ = std::move(o.names_);
    active_ = o.active_;
    rebind();
    return *this;
}

Workbook::~Workbook() = default;

void Workbook::rebind() {
    for (auto& s : sheets_) s->wb_ = this;
}

Sheet* Workbook::sheetByName(const QString& name) {
    for (auto& s : sheets_)
        if (sameSheetName(s->name(), name)) return s.get();
    return nullptr;
}

int Workbook::sheetIndex(const QString& name) const {
    for (size_t i = 0; i < sheets_.size(); ++i)
        if (sameSheetName(sheets_[i]->name(), name)) return int(i);
    return -1;
}

Sheet& Workbook::addSheet(const QString& name) {
    if (name.isEmpty() || sheetIndex(name) >= 0)
        throw AppError(QStringLiteral("Лист \"%1\" уже есть в книге").arg(name));
    sheets_.push_back(std::make_unique<Sheet>(this, name));
    return *sheets_.back();
}

QStringList Workbook::sheetNames() const {
    QStringList out;
    for (const auto& s : sheets_) out << s->name();
    return out;
}

// lastStyle_ is only a hint. Its range and the style itself are compared before it is used, so it
// does no harm when assignment has replaced the table.
uint32_t Workbook::internStyle(const CellStyle& s) {
    // Writers set the same few styles over and over: the last one found is checked first.
    if (lastStyle_ < styles_.size() && styles_[lastStyle_] == s) return lastStyle_;
    auto it = styleIndex_.constFind(s);
    if (it != styleIndex_.cend()) return lastStyle_ = *it;
    styles_.push_back(s);
    uint32_t i = uint32_t(styles_.size() - 1);
    styleIndex_.insert(s, i);
    return i;
}

// Changes entry 0 in place, so every cell, row and column with style 0 takes the new look without
// being visited. The old key has to go first, or a search for the former default would still give
// 0.
void Workbook::setDefaultStyle(const CellStyle& s) {
    styleIndex_.remove(styles_[0]);
    styles_[0] = s;
    styleIndex_.insert(s, 0);
}

// Equal strings share one index. Clearing a cell leaves its string in the table, since other cells
// may refer to it.
uint32_t Workbook::internString(const QString& s) {
    auto it = stringIndex_.constFind(s);
    if (it != stringIndex_.cend()) return *it;
    strings_.push_back(s);
    uint32_t i = uint32_t(strings_.size() - 1);
    stringIndex_.insert(s, i);
    return i;
}

void Workbook::setDefinedName(const QString& name, const QString& formula, int localSheet) {
    // Parsed before the names are touched, so if parsing throws, the existing definition stays.
    Tokens toks = parseFormula(formula);
    // A name is identified by its text, ignoring case, together with localSheet; the same name can
    // exist once for each sheet.
    for (DefinedName& n : names_)
        if (n.localSheet == localSheet && n.name.compare(name, Qt::CaseInsensitive) == 0) {
            n.toks = std::move(toks);
            return;
        }
    names_.push_back({name, localSheet, std::move(toks)});
}

void Workbook::removeDefinedName(const QString& name, int localSheet) {
    names_.erase(std::remove_if(names_.begin(), names_.end(),
                                [&](const DefinedName& n) {
                                    return n.localSheet == localSheet && n.name.compare(name, Qt::CaseInsensitive) == 0;
                                }),
                 names_.end());
}

QString Workbook::definedName(const QString& name, int localSheet) const {
    for (const DefinedName& n : names_)
        if (n.localSheet == localSheet && n.name.compare(name, Qt::CaseInsensitive) == 0) return formulaText(n.toks);
    return {};
}

void Workbook::shiftAll(Sheet& changed, bool byRows, int at, int count) {
    const QString& cname = changed.name();
    for (auto& s : sheets_) {
        // In a formula on the changed sheet a reference without a sheet name means that sheet, so
        // shiftRefs has to be told.
        const bool own = s.get() == &changed;
        for (Sheet::Formula& f : s->formulas_) {
            // Skips formulas that refer to nothing at or after the change, which also saves
            // parsing their text. With maxRow 9, inserting at row 10 skips the formula, while
            // inserting at row 5 goes on to shiftRefs.
            if (!f.used || (byRows ? f.maxRow : f.maxCol) < at) continue;
            if (shiftRefs(f.tokens(), own, cname, byRows, at, count)) f.updateBounds();
        }
    }
    for (DefinedName& n : names_) {
        bool own = n.localSheet >= 0 && size_t(n.localSheet) < sheets_.size() && sheets_[size_t(n.localSheet)].get() == &changed;
        // Names keep no bounds, so each one is passed on.
        shiftRefs(n.toks, own, cname, byRows, at, count);
    }
}

// ---- recalculation ----

namespace {

const QString kCirc = QStringLiteral("#REF!");

// Computes formulas on demand: evaluating one asks for cells, and a cell holding a formula not yet
// computed starts a nested compute. A formula's state is 0 while it waits, 1 while it is being
// evaluated and 2 when its cached result is final.
class BookEval : public EvalSource {
public:
    explicit BookEval(Workbook& wb) : wb_(wb) {}

    // Computes formula `idx` of sheet `sh`; false when it had to be deferred (too deep).
    void compute(Sheet& sh, uint32_t idx) {
        Sheet::Formula& f = sh.formulasMut()[idx];
        if (f.state == 2) return;
        if (f.state == 1) return;  // cycle: caller sees the old value
        // Keeps long chains from exhausting the call stack. The flag stays set while the calls
        // return, so every formula still open above this one is left to wait too.
        if (depth_ > 256 || evaluationNesting() > 300) { deferred_ = true; return; }
        f.state = 1;
        ++depth_;
        // A reference without a sheet name is looked up on cur_, so it must be put back after a
        // nested formula from another sheet.
        Sheet* prev = cur_;
        cur_ = &sh;
        Tokens scratch;
        Value v = evaluate(sh.formulas()[idx].tokensFor(scratch), *this);
        cur_ = prev;
        --depth_;
        Sheet::Formula& f2 = sh.formulasMut()[idx];
        f2.cached = v;
        // After a deferral the value may rest on unfinished input, so it is not final. Formulas
        // finished before that point keep state 2 and shorten the chain for the next pass.
        f2.state = deferred_ ? 0 : 2;
        if (deferred_) f2.tokens();  // computed again in a later pass: parsed once, not each time
    }

    Value cell(const QString& sheetName, int row, int col) override {
        Sheet* sh = sheetName.isEmpty() ? cur_ : wb_.sheetByName(sheetName);
        if (!sh) return Value::error(QStringLiteral("#REF!"));
        const Cell* c = sh->findCell(col, row);
        if (!c) return {};
        return valueOf(*sh, *c);
    }

    void range(const QString& sheetName, const CellRange& r, const std::function<void(const Value&)>& each) override {
        Sheet* sh = sheetName.isEmpty() ? cur_ : wb_.sheetByName(sheetName);
        if (!sh) { each(Value::error(QStringLiteral("#REF!"))); return; }
        // Computing writes to the formula tables and not to rows or cells, so this reference and
        // the iterators stay good while nested formulas run.
        const auto& rows = sh->rows();
        for (int row = r.r1; row <= r.r2 && size_t(row) < rows.size(); ++row) {
            const auto& cells = rows[size_t(row)].cells;
            auto it = std::lower_bound(cells.begin(), cells.end(), r.c1, [](const Cell& c, int v) { return c.col < v; });
            for (; it != cells.end() && it->col <= r.c2; ++it)
                if (it->type != CellType::Empty) each(valueOf(*sh, *it));
        }
    }

    Value valueOf(Sheet& sh, const Cell& c) {
        switch (c.type) {
        case CellType::Number: return Value::number(c.num);
        case CellType::Text: return Value::text(wb_.stringAt(c.idx));
        case CellType::Bool: return Value::boolean(c.num != 0);
        case CellType::Error: return Value::error(wb_.stringAt(c.idx));
        case CellType::Formula: {
            uint32_t idx = c.idx;  // the cell may move while vectors grow; keep the index
            Sheet::Formula& f = sh.formulasMut()[idx];
            // The formula is still being evaluated further up the call chain. If A1 reads B1 and
            // B1 reads A1, computing A1 starts B1, whose read of A1 ends here with an error
            // instead of recursing forever.
            if (f.state == 1) return Value::error(kCirc);
            compute(sh, idx);
            // If the formula was deferred, this is an outdated value, but deferred_ is then set
            // and the reader will be computed again as well.
            return sh.formulas()[idx].cached;
        }
        default: return {};
        }
    }

    bool deferred_ = false;
    int depth_ = 0;

private:
    Workbook& wb_;
    Sheet* cur_ = nullptr;
};

} // namespace

void Workbook::recalculate() {
    for (auto& s : sheets_)
        for (Sheet::Formula& f : s->formulas_) f.state = f.used ? 0 : 2;
    computeStale();
}

// States are not reset for formulas in use, so results already final are kept and only the others
// are computed.
void Workbook::computeMissingResults() {
    for (auto& s : sheets_)
        for (Sheet::Formula& f : s->formulas_)
            if (!f.used) f.state = 2;
    computeStale();
}

void Workbook::computeStale() {
    BookEval ev(*this);
    bool reverse = false;
    // Formulas reading long chains of formulas are deferred past a depth and finished in later
    // passes; two passes in a row without progress mean they can never finish (cycles through
    // deep nesting), and they get an error value.
    int idle = 0;
    for (;;) {
        bool pending = false, progress = false;
        for (auto& s : sheets_) {
            const size_t n = s->formulas_.size();
            for (size_t k = 0; k < n; ++k) {
                // Changing direction helps with chains. If each of 1000 formulas reads the next, a
                // forward pass limited by depth finishes the last 257; the backward pass then
                // meets each formula after the one it reads and finishes the rest.
                size_t i = reverse ? n - 1 - k : k;
                // May already be done, computed as part of an earlier formula in this pass.
                if (s->formulas_[i].state == 2) continue;
                // Both belong to one outermost compute; a flag left from the previous formula
                // would mark this one as unfinished.
                ev.deferred_ = false;
                ev.depth_ = 0;
                ev.compute(*s, uint32_t(i));
                if (s->formulas_[i].state != 2) pending = true;
                else progress = true;
            }
        }
        if (!pending) return;
        // A pass that resets idle has finished at least one formula, and finished ones are not
        // reopened here, so the loop ends.
        idle = progress ? 0 : idle + 1;
        // By now both directions have been tried without result.
        if (idle >= 2) break;
        reverse = !reverse;
    }
    for (auto& s : sheets_)
        for (Sheet::Formula& f : s->formulas_)
            if (f.state != 2) {
                f.cached = Value::error(kCirc);
                // Marked as final, so a later computeMissingResults does not try these formulas
                // again.
                f.state = 2;
            }
}

} // namespace vort::sheet
