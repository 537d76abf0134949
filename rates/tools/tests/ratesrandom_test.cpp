// Seeded random sessions of the rates panel against a model of what the user did: rows added,
// inserted, deleted, moved and edited in two currencies, resources, rates taken into the
// estimate, the brigade sheet after moves, and the list exported and imported into the other
// list, judged by the base, the estimate, openpyxl and LibreOffice (.xlsx and .xls).
// VORT_RATES_SEEDS sets the number of seeds (30 by default), VORT_RATES_SEED runs one.
#include "rates/tools/ui/RateTools.h"

#include "dbstore/MainState.h"
#include "dbstore/Schema.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"
#include "rates/RatesModel.h"
#include "rates/ui/RatesPanel_frame.h"
#include "rates/ui/Resurse_frame.h"
#include "workbook/XlsValues.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTableView>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <random>

using namespace vort;
using namespace vort::rates;
using namespace vort::rates::tools;

namespace {

// A typed price: what the list's sheet gives back on import, and what a document row takes.
struct PriceCase {
    // The three texts differ where a reader narrows or normalises the typed price. An empty one
    // means that the price does not arrive there.
    QString typed, imported, docPrice;
};
const QVector<PriceCase>& priceCases()
{
    // Some entries part ways: "300-350" survives the import whole but enters a document row as its
    // lower end 300, "-40" is imported but gives the document no price, "1e5" is written out by
    // the import and kept as typed by the document, and "договорная" reaches neither.
    static const QVector<PriceCase> c = {
        {"100", "100", "100"},
        {"12,50", "12,50", "12,50"},
        {"7.5", "7,5", "7,5"},
        {"1 200,5", "1200,5", "1200,5"},
        {"300-350", "300-350", "300"},
        {"-40", "-40", ""},
        {"0,1", "0,1", "0,1"},
        {"123456789012345678", "123456789012345678", "123456789012345678"},
        {"99999999999999", "99999999999999", "99999999999999"},
        {"1e5", "100000", "1e5"},
        {"договорная", "", ""},
    };
    return c;
}
const PriceCase& priceCase(const QString& typed)
{
    // Looks for the exact typed text. An empty or unknown one yields a case with empty fields,
    // which is the right expectation for a row without a price in the shown currency. Both results
    // live in static storage, so the reference stays valid.
    for (const PriceCase& p : priceCases())
        if (p.typed == typed)
            return p;
    static const PriceCase none;
    return none;
}

// Resource figures as the frame keeps them (a point typed becomes a comma) and as they come back.
struct FigureCase {
    QString typed, kept;
};
const QVector<FigureCase>& figureCases()
{
    // Only the point is changed to a comma: "12,40" keeps its trailing zero and the long figure
    // all its digits.
    static const QVector<FigureCase> c = {{"12,4", "12,4"}, {"15", "15"},    {"-3", "-3"},
                                          {"2.5", "2,5"},   {"12,40", "12,40"}, {"123456789012345678", "123456789012345678"}};
    return c;
}

const QStringList& units()
{
    // The order matters: addResources picks from index 3 on to get an ordinary unit, so an entry
    // added among the first three would hand it an empty one or "пв".
    static const QStringList u = {"", "пв", "ПВ", "м2", "шт", "м.п."};
    return u;
}

// Builds a name that is hard to carry through SQL, XML and a spreadsheet: quotes, line breaks,
// tabs, control characters, markup, and text that looks like the escapes of the .xlsx format.
QString hostileName(std::mt19937& rng, int serial)
{
    static const QStringList parts = {
        "Кладка",       "Штукатурка \"под ключ\"", "Окраска 'в два слоя'", "Строка\nвторая", "Таб\tулированная",
        "_x0041_",      "_x000D_ конец",         "знак \uFFFE",           "упр\x01\x1F",     "верт\vтаб",
        "возврат\rкаретки", "<b>&amp;</b>",        "Цемент М500",
    };
    QString s = parts[int(rng() % parts.size())];
    // About one name in eight grows by 480 letters, so long texts are exercised as well.
    if (rng() % 8 == 0)
        s += QString(480, u'Ж');
    return s + u' ' + QString::number(serial);  // names differ, so the estimate takes each once
}

struct MRes {
    QString name, unit, norma, cena;  // as stored
};
// One row of the list as the user left it, with both currencies side by side because the panel
// shows just one at a time.
struct MRow {
    QString name, unit;
    QString price[2];  // rub, dol as typed
    // The key the program gave the row. It is read from the grid and not predicted, and from then
    // on it must stay with the row through moves and edits.
    QString rec;
    // The key is left out on purpose: a row that has one but no content still counts as blank and
    // is expected to vanish when editing ends.
    bool blank() const { return name.isEmpty() && unit.isEmpty() && price[0].isEmpty() && price[1].isEmpty(); }
    // A price in either currency is enough. A row priced in dollars alone is a rate even while
    // roubles are shown.
    bool priced() const { return !price[0].trimmed().isEmpty() || !price[1].trimmed().isEmpty(); }
};

// Numbers of the list by its own rule: a row without unit and price is a kind, "пв" without a
// price a sub-kind, anything else a rate.
QStringList numbersOf(const QVector<MRow>& rows)
{
    QStringList out;
    // Counters for kinds, sub-kinds and rates. Kind, rate, sub-kind, rate gives "1", "1-1", "1-1",
    // "1-1-1". Rows ahead of the first kind are counted under 0, such as "0-1".
    int k = 0, j = 0, n = 0;
    for (const MRow& r : rows) {
        const QString unit = r.unit.trimmed().toLower();
        if (unit.isEmpty() && !r.priced()) {
            ++k;
            j = n = 0;
            out << QString::number(k);
        } else if (unit == "пв" && !r.priced()) {
            ++j;
            n = 0;
            out << QString::number(k) + "-" + QString::number(j);
        } else {
            ++n;
            // A sub-kind since the last kind, j above 0, adds the third part to the number.
            out << (j ? QString("%1-%2-%3").arg(k).arg(j).arg(n) : QString("%1-%2").arg(k).arg(n));
        }
    }
    return out;
}

// Rows are joined into single texts, so one comparison covers all fields and a failure prints the
// whole row.
struct Expected {
    QStringList rates, resources;  // code|name|unit|price, name|unit|cena|norma|ras
};

// Drives the real panel and its tools while keeping a plain model of the same list, then compares
// both after each action. The panel is declared after the bases, the document and the message
// service it refers to, and is therefore destroyed before them.
struct Session {
    std::mt19937 rng;
    int seed;
    test::TempDir home;
    SqlDb price, smeta;
    TDocGrid doc;
    TDocState docState;
    ScriptedMessages msg;
    RecordingShell shell;
    TMainState state;
    // What the replaced file dialog returns. It has to be set before each import, as the dialog
    // reads it at the moment of the call.
    QString chosen;
    std::unique_ptr<TRatesPanel> panel;
    TRateTools* tools = nullptr;

