#pragma once
#include "estimate/DocGrid.h"
#include "estimate/DocState.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace vort {
class SqlDb;
}
class TInWord;

// The document's figures: materials total, work total, document total with coefficients,
// overhead and VAT, and the amount in words.
namespace vort::estimate {

// One ticked coefficient as the totals use it (value already read as a number).
struct TKoefEntry {
    QString title, type, actionn, NumOrProc, radio;
    long double v = 0;
    bool isPercent() const { return NumOrProc == QStringLiteral("proc"); }
};

// Ticked "inc"/"dec" rows of the given groups ("0" work, "1" general, "2" materials) in table
// order (rowid): the rows a step reads. Throws AppError naming the coefficient when one of them
// has a value that is not a number. A base without the table has no coefficients.
QVector<TKoefEntry> readCheckedKoef(SqlDb& koefDb, const QStringList& types);

// Materials total (materialsTotal), base M and the materials coefficients. Rewrites materials.summa
// unless the layout is "Zadavaridazeduv", which takes M from the rows' material parts.
void Calculated2(SqlDb& smetaDb, SqlDb& koefDb, const TDocGrid& g, TDocState& st);

// The materials coefficients on the materials amount m: MatBase, MatInc, MatDec, materialsTotal and its
// visibility, as Calculated2 leaves them.
void applyMaterialsCoefficients(long double m, const QVector<TKoefEntry>& koef, TDocState& st);

// Row numbers, section totals, worksTotal, documentTotal, the VAT amount and the amount in words.
// With the brigade page shown (shownPage == 1) and a brigade grid given, runs Calculated3.
// On a coefficient that is not a number it throws AppError; documentTotal and the words keep their values.
void Calculated1(TDocGrid& g, SqlDb& koefDb, TDocState& st, TInWord& words,
                 QVector<QStringList>* brigade = nullptr);

// Brigade grid: row 0 header, brigade row r mirrors document row r + 1; columns 0, 2, 6 used.
void Calculated3(QVector<QStringList>& brigade, const TDocGrid& g, SqlDb& koefDb, TDocState& st,
                 TInWord& words);

// EditOstatok := EditPrihod - (EditDostavka + EditZarplata + EditCheki + EditProchii);
// unchanged when a value cannot be read. Returns false then.
bool CalcOstatok(TDocState& st);

// Steps after the row pass, from the work amount w to the document total (shared by
// Calculated1 and Calculated3); fills documentTotal, SummaNDS, SummaWord and the words.
void applyDocumentCoefficients(long double w, const QVector<TKoefEntry>& koef, TDocState& st,
                               TInWord& words);

// The same steps without the words: the unrounded document total; the VAT amount into *nds.
// Reads materialsTotal and MatBase of st (and may update its EditOstatok).
long double documentAmount(long double w, const QVector<TKoefEntry>& koef, TDocState& st, long double* nds = nullptr);

// Summary rows of the rates grid in the "Zadavaridazeduv" layout (columns 0, 1 and 6 set).
QVector<QStringList> materialsSummaryRows(const TDocState& st);

} // namespace vort::estimate
