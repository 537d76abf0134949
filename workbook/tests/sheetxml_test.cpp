// Sheet markup as other producers write it: prefixes, entities, CDATA, shared formulas, inline
// and rich text, cells out of order.
#include "workbook/Workbook.h"
#include "platform/Errors.h"

#include "workbook/tests/PackSheet.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vort::sheet;
using sheettest::packSheet;

namespace {

// Binds the main namespace to the prefix x and leaves the root element open, so the string a test
// appends has to close x:worksheet itself.
const char* kHead = "<?xml version=\"1.0\"?><x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";

} // namespace

TEST(SheetXml, ReadsWhatOtherProducersWrite) {
    std::string xml = std::string(kHead) +
        "<x:sheetData><!-- comment <c> -->"
        "<x:row r=\"1\" ht=\"30\" customHeight=\"1\">"
        "<x:c r=\"C1\"><x:v>3</x:v></x:c>"
        "<x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c>"  // out of order
        "<x:c r=\"B1\" t=\"inlineStr\"><x:is><x:r><x:t>Пере</x:t></x:r><x:r><x:t xml:space=\"preserve\">чень &amp; &lt;1&gt; &#1046;&#x416;</x:t></x:r>"
        "<x:rPh><x:t>фонетика</x:t></x:rPh></x:is></x:c>"
        "</x:row>"
        "<x:row r=\"2\"><x:c r=\"A2\"><x:f t=\"shared\" si=\"0\" ref=\"A2:A4\">C1*2</x:f><x:v>6</x:v></x:c>"
        "<x:c r=\"B2\"><x:f>IF(C1&lt;5,1,0)+SUM(C1:C1)</x:f></x:c>"
        "<x:c r=\"C2\" t=\"str\"><x:f><![CDATA[\"a\"&\"b\"]]></x:f><x:v>ab</x:v></x:c></x:row>"
        "<x:row r=\"3\"><x:c r=\"A3\"><x:f t=\"shared\" si=\"0\"/></x:c><x:c r=\"B3\" t=\"b\"><x:v>1</x:v></x:c></x:row>"
        "<x:row r=\"5\" hidden=\"1\"/>"
        "<x:row><x:c><x:v>7</x:v></x:c><x:c t=\"e\"><x:v>#N/A</x:v></x:c></x:row>"  // row 6, A6 and B6
        "</x:sheetData><x:mergeCells count=\"3\"><x:mergeCell ref=\"A10:B11\"/>"
        // An area overlapping an earlier one replaces it; one written backwards reads the right way.
        "<x:mergeCell ref=\"B11:C12\"/><x:mergeCell ref=\"E1:D1\"/></x:mergeCells></x:worksheet>";
    // The second argument holds the shared string item that A1's index 0 points at.
    Workbook wb = Workbook::fromData(packSheet(xml, "<si><t>Смета</t></si>"));
    Sheet& s = wb.sheet(0);
    EXPECT_EQ(s.name(), QStringLiteral("Лист 1"));
    EXPECT_EQ(s.text(0, 0), QStringLiteral("Смета"));
    // The two runs are joined with the preserved space and entities decoded, and the phonetic text
    // in x:rPh is left out. Both character references give the same letter, as hexadecimal 416 is
    // 1046.
    EXPECT_EQ(s.text(1, 0), QStringLiteral("Перечень & <1> ЖЖ"));
    EXPECT_DOUBLE_EQ(s.number(2, 0), 3);
    EXPECT_DOUBLE_EQ(s.rowHeightPt(0), 30);
    EXPECT_EQ(s.formula(0, 1), QStringLiteral("C1*2"));
    EXPECT_EQ(s.formula(0, 2), QStringLiteral("C2*2"));  // shared formula moved by one row
    EXPECT_EQ(s.formula(1, 1), QStringLiteral("IF(C1<5,1,0)+SUM(C1:C1)"));
    EXPECT_EQ(s.formula(2, 1), QStringLiteral("\"a\"&\"b\""));
    EXPECT_EQ(s.text(2, 1), QStringLiteral("ab"));
    EXPECT_EQ(s.type(1, 2), CellType::Bool);
    EXPECT_TRUE(s.rowHidden(4));
    EXPECT_DOUBLE_EQ(s.number(0, 5), 7);
    EXPECT_EQ(s.text(1, 5), QStringLiteral("#N/A"));
    // A10:B11 is gone because B11:C12 shares the cell B11 with it. E1:D1 comes back as D1:E1, and
    // it stands first although the file lists it last, since the list runs by top row and then by
    // column.
    EXPECT_EQ(s.merges(), (std::vector<CellRange>{{3, 0, 4, 0}, {1, 10, 2, 11}}));
    wb.recalculate();
    EXPECT_DOUBLE_EQ(s.number(0, 1), 6);
    EXPECT_EQ(s.text(2, 1), QStringLiteral("ab"));
}

TEST(SheetXml, MalformedMarkupIsAnError) {
    // In order: a cell never closed, an attribute value without its closing quote, an undefined
    // entity, a document that ends inside sheetData, a cell outside any row, and row number 0
    // where numbering starts at 1.
    const std::string bad[] = {
        "<x:sheetData><x:row r=\"1\"><x:c r=\"A1\"><x:v>1</x:v></x:row></x:sheetData></x:worksheet>",
        "<x:sheetData><x:row r=\"1\"><x:c r=\"A1\" s=\"1><x:v>1</x:v></x:c></x:row></x:sheetData></x:worksheet>",
        "<x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>&bogus;</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>",
        "<x:sheetData><x:row r=\"1\"><x:c r=\"A1\"><x:v>1</x:v></x:c></x:row>",
        "<x:sheetData><x:c r=\"A1\"><x:v>1</x:v></x:c></x:sheetData></x:worksheet>",
        "<x:sheetData><x:row r=\"0\"/></x:sheetData></x:worksheet>",
    };
    // The markup is printed on failure, as the cases carry no names.
    for (const std::string& b : bad) EXPECT_THROW(Workbook::fromData(packSheet(kHead + b)), vort::AppError) << b;
}
