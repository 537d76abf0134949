/*
 * Saves workbooks as xlsx and checks them with the workbook's own reader and with outside
 * programs: openpyxl, Python's zip and XML modules, and LibreOffice. It also goes the other way,
 * reading files that openpyxl made or that were damaged on purpose. The random tests note each
 * value they set in a model keyed by cell name, have a Python script print the file's contents as
 * JSON, and compare both that and the re-read workbook with the model. Where an outside program is
 * needed and absent, the test fails instead of being skipped. Random runs are repeatable through
 * seeds that come from the environment or a fixed default.
 */
#include "platform/tests/TestSupport.h"
#include "workbook/CellTextEscape.h"
#include "workbook/Workbook.h"
#include "workbook/XlsValues.h"
#include "platform/Errors.h"

#include <QColor>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>
#include <limits>
#include <random>

using namespace vort::sheet;

namespace {

// A python with openpyxl, or empty.
QString openpyxlPython() {
    // The lambda runs once per process, so the slow interpreter start isn't repeated by each test;
    // an empty result is remembered too.
    static QString found = [] {
        for (const QString& py : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
            QProcess p;
            p.start(py, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
            // Waiting fails both when the program can't be started and when it takes over 20
            // seconds. The exit code has meaning after a normal exit alone, so a crash is ruled
            // out before it is read.
            if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return py;
        }
        return QString();
    }();
    return found;
}

// The arguments arrive in the script as sys.argv[1] and onward. Failures are recorded with EXPECT,
// since ASSERT can't be used in a function that returns a value, so the caller carries on with
// whatever was printed.
QByteArray runPython(const QString& script, const QStringList& args) {
    QProcess p;
    p.start(openpyxlPython(), QStringList{QStringLiteral("-c"), script} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    QByteArray err = p.readAllStandardError();
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    return p.readAllStandardOutput();
}

// Several tests depend on these exact values: B2*C2*1.15 is 12.5 * 4 * 1.15 = 57.5, and the second
// sheet's formula adds 1 to make 58.5. A change here has to be carried into their expectations and
// into kReadScript's cell names.
Workbook sampleBook() {
    Workbook wb;
    Sheet& s = wb.sheet(0);
    s.setText(0, 0, QStringLiteral("Смета № 5"));
    s.setFontStyle({0, 0, 0, 0}, FontStyle::BoldItalic);
    s.setFontName({0, 0, 0, 0}, QStringLiteral("Times New Roman"));
    s.setFontSize({0, 0, 0, 0}, 14);
    s.setUnderline({0, 0, 0, 0}, true);
    s.setFontColor({0, 0, 0, 0}, qRgb(0, 128, 0));
    s.merge({0, 0, 3, 0});
    s.setNumber(1, 1, 12.5);
    s.setNumber(2, 1, 4);
    // Entered with a decimal comma; it is stored and read back with a point.
    s.setFormula(3, 1, QStringLiteral("B2*C2*1,15"));
    s.setNumberFormat({3, 1, 3, 1}, QStringLiteral("0.00"));
    s.setFillColor({0, 1, 3, 1}, 0xD6, 0xD6, 0xD6);
    s.setHAlign({1, 1, 1, 1}, HAlign::Right);
    s.setVAlign({1, 1, 1, 1}, VAlign::Top);
    s.setWrap({1, 1, 1, 1}, true);
    s.setOutline({0, 1, 3, 1}, Border::Medium);
    s.setInsideVertical({0, 1, 3, 1}, Border::Hair);
    // Has to follow setOutline: it replaces the medium line under the row with a thin one, which
    // the openpyxl test then expects under B2.
    s.setBottomBorder({0, 1, 3, 1}, Border::Thin);
    s.setDate(0, 2, QDate(2024, 12, 31));
    s.setColumnWidthPx(0, 107);
    // 40 pixels at 96 to the inch are 30 points, the unit in which openpyxl reports the height.
    s.setRowHeightPx(1, 40);
    s.setPrintArea({0, 0, 3, 2});
    s.pageSetup().landscape = true;
    s.pageSetup().fitToPage = true;
    s.pageSetup().fitWidth = 1;
    // Zero leaves the number of pages downwards open, so the sheet is fitted by width alone.
    s.pageSetup().fitHeight = 0;
    // A tiny margin, about 0.0004 inch, which would come back as zero if the writer rounded it to
    // a few decimals.
    s.setRightMarginCm(0.001);
    Sheet& s2 = wb.addSheet(QStringLiteral("Второй"));
    s2.setFormula(0, 0, QStringLiteral("Лист1!D2+1"));
    return wb;
}

// The workbook is loaded without data_only, so openpyxl returns the formula text and not the saved
// results. The border cells are chosen by position: A2 has the outline's left edge, D2 its right
// edge and B2 an inner line. The JSON keys are those the test looks up.
const char* kReadScript = R"PY(
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
a1 = ws['A1']; b2 = ws['B2']; d2 = ws['D2']
out = {
  'sheets': wb.sheetnames,
  'a1': a1.value, 'bold': a1.font.b, 'italic': a1.font.i, 'u': a1.font.u, 'font': a1.font.name,
  'size': a1.font.sz, 'color': a1.font.color.rgb if a1.font.color is not None else None,
  'merges': sorted(str(m) for m in ws.merged_cells.ranges),
  'b2': b2.value, 'd2': d2.value, 'd2fmt': d2.number_format,
  'fill': d2.fill.fgColor.rgb, 'halign': b2.alignment.horizontal, 'valign': b2.alignment.vertical,
  'wrap': b2.alignment.wrap_text,
  'left': ws['A2'].border.left.style, 'right': ws['D2'].border.right.style,
  'inner': ws['B2'].border.right.style, 'bottom': ws['B2'].border.bottom.style,
  'date': ws['A3'].value.strftime('%Y-%m-%d'),
  'printarea': str(ws.print_area),
  'orientation': ws.page_setup.orientation,
  'fitw': ws.page_setup.fitToWidth,
  'second': wb.worksheets[1]['A1'].value,
  'width': ws.column_dimensions['A'].width,
  'height': ws.row_dimensions[2].height,
}
print(json.dumps(out, ensure_ascii=False))
)PY";

// openpyxl stores a formula without computing it, so C1 has no result in the file and the reading
// test has to recalculate before it expects 3.25 * 2 = 6.5.
const char* kWriteScript = R"PY(
import sys, openpyxl
from openpyxl.styles import Font, PatternFill, Border, Side, Alignment
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Данные'
ws['A1'] = 'Привет'
ws['A1'].font = Font(name='Arial', size=12, bold=True, color='FFFF0000')
ws['B1'] = 3.25
ws['C1'] = '=B1*2'
ws['A2'] = 'x'
ws['A2'].fill = PatternFill('solid', fgColor='FF00FF00')
ws['A2'].border = Border(top=Side(style='thin'), bottom=Side(style='medium'), left=Side(style='hair'))
ws['A2'].alignment = Alignment(horizontal='center', vertical='top', wrap_text=True)
ws.merge_cells('A4:C5')
ws.column_dimensions['B'].width = 20
ws.row_dimensions[3].height = 30
ws.print_area = 'A1:C5'
ws2 = wb.create_sheet('Другой')
ws2['B2'] = 7
wb.save(sys.argv[1])
)PY";

} // namespace

