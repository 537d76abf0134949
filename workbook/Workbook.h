#pragma once
// Workbook layer: what the sheet writers and the print preview use of a spreadsheet.
//
// A Workbook holds sheets, one shared table of cell styles and one of strings, and the defined
// names (print areas). Cells are addressed by 0-based column and row, as the writers count them;
// formulas are A1 text with 1-based rows ("SUM(J5:J19)-J12", "G16*1,15", "E16*10%").
//
//   vort::sheet::Workbook wb = vort::sheet::Workbook::fromFile(templatePath);  // throws AppError
//   vort::sheet::Sheet& s = wb.sheet(0);
//   s.insertRows(12, 1);                  // row 12 takes the formats of row 11; refs below move
//   s.setText(1, 12, "Кладка кирпича");   // B13
//   s.setNumber(4, 12, 12.5);
//   s.setFormula(6, 12, "E13*F13");
//   s.merge({1, 12, 2, 12});              // B13:C13
//   s.setOutline({0, 12, 6, 12}, Border::Thin);
//   s.setInsideVertical({0, 12, 6, 12}, Border::Thin);
//   s.setFontStyle({0, 12, 6, 12}, FontStyle::Bold);
//   wb.save(outPath);                     // recalculates, writes atomically, throws AppError
//
// Row insertion and deletion behave as in a spreadsheet application: cells below move, merged
// areas move, grow or shrink with their cells, inserted rows take the formats of the row above,
// and every formula reference, range and defined name pointing past the change is moved; a
// reference to a deleted cell becomes #REF!. Columns work the same way.
//
// Formula results are those of the last recalculate() (or those the file carried): call it before
// reading results of formulas just written; save() recalculates by itself. The evaluator covers
// what the writers put in cells (see evaluate() in Formula.h); other functions give #NAME?.
// In formula text "," between digits is a decimal comma outside a function's arguments
// ("G16*1,15"); inside them it separates arguments, unless the text uses ";" between arguments
// as Russian spreadsheets do ("SUM(A1;1,5)"); "SUM(A1,1.5)" works as well.
//
// A Workbook is a value: copying it gives an independent copy (print and PDF jobs work on one).
// It is not thread-safe; use one copy per thread.

#include "workbook/Formula.h"
#include "workbook/MergeSet.h"
#include "workbook/SerialDate.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vort::sheet {

enum class HAlign : uint8_t { General, Left, Center, Right };
enum class VAlign : uint8_t { Bottom, Top, Center };
enum class Border : uint8_t { None, Thin, Medium, Hair };
enum class FontStyle : uint8_t { None, Bold, Italic, BoldItalic };

// A colour as 0xAARRGGBB, the layout the files store and a painter takes (QRgb).
using Argb = std::uint32_t;
constexpr Argb opaqueRgb(int red, int green, int blue) {
    return 0xFF000000u | Argb(red & 255) << 16 | Argb(green & 255) << 8 | Argb(blue & 255);
}

// Everything a cell shows besides its value.
struct CellStyle {
    QString fontName = QStringLiteral("Arial");
    double fontSize = 10;
    bool bold = false, italic = false, underline = false;
    Argb fontColor = 0xFF000000;
    bool filled = false;
    Argb fillColor = 0xFFFFFFFF;
    HAlign hAlign = HAlign::General;
    VAlign vAlign = VAlign::Bottom;
    bool wrap = false;
    QString numFmt = QStringLiteral("General");
    Border left = Border::None, right = Border::None, top = Border::None, bottom = Border::None;

    bool operator==(const CellStyle&) const = default;
};
size_t qHash(const CellStyle& s, size_t seed = 0);

enum class CellType : uint8_t { Empty, Number, Text, Formula, Bool, Error };

// Paper sizes by their stored codes (9 = A4, the default).
struct PageSetup {
    int paperSize = 9;
    bool landscape = false;
    // Margins in inches, as the file keeps them.
    double left = 0.7, right = 0.7, top = 0.75, bottom = 0.75, header = 0.3, footer = 0.3;
    int scale = 100;           // percent, 10..400
    bool fitToPage = false;    // when set, fitWidth/fitHeight pages (0 = as many as needed)
    int fitWidth = 1, fitHeight = 0;
    bool centerHorizontally = false;
    bool gridLines = false;
};