    QVector<MRow> rows;       // the grid of "Мои расценки" (blank rows only while editing)
    QVector<QStringList> res;  // resurs1 in id order: ras, name, edizm, norma, cena
    int cur = 0;               // currency shown
    int serial = 0;
    QSet<QString> taken;       // rates already in the estimate

    explicit Session(int s) : rng(unsigned(s)), seed(s)
    {
        // The folder must exist first, because SQLite creates a missing database file but not its
        // directory.
        QDir(home.path()).mkpath("Sp");
        price.open(home.file("Sp/price.db"));
        for (const QString& q : schema::price())
            price.exec(q);
        smeta.open(home.file("Sp/smeta.db"));
        for (const QString& q : schema::smeta())
            smeta.exec(q);
        // Throw-away bases: no waiting for the disk after every statement.
        for (SqlDb* db : {&price, &smeta})
            db->exec("PRAGMA synchronous = OFF");
        // Every question is confirmed, so deletions and imports go ahead without a scripted answer
        // for each.
        msg.defaultAnswer = Answer::Yes;
        state.setHome(home.path());
        TRatesContext ctx{price, smeta, nullptr, nullptr, doc, docState, msg};
        panel = std::make_unique<TRatesPanel>(ctx);
        panel->resize(1000, 400);
        TRateToolsEnv env;
        env.price = [this]() -> SqlDb& { return price; };
        env.state = &state;
        env.msg = &msg;
        env.shell = &shell;
        env.chooseFile = [this](const QString&) { return chosen; };
        // The fixed day goes into the name of the exported file, and dayFile() counts on it.
        env.today = [] { return QDate(2026, 12, 17); };
        tools = new TRateTools(*panel, env);
        panel->tabMyPriceClick();
        rows.append(MRow{});  // the empty list shows one empty row
    }