TEST(Xlsx, RoundTripThroughOwnReader) {
    vort::test::TempDir dir;
    Workbook wb = sampleBook();
    const QString path = dir.file(QStringLiteral("out.xlsx"));
    wb.save(path);
    Workbook back = Workbook::fromFile(path);
    ASSERT_EQ(back.sheetCount(), 2);
    const Sheet& s = back.sheet(0);
    EXPECT_EQ(s.text(0, 0), QStringLiteral("Смета № 5"));
    EXPECT_EQ(s.formula(3, 1), QStringLiteral("B2*C2*1.15"));
    EXPECT_NEAR(s.number(3, 1), 57.5, 1e-9);  // cached value was saved
    // The displayed text applies the cell's 0.00 format and uses a decimal comma, unlike the
    // stored formula.
    EXPECT_EQ(s.text(3, 1), QStringLiteral("57,50"));
    EXPECT_EQ(s.text(0, 2), QStringLiteral("31.12.2024"));
    EXPECT_TRUE(s.style(0, 0).bold && s.style(0, 0).italic && s.style(0, 0).underline);
    EXPECT_EQ(s.style(0, 0).fontName, QStringLiteral("Times New Roman"));
    EXPECT_EQ(s.style(0, 1).left, Border::Medium);
    EXPECT_EQ(s.style(1, 1).right, Border::Hair);
    EXPECT_EQ(s.columnWidthPx(0), 107);
    EXPECT_EQ(s.rowHeightPx(1), 40);
    ASSERT_EQ(s.merges().size(), 1u);
    CellRange pa;
    ASSERT_TRUE(s.printArea(pa));
    EXPECT_EQ(pa, (CellRange{0, 0, 3, 2}));
    EXPECT_TRUE(s.pageSetup().landscape);
    // Page margins are held in inches, hence the conversion back to the centimetres that were set.
    EXPECT_NEAR(s.pageSetup().right * 2.54, 0.001, 1e-6);
    // The second sheet's result depends on a cell of the first, so this also covers a saved value
    // that crosses sheets.
    EXPECT_NEAR(back.sheet(1).number(0, 0), 58.5, 1e-9);
}

TEST(Xlsx, WrittenFileOpensInOpenpyxl) {
    if (openpyxlPython().isEmpty()) GTEST_FAIL() << "python3 with openpyxl not available";
    vort::test::TempDir dir;
    Workbook wb = sampleBook();
    const QString path = dir.file(QStringLiteral("out.xlsx"));
    wb.save(path);
    // If the script failed, its output doesn't parse and the object is empty, so the checks below
    // fail as well instead of crashing.
    QJsonObject o = QJsonDocument::fromJson(runPython(QString::fromUtf8(kReadScript), {path})).object();
    EXPECT_EQ(o[QStringLiteral("sheets")].toArray().size(), 2);
    EXPECT_EQ(o[QStringLiteral("a1")].toString(), QStringLiteral("Смета № 5"));
    EXPECT_TRUE(o[QStringLiteral("bold")].toBool());
    EXPECT_TRUE(o[QStringLiteral("italic")].toBool());
    EXPECT_EQ(o[QStringLiteral("u")].toString(), QStringLiteral("single"));
    EXPECT_EQ(o[QStringLiteral("font")].toString(), QStringLiteral("Times New Roman"));
    EXPECT_DOUBLE_EQ(o[QStringLiteral("size")].toDouble(), 14);
    // openpyxl gives colours as alpha, red, green and blue in hexadecimal, so green 128 reads as
    // 80 after an opaque FF.
    EXPECT_EQ(o[QStringLiteral("color")].toString(), QStringLiteral("FF008000"));
    EXPECT_EQ(o[QStringLiteral("merges")].toArray().at(0).toString(), QStringLiteral("A1:D1"));
    EXPECT_DOUBLE_EQ(o[QStringLiteral("b2")].toDouble(), 12.5);
    EXPECT_EQ(o[QStringLiteral("d2")].toString(), QStringLiteral("=B2*C2*1.15"));
    EXPECT_EQ(o[QStringLiteral("d2fmt")].toString(), QStringLiteral("0.00"));
    EXPECT_EQ(o[QStringLiteral("fill")].toString(), QStringLiteral("FFD6D6D6"));
    EXPECT_EQ(o[QStringLiteral("halign")].toString(), QStringLiteral("right"));
    EXPECT_EQ(o[QStringLiteral("valign")].toString(), QStringLiteral("top"));
    EXPECT_TRUE(o[QStringLiteral("wrap")].toBool());
    EXPECT_EQ(o[QStringLiteral("left")].toString(), QStringLiteral("medium"));
    EXPECT_EQ(o[QStringLiteral("right")].toString(), QStringLiteral("medium"));
    EXPECT_EQ(o[QStringLiteral("inner")].toString(), QStringLiteral("hair"));
    EXPECT_EQ(o[QStringLiteral("bottom")].toString(), QStringLiteral("thin"));
    EXPECT_EQ(o[QStringLiteral("date")].toString(), QStringLiteral("2024-12-31"));
    // Looks for the range alone, so a sheet name printed before it makes no difference.
    EXPECT_TRUE(o[QStringLiteral("printarea")].toString().contains(QStringLiteral("$A$1:$D$3")))
        << o[QStringLiteral("printarea")].toString().toStdString();
    EXPECT_EQ(o[QStringLiteral("orientation")].toString(), QStringLiteral("landscape"));
    EXPECT_EQ(o[QStringLiteral("second")].toString(), QStringLiteral("=Лист1!D2+1"));
    EXPECT_NEAR(o[QStringLiteral("height")].toDouble(), 30, 1e-9);
}