class Workbook;

// One cell as stored: 16 bytes; the value is a number or an index into the string table or the
// sheet's formula list.
struct Cell {
    uint32_t style = 0;
    uint16_t col = 0;
    CellType type = CellType::Empty;
    uint8_t pad = 0;
    union {
        double num;
        uint32_t idx;
    };
    Cell() : num(0) {}
};

class Sheet {
public:
    Sheet(Workbook* owner, const QString& name);

    const QString& name() const { return name_; }
    // Hidden sheets are kept but neither shown nor printed.
    bool hidden() const { return hidden_; }
    void setHidden(bool h) { hidden_ = h; }
    // Renames the sheet; references in formulas and defined names follow. Throws AppError for a
    // name a spreadsheet application refuses (empty, over 31 characters, [ ] : * ? / \, taken).
    void setName(const QString& name);

    // ---- values ----
    void setText(int col, int row, const QString& text);
    void setNumber(int col, int row, double value);
    void setInteger(int col, int row, long long value) { setNumber(col, row, double(value)); }
    // A date (or date and time) as a serial number with a date format unless the cell has one.
    void setDate(int col, int row, const QDate& date);
    void setDateTime(int col, int row, const QDateTime& dt);
    void setBool(int col, int row, bool value);
    // Formula in A1 notation, with or without "="; throws AppError when it cannot be parsed.
    void setFormula(int col, int row, const QString& formula);
    // Clears values (formats stay).
    void clear(int col, int row);
    void clear(const CellRange& r);
    void clearRows(int row, int count = 1);
    // Clears values and formats.
    void clearAll(const CellRange& r);

    CellType type(int col, int row) const;
    // The text the cell shows (numbers and dates through the number format, the Russian way).
    QString text(int col, int row) const;
    // Numeric value (a formula's last computed value; text that reads as a number; else 0).
    double number(int col, int row) const;
    // The stored string of a text cell (unformatted), empty otherwise.
    QString rawText(int col, int row) const;
    // Formula text without "=", empty when the cell holds none.
    QString formula(int col, int row) const;
    Value value(int col, int row) const;  // computed value (formulas: the cached result)

    // ---- structure ----
    void insertRows(int row, int count = 1);
    void deleteRows(int row, int count = 1);
    void insertColumns(int col, int count = 1);
    void deleteColumns(int col, int count = 1);
    // Last row (0-based) holding a value or a format, -1 for an empty sheet.
    int lastUsedRow() const;
    int lastUsedCol() const;
    // Last row / column holding a value, -1 when none.
    int lastValueRow() const;
    int lastValueCol() const;

    void merge(const CellRange& r);       // replaces merges it overlaps
    void unmerge(const CellRange& r);     // removes merges overlapping the range
    // Merged areas by top row, then left column; those crossing a range.
    std::vector<CellRange> merges() const { return merges_.all(); }
    std::vector<CellRange> mergesCrossing(const CellRange& r) const { return merges_.crossing(r); }
    size_t mergeCount() const { return merges_.size(); }
    // The merged area a cell belongs to, or nullptr; valid until the merges change.
    const CellRange* mergeAt(int col, int row) const { return merges_.at(col, row); }

    // ---- sizes ----
    // Column width in character units as the file keeps it; -1 = the sheet's default.
    double columnWidth(int col) const;
    void setColumnWidth(int col, double chars);
    int columnWidthPx(int col) const;
    void setColumnWidthPx(int col, int px);
    bool columnHidden(int col) const;
    void setColumnHidden(int col, bool hidden);
    double defaultColumnWidth() const { return defaultColWidth_; }
    void setDefaultColumnWidth(double chars) { defaultColWidth_ = chars; }

    double rowHeightPt(int row) const;      // the row's height or the default
    void setRowHeightPt(int row, double pt);
    int rowHeightPx(int row) const;
    void setRowHeightPx(int row, int px);
    bool rowHeightCustom(int row) const;
    bool rowHidden(int row) const;
    void setRowHidden(int row, bool hidden);
    double defaultRowHeightPt() const { return defaultRowHeight_; }
    void setDefaultRowHeightPt(double pt) { defaultRowHeight_ = pt; }