    // n has to be above 0, since a remainder by zero is undefined. Plain remainders are used
    // because the standard fixes the sequence of mt19937 but not the results of its distributions,
    // so a seed gives the same session with any standard library.
    int pick(int n) { return int(rng() % unsigned(n)); }
    bool chance(int percent) { return pick(100) < percent; }
    TRatesModel* m() const { return panel->model(); }
    // Goes through setData with the edit role, the way a cell editor delivers typed text.
    void type(int row, int col, const QString& t) { m()->setData(m()->index(row, col), t, Qt::EditRole); }
    QString where() const { return QString("seed %1").arg(seed); }
    // One path for all exports of a session: each one overwrites the last, so a file needed later
    // must be copied away first.
    QString dayFile() const { return home.file("Sp/Расценки 17.12.2026.xlsx"); }

    void setCurrency(int c)
    {
        cur = c;
        panel->currencyBox()->setCurrentIndex(c);
        // Reloads the list after the switch, so the price column shows the chosen currency.
        panel->ReadSqlRAS();
    }

    // Fills a row that is still blank both in the model and in the grid. Empty parts are not typed
    // at all, and the price goes into the shown currency only.
    void fill(int row)
    {
        MRow& r = rows[row];
        r.name = hostileName(rng, ++serial);
        type(row, 1, r.name);
        r.unit = units()[pick(units().size())];
        if (!r.unit.isEmpty())
            type(row, 2, r.unit);
        if (chance(70)) {
            r.price[cur] = priceCases()[pick(priceCases().size())].typed;
            type(row, 3, r.price[cur]);
        }
        // Read last, so the model takes over the key that the row has after its content was typed.
        r.rec = m()->rateCell(row, 4);
    }

    void editSession()
    {
        panel->ToolEditRasRightClick(true);
        // An ASSERT leaves only the method it stands in. run() therefore checks for fatal failures
        // before it takes another step.
        ASSERT_EQ(m()->rowCount(), rows.size()) << where().toStdString();
        const int ops = 1 + pick(5);
        for (int o = 0; o < ops; ++o) {
            const int n = int(rows.size());
            switch (pick(5)) {
            case 0:  // "Добавить строку"
                panel->ToolRasAddRowClick();
                rows.append(MRow{});
                // n is the row count before the addition, which makes it the index of the new last
                // row.
                rows.last().rec = m()->rateCell(n, 4);
                if (chance(75))
                    fill(n);
                break;
            case 1: {  // "Вставить строку"
                const int at = pick(n);
                panel->selectCell(at, 1);
                panel->ToolRasInsRowClick();
                // The new row takes the place of the selected one and pushes it down. Its key is
                // not recorded while it is blank: fill() does that, now or in a later operation.
                rows.insert(at, MRow{});
                if (chance(75))
                    fill(at);
                break;
            }
            case 2: {  // "Удалить строку"
                const int at = pick(n);
                panel->selectCell(at, 1);
                panel->ToolRasDelRowClick();
                // The resources of the deleted rate stay in res, so checkBase expects the resource
                // table to be untouched by a deletion.
                rows.remove(at);
                // The grid shows one empty row after the last is deleted, and the model has to
                // follow for the counts to agree.
                if (rows.isEmpty())
                    rows.append(MRow{});
                break;
            }
            case 3: {  // a row dragged by its header
                const int from = pick(n), to = pick(n);
                panel->grid()->verticalHeader()->moveSection(from, to);
                // moveSection and move share one meaning: the row ends up at index to, and those
                // between shift by one.
                if (from != to)
                    rows.move(from, to);
                break;
            }
            default: {  // a cell typed over
                const int at = pick(n);
                // A blank row is filled as a whole, which also records its key. Changing a single
                // cell would leave the model without one.
                if (rows[at].blank()) {
                    fill(at);
                    break;
                }
                const int what = pick(3);
                if (what == 0) {
                    rows[at].name = hostileName(rng, ++serial);
                    type(at, 1, rows[at].name);
                } else if (what == 1) {
                    // The unit can become empty or "пв" here, so a row may change its kind and
                    // with it the numbers of the rows below.
                    rows[at].unit = units()[pick(units().size())];
                    type(at, 2, rows[at].unit);
                } else {
                    rows[at].price[cur] = priceCases()[pick(priceCases().size())].typed;
                    type(at, 3, rows[at].price[cur]);
                }
                break;
            }
            }
            ASSERT_EQ(m()->rowCount(), rows.size()) << where().toStdString();
        }
        // Leaving edit mode stores the list, and blank rows are not expected in the base. The
        // model drops them first, and after the check it gets back the single empty row that an
        // empty list shows.
        panel->ToolEditRasRightClick(false);
        rows.removeIf([](const MRow& r) { return r.blank(); });
        checkBase();
        if (rows.isEmpty())
            rows.append(MRow{});
        expectOnlyQuestions();
    }

