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

struct Run {
    QString text;
    CharFmt fmt;
};

struct ParaFmt {
    Qt::Alignment align = Qt::AlignLeft;
    int left = 0, right = 0, firstLine = 0;  // twips
    int before = 0, after = 0;              // twips
    bool operator==(const ParaFmt&) const = default;
};

struct Para {
    ParaFmt fmt;
    QVector<Run> runs;
    void add(const QString& text, const CharFmt& f);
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
    QString defaultFont = QStringLiteral("Times New Roman");
    double defaultSize = 12;
};

// Twips <-> the document's layout units (pixels at 96 dpi).
inline double twipsToPx(int tw) { return tw / 15.0; }
inline int pxToTwips(double px) { return int(px * 15.0 + (px >= 0 ? 0.5 : -0.5)); }

Doc extract(const QTextDocument& doc);
void build(const Doc& d, QTextDocument& doc);

} // namespace vort::richtext::model