// Rows of random width filled in random column order with numbers, texts and formulas, some
// cells bold: openpyxl and our own reader read back exactly what was set.
TEST(Xlsx, RandomSheetReadsTheSameInOpenpyxlAndBack) {
    ASSERT_FALSE(openpyxlPython().isEmpty()) << "python3 with openpyxl is needed";
    // The variable replaces the default seed; text that isn't a number converts to 0, which is
    // still a usable seed.
    const uint seed = qEnvironmentVariableIsSet("VORT_SEED") ? qEnvironmentVariable("VORT_SEED").toUInt() : 64;
    std::mt19937 rng(seed);
    Workbook wb;
    Sheet& s = wb.sheet(0);
    QJsonObject model;  // "B7": [value as openpyxl gives it, bold]
    // Builds a name from a single letter, which is enough for the at most 12 columns used here.
    auto ref = [](int c, int r) { return QString(QChar(u'A' + c)) + QString::number(r + 1); };
    for (int r = 0; r < 400; ++r) {
        // A row gets between 1 and 12 cells without gaps, filled in shuffled order. The writer
        // thus meets cells that were not set from left to right.
        std::vector<int> cols(1 + rng() % 12);
        std::iota(cols.begin(), cols.end(), 0);
        std::shuffle(cols.begin(), cols.end(), rng);
        for (int c : cols) {
            QJsonValue v;
            switch (rng() % 3) {
            case 0: {
                // Multiples of one eighth between -1250 and 1250 are exact as doubles, so the
                // comparisons below need no tolerance.
                const double n = double(int(rng() % 20001) - 10000) / 8;
                s.setNumber(c, r, n);
                v = n;
                break;
            }
            case 1: {
                const QString t = QStringLiteral("Строка %1 <%2> & \"%3\"").arg(r).arg(c).arg(rng() % 7);
                s.setText(c, r, t);
                v = t;
                break;
            }
            default:
                // Refers to the same column 500 rows further down: row 1 names row 501, below the
                // 400 rows in use. No formula can therefore depend on another or on itself.
                s.setFormula(c, r, QStringLiteral("%1*2+1").arg(ref(c, r + 500)));
                v = QStringLiteral("=%1*2+1").arg(ref(c, r + 500));
                break;
            }
            const bool bold = rng() % 4 == 0;
            if (bold)
                s.setFontStyle({c, r, c, r}, FontStyle::Bold);
            model[ref(c, r)] = QJsonArray{v, bold};
        }
    }
    vort::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("random.xlsx"));
    wb.save(path);
    // iter_rows also yields empty cells inside the used rectangle, and shorter rows leave many, so
    // cells without a value are dropped.
    const char* script = R"PY(
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps({c.coordinate: [c.value, bool(c.font.b)] for row in ws.iter_rows() for c in row
                  if c.value is not None}, ensure_ascii=False))
)PY";
    const QJsonObject got = QJsonDocument::fromJson(runPython(QString::fromUtf8(script), {path})).object();
    // The size shows cells that shouldn't be there, while the loop below shows missing or
    // different ones.
    EXPECT_EQ(got.size(), model.size()) << "seed " << seed;
    for (auto it = model.begin(); it != model.end(); ++it)
        EXPECT_EQ(got.value(it.key()), it.value()) << it.key().toStdString() << " seed " << seed;

    const Workbook back = Workbook::fromFile(path);
    const Sheet& b = back.sheet(0);
    for (auto it = model.begin(); it != model.end(); ++it) {
        // Undoes ref: B7 gives column 1 and row 6.
        const int c = it.key().at(0).unicode() - u'A', r = it.key().mid(1).toInt() - 1;
        const QJsonValue v = it.value().toArray().at(0);
        if (v.isDouble())
            EXPECT_EQ(b.number(c, r), v.toDouble()) << it.key().toStdString();
        else if (v.toString().startsWith(u'='))
            EXPECT_EQ(b.formula(c, r), v.toString().mid(1)) << it.key().toStdString();
        else
            EXPECT_EQ(b.text(c, r), v.toString()) << it.key().toStdString();
        EXPECT_EQ(b.style(c, r).bold, it.value().toArray().at(1).toBool()) << it.key().toStdString();
    }
}

TEST(Xlsx, ReadsFileWrittenByOpenpyxl) {
    if (openpyxlPython().isEmpty()) GTEST_FAIL() << "python3 with openpyxl not available";
    vort::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("py.xlsx"));
    // The file comes entirely from openpyxl, so the reader can't lean on habits of our own writer.
    runPython(QString::fromUtf8(kWriteScript), {path});
    Workbook wb = Workbook::fromFile(path);
    ASSERT_EQ(wb.sheetNames(), (QStringList{QStringLiteral("Данные"), QStringLiteral("Другой")}));
    Sheet& s = wb.sheet(0);
    EXPECT_EQ(s.text(0, 0), QStringLiteral("Привет"));
    EXPECT_TRUE(s.style(0, 0).bold);
    EXPECT_DOUBLE_EQ(s.style(0, 0).fontSize, 12);
    EXPECT_EQ(s.style(0, 0).fontColor, qRgb(255, 0, 0));
    EXPECT_EQ(s.formula(2, 0), QStringLiteral("B1*2"));
    wb.recalculate();
    // Needs the recalculate() call above, as the file carries no result for this formula.
    EXPECT_DOUBLE_EQ(s.number(2, 0), 6.5);
    EXPECT_TRUE(s.style(0, 1).filled);
    EXPECT_EQ(s.style(0, 1).fillColor, qRgb(0, 255, 0));
    EXPECT_EQ(s.style(0, 1).top, Border::Thin);
    EXPECT_EQ(s.style(0, 1).bottom, Border::Medium);
    EXPECT_EQ(s.style(0, 1).left, Border::Hair);
    EXPECT_EQ(s.style(0, 1).hAlign, HAlign::Center);
    EXPECT_EQ(s.style(0, 1).vAlign, VAlign::Top);
    EXPECT_TRUE(s.style(0, 1).wrap);
    ASSERT_EQ(s.merges().size(), 1u);
    // A4:C5 in zero-based columns and rows.
    EXPECT_EQ(s.merges()[0], (CellRange{0, 3, 2, 4}));
    EXPECT_NEAR(s.columnWidth(1), 20, 1e-9);
    EXPECT_DOUBLE_EQ(s.rowHeightPt(2), 30);
    CellRange pa;
    ASSERT_TRUE(s.printArea(pa));
    EXPECT_EQ(pa, (CellRange{0, 0, 2, 4}));
    EXPECT_DOUBLE_EQ(wb.sheet(1).number(1, 1), 7);
}