    // ---- formats ----
    const CellStyle& style(int col, int row) const;
    void setStyle(int col, int row, const CellStyle& st);
    // Gives a cell the formats of another cell of this sheet (a template row's, for example).
    void copyFormat(int srcCol, int srcRow, int col, int row);
    // Applies a change to the style of every cell of the range.
    void modifyStyle(const CellRange& r, const std::function<void(CellStyle&)>& change);
    void setFontStyle(const CellRange& r, FontStyle fs);
    void setFontName(const CellRange& r, const QString& name);
    void setFontSize(const CellRange& r, double size);
    void setFontColor(const CellRange& r, Argb color);
    void setUnderline(const CellRange& r, bool on);
    void setFillColor(const CellRange& r, int red, int green, int blue);
    void clearFill(const CellRange& r);
    void setHAlign(const CellRange& r, HAlign a);
    void setVAlign(const CellRange& r, VAlign a);
    void setWrap(const CellRange& r, bool wrap);
    void setNumberFormat(const CellRange& r, const QString& fmt);
    // Borders: the outline of the range, the verticals inside it, and the top or bottom edge of
    // every cell of the range.
    void setOutline(const CellRange& r, Border b);
    void setInsideVertical(const CellRange& r, Border b);
    void setTopBorder(const CellRange& r, Border b);
    void setBottomBorder(const CellRange& r, Border b);
    void setLeftBorder(const CellRange& r, Border b);
    void setRightBorder(const CellRange& r, Border b);
    void setRowStyle(int row, const CellStyle& st);
    void setColumnStyle(int col, const CellStyle& st);

    // ---- printing ----
    PageSetup& pageSetup() { return page_; }
    const PageSetup& pageSetup() const { return page_; }
    // The print area (the defined name of this sheet), false when none is set.
    bool printArea(CellRange& r) const;
    void setPrintArea(const CellRange& r);
    void clearPrintArea();
    void setRightMarginCm(double cm) { page_.right = cm / 2.54; }

    // ---- used by the workbook, reader and writer ----
    struct Row {
        std::vector<Cell> cells;  // sorted by column
        float height = -1;        // points; -1 = default
        uint32_t style = 0;
        bool customFormat = false;
        bool hidden = false;
    };
    struct Col {
        double width = -1;
        uint32_t style = 0;
        bool hidden = false;
    };
    // A formula is kept as its canonical text while nothing needs its tokens (a sheet holds
    // thousands, most never edited after they are written); tokens() parses it back on demand.
    struct Formula {
        Tokens toks;       // the parsed form; empty while `text` holds the formula
        std::string text;  // canonical UTF-8 text, as the file keeps it; empty while toks are live
        Value cached;
        uint8_t state = 0;  // 0 stale, 1 computing, 2 done
        bool used = true;
        // Highest row and column any reference names: changes past them leave the formula alone.
        int maxRow = kMaxRows, maxCol = kMaxCols;
        void updateBounds();
        // Takes parsed tokens: kept as text when that reads back as the very same tokens.
        void assign(Tokens&& parsed);
        // The tokens, parsed from the kept text first when needed; they stay parsed.
        Tokens& tokens();
        // The tokens to evaluate: the live ones, or the kept text parsed into `scratch`.
        const Tokens& tokensFor(Tokens& scratch) const;
        QString formulaText() const;
        void appendText(std::string& utf8) const;
    };
    const std::vector<Row>& rows() const { return rows_; }
    std::vector<Row>& rowsMut() { return rows_; }
    const std::vector<Col>& cols() const { return cols_; }
    std::vector<Col>& colsMut() { return cols_; }
    std::deque<Formula>& formulasMut() { return formulas_; }
    const std::deque<Formula>& formulas() const { return formulas_; }
    const Cell* findCell(int col, int row) const;
    Cell& cellAt(int col, int row);  // creates it
    uint32_t addFormula(Tokens toks);
    Workbook* workbook() const { return wb_; }

private:
    friend class Workbook;
    void releaseValue(Cell& c);
    void setStyleIndex(int col, int row, uint32_t idx);
    uint32_t cellStyleIndex(int col, int row) const;
    void shiftStructure(bool byRows, int at, int count);
    void ensureRow(int row);

