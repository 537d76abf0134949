#pragma once
#include "estimate/DocGrid.h"
#include "estimate/DocState.h"
#include "sheetdocs/writers/ExportInputs.h"
#include "estimate/InWord.h"
#include "platform/Sql.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// A document built in code: grid rows, a working base with materials and coefficients, and the
// people and cash bases; totals computed by the estimate's own routines.
struct TestDoc {
    TDocGrid grid;
    TDocState st;
    vort::SqlDb working;
    vort::SqlDb people;
    vort::SqlDb cash;
    vort::SqlDb price;
    TInWord words;
    vort::writers::TExportHeader header;
    std::optional<vort::writers::TExtras> extras;
    vort::writers::TSheetSettings settings;

    explicit TestDoc(const QString& dir);

    // Rows: a work row, a section start/total, a sub-section start/total.
    void work(const QString& name, const QString& qty, const QString& price, const QString& mat = {});
    void section(const QString& title);      // "РАЗДЕЛ <title>"
    void sectionTotal(const QString& title); // "Итого по разделу <title>"
    void sub(const QString& title);          // "§ <title>"
    void subTotal(const QString& title);     // "Итого по § <title>"
    void material(const QString& name, const QString& qty, const QString& price, bool customers = false);
    // checked coefficient: type "0"/"1"/"2", action "inc"/"dec"/"в т.ч.", NumOrProc "proc"/"num".
    void koef(const QString& title, const QString& value, const QString& type, const QString& action,
              const QString& numOrProc, const QString& radio = QStringLiteral("0"));

    // By the stored numbers, as the case tables give them.
    void setKind(int kind);
    void setLayout(int layout);
    // Calculated2 then Calculated1.
    void recompute();
    vort::writers::TExportSources sources();

private:
    void addRow(const QStringList& cells);
};
