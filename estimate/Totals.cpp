/*
 * Turns the row sums of the estimate into the figures shown: materials total, works total, VAT,
 * document total and its amount in words. Calculated2 prices the materials and stores MatBase and
 * materialsTotal in the state; Calculated1, or Calculated3 for the brigade page, then sums the
 * work and applies the checked coefficients. The second step reads what the first one stored, so
 * materials must be calculated first after a change. Coefficients are chosen by type: "2" acts on
 * materials, "0" on work and "1" on the whole document.
 */
#include "estimate/Totals.h"

#include "estimate/DocFigures.h"
#include "estimate/InWord.h"
#include "platform/NumText.h"
#include "estimate/Sections.h"
#include "platform/Sql.h"

namespace vort::estimate {

namespace {

long double shown(long double v)
{
    return numtext::roundTo(v, 2);
}

AppError notANumber(const QString& text)
{
    return AppError(QStringLiteral("\"%1\" не является числом").arg(text));
}

// A money edit of the extras page: empty shows 0,00; nullopt when the text is not a number.
std::optional<long double> moneyField(const QString& text)
{
    if (text.trimmed().isEmpty())
        return 0.0L;
    auto v = numtext::parse(text);
    if (!v)
        return std::nullopt;
    return shown(*v);
}

// Only the title is lowercased, so what must be passed in lower case.
bool titleHas(const QString& title, const QString& what)
{
    return title.toLower().contains(what);
}

const QString kNds = QStringLiteral("ндс");
const QString kOverhead = QStringLiteral("накладные расходы");

// Sum of quantity x material cost over the rows in row order; only the rows written since the
// last sum are read again.
long double materialParts(const TDocGrid& g)
{
    TDocFigures& f = g.figures();
    std::vector<int> changed;
    const bool local = g.rowsWrittenSince(f.matPartsMark, changed) && f.rows.size() == size_t(g.rowCount());
    f.rows.resize(size_t(g.rowCount()));
    auto read = [&](int r) {
        // The part starts from zero, so a row whose quantity or price was cleared loses its old
        // part. Text that is not a number counts as zero here and does not stop the calculation.
        long double part = 0;
        const QString& qty = g.cell(TDocGrid::ColQty, r);
        const QString& mat = g.cell(TDocGrid::ColMat, r);
        if (!qty.isEmpty() && !mat.isEmpty()) {
            auto q = numtext::parse(qty);
            auto p = numtext::parse(mat);
            if (q && p)
                part = *q * *p;
        }
        f.rows[size_t(r)].matPart = part;
    };
    if (!local) {
        for (int r = TDocGrid::FirstDataRow; r < g.rowCount(); ++r)
            read(r);
    } else {
        // The list needs no sorting: reading a row twice gives the same part, and the sum is made
        // afterwards over all rows.
        for (int r : changed)
            if (r >= TDocGrid::FirstDataRow && r < g.rowCount())
                read(r);
    }
    f.matPartsMark = g.journalEnd();
    // A row without a part adds 0, which leaves the sum as it was to the last bit.
    long double m = 0;
    for (int r = TDocGrid::FirstDataRow; r < g.rowCount(); ++r)
        m += f.rows[size_t(r)].matPart;
    return m;
}

} // namespace

QVector<TKoefEntry> readCheckedKoef(SqlDb& koefDb, const QStringList& types)
{
    QVector<TKoefEntry> out;
    // A base without the table simply has no coefficients.
    if (!koefDb.tableExists(QStringLiteral("koef")))
        return out;
    // The row order matters to documentAmount, which takes the first overhead row and the first
    // VAT row it meets.
    SqlStmt q = koefDb.prepare(QStringLiteral(
        "SELECT title, value, type, actionn, NumOrProc, radio FROM koef WHERE checked=? ORDER BY rowid"));
    q.bind(1, QStringLiteral("-1"));
    while (q.step()) {
        TKoefEntry e;
        e.type = q.text(2);
        e.actionn = q.text(3);
        // Rows no step reads ("в т.ч.", another group) cannot stop it, whatever their value.
        if (!types.contains(e.type) || (e.actionn != QStringLiteral("inc") && e.actionn != QStringLiteral("dec")))
            continue;
        e.title = q.text(0);
        const QString value = q.text(1);
        e.NumOrProc = q.text(4);
        e.radio = q.text(5);
        auto v = numtext::parse(value);
        if (!v)
            throw AppError(QStringLiteral("Коэффициент \"%1\": \"%2\" не является числом").arg(e.title, value),
                           QStringLiteral("Коэффициенты"));
        e.v = *v;
        out.append(e);
    }
    return out;
}

void Calculated2(SqlDb& smetaDb, SqlDb& koefDb, const TDocGrid& g, TDocState& st)
{
    long double m = 0;
    if (st.isZadavaridazeduv()) {
        m = materialParts(g);
    } else {
        struct Upd {
            qint64 id;
            QString summa;
        };
        QVector<Upd> updates;
        // An error is held back so that the sums worked out before the bad row are still saved. It
        // is thrown after the update and before the coefficients, so the materials totals in the
        // state keep their earlier values.
        std::optional<AppError> failure;
        {
            // The inner block ends the query before the update of the same table begins.
            SqlStmt q = smetaDb.prepare(
                QStringLiteral("SELECT _id, kolvo, price, summa FROM materials ORDER BY rowid"));
            auto num = [&](const QString& t) -> long double {
                if (t.isEmpty() || t == QStringLiteral("0"))
                    return 0;
                auto v = numtext::parse(t);
                if (!v)
                    throw notANumber(t);
                return *v;
            };
            try {
                while (q.step()) {
                    const long double s = num(q.text(1)) * num(q.text(2));
                    m += s;
                    const QString text = numtext::fmtShort(s);
                    // Only rows whose stored sum differs in text are written, and with none the
                    // transaction is not opened.
                    if (q.text(3) != text)
                        updates.append({q.int64(0), text});
                }
            } catch (const AppError& e) {
                failure = e;
            }
        }
        if (!updates.isEmpty()) {
            SqlTransaction tr(smetaDb);
            SqlStmt u = smetaDb.prepare(QStringLiteral("UPDATE materials SET summa=? WHERE _id=?"));
            for (const Upd& x : updates) {
                u.bind(1, x.summa).bind(2, x.id);
                u.exec();
                u.reset();
            }
            tr.commit();
        }
        if (failure)
            throw *failure;
    }

    applyMaterialsCoefficients(m, readCheckedKoef(koefDb, {QStringLiteral("2")}), st);
}

void applyMaterialsCoefficients(long double m, const QVector<TKoefEntry>& koef, TDocState& st)
{
    // Each increase is taken from the plain sum m, and each reduction from the raised base, so
    // they do not compound among themselves. With m = 1000, an increase of 10 percent gives 100,
    // the base is 1100, a reduction of 5 percent gives 55 and the total is 1045. A value that is
    // not a percentage is a multiplier: 1,2 adds 200 to 1000.
    long double inc = 0, dec = 0;
    for (const TKoefEntry& k : koef)
        if (k.type == QStringLiteral("2") && k.actionn == QStringLiteral("inc"))
            inc += k.isPercent() ? m * k.v / 100 : m * k.v - m;
    const long double base = m + inc;
    for (const TKoefEntry& k : koef)
        if (k.type == QStringLiteral("2") && k.actionn == QStringLiteral("dec"))
            dec += k.isPercent() ? base * k.v / 100 : base * k.v - base;

    st.MatBase = m;
    st.MatInc = inc;
    st.MatDec = dec;
    st.materialsTotal = shown(m + inc - dec);
    st.materialsTotalVisible = st.materialsTotal > 0;
}

bool CalcOstatok(TDocState& st)
{
    if (!st.Form2Exists)
        return false;
    const auto prihod = moneyField(st.EditPrihod);
    const auto a = moneyField(st.EditDostavka);
    const auto b = moneyField(st.EditZarplata);
    const auto c = moneyField(st.EditCheki);
    const auto d = moneyField(st.EditProchii);
    // One field that is not a number leaves the shown remainder as it was; an empty field counts
    // as zero.
    if (!prihod || !a || !b || !c || !d)
        return false;
    long double spent = 0;
    spent += *a;
    spent += *b;
    spent += *c;
    spent += *d;
    st.EditOstatok = numtext::fmt(*prihod - spent);
    return true;
}

namespace {

// Work coefficients and the extras page on the work amount.
long double workAmount(long double w, const QVector<TKoefEntry>& koef, TDocState& st)
{
    // In this mode the materials were priced from the grid rows, so their base is taken out of the
    // row sum to leave the work alone.
    if (st.isZadavaridazeduv())
        w -= st.MatBase;
    // Unlike the materials coefficients, these act one after another: two increases of 10 percent
    // take 1000 to 1100 and then to 1210. Reductions start from the result of all increases; a
    // multiplier of 1,1 there takes a tenth off.
    for (const TKoefEntry& k : koef)
        if (k.type == QStringLiteral("0") && k.actionn == QStringLiteral("inc"))
            w = k.isPercent() ? w + w * k.v / 100 : w * k.v;
    for (const TKoefEntry& k : koef)
        if (k.type == QStringLiteral("0") && k.actionn == QStringLiteral("dec"))
            w = k.isPercent() ? w - w * k.v / 100 : w - (w * k.v - w);

    if (st.Form2Exists) {
        // The lambda lets a field that is not a number end the chain early, while the corrections
        // made before it stay in w.
        [&] {
            auto avans = moneyField(st.EditAvans);
            if (!avans)
                return;
            w -= *avans;
            auto podem = moneyField(st.EditPodem);
            if (!podem)
                return;
            w += *podem;
            auto zak = moneyField(st.EditZakupka);
            if (!zak)
                return;
            w += *zak;
            // The remainder is worked out again first, so that the value read below follows the
            // other fields.
            CalcOstatok(st);
            if (st.CheckBoxOstatok) {
                auto ost = moneyField(st.EditOstatok);
                if (!ost)
                    return;
                w -= *ost;
            }
        }();
    }
    return w;
}

} // namespace

void applyDocumentCoefficients(long double w, const QVector<TKoefEntry>& koef, TDocState& st,
                               TInWord& words)
{
    const long double g = documentAmount(w, koef, st, &st.SummaNDS);
    // The words say the figure shown, rounded as documentTotal rounds it, never the unrounded amount.
    try {
        words.setValue(shown(g));
    } catch (...) {
        // If the amount cannot be put into words, the words are those for zero, while the total
        // below is still shown.
        words.setValue(0);
    }
    st.SummaWord = words.text();
    st.documentTotal = shown(g);
}

long double documentAmount(long double w, const QVector<TKoefEntry>& koef, TDocState& st, long double* nds)
{
    w = workAmount(w, koef, st);
    const bool act = st.isAct();
    const long double mat = st.materialsTotal;
    long double g = w;
    if (!act)
        g += mat;
    for (const TKoefEntry& k : koef)
        if (k.type == QStringLiteral("1") && k.actionn == QStringLiteral("dec"))
            g = k.isPercent() ? g - g * k.v / 100 : g - (g * k.v - g);
    const TKoefEntry* overhead = nullptr;
    const TKoefEntry* vat = nullptr;
    for (const TKoefEntry& k : koef) {
        if (k.type != QStringLiteral("1") || k.actionn != QStringLiteral("inc"))
            continue;
        const bool isVat = titleHas(k.title, kNds);
        const bool isOverhead = titleHas(k.title, kOverhead);
        if (isOverhead && !overhead)
            overhead = &k;
        if (isVat && !vat)
            vat = &k;
        // Overhead and VAT wait until the other increases are done, and a further row of either
        // sort is skipped.
        if (isVat || isOverhead)
            continue;
        g = k.isPercent() ? g + g * k.v / 100 : g + (g * k.v - g);
    }
    // Materials are taken out around the overhead step. With work 1000, materials 500 and overhead
    // of 10 percent, 1500 drops to 1000, rises to 1100 and becomes 1600 with the materials back.
    // An act has no materials in g, so both steps are left out.
    if (!act)
        g -= mat;
    if (overhead)
        g += g * overhead->v / 100;  // always a percentage of the work part
    if (!act)
        g += mat;
    long double vatAmount = 0;
    if (vat) {
        // With radio "0" the tax is added on top: 20 percent of 1600 is 320 and the amount becomes
        // 1920. Otherwise it is already inside the amount: 1600 - 1600 / 1,2 is about 266,67 and
        // the amount stays 1600.
        if (vat->radio == QStringLiteral("0")) {
            vatAmount = g * vat->v / 100;
            g += vatAmount;
        } else {
            vatAmount = g - g / (1 + vat->v / 100);
        }
    }
    if (nds)
        *nds = vatAmount;
    return g;
}

void Calculated1(TDocGrid& g, SqlDb& koefDb, TDocState& st, TInWord& words,
                 QVector<QStringList>* brigade)
{
    // The brigade page has its own rows and sums, so the grid pass is skipped and worksTotal stays
    // as it was.
    if (st.shownPage == 1 && brigade) {
        Calculated3(*brigade, g, koefDb, st, words);
        return;
    }
    const long double w = numberRowsAndTotals(g);
    st.worksTotal = shown(w);
    const QVector<TKoefEntry> koef = readCheckedKoef(koefDb, {QStringLiteral("0"), QStringLiteral("1")});
    applyDocumentCoefficients(w, koef, st, words);
}

void Calculated3(QVector<QStringList>& brigade, const TDocGrid& g, SqlDb& koefDb, TDocState& st,
                 TInWord& words)
{
    static const QString itogo = QStringLiteral("Итого");
    long double w = 0, s = 0, t = 0;
    for (int r = 1; r < brigade.size(); ++r) {
        QStringList& row = brigade[r];
        // Short rows are filled up to seven cells, because the sum in cell 6 is read and written
        // below.
        while (row.size() < 7)
            row.append(QString());
        // Brigade row r goes with grid row r + 1. The marker is read from the grid, as the brigade
        // rows carry only the texts.
        if (g.cell(TDocGrid::ColKind, r + 1) == KindSub)
            s = 0;
        const QString name = row[2];
        if (name.contains(QStringLiteral("Итого по §"))) {
            row[6] = numtext::fmtShort(s);
            s = 0;
        }
        if (name.contains(QStringLiteral("Итого по разделу"))) {
            row[6] = numtext::fmtShort(t);
            t = 0;
        }
        row[0] = QString::number(r);
        if (!row[6].isEmpty() && !name.contains(itogo)) {
            const long double x = numtext::toNum(row[6]);
            w += x;
            s += x;
            t += x;
        }
    }
    st.EditSumBrig = shown(w);
    const QVector<TKoefEntry> koef = readCheckedKoef(koefDb, {QStringLiteral("0"), QStringLiteral("1")});
    applyDocumentCoefficients(w, koef, st, words);
}

QVector<QStringList> materialsSummaryRows(const TDocState& st)
{
    auto row = [](const QString& c0, const QString& c1, long double v) {
        QStringList r(7);
        r[0] = c0;
        r[1] = c1;
        r[6] = numtext::fmt(v);
        return r;
    };
    QVector<QStringList> out;
    out.append(row(QString(), QStringLiteral("Стоимость материалов по смете"), st.MatBase));
    if (st.MatInc > 0)
        out.append(row(QStringLiteral("2"), QStringLiteral("Удорожание материалов"), st.MatInc));
    // The number follows the rows already there: "3" after an increase row, "2" without one.
    if (st.MatDec > 0)
        out.append(row(QString::number(out.size() + 1), QStringLiteral("Скидка на материалы"), st.MatDec));
    return out;
}

} // namespace vort::estimate