TEST(Xlsx, BadInputGivesClearErrors) {
    vort::test::TempDir dir;
    QByteArray good = sampleBook().toData();
    struct BadCase {
        const char* name;
        QByteArray data;
        const char* expect;  // part of the message
    };
    // A workbook whose sheet part is missing: rename the part inside the archive bytes.
    QByteArray noSheet = good;
    // An archive keeps a part's name twice, in front of its data and in the directory at the end,
    // so every occurrence is replaced. The new name is also 24 bytes long, which keeps the offsets
    // stored in the archive right.
    for (qsizetype i = noSheet.indexOf("xl/worksheets/sheet1.xml"); i >= 0; i = noSheet.indexOf("xl/worksheets/sheet1.xml", i + 1))
        noSheet.replace(i, 24, "xl/worksheets/sheetX.xml");
    // The sheet part's record in the central directory, and its data: a byte of the deflated data,
    // its CRC or its size changed.
    const qsizetype dirEntry = [&] {
        for (qsizetype i = good.indexOf("PK\x01\x02"); i >= 0; i = good.indexOf("PK\x01\x02", i + 4))
            if (good.mid(i + 46, 24) == "xl/worksheets/sheet1.xml") return i;
        return qsizetype(-1);
    }();
    ASSERT_GT(dirEntry, 0);
    // Zip fields are little-endian. The cast to uchar matters because a plain char of 0x80 or more
    // could be negative and would spoil the upper bits.
    auto u16 = [&](qsizetype at) { return int(uchar(good[at])) | int(uchar(good[at + 1])) << 8; };
    auto u32 = [&](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    // Returns a changed copy, so each case starts from the same sound archive and has a single
    // fault.
    auto with32 = [&](qsizetype at, quint32 v) {
        QByteArray b = good;
        for (int k = 0; k < 4; ++k) b[at + k] = char((v >> (8 * k)) & 0xFF);
        return b;
    };
    // Offsets within a central directory record: 16 is the CRC, 20 the packed size, 24 the
    // unpacked size and 42 the position of the part's local header.
    const qsizetype local = u32(dirEntry + 42);
    // The data follows a 30-byte local header plus the name and extra field, whose lengths stand
    // at 26 and 28. They are taken from the local header because the extra field there may differ
    // in length from the directory's.
    const qsizetype dataAt = local + 30 + u16(local + 26) + u16(local + 28);
    QByteArray flipped = good;
    // Flips one bit in the middle of the packed data, away from its first and last bytes.
    flipped[dataAt + u32(dirEntry + 20) / 2] = char(flipped[dataAt + u32(dirEntry + 20) / 2] ^ 0x10);
    // The message has to name the right cause. Half an archive still begins like a zip but has
    // lost the directory at its end, so it counts as damaged, while plain text and empty input are
    // reported as not being a workbook at all.
    std::vector<BadCase> cases = {
        {"deflated data changed", flipped, "повреждён"},
        {"CRC changed", with32(dirEntry + 16, u32(dirEntry + 16) ^ 1), "повреждён"},
        {"size one larger", with32(dirEntry + 24, u32(dirEntry + 24) + 1), "повреждён"},
        {"size one smaller", with32(dirEntry + 24, u32(dirEntry + 24) - 1), "повреждён"},
        {"packed size far too large", with32(dirEntry + 20, u32(dirEntry + 20) * 64), "повреждён"},
        {"not a zip", QByteArray("hello, this is text"), "не является книгой"},
        {"empty", QByteArray(), "не является книгой"},
        {"old xls", QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(600, '\0'), "97-2003"},
        {"truncated zip", good.left(good.size() / 2), "повреждён"},
        {"no sheet part", noSheet, "нет листа"},
    };
    for (const BadCase& c : cases) {
        // A plain EXPECT_THROW would accept any AppError, so the exception is caught and its
        // message examined.
        try {
            Workbook::fromData(c.data);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const vort::AppError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expect))) << c.name << ": " << e.message().toStdString();
        }
    }
    EXPECT_THROW(Workbook::fromFile(dir.file(QStringLiteral("missing.xlsx"))), vort::AppError);
}

TEST(Xlsx, AbsurdDimensionsAndBadFormulasInFiles) {
    if (openpyxlPython().isEmpty()) GTEST_FAIL() << "python3 with openpyxl not available";
    vort::test::TempDir dir;
    // Build a valid file, then patch its sheet XML with python's zipfile.
    const char* patch = R"PY(
import sys, zipfile
src, dst, old, new = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
zin = zipfile.ZipFile(src)
zout = zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED)
for item in zin.infolist():
    data = zin.read(item.filename)
    if item.filename == 'xl/worksheets/sheet1.xml':
        data = data.replace(old.encode(), new.encode())
    zout.writestr(item, data)
zout.close()
)PY";
    Workbook wb;
    wb.sheet(0).setNumber(0, 0, 1);
    // Supplies the formula element that the parentheses case replaces.
    wb.sheet(0).setFormula(1, 0, QStringLiteral("A1+1"));
    const QString src = dir.file(QStringLiteral("src.xlsx"));
    wb.save(src);
    struct PatchCase {
        const char* name;
        const char* from;
        const char* to;
        const char* expect;
    };
    // The texts to replace must match what our writer produces letter for letter. If one doesn't,
    // the file stays valid and the case reports that no error came. XFZ lies past XFD, the last
    // column of the format.
    const PatchCase cases[] = {
        {"row far beyond the sheet", "<row r=\"1\"", "<row r=\"99999999\"", "номер строки"},
        {"cell beyond the sheet", "<c r=\"A1\"", "<c r=\"XFZ1\"", "адрес ячейки"},
        {"unbalanced parentheses", "<f>A1+1</f>", "<f>(A1+1</f>", "скобка"},
    };
    for (const PatchCase& c : cases) {
        const QString dst = dir.file(QStringLiteral("bad.xlsx"));
        // Removes the previous case's file, so a script that fails can't leave it to be read
        // again.
        QFile::remove(dst);
        runPython(QString::fromUtf8(patch), {src, dst, QString::fromUtf8(c.from), QString::fromUtf8(c.to)});
        try {
            Workbook::fromFile(dst);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const vort::AppError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expect))) << c.name << ": " << e.message().toStdString();
        }
    }
    // Huge but legal sizes are clamped, not trusted.
    const QString dst = dir.file(QStringLiteral("wide.xlsx"));
    // The column element goes in before sheetData, where the format requires it, and covers all
    // 16384 columns with one absurd width.
    runPython(QString::fromUtf8(patch), {src, dst, QStringLiteral("<sheetData>"),
                                         QStringLiteral("<cols><col min=\"1\" max=\"16384\" width=\"99999\"/></cols><sheetData>")});
    Workbook w2 = Workbook::fromFile(dst);
    // 255 is the widest column the format's applications allow.
    EXPECT_LE(w2.sheet(0).columnWidth(0), 255);
}