    // The deletions asked; nothing went wrong.
    void expectOnlyQuestions()
    {
        for (const auto& m : msg.shown)
            EXPECT_EQ(int(m.icon), int(Icon::Question)) << where().toStdString() << " " << m.text.toStdString();
        msg.shown.clear();
    }

    // The rows expected in the base. Outside an edit session their indexes equal the grid rows,
    // and that is why other methods pass them straight to the panel. An empty result means the
    // list is empty, although rows still holds its blank row.
    QVector<MRow> stored() const
    {
        QVector<MRow> s;
        for (const MRow& r : rows)
            if (!r.blank())
                s.append(r);
        return s;
    }

    void checkBase()
    {
        const QVector<MRow> s = stored();
        const QStringList numbers = numbersOf(s);
        QStringList want, got;
        // Texts are expected trimmed, as opposed to what was typed. The numbers are worked out
        // afresh from the order, while rec must be the one noted earlier.
        for (int i = 0; i < s.size(); ++i)
            want << QStringList{numbers[i], s[i].name.trimmed(), s[i].unit.trimmed(), s[i].price[0].trimmed(),
                                s[i].price[1].trimmed(), s[i].rec}
                        .join(u'|');
        // Sorted by id, so a row that was moved or inserted proves its new place through the order
        // of the ids.
        for (const auto& r : price.rows("SELECT edras, nameras, edizm, ifnull(rub,''), ifnull(dol,''), rec FROM price1 ORDER BY id"))
            got << r.join(u'|');
        ASSERT_EQ(got, want) << where().toStdString();
        QStringList gotRes, wantRes;
        for (const QStringList& r : res)
            wantRes << r.join(u'|');
        for (const auto& r : price.rows("SELECT ras, ifnull(name,''), ifnull(edizm,''), ifnull(norma,''), ifnull(cena,'') "
                                        "FROM resurs1 ORDER BY id"))
            gotRes << r.join(u'|');
        ASSERT_EQ(gotRes, wantRes) << where().toStdString();
    }

    bool carriesResources(int row) const
    {
        const QVector<MRow> s = stored();
        const QString number = numbersOf(s)[row];
        // A kind such as "1" or "12" fails the length test, while "1-1" with three characters
        // passes. Rows in "пв" are left out even when they have a price.
        return number.size() > 2 && !s[row].unit.toLower().contains("пв");
    }
    void addResources()
    {
        const QVector<MRow> s = stored();
        if (s.isEmpty())
            return;
        const int row = pick(int(s.size()));
        if (!carriesResources(row))
            return;
        // Cleared first, so the check after closing the frame sees this action's messages alone.
        msg.shown.clear();
        panel->selectCell(row, 1);
        panel->ToolResurseClick(true);
        TResurse* f = panel->resurse();
        ASSERT_NE(f, nullptr);
        QTableWidget* g = f->grid();
        // Material-price rows and named resources in any order.
        const int count = 1 + pick(2);
        for (int i = 0; i < count; ++i) {
            const bool priceRow = chance(30);
            f->ToolAddRowClick();
            if (chance(30))
                f->ToolAddRowClick();  // pressed twice: still one row
            const int at = g->rowCount() - 1;
            // The order is that of res and of the query in checkBase: ras, name, edizm, norma,
            // cena. Positions 1 to 4 are also the column numbers in the frame's grid.
            QStringList r{s[row].rec, "", "", "", ""};
            if (!priceRow) {
                r[1] = hostileName(rng, ++serial);
                g->item(at, 1)->setText(r[1]);
                r[2] = units()[3 + pick(3)];
                g->item(at, 2)->setText(r[2]);
                if (chance(70)) {
                    const FigureCase& n = figureCases()[pick(figureCases().size())];
                    g->item(at, 3)->setText(n.typed);
                    r[3] = n.kept;
                }
            }
            // The price is set for every row, so none stays wholly empty. A row without a name
            // then counts as a material price.
            const FigureCase& c = figureCases()[pick(figureCases().size())];
            g->item(at, 4)->setText(c.typed);
            r[4] = c.kept;
            res.append(r);
        }
        // Closing the frame comes before the check, which compares the resources in the base with
        // the model.
        panel->ToolResurseClick(false);
        ASSERT_TRUE(msg.shown.isEmpty()) << where().toStdString() << " " << msg.lastText().toStdString();
        checkBase();
    }

