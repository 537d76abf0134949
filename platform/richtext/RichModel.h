#pragma once
#include <QColor>
#include <QString>
#include <QVector>
#include <Qt>

class QTextDocument;

// The flat form the readers produce and the writers consume: paragraphs of runs and simple tables.
// Lengths are in twips (1/1440 inch) as RTF and DOCX keep them.
namespace vort::richtext::model {

struct CharFmt {
    QString font;          // empty: the document's default
    double size = 0;       // points; 0: default
    bool bold = false, italic = false, underline = false;
    QColor color;          // invalid: automatic
    QColor background;     // invalid: none
    QString href;          // hyperlink target
    bool operator==(const CharFmt&) const = default;
};

// A run is text, or a picture when image holds its file bytes (PNG or JPEG).
struct Run {
    QString text;
    CharFmt fmt;
    QByteArray image;
    double width = 0, height = 0;  // the picture's shown size in points; 0: its own
};

struct ParaFmt {
    int heading = 0;  // 1..6: the paragraph is a heading of that level (style "heading N")
    Qt::Alignment align = Qt::AlignLeft;
    int left = 0, right = 0, firstLine = 0;  // twips
    int before = 0, after = 0;              // twips
    bool operator==(const ParaFmt&) const = default;
};

struct Para {
    ParaFmt fmt;
    QVector<Run> runs;
    void add(const QString& text, const CharFmt& f);
    void addImage(const QByteArray& bytes, double widthPt, double heightPt, const CharFmt& f);
};

struct Cell {
    QVector<Para> paras;
};
struct Row {
    QVector<Cell> cells;
};

struct Block {
    bool isTable = false;
    Para para;
    QVector<Row> rows;
};

struct Doc {
    QVector<Block> blocks;
    // The page header and footer (the same on every page).
    QVector<Para> header, footer;
    // The source held something the model cannot carry (so that a save would lose it).
    bool lossy = false;
    QString defaultFont = QStringLiteral("Times New Roman");
    double defaultSize = 12;
};

// Twips <-> the document's layout units (pixels at 96 dpi).
inline double twipsToPx(int tw) { return tw / 15.0; }
inline int pxToTwips(double px) { return int(px * 15.0 + (px >= 0 ? 0.5 : -0.5)); }

// The header, footer and lossy mark ride on the QTextDocument as dynamic properties (the header
// and footer as HTML of their paragraphs), so that they follow the document through the editor.
extern const char* const kHeaderProperty;
extern const char* const kFooterProperty;
extern const char* const kLossyProperty;

// The paragraphs of a page header or footer read as blocks: a table gives its cells' paragraphs in
// reading order; a band whose paragraphs are all empty is no band (empty).
QVector<Para> bandParagraphs(const QVector<Block>& blocks);

Doc extract(const QTextDocument& doc);
void build(const Doc& d, QTextDocument& doc);

} // namespace vort::richtext::model