TEST(Xlsx, OnlyStylesInUseAreWritten) {
    Workbook wb;
    Sheet& s = wb.sheet(0);
    // Dividing and taking the remainder by 256 gives a different colour each time. Every new fill
    // replaces the last one, so only the one from i = 299 is still in use: red 43, green 1, blue
    // 7.
    for (int i = 0; i < 300; ++i) s.setFillColor({0, 0, 0, 0}, i % 256, i / 256, 7);  // 300 passing styles
    s.setFontStyle({1, 1, 1, 1}, FontStyle::Bold);
    Workbook back = Workbook::fromData(wb.toData());
    // Two cells have their own look and the rest share the default, so three styles would do and
    // the limit leaves one to spare.
    EXPECT_LE(back.styleCount(), 4u);
    EXPECT_TRUE(back.sheet(0).style(0, 0).filled);
    EXPECT_EQ(back.sheet(0).style(0, 0).fillColor, qRgb(299 % 256, 1, 7));
    EXPECT_TRUE(back.sheet(0).style(1, 1).bold);
    // Leaving styles out changes their numbering, so an untouched cell is checked for a look it
    // might have picked up by mistake.
    EXPECT_FALSE(back.sheet(0).style(2, 2).bold);
}

// Text that looks like the workbook's own "_xHHHH_" escape, and characters XML cannot carry, come
// back as they were written: through our reader, openpyxl and LibreOffice.
TEST(Xlsx, CellTextEscapesBothWays) {
    // Decoding alone: only a lower-case x with four hex digits is an escape.
    const QList<QPair<QString, QString>> decoded = {
        {QStringLiteral("_x005F_x0041_"), QStringLiteral("_x0041_")},
        {QStringLiteral("a_x000d_b"), QStringLiteral("a\rb")},
        {QStringLiteral("_x00E9__x0041_"), QStringLiteral("éA")},
        {QStringLiteral("_X0041_ _x004_ _x00G1_"), QStringLiteral("_X0041_ _x004_ _x00G1_")},
    };
    for (const auto& [in, out] : decoded)
        EXPECT_EQ(unescapeCellText(in), out) << in.toStdString();

    // The carriage return is here because an XML parser turns a raw one into a line feed. Some
    // later checks pick entries by index, so the order matters.
    const QStringList texts = {
        QStringLiteral("_x0041_"), QStringLiteral("_x000D_ и _X0041_"), QStringLiteral("__x0041_"),
        QStringLiteral("строка\rвозврат"), QStringLiteral("верт\vтаб из редактора"),
        QString::fromUtf16(u"знак \uFFFE и \uFFFF"), QStringLiteral("упр\x01\x1F\x08"), QStringLiteral("таб\tи\nперевод"),
        QStringLiteral("кавычки \"' <b>&amp;"), QStringLiteral("_x") + QString(500, u'Я'),
    };
    vort::test::TempDir dir;
    Workbook wb;
    for (int i = 0; i < texts.size(); ++i)
        wb.sheet(0).setText(0, i, texts[i]);
    const QString path = dir.file(QStringLiteral("escapes.xlsx"));
    wb.save(path);
    const Workbook back = Workbook::fromFile(path);
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(back.sheet(0).rawText(0, i), texts[i]) << i;

    // openpyxl parses the file (a raw U+FFFE makes it refuse it) and reads the literal escape-like
    // text; it keeps other escapes undecoded, so only these rows are compared.
    const QString py = QStringLiteral("/usr/bin/python3");
    QProcess p;
    // The first %1 in the script text is replaced by the number of rows to read; the path reaches
    // it as sys.argv[1].
    p.start(py, {QStringLiteral("-c"),
                 QStringLiteral("import json,sys,openpyxl\n"
                                "ws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                "print(json.dumps([ws.cell(row=r+1,column=1).value for r in range(%1)]))")
                     .arg(texts.size()),
                 path});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonArray got = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    ASSERT_EQ(got.size(), texts.size());
    // Entries 0 and 2 look like escapes but are literal text, and 7 to 9 need no escape.
    for (int i : {0, 2, 7, 8, 9})
        EXPECT_EQ(got[i].toString(), texts[i]) << i;

    // LibreOffice decodes every escape: its own copy of the file gives every text back.
    QProcess lo;
    // A profile of its own inside the temporary directory keeps the conversion apart from a
    // LibreOffice that is already running and from the user's settings. The result keeps the
    // file's name, which is why the output goes to another directory.
    lo.start(QStringLiteral("soffice"), {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                                         QStringLiteral("-env:UserInstallation=file://") + dir.file(QStringLiteral("lo")),
                                         QStringLiteral("--convert-to"), QStringLiteral("xlsx:Calc MS Excel 2007 XML"),
                                         QStringLiteral("--outdir"), dir.file(QStringLiteral("lo-out")), path});
    // The long limit allows for the first start, in which the new profile is created.
    ASSERT_TRUE(lo.waitForFinished(180000));
    ASSERT_EQ(lo.exitCode(), 0) << "LibreOffice (soffice) is needed: " << lo.readAllStandardError().toStdString();
    const Workbook viaLo = Workbook::fromFile(dir.file(QStringLiteral("lo-out/escapes.xlsx")));
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(viaLo.sheet(0).rawText(0, i), texts[i]) << i;
}

// Random cells of every kind the writers produce (numbers, texts with XML's special characters,
// characters beyond the BMP and spaces at the ends, formulas in the Russian and the canonical
// spelling), random formats and merged areas: openpyxl reads exactly the model, and so does our
// own reader. More seeds through VORT_SEED.
TEST(Xlsx, RandomCellsFormatsAndMergesReadTheSameInOpenpyxl) {
    ASSERT_FALSE(openpyxlPython().isEmpty()) << "python3 with openpyxl is needed";
    const uint seed = qEnvironmentVariableIsSet("VORT_SEED") ? qEnvironmentVariable("VORT_SEED").toUInt() : 65;
    std::mt19937 rng(seed);
    // Returns 0 to n - 1, so n must be at least 1.
    auto pick = [&](int n) { return int(rng() % uint(n)); };
    // Formula as given -> as a spreadsheet application stores it.
    const std::pair<const char*, const char*> formulas[] = {
        {"A1*1,15", "A1*1.15"},
        {"=SUM(A1:B3)", "SUM(A1:B3)"},
        {"ROUND(C5*1,15;2)", "ROUND(C5*1.15,2)"},
        {"\"т<&>\"&A1", "\"т<&>\"&A1"},
        {"-$A$1%+1E-7", "-$A$1%+1e-07"},
        {"IF(A1>=2;\"да\";\"нет\")", "IF(A1>=2,\"да\",\"нет\")"},
        {"'Лист 2'!B2*2", "'Лист 2'!B2*2"},
        {"A1 + B1", "A1+B1"},
    };
    // The sequence ]]> may not stand unescaped in XML text, and 1,5 has to remain a text although
    // it looks like a number. Emoji and the clef take two UTF-16 units each.
    const char16_t* pieces[] = {u"Смета", u"a&b", u"<тег>", u"\"кавычки\"", u"'", u"😀", u"𝄞", u"€", u"\n", u"\t",
                                u"x_y", u"  ", u"1,5", u"]]>"};
    const char* formats[] = {"General", "0.00", "#,##0.00", "0%", "@", "0.000", "# ##0,00\\ \"₽\""};
    const char* fonts[] = {"Arial", "Times New Roman", "Шрифт 😀"};
    const Border borders[] = {Border::None, Border::Thin, Border::Medium, Border::Hair};
    // Runs parallel to borders, so one random index picks both the value to set and the name to
    // expect. The null entry stands for no border and becomes a JSON null.
    const char* borderNames[] = {nullptr, "thin", "medium", "hair"};
    Workbook wb;
    Sheet& s = wb.sheet(0);
    // Gives the formula that names this sheet something to refer to.
    wb.addSheet(QStringLiteral("Лист 2"));
    QJsonObject model;  // "B7": {"v": value as openpyxl gives it, "f": format fields}
    for (int r = 0; r < 120; ++r)
        for (int c = 0; c < 8; ++c) {
            // Leaves about a third of the cells empty and out of the model, so gaps within rows
            // are covered too.
            if (pick(3) == 0) continue;
            QJsonValue v;
            switch (pick(3)) {
            case 0: {
                // Whole numbers up to where doubles stop being exact, the ends of the double range,
                // values that need all 17 digits.
                static const double edges[] = {0.0, -0.0, 1.0, -1.0, 99999.0, 100000.0, 1e15, -1e15 + 1, 999999999999999.0,
                                               9007199254740992.0, 9007199254740993.0, 1e21, 0.1, 0.3, 1.0 / 3, 2.0 / 3 * 1e-5,
                                               std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                                               std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
                                               -std::numeric_limits<double>::denorm_min(), 123456789.125, -0.5};
                const int kind = pick(4);
                // Apart from the listed edges: whole numbers with 32 significant bits shifted by
                // up to 23 places, fractions in 64ths, and 32-bit values scaled by powers of two
                // from -40 to 39. Each is an exact double, so equality can be demanded.
                const double n = kind == 0   ? edges[pick(int(std::size(edges)))]
                                 : kind == 1 ? double(int64_t(rng()) << pick(24)) * (pick(2) ? 1 : -1)
                                 : kind == 2 ? double(int(rng() % 2000001) - 1000000) / 64
                                             : std::ldexp(double(rng()), pick(80) - 40);
                s.setNumber(c, r, n);
                v = n;
                break;
            }
            case 1: {
                QString t;
                // Joins one to five pieces, so the text is never empty but may consist of nothing
                // but spaces, tabs or line breaks.
                for (int k = 1 + pick(5); k > 0; --k) t += QString::fromUtf16(pieces[pick(int(std::size(pieces)))]);
                s.setText(c, r, t);
                v = t;
                break;
            }
            default: {
                const auto& f = formulas[pick(int(std::size(formulas)))];
                s.setFormula(c, r, QString::fromUtf8(f.first));
                v = QStringLiteral("=") + QString::fromUtf8(f.second);
                break;
            }
            }
            CellStyle st;
            st.fontName = QString::fromUtf8(fonts[pick(3)]);
            // Half-point sizes from 6 to 15.5.
            st.fontSize = 6 + pick(20) / 2.0;
            st.bold = pick(2);
            st.italic = pick(3) == 0;
            st.underline = pick(4) == 0;
            // The alpha byte is fixed at FF and the random bits fill the three colours.
            st.fontColor = 0xFF000000u | (rng() & 0xFFFFFF);
            st.filled = pick(2);
            // An unfilled cell gets a fixed white instead of a random colour. Whole styles are
            // compared after reading, and a colour without a fill wouldn't be expected to survive
            // the file.
            st.fillColor = st.filled ? 0xFF000000u | (rng() & 0xFFFFFF) : 0xFFFFFFFF;
            // The number is cast to the enum and later used as an index into the name lists h and
            // vert, so those lists have to keep the enum's order.
            st.hAlign = HAlign(pick(4));
            st.vAlign = VAlign(pick(3));
            st.wrap = pick(2);
            st.numFmt = QString::fromUtf8(formats[pick(int(std::size(formats)))]);
            const int b[4] = {pick(4), pick(4), pick(4), pick(4)};
            st.left = borders[b[0]];
            st.right = borders[b[1]];
            st.top = borders[b[2]];
            st.bottom = borders[b[3]];
            s.setStyle(c, r, st);
            // Eight digits, padded with zeros and in capitals, to match the way openpyxl prints a
            // colour.
            auto hex = [](QRgb x) { return QStringLiteral("%1").arg(x, 8, 16, QLatin1Char('0')).toUpper(); };
            // The null entries are the defaults, for which openpyxl reports no alignment.
            const char* h[] = {nullptr, "left", "center", "right"};
            const char* vert[] = {nullptr, "top", "center"};
            auto str = [](const char* x) { return x ? QJsonValue(QString::fromUtf8(x)) : QJsonValue(); };
            // The format fields are compared by position, so this order and that of the list f in
            // the script below must change together.
            model[cellName(c, r)] = QJsonObject{
                {QStringLiteral("v"), v},
                {QStringLiteral("f"), QJsonArray{st.fontName, st.fontSize, st.bold, st.italic, st.underline, hex(st.fontColor),
                                                 st.filled ? hex(st.fillColor) : QJsonValue(), str(h[int(st.hAlign)]),
                                                 str(vert[int(st.vAlign)]), st.wrap, st.numFmt, str(borderNames[b[0]]),
                                                 str(borderNames[b[1]]), str(borderNames[b[2]]), str(borderNames[b[3]])}}};
        }
    // Merged areas to the right of the cells, each with a text in its first cell only.
    QJsonArray merges;
    // Each area starts below the end of the one before, with a gap of at most one row, so no merge
    // can remove an earlier one.
    for (int k = 0, row = 0; k < 12; ++k) {
        // The first column is 9 to 11 and the last 12 to 14, so even an area one row high spans
        // two columns and counts as merged. Braces evaluate their values from left to right, which
        // keeps the random draws in a fixed order.
        const CellRange m{9 + pick(3), row, 12 + pick(3), row + pick(3)};
        row = m.r2 + 1 + pick(2);
        s.merge(m);
        s.setText(m.c1, m.r1, QStringLiteral("Объединение %1 😀").arg(k));
        merges.append(rangeName(m));
    }
    vort::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("random.xlsx"));
    wb.save(path);
    // Reading stops at the eighth column, which keeps the texts of the merged areas out of the
    // cell comparison. A fill's colour is taken for solid fills alone, because openpyxl reports a
    // default colour where there is none.
    const char* script = R"PY(
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
cells = {}
for row in ws.iter_rows(max_col=8):
    for c in row:
        if c.value is None:
            continue
        side = lambda x: x.style
        fill = c.fill.fgColor.rgb if c.fill.fill_type == 'solid' else None
        # A spreadsheet's numbers are doubles: an integer as openpyxl gives it is compared as one.
        v = float(c.value) if isinstance(c.value, int) else c.value
        cells[c.coordinate] = {'v': v, 'f': [c.font.name, c.font.sz, bool(c.font.b), bool(c.font.i),
            bool(c.font.u), c.font.color.rgb, fill, c.alignment.horizontal, c.alignment.vertical,
            bool(c.alignment.wrap_text), c.number_format, side(c.border.left), side(c.border.right),
            side(c.border.top), side(c.border.bottom)]}
merged = sorted(str(r) for r in ws.merged_cells.ranges)
print(json.dumps({'cells': cells, 'merged': merged}, ensure_ascii=False))
)PY";
    const QJsonObject got = QJsonDocument::fromJson(runPython(QString::fromUtf8(script), {path})).object();
    const QJsonObject cells = got.value(QStringLiteral("cells")).toObject();
    // Turns a value into text so that a failure shows both sides. It is wrapped in an array
    // because a JSON document can't hold a bare value.
    auto json = [](const QJsonValue& v) {
        return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
    };
    EXPECT_EQ(cells.size(), model.size()) << "seed " << seed;
    for (auto it = model.begin(); it != model.end(); ++it) {
        const QJsonObject want = it.value().toObject(), have = cells.value(it.key()).toObject();
        const QJsonValue v = want.value(QStringLiteral("v"));
        if (v.isDouble())
            EXPECT_EQ(have.value(QStringLiteral("v")).toDouble(), v.toDouble()) << it.key().toStdString() << " seed " << seed;
        else
            EXPECT_EQ(json(have.value(QStringLiteral("v"))), json(v)) << it.key().toStdString() << " seed " << seed;
        EXPECT_EQ(json(have.value(QStringLiteral("f"))), json(want.value(QStringLiteral("f"))))
            << it.key().toStdString() << " seed " << seed;
    }
    QStringList wantMerges;
    for (const QJsonValue& m : merges) wantMerges << m.toString();
    // Both lists are sorted the same way here, so the order in which areas were created or printed
    // plays no part.
    wantMerges.sort();
    QStringList gotMerges;
    for (const QJsonValue& m : got.value(QStringLiteral("merged")).toArray()) gotMerges << m.toString();
    EXPECT_EQ(gotMerges, wantMerges) << "seed " << seed;

    // Our own reader gives back the same values, formulas, formats and merges.
    const Workbook back = Workbook::fromFile(path);
    const Sheet& b = back.sheet(0);
    for (auto it = model.begin(); it != model.end(); ++it) {
        int c = 0, r = 0;
        // Leaves the test if a name can't be parsed, since the checks below would otherwise read
        // cell 0, 0.
        ASSERT_TRUE(parseCellName(it.key(), c, r));
        const QJsonValue v = it.value().toObject().value(QStringLiteral("v"));
        if (v.isDouble()) EXPECT_EQ(b.number(c, r), v.toDouble()) << it.key().toStdString();
        else if (v.toString().startsWith(u'=')) EXPECT_EQ(b.formula(c, r), v.toString().mid(1)) << it.key().toStdString();
        else EXPECT_EQ(b.rawText(c, r), v.toString()) << it.key().toStdString();
        // Compares the whole style with the one in the source workbook, which also covers fields
        // the script doesn't print.
        EXPECT_TRUE(b.style(c, r) == s.style(c, r)) << it.key().toStdString() << " seed " << seed;
    }
    EXPECT_EQ(b.merges(), s.merges()) << "seed " << seed;
}