    // A rate by the grid's numbers, or a "пв" row (priced or a sub-kind).
    void takeIntoEstimate()
    {
        const QVector<MRow> s = stored();
        if (s.isEmpty())
            return;
        const int row = pick(int(s.size()));
        const QString number = numbersOf(s)[row];
        const bool pv = s[row].unit.trimmed().toLower() == "пв";
        // A rate is taken at most once per session, whatever is edited later, because the estimate
        // is expected to take each only once.
        if (!(carriesResources(row) || pv) || taken.contains(s[row].rec))
            return;
        const bool subKind = pv && !s[row].priced();
        taken.insert(s[row].rec);
        panel->StringGridRasDblClickCell(row);
        // The row just filled is the current one of the document, so it is where the result is
        // looked up.
        const int d = docState.CurDocRow;
        EXPECT_EQ(doc.cell(TDocGrid::ColName, d), s[row].name.trimmed()) << where().toStdString();
        // A sub-kind brings its name alone: number, unit, key and price have to stay empty.
        EXPECT_EQ(doc.cell(TDocGrid::ColCode, d), subKind ? QString() : number) << where().toStdString();
        EXPECT_EQ(doc.cell(TDocGrid::ColUnit, d), subKind ? QString() : s[row].unit.trimmed()) << where().toStdString();
        EXPECT_EQ(doc.cell(TDocGrid::ColIdRas, d), subKind ? QString() : s[row].rec) << where().toStdString();
        EXPECT_EQ(doc.cell(TDocGrid::ColPrice, d), subKind ? QString() : priceCase(s[row].price[cur]).docPrice)
            << where().toStdString();
        // Named resources become the estimate's materials, unless the first row is the rate's
        // material price.
        QVector<QStringList> mine;
        for (const QStringList& r : res)
            if (r[0] == s[row].rec)
                mine.append(r);
        // The order of entry decides: with the nameless price row first, none of the named
        // resources may reach the materials. With a named one first, each must be there once. The
        // serial number in the names makes that count reliable.
        const bool priceFirst = !mine.isEmpty() && mine.first()[1].isEmpty();
        for (const QStringList& r : mine)
            if (!r[1].isEmpty())
                EXPECT_EQ(smeta.scalar("SELECT count(*) FROM materials WHERE namemat = ?", {r[1]}).toInt(),
                          priceFirst ? 0 : 1)
                    << where().toStdString();
    }

    // What the import makes of the list exported in the currency shown.
    Expected expectedImport() const
    {
        Expected e;
        const QVector<MRow> s = stored();
        int k = 0, j = 0, n = 0;
        for (int i = 0; i < s.size(); ++i) {
            const QString unit = s[i].unit.trimmed();
            const QString typed = s[i].price[cur].trimmed();
            // Only the exported currency counts here, unlike in priced(). A row priced in dollars
            // alone comes back from a rouble sheet as a kind or sub-kind if its unit allows, so
            // the numbers can differ from numbersOf. The typed text decides: "договорная" keeps
            // its row a rate although the imported price is empty.
            const bool d = !typed.isEmpty();
            QString code;
            if (unit.isEmpty() && !d)
                code = QString::number(++k), j = n = 0;
            else if (unit.toLower() == "пв" && !d)
                code = QString("%1-%2").arg(k).arg(++j), n = 0;
            else
                code = j ? QString("%1-%2-%3").arg(k).arg(j).arg(++n) : QString("%1-%2").arg(k).arg(++n);
            e.rates << QStringList{code, s[i].name.trimmed(), unit, d ? priceCase(typed).imported : QString()}.join(u'|');
            // An import hands out new keys by position, so resources point to i + 1 and no longer
            // to the old rec.
            const QString ras = QString::number(i + 1);
            QVector<QStringList> mine;
            // res is in order of entry across all rates, while the sheet lists resources under
            // their rate. Collecting them per rate gives the order the import sees.
            for (const QStringList& r : res)
                if (r[0] == s[i].rec)
                    mine.append(r);
            // Every resource comes back in its order, a material-price row wherever it stands.
            for (const QStringList& r : mine)
                e.resources << QStringList{r[1].trimmed(), r[2], r[4], r[3], ras}.join(u'|');
        }
        return e;
    }