    Workbook* wb_;
    QString name_;
    std::vector<Row> rows_;
    std::vector<Col> cols_;
    // A deque: growing it moves no formula, and a sheet filling with formulas is not copied again and again.
    std::deque<Formula> formulas_;
    std::vector<uint32_t> freeFormulas_;
    MergeSet merges_;
    PageSetup page_;
    double defaultColWidth_ = 9.140625;  // 64 pixels, a spreadsheet's usual default
    double defaultRowHeight_ = 12.75;
    bool hidden_ = false;
};

struct DefinedName {
    QString name;
    int localSheet = -1;  // index of the sheet it belongs to, -1 for the workbook
    Tokens toks;
};

class Workbook {
public:
    Workbook();  // one empty sheet "Лист1"
    Workbook(const Workbook& o);
    Workbook& operator=(const Workbook& o);
    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;
    ~Workbook();

    // Reads an .xlsx workbook; the format is told by the content, not the name. Throws AppError
    // with a Russian message when the file is unreadable, damaged or not a workbook.
    static Workbook fromFile(const QString& path);
    static Workbook fromData(const QByteArray& data);
    // Recalculates and writes the workbook (temporary file and rename). Throws AppError.
    void save(const QString& path);
    QByteArray toData();

    int sheetCount() const { return int(sheets_.size()); }
    Sheet& sheet(int i) { return *sheets_.at(size_t(i)); }
    const Sheet& sheet(int i) const { return *sheets_.at(size_t(i)); }
    Sheet* sheetByName(const QString& name);
    int sheetIndex(const QString& name) const;
    Sheet& addSheet(const QString& name);
    QStringList sheetNames() const;
    int activeSheet() const { return active_; }
    void setActiveSheet(int i) { if (i >= 0 && i < sheetCount()) active_ = i; }

    // Computes every formula of every sheet; results are kept as the cells' values.
    void recalculate();
    // Computes only the formulas a read file carried no result for (generators such as openpyxl
    // save them so); the others keep the results the file carried.
    void computeMissingResults();

    // Defined names (the print areas are "_xlnm.Print_Area" of their sheet).
    const std::vector<DefinedName>& definedNames() const { return names_; }
    void setDefinedName(const QString& name, const QString& formula, int localSheet = -1);
    void removeDefinedName(const QString& name, int localSheet = -1);
    QString definedName(const QString& name, int localSheet = -1) const;
    std::vector<DefinedName>& definedNamesMut() { return names_; }

    // Shared tables.
    uint32_t internStyle(const CellStyle& s);
    // Replaces style 0, the look of cells never formatted (the reader sets the file's own).
    void setDefaultStyle(const CellStyle& s);
    const CellStyle& styleAt(uint32_t i) const { return styles_[i < styles_.size() ? i : 0]; }
    size_t styleCount() const { return styles_.size(); }
    uint32_t internString(const QString& s);
    const QString& stringAt(uint32_t i) const { return strings_[i]; }

    // Limits against damaged or hostile files.
    static constexpr long long kMaxCells = 8'000'000;

private:
    friend class Sheet;
    void shiftAll(Sheet& changed, bool byRows, int at, int count);
    void computeStale();
    void rebind();

    std::vector<std::unique_ptr<Sheet>> sheets_;
    std::vector<CellStyle> styles_;
    QHash<CellStyle, uint32_t> styleIndex_;
    std::vector<QString> strings_;
    QHash<QString, uint32_t> stringIndex_;
    std::vector<DefinedName> names_;
    int active_ = 0;
    uint32_t lastStyle_ = 0;
};

// Column widths: character units as stored <-> pixels at 96 dpi (a digit of the default font is
// 7 pixels wide).
int widthCharsToPx(double chars);
double widthPxToChars(int px);

} // namespace vort::sheet