// Sheets far larger than one piece of the writer (deflated on a second thread while the next piece
// is built), two of them so that the thread starts and ends twice: Python's zip reader checks every
// part's CRC and inflates it, its XML parser reads back every value, and so does our reader. More
// seeds through VORT_SEED.
TEST(Xlsx, SheetsOfManyPiecesReadTheSameElsewhere) {
    const uint seed = qEnvironmentVariableIsSet("VORT_SEED") ? qEnvironmentVariable("VORT_SEED").toUInt() : 17;
    std::mt19937 rng(seed);
    Workbook wb;
    wb.addSheet(QStringLiteral("Второй"));
    // Plain lists are enough, as each cell is set once and the entries are just walked through
    // later.
    std::vector<std::vector<std::pair<QString, QJsonValue>>> model(2);  // per sheet: "B7", number, text or "=formula"
    for (int si = 0; si < 2; ++si) {
        Sheet& s = wb.sheet(si);
        auto& cells = model[size_t(si)];
        // 8000 to 11999 rows of four cells, so a sheet has at least 32000 cells.
        const int rows = 8000 + int(rng() % 4000);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < 4; ++c) {
                const QString ref = QString(QChar(u'A' + c)) + QString::number(r + 1);
                switch (rng() % 3) {
                case 0: {
                    const double n = double(int(rng() % 2000001) - 1000000) / 16;
                    s.setNumber(c, r, n);
                    cells.emplace_back(ref, n);
                    break;
                }
                case 1: {
                    // The sheet's index is part of the text, so texts mixed up between the two
                    // sheets would show.
                    const QString t = QStringLiteral("Текст %1 <%2> & ещё").arg(rng() % 100000).arg(si);
                    s.setText(c, r, t);
                    cells.emplace_back(ref, t);
                    break;
                }
                default: {
                    // References go to the first 1000 rows of column A and may meet other
                    // formulas, even in a circle. That does no harm here, because the formula's
                    // text is compared and not its result.
                    const QString f = QStringLiteral("A%1*%2+1").arg(rng() % 1000 + 1).arg(rng() % 50);
                    s.setFormula(c, r, f);
                    cells.emplace_back(ref, QStringLiteral("=") + f);
                }
                }
            }
    }
    vort::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("large.xlsx"));
    wb.save(path);
    // testzip reads every part and returns the first with a wrong CRC; a text passed to sys.exit
    // makes the exit code nonzero. A formula is looked for before a value, as a formula cell may
    // also hold a saved result. Shared strings are joined from all their t elements. Python's
    // standard library is enough for this.
    const char* script = R"PY(