    // Puts an imported list into the same texts as expectedImport, field by field in the same
    // order, so the two compare directly. It needs no session and serves for converted files too.
    static Expected dumpOf(const ImportedList& l)
    {
        Expected e;
        for (const ImportedRate& r : l.rates)
            e.rates << QStringList{r.code, r.name, r.unit, r.price}.join(u'|');
        for (const ImportedResource& r : l.resources)
            e.resources << QStringList{r.name, r.unit, r.cena, r.norma, r.ras}.join(u'|');
        return e;
    }

    // "Excel" on "Мои расценки", then "Импорт" of that file on "Расценки 2".
    void exportIntoOtherList()
    {
        if (stored().isEmpty())
            return;
        tools->ToolXlsRasClick();
        ASSERT_TRUE(QFile::exists(dayFile())) << where().toStdString();
        panel->tabPrice2Click();
        // The import writes into the currency selected on this tab, so it must be the one that was
        // exported.
        panel->currencyBox()->setCurrentIndex(cur);
        chosen = dayFile();
        msg.shown.clear();
        tools->ToolOpenRasClick();
        EXPECT_EQ(msg.lastText(), "Импорт завершён") << where().toStdString();
        msg.shown.clear();
        const Expected e = expectedImport();
        // The column that belongs to the index of the currency box: 0 is rub, 1 is dol.
        const QString col = cur == 0 ? "rub" : "dol";
        QStringList got, gotRes;
        // The whole table is compared, so rows left over from an earlier import in the same
        // session would show.
        for (const auto& r : price.rows("SELECT edras, nameras, edizm, ifnull(" + col + ",'') FROM price2 ORDER BY id"))
            got << r.join(u'|');
        for (const auto& r : price.rows("SELECT ifnull(name,''), ifnull(edizm,''), ifnull(cena,''), ifnull(norma,''), ras "
                                        "FROM resurs2 ORDER BY id"))
            gotRes << r.join(u'|');
        EXPECT_EQ(got, e.rates) << where().toStdString();
        EXPECT_EQ(gotRes, e.resources) << where().toStdString();
        // The other actions assume that the first list is open in the currency of the model, so
        // both are restored.
        panel->tabMyPriceClick();
        setCurrency(cur);
    }

    // The brigade sheet exported after whatever moves were made comes back to the same rates.
    void brigadeRoundTrip()
    {
        if (stored().isEmpty())
            return;
        panel->spdRasBrigClick(true);
        // Read after the brigade mode is switched on and before the export, so these are the links
        // the sheet is written from.
        const QList<QStringList> before = price.rows("SELECT id, ifnull(link,'') FROM price1 ORDER BY id");
        tools->ToolXlsRasClick();
        // Emptied so that a matching result can only come from the import and not from values that
        // were still there.
        price.exec("UPDATE price1 SET link = NULL");
        chosen = dayFile();
        msg.shown.clear();
        tools->ToolOpenRasClick();
        EXPECT_EQ(msg.lastText(), "Импорт завершён") << where().toStdString();
        EXPECT_EQ(msg.shown.size(), 2) << where().toStdString();  // the question and the end: nothing unmatched
        msg.shown.clear();
        EXPECT_EQ(price.rows("SELECT id, ifnull(link,'') FROM price1 ORDER BY id"), before) << where().toStdString();
        // The mode is switched off again before the tab and currency are restored, since the next
        // step may be an ordinary edit or export.
        panel->spdRasBrigClick(false);
        panel->tabMyPriceClick();
        setCurrency(cur);
    }

