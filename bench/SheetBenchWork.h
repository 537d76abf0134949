#pragma once
// The work of the workbook benchmark, shared by sheet_bench and sheet_files: a template with a
// styled header and body row, 10,000 rows written from it, 1,000 rows inserted one by one.
#include "workbook/Workbook.h"

#include <QString>

#include <cstdio>
#include <cstring>

namespace vort::sheetbench {

using namespace vort::sheet;

constexpr int kRows = 10000;

inline void makeTemplate(const QString& path) {
    Workbook wb;
    Sheet& s = wb.sheet(0);
    const char* heads[] = {"№", "Наименование", "Ед.", "Кол-во", "Цена", "Мат.", "Раб.", "Машины", "Прочее", "Сумма"};
    for (int c = 0; c < 10; ++c) s.setText(c, 0, QString::fromUtf8(heads[c]));
    s.setFontStyle({0, 0, 9, 0}, FontStyle::Bold);
    s.setFillColor({0, 0, 9, 0}, 0xD6, 0xD6, 0xD6);
    s.setOutline({0, 0, 9, 1}, Border::Thin);
    s.setInsideVertical({0, 0, 9, 1}, Border::Thin);
    s.setFontName({0, 1, 9, 1}, QStringLiteral("Times New Roman"));
    s.setFontSize({0, 1, 9, 1}, 9);
    s.setVAlign({0, 1, 9, 1}, VAlign::Top);
    s.setWrap({1, 1, 1, 1}, true);
    s.setNumberFormat({3, 1, 9, 1}, QStringLiteral("0.00"));
    s.setColumnWidthPx(1, 300);
    wb.save(path);
}

inline void writeBook(const QString& tpl, const QString& out) {
    Workbook wb = Workbook::fromFile(tpl);
    Sheet& s = wb.sheet(0);
    for (int r = 1; r <= kRows; ++r) {
        const int n = r + 1;
        s.setNumber(0, r, r);
        s.setText(1, r, QStringLiteral("Работа номер %1 по смете").arg(r));
        s.setText(2, r, QStringLiteral("м2"));
        s.setNumber(3, r, r % 17 + 0.5);
        s.setNumber(4, r, 100 + r % 89);
        s.setNumber(5, r, r * 0.25);
        s.setNumber(6, r, r * 0.5);
        s.setNumber(7, r, 3);
        s.setNumber(8, r, 4);
        s.setFormula(9, r, QStringLiteral("D%1*E%1*1,15").arg(n));
        if (r > 1)
            for (int c = 0; c < 10; ++c) s.copyFormat(c, 1, c, r);  // the template row's formats
    }
    wb.save(out);
}

inline void insertRows(Workbook& wb) {
    Sheet& s = wb.sheet(0);
    for (int i = 0; i < 1000; ++i) s.insertRows(kRows / 2, 1);
}

// Runs a file task (template, write, read, insert) named by argv[1]; false when task is none of
// them. Its result or error goes to the process's output as the benchmark expects.
inline bool runFileTask(const char* task, int argc, char** argv) {
    auto arg = [&](int i) { return i < argc ? QString::fromLocal8Bit(argv[i]) : QString(); };
    if (!std::strcmp(task, "template")) makeTemplate(arg(2));
    else if (!std::strcmp(task, "write")) writeBook(arg(2), arg(3));
    else if (!std::strcmp(task, "read") || !std::strcmp(task, "insert")) {
        Workbook wb = Workbook::fromFile(arg(2));
        if (!std::strcmp(task, "insert")) insertRows(wb);
        std::printf("%zu rows\n", wb.sheet(0).rows().size());
    } else
        return false;
    return true;
}

} // namespace vort::sheetbench