import sys, json, zipfile
import xml.etree.ElementTree as ET
ns = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
z = zipfile.ZipFile(sys.argv[1])
bad = z.testzip()
if bad is not None:
    sys.exit('bad CRC in ' + bad)
sst = [''.join(t.text or '' for t in si.iter(ns + 't')) for si in ET.fromstring(z.read('xl/sharedStrings.xml'))]
out = []
for i in (1, 2):
    cells = {}
    for c in ET.fromstring(z.read('xl/worksheets/sheet%d.xml' % i)).iter(ns + 'c'):
        f, v = c.find(ns + 'f'), c.find(ns + 'v')
        if f is not None:
            cells[c.get('r')] = '=' + f.text
        elif c.get('t') == 's':
            cells[c.get('r')] = sst[int(v.text)]
        else:
            cells[c.get('r')] = float(v.text)
    out.append(cells)
print(json.dumps(out, ensure_ascii=False))
)PY";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonArray got = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    ASSERT_EQ(got.size(), 2);
    const Workbook back = Workbook::fromFile(path);
    for (int si = 0; si < 2; ++si) {
        const QJsonObject theirs = got.at(si).toObject();
        EXPECT_EQ(size_t(theirs.size()), model[size_t(si)].size()) << "seed " << seed;
        const Sheet& b = back.sheet(si);
        for (const auto& [ref, v] : model[size_t(si)]) {
            // ASSERT in this loop stops at the first difference; with this many cells one
            // systematic fault would otherwise print thousands of failures.
            ASSERT_EQ(theirs.value(ref), v) << ref.toStdString() << " seed " << seed;
            const int c = ref.at(0).unicode() - u'A', r = ref.mid(1).toInt() - 1;
            if (v.isDouble())
                ASSERT_EQ(b.number(c, r), v.toDouble()) << ref.toStdString();
            else if (v.toString().startsWith(u'='))
                ASSERT_EQ(b.formula(c, r), v.toString().mid(1)) << ref.toStdString();
            else
                ASSERT_EQ(b.text(c, r), v.toString()) << ref.toStdString();
        }
    }
}