    void run(int steps)
    {
        // Half of the sessions begin with four filled rows, the others with an empty list, where
        // several actions return at once until an edit has added something.
        if (chance(50)) {
            // A list that has rows from the start.
            panel->ToolEditRasRightClick(true);
            fill(0);
            for (int i = 0; i < 3; ++i) {
                panel->ToolRasAddRowClick();
                rows.append(MRow{});
                fill(int(rows.size()) - 1);
            }
            panel->ToolEditRasRightClick(false);
            rows.removeIf([](const MRow& r) { return r.blank(); });
            checkBase();
        }
        // Stops at the first fatal failure, because model and panel no longer agree after it and
        // later messages would mislead.
        for (int s = 0; s < steps && !::testing::Test::HasFatalFailure(); ++s) {
            // Two of the seven outcomes are edit sessions, as the other actions need rows to work
            // on.
            switch (pick(7)) {
            case 0:
            case 1:
                editSession();
                break;
            case 2:
                setCurrency(pick(2));
                break;
            case 3:
                addResources();
                break;
            case 4:
                takeIntoEstimate();
                break;
            case 5:
                exportIntoOtherList();
                break;
            default:
                brigadeRoundTrip();
                break;
            }
        }
    }
};

int seedCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("VORT_RATES_SEEDS", &ok);
    // Anything that is not a positive number falls back to 30.
    return ok && n > 0 ? n : 30;
}

// Runs a program to its end and returns its output. The checks do not stop the caller, so after a
// failure it still gets whatever was printed. The default limit is five minutes.
QByteArray runTool(const QString& program, const QStringList& args, int ms = 300000)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(ms)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

bool plainText(const QString& s)
{
    // Control characters other than tab and line feed, and the code units from U+FFFE up, make a
    // name unfit for the openpyxl comparison. Text like "_x0041_" does count as plain, so it has
    // to be read back unchanged.
    for (QChar c : s)
        if ((c.unicode() < 0x20 && c != u'\t' && c != u'\n') || c.unicode() >= 0xFFFE)
            return false;
    return true;
}

} // namespace

