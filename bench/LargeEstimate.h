#pragma once
// The large estimate the export and PDF benchmarks write: a working base with overhead and VAT on
// top, and rows in sections of 250 (a title, 248 floor-tiling items and the section's total).
#include "sheetdocs/writers/ExportInputs.h"
#include "dbstore/Schema.h"
#include "platform/Sql.h"

namespace vort::bench {

// Item `item` of section `section`: 12,5 m2 of floor tiling.
inline writers::TSmetaRow floorItem(int section, int item)
{
    writers::TSmetaRow r;
    r.edras = QStringLiteral("%1-%2").arg(section).arg(item);
    r.nameras = QStringLiteral("Устройство покрытия пола из керамической плитки на клей, "
                               "с затиркой швов, позиция %1")
                    .arg(item);
    r.edizm = QStringLiteral("м2");
    r.kolvo = QStringLiteral("12,5");
    r.price = QStringLiteral("640,4");
    r.summa = QStringLiteral("8005");
    r.mat = QStringLiteral("120");
    return r;
}

inline void fillLargeEstimate(writers::TExportSources& src, SqlDb& working, const QString& workingPath, int rows,
                              int layout)
{
    working.open(workingPath);
    working.exec(QStringLiteral("PRAGMA synchronous=OFF;"));
    for (const QString& sql : schema::smeta())
        working.exec(sql);
    working.exec(QStringLiteral("INSERT INTO koef (checked, title, value, type, actionn, radio, NumOrProc) "
                                "VALUES ('-1', 'Накладные расходы', '12', '1', 'inc', '0', 'proc'), "
                                "('-1', 'НДС', '20', '1', 'inc', '0', 'proc')"));
    const int perSection = 248;
    int made = 0;
    for (int s = 1; made < rows; ++s) {
        src.rows.push_back({{}, QStringLiteral("РАЗДЕЛ %1. Помещение %1").arg(s)});
        ++made;
        for (int i = 0; i < perSection && made < rows - 1; ++i, ++made) {
            src.rows.push_back(floorItem(s, i + 1));
        }
        src.rows.push_back({{}, QStringLiteral("Итого по разделу %1. Помещение %1").arg(s)});
        ++made;
    }
    src.header.layout = DocLayout(layout);
    src.header.ComboBoxZakaz = QStringLiteral("ООО Ромашка");
    src.working = &working;
    src.koef = &working;
}

} // namespace vort::bench