// Formulas saved without their results, as openpyxl saves them, in seeded random shapes (numbers,
// references, chains of formulas, + - * /, unary minus, %, parentheses, SUM, ROUND): what the
// import reads for each is what LibreOffice computes; the file's own results are kept.
TEST(XlsxRead, FormulasWithoutResultsAreComputedAsLibreOfficeComputesThem)
{
    // Zero, a negative number or text that isn't a number falls back to the default seed.
    const int seed = qEnvironmentVariableIntValue("VORT_FORMULA_SEED") > 0
                         ? qEnvironmentVariableIntValue("VORT_FORMULA_SEED") : 72;
    vort::test::TempDir dir;
    const QString file = dir.file("random.xlsx");
    // The generated formulas always have a finite answer. One in column B refers to rows of B
    // above its own, so there are no circles, and the divisor is a literal number of at least 0.1,
    // so nothing is divided by zero. Column A holds ten plain numbers, which is where the SUM
    // ranges stay. Expressions nest at most four levels deep.
    static const char* script = R"py(
import random, sys, openpyxl
rnd = random.Random(int(sys.argv[2]))
wb = openpyxl.Workbook()
ws = wb.active
for r in range(1, 11):
    ws.cell(r, 1, rnd.choice([rnd.randint(-50, 500), round(rnd.uniform(-100, 1000), 2)]))
def num():
    return str(rnd.choice([rnd.randint(1, 99), round(rnd.uniform(0.1, 50), 2)]))
def leaf(row):
    k = rnd.random()
    if k < 0.35: return num()
    if k < 0.75 or row == 1: return 'A%d' % rnd.randint(1, 10)
    return 'B%d' % rnd.randint(1, row - 1)
def expr(d, row):
    if d == 0 or rnd.random() < 0.25: return leaf(row)
    k = rnd.choice(['+', '-', '*', '/', 'neg', 'paren', 'sum', 'round', 'pct'])
    if k in '+-*': return expr(d - 1, row) + k + expr(d - 1, row)
    if k == '/': return expr(d - 1, row) + '/' + num()
    if k == 'neg': return '-' + leaf(row)
    if k == 'paren': return '(' + expr(d - 1, row) + ')'
    if k == 'sum':
        a, b = sorted(rnd.sample(range(1, 11), 2))
        return 'SUM(A%d:A%d,%s)' % (a, b, expr(d - 1, row))
    if k == 'round': return 'ROUND(%s,%d)' % (expr(d - 1, row), rnd.randint(0, 3))
    return '(' + expr(d - 1, row) + ')%'
for r in range(1, 151):
    ws.cell(r, 2, '=' + expr(4, r))
wb.save(sys.argv[1])
)py";
    // Waits for the script to end and returns its exit code; a program that can't be started gives
    // a negative one and fails here too.
    ASSERT_EQ(QProcess::execute("/usr/bin/python3", {"-c", QString::fromUtf8(script), file, QString::number(seed)}), 0)
        << "openpyxl is needed";
    QString why;
    // The results are looked up by cell name below; an empty map means the recalculation failed,
    // and the reason is in why.
    const QVariantMap lo = vort::test::libreOfficeValues(file, &why);
    ASSERT_FALSE(lo.isEmpty()) << "LibreOffice recalculation is needed: " << why.toStdString();

    const Workbook wb = readValues(file);
    const Sheet& s = wb.sheet(0);
    for (int r = 0; r < 150; ++r) {
        // Column index 1 is B, where the script put its 150 formulas.
        const QString cell = cellName(1, r);
        // Adds the seed, cell and formula to any failure in this pass, which is enough to repeat
        // the case.
        SCOPED_TRACE(QString("seed %1, %2 = %3").arg(seed).arg(cell, s.formula(1, r)).toStdString());
        const Value v = s.value(1, r);
        // The kind is checked first, because the number means nothing if the cell holds a text or
        // an error.
        ASSERT_EQ(v.kind, Value::Num) << v.str.toStdString();
        const double want = lo.value(cell).toDouble();
        // The tolerance is absolute up to a size of 1 and grows with the result above it: a result
        // of 5000 may differ by 0.000005. Chained multiplications can get large, where a fixed
        // tolerance would be too strict for doubles.
        EXPECT_NEAR(v.num, want, 1e-9 * std::max(1.0, std::fabs(want)));
    }
}
