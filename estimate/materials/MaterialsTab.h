#pragma once
#include "estimate/materials/Materials.h"

#include <QString>
#include <QVector>

namespace vort::materials {

// The rows the materials tab shows: the document's materials in their order, or, in the layout
// with cost parts, the summary rows first and the rows typed below them. The rates panel shows
// them in its grid; the materials lists and the live search read them to find their rows.
class TMaterialsTabRows {
public:
    // The rows read from the bases; summary rows stand for no materials row. A tab without
    // materials shows one empty row to type into.
    void reset(QVector<DocMaterialRow> rows, bool summary);
    // The tab gave its grid back to a rate list; the layout choice stays.
    void clearRows() { rows_.clear(); }

    const QVector<DocMaterialRow>& rows() const { return rows_; }
    QVector<DocMaterialRow>& rows() { return rows_; }
    int size() const { return int(rows_.size()); }
    bool summary() const { return summary_; }
    // How many summary rows lead the list.
    int summaryCount() const;
    // The row holding the materials row with this key, -1 when none does.
    int indexOf(const QString& id) const;
    // The text of a grid column (0..8) of row.
    QString cell(int row, int col) const;

private:
    QVector<DocMaterialRow> rows_;
    bool summary_ = false;
};

} // namespace vort::materials
