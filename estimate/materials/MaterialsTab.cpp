/*
 * Holds the rows the materials tab shows and maps grid columns to their fields. Reset replaces the
 * list, and the lookups scan it from the top.
 */
#include "estimate/materials/MaterialsTab.h"

namespace vort::materials {

void TMaterialsTabRows::reset(QVector<DocMaterialRow> rows, bool summary)
{
    summary_ = summary;
    rows_ = std::move(rows);
    // This placeholder has no key, so it stands for no stored row yet.
    if (rows_.isEmpty()) {
        DocMaterialRow r;
        r.num = QStringLiteral("1");
        rows_.append(r);
    }
}

int TMaterialsTabRows::summaryCount() const
{
    int n = 0;
    while (n < rows_.size() && rows_[n].summary)
        ++n;
    return n;
}

// An empty id matches the first row without a key.
int TMaterialsTabRows::indexOf(const QString& id) const
{
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id)
            return i;
    return -1;
}

// The row must exist; an unknown column gives empty text.
QString TMaterialsTabRows::cell(int row, int col) const
{
    const DocMaterialRow& r = rows_[row];
    switch (col) {
    case 0: return r.num;
    case 1: return r.name;
    case 2: return r.unit;
    case 3: return r.qty;
    case 4: return r.id;
    case 5: return r.price;
    case 6: return r.sum;
    case 7: return r.note;
    case 8: return r.stockId;
    default: return {};
    }
}

} // namespace vort::materials