TEST(RatesRandom, EveryRowPriceAndResourceWhereTheUserPutIt)
{
    test::TempDir out;
    QStringList files;
    QVector<Expected> expected;
    QVector<QStringList> names;  // column B of each exported file, from row 3
    QStringList brigadeFiles, brigadeBases;
    QVector<QList<QStringList>> brigadeLinks;
    const int first = qEnvironmentVariableIsSet("VORT_RATES_SEED") ? qEnvironmentVariableIntValue("VORT_RATES_SEED") : 1;
    // A single seed replaces the whole range, which repeats one failing session alone.
    const int count = qEnvironmentVariableIsSet("VORT_RATES_SEED") ? 1 : seedCount();
    for (int seed = first; seed < first + count; ++seed) {
        Session s(seed);
        s.run(14);
        if (::testing::Test::HasFatalFailure())
            return;
        if (s.stored().isEmpty())
            continue;
        s.tools->ToolXlsRasClick();
        // The session's temporary home ends with this pass of the loop, so whatever the later
        // checks need is copied into out.
        const QString file = out.file(QString("seed%1.xlsx").arg(seed));
        ASSERT_TRUE(QFile::copy(s.dayFile(), file));
        files << file;
        expected << s.expectedImport();
        QStringList b;
        const QVector<MRow> rows = s.stored();
        for (const MRow& r : rows) {
            b << r.name.trimmed();
            // Every resource has a row of its own but a first one that is only a material price.
            bool first = true;
            for (const QStringList& m : s.res) {
                if (m[0] != r.rec)
                    continue;
                // A first nameless resource shares the row of its rate and adds no line. Any other
                // one adds a line, with an empty text if it has no name.
                if (!(first && m[1].isEmpty()))
                    b << m[1].trimmed();
                first = false;
            }
        }
        names << b;

        // The brigade sheet of the list as it ends, with the base it belongs to and its prices.
        s.panel->spdRasBrigClick(true);
        // Writes to the same day file as the export above, which is why that one was copied
        // before.
        s.tools->ToolXlsRasClick();
        const QString sheet = out.file(QString("brigade%1.xlsx").arg(seed));
        ASSERT_TRUE(QFile::copy(s.dayFile(), sheet));
        brigadeFiles << sheet;
        // Kept with the copy of the base, so that after each conversion the links can be compared
        // with the state at export.
        brigadeLinks << s.price.rows("SELECT id, ifnull(link,'') FROM price1 ORDER BY id");
        const QString base = out.file(QString("price%1.db").arg(seed));
        ASSERT_TRUE(QFile::copy(s.home.file("Sp/price.db"), base));
        brigadeBases << base;
    }
    // Sessions that end with an empty list give no file, so this guards against a run that checks
    // next to nothing: 30 seeds must leave at least 20 files. For a single seed the integer
    // division gives 0.
    ASSERT_GE(files.size(), count * 2 / 3);

    // openpyxl opens every file; names without characters it leaves escaped read as written.
    const QByteArray json = runTool(
        "/usr/bin/python3",
        QStringList{"-c", "import json,sys,openpyxl\n"
                          "out=[]\n"
                          "for f in sys.argv[1:]:\n"
                          "  ws=openpyxl.load_workbook(f).worksheets[0]\n"
                          "  col=[]\n"
                          "  for r in range(3, ws.max_row+1):\n"
                          "    a=ws.cell(row=r,column=1).value\n"
                          "    if isinstance(a,str) and a.startswith('Примечание'): break\n"
                          "    col.append([a, ws.cell(row=r,column=2).value])\n"
                          "  out.append(col)\n"
                          "print(json.dumps(out))\n"} +
            files);
    const QJsonArray books = QJsonDocument::fromJson(json).array();
    ASSERT_EQ(books.size(), files.size());
    for (int i = 0; i < files.size(); ++i) {
        QJsonArray col = books[i].toArray();
        // A nameless resource keeps its "м" in column A, so only rows with both cells empty are
        // removed here.
        while (!col.isEmpty() && col.last().toArray()[0].isNull() && col.last().toArray()[1].isNull())
            col.removeLast();  // the empty row before the note
        ASSERT_EQ(col.size(), names[i].size()) << files[i].toStdString();
        for (int r = 0; r < col.size(); ++r)
            if (plainText(names[i][r]))
                EXPECT_EQ(col[r].toArray()[1].toString(), names[i][r]) << files[i].toStdString() << " row " << r + 3;
    }

    // LibreOffice's own .xlsx and .xls of every file import into the same rows and resources.
    const QString profile = "-env:UserInstallation=file://" + out.file("lo");
    // Both formats are made from the same exports, each in its own folder, because file names
    // differ by extension alone.
    for (const auto& [filter, ext] : {std::pair<QString, QString>{"xls:MS Excel 97", "xls"},
                                      std::pair<QString, QString>{"xlsx:Calc MS Excel 2007 XML", "xlsx"}}) {
        const QString dir = out.file("lo-" + ext);
        // All lists and brigade sheets go into one call, so LibreOffice starts once per format.
        runTool("soffice",
                QStringList{"--headless", "--norestore", profile, "--convert-to", filter, "--outdir", dir} + files + brigadeFiles);
        for (int i = 0; i < files.size(); ++i) {
            const QString conv = QDir(dir).filePath(QFileInfo(files[i]).completeBaseName() + "." + ext);
            SCOPED_TRACE(conv.toStdString());
            ASSERT_TRUE(QFile::exists(conv));
            // The expectation is the one computed from the session's model, not a reading of the
            // original file, so an error common to both readings would not hide.
            const Expected got = Session::dumpOf(readRasFile(conv));
            EXPECT_EQ(got.rates, expected[i].rates);
            EXPECT_EQ(got.resources, expected[i].resources);
        }
        // The brigade sheets keep their keys: every price goes back to its own rate.
        for (int i = 0; i < brigadeFiles.size(); ++i) {
            const QString conv = QDir(dir).filePath(QFileInfo(brigadeFiles[i]).completeBaseName() + "." + ext);
            SCOPED_TRACE(conv.toStdString());
            SqlDb db;
            db.open(brigadeBases[i]);
            // The same base serves both formats. Emptying the links first keeps the values of the
            // first pass from making the second look right.
            db.exec("UPDATE price1 SET link = NULL");
            const BrigadeImport r = updateBrigadePrices(db, readRasFile(conv));
            EXPECT_TRUE(r.unmatched.isEmpty()) << r.unmatched.join('\n').toStdString();
            EXPECT_EQ(db.rows("SELECT id, ifnull(link,'') FROM price1 ORDER BY id"), brigadeLinks[i]);
        }
    }
}
