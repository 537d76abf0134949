// The movement grid over a book of many rows, seen through the window's own model: every row
// scrolled through, its order and texts, the totals and the balance against an exact model of the
// book kept by the test (kopecks as integers), across random books and random filter sequences,
// edits and deletions.
#include "stock/cash/tests/CashFixture.h"
#include "stock/cash/ui/KassaBook_frame.h"
#include "platform/StoredName.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <random>

using namespace cashtest;

namespace {

const QStringList kAmountColumns = {"incoming", "my_salary", "material", "transport", "salary_workers", "other"};

// One amount cell as stored, with what it is worth.
struct Amount {
    QString text;       // empty: no amount
    qint64 kopecks = 0;
    bool bad = false;   // text that is no number
};

// A cash row as the base holds it.
struct Movement {
    qint64 id = 0;
    QDate date;         // invalid: stored without a date
    std::array<Amount, 6> amounts;
    QString note, customer, object, key;  // customer and object as stored
    QString dateKey() const { return date.isValid() ? numtext::dateKey(date) : QString(); }
};

// The amount texts users and the phone leave in the book, each with its exact worth.
Amount randomAmount(std::mt19937& rng)
{
    std::uniform_int_distribution<qint64> worth(1, 25'000'000);
    const qint64 k = worth(rng);
    const QString whole = QString::number(k / 100);
    const QString cents = QStringLiteral("%1").arg(k % 100, 2, 10, QChar(u'0'));
    switch (std::uniform_int_distribution<int>(0, 19)(rng)) {
    case 0:
        return {QString::number(k / 100), (k / 100) * 100};
    case 1:
        return {whole + u'.' + cents, k};
    case 2: {
        // Grouped by a blank, as a copied figure comes.
        QString g = whole;
        for (int i = g.size() - 3; i > 0; i -= 3)
            g.insert(i, u' ');
        return {g + u',' + cents, k};
    }
    case 3:
        return {u'-' + whole + u',' + cents, -k};
    case 4:
        return {QStringLiteral("сто"), 0, true};
    case 5:
        return {whole + u',' + cents.left(1), (k / 100) * 100 + (k % 100) / 10 * 10};
    default:
        return {whole + u',' + cents, k};
    }
}

struct Book {
    std::map<qint64, Movement> rows;
    QStringList customers;                    // as stored
    std::map<QString, QStringList> objects;   // stored customer -> stored objects
};

Book makeBook(CashHome& h, std::mt19937& rng, int count)
{
    Book b;
    b.customers = {QStringLiteral("Иванов"), QStringLiteral("ООО `Ромашка`"), QStringLiteral("Петров П.П."),
                   QStringLiteral("Сидоров"), QStringLiteral("ИП Кузнецов")};
    b.objects[b.customers[0]] = {QStringLiteral("Дом"), QStringLiteral("Баня")};
    b.objects[b.customers[1]] = {QStringLiteral("Офис `Центр`")};
    b.objects[b.customers[2]] = {QStringLiteral("Дача"), QStringLiteral("Гараж"), QStringLiteral("Квартира")};
    b.objects[b.customers[3]] = {QStringLiteral("Дом")};
    b.objects[b.customers[4]] = {QStringLiteral("Склад")};
    SqlDb& db = h.cash();
    SqlTransaction t(db);
    for (const QString& c : b.customers) {
        db.exec("INSERT INTO customer (fio) VALUES (?)", {c});
        for (const QString& o : b.objects[c])
            db.exec("INSERT INTO object (object, fio) VALUES (?, ?)", {o, c});
    }
    SqlStmt ins = db.prepare(
        "INSERT INTO cash (date, incoming, my_salary, material, transport, salary_workers, other, note, customer, "
        "object, month, year, date_compare, cheki) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    for (int i = 0; i < count; ++i) {
        Movement m;
        // Three years, many rows on one day; now and then an old row without a date.
        if (pick(100) > 0)
            m.date = QDate(2024, 1, 1).addDays(pick(3 * 365));
        const int shape = pick(20);  // mostly one amount; a few none, a few two (old books)
        const int first = pick(6);
        if (shape > 0)
            m.amounts[size_t(first)] = randomAmount(rng);
        if (shape == 1)
            m.amounts[size_t((first + 1 + pick(5)) % 6)] = randomAmount(rng);
        m.note = QStringLiteral("Запись %1").arg(i);
        m.customer = b.customers[size_t(pick(int(b.customers.size())))];
        const QStringList& objs = b.objects[m.customer];
        m.object = objs[pick(int(objs.size()))];
        if (pick(6) == 0)
            m.key = QStringLiteral("k%1").arg(i);
        QVariantList v{m.date.isValid() ? numtext::shortDate(m.date) : QString()};
        for (const Amount& a : m.amounts)
            v << (a.text.isEmpty() && pick(2) ? QVariant() : QVariant(a.text));
        v << m.note << m.customer << m.object << (m.date.isValid() ? QString::number(m.date.month()) : QString())
          << (m.date.isValid() ? QString::number(m.date.year()) : QString())
          << (m.date.isValid() ? QVariant(m.dateKey()) : QVariant()) << m.key;
        ins.bindAll(v).exec();
        ins.reset();
        m.id = db.lastInsertId();
        b.rows[m.id] = m;
    }
    // Rows deleted before the window opens leave gaps in the ids.
    for (auto it = b.rows.begin(); it != b.rows.end();) {
        if (pick(10) == 0) {
            db.exec("DELETE FROM cash WHERE _id=?", {it->first});
            it = b.rows.erase(it);
        } else {
            ++it;
        }
    }
    t.commit();
    return b;
}

// What the listing selects: the party alone (a party clicked) or every filter of the book.
struct Filter {
    QString customer, object;  // stored
    int category = 0;
    bool partyOnly = false;
    TKassaState state;
};

bool matches(const Movement& m, const Filter& f)
{
    if (!f.customer.isEmpty() && m.customer != f.customer)
        return false;
    if (!f.object.isEmpty() && m.object != f.object)
        return false;
    if (f.partyOnly)
        return true;
    // "column > 0" on a text column compares texts.
    if (f.category > 0 && !(m.amounts[size_t(f.category - 1)].text.toUtf8() > QByteArray("0")))
        return false;
    const TKassaState& k = f.state;
    if (k.dateMode == TKassaState::DateMode::Month && (!m.date.isValid() || m.date.month() != k.month))
        return false;
    if (k.dateMode == TKassaState::DateMode::Period) {
        if (!m.date.isValid() || m.dateKey() < k.periodBegin)
            return false;
        if (!k.periodEnd.isEmpty() && m.dateKey() > k.periodEnd)
            return false;
    }
    if (!k.year.isEmpty() && (!m.date.isValid() || QString::number(m.date.year()) != k.year))
        return false;
    return true;
}

// The listing in the book's order: date key (a row without one first), then id.
std::vector<qint64> listing(const Book& b, const Filter& f)
{
    std::vector<qint64> ids;
    for (const auto& [id, m] : b.rows)
        if (matches(m, f))
            ids.push_back(id);
    std::stable_sort(ids.begin(), ids.end(), [&](qint64 x, qint64 y) {
        return b.rows.at(x).dateKey() < b.rows.at(y).dateKey();
    });
    return ids;
}

QString moneyText(qint64 kopecks) { return numtext::fmtGrouped(static_cast<long double>(kopecks) / 100); }

struct Window {
    CashHome& h;
    ::TKassaBook& f;
    Book& book;
    std::vector<qint64> shown;  // the listing the window should show, in order
    Filter filter;
    bool dateTyped = false;
    bool typingRow = false;  // the empty listing shows a dated row to type into

    QAbstractItemModel* model() const { return f.GridRashod->model(); }

    // The filter the book now applies, as its own fields say.
    void listed(bool partyOnly)
    {
        const TCashBook& b = f.book();
        filter.customer = storedName(b.LabelZakaz);
        filter.object = storedName(b.LabelObject);
        filter.category = partyOnly ? 0 : b.FiltrCategory;
        filter.partyOnly = partyOnly;
        filter.state = b.kassaState();
        shown = listing(book, filter);
        typingRow = shown.empty() && !partyOnly && !filter.customer.isEmpty() && !filter.object.isEmpty();
    }

    // Every row scrolled through and compared, then the totals and the balance.
    void check(const std::string& step)
    {
        SCOPED_TRACE(step);
        QAbstractItemModel* m = model();
        if (shown.empty()) {
            ASSERT_EQ(m->rowCount(), 1);
            EXPECT_TRUE(m->index(0, ColId).data(Qt::EditRole).toString().isEmpty());
        } else {
            ASSERT_EQ(m->rowCount(), int(shown.size()));
        }
        std::array<qint64, 6> sums{};
        for (int i = 0; i < int(shown.size()); ++i) {
            if (i % 25 == 0)
                f.GridRashod->scrollTo(m->index(i, ColDate));
            const Movement& r = book.rows.at(shown[size_t(i)]);
            auto cell = [&](int c) { return m->index(i, c).data(Qt::EditRole).toString(); };
            ASSERT_EQ(cell(ColId), QString::number(r.id)) << "row " << i;
            EXPECT_EQ(cell(ColDate), r.date.isValid() ? numtext::shortDate(r.date) : QString()) << i;
            EXPECT_EQ(cell(ColKey), r.key) << i;
            EXPECT_EQ(cell(ColNote), r.note) << i;
            EXPECT_EQ(cell(ColCustomer), shownName(r.customer)) << i;
            EXPECT_EQ(cell(ColObject), shownName(r.object)) << i;
            for (int c = 0; c < 6; ++c) {
                const bool inView = filter.category == 0 || filter.category == c + 1;
                const Amount& a = r.amounts[size_t(c)];
                EXPECT_EQ(cell(ColIncoming + c), inView ? a.text : QString()) << i << " col " << c;
                if (inView && !a.text.isEmpty())
                    sums[size_t(c)] += a.kopecks;
            }
        }
        const TCashBook& b = f.book();
        qint64 expenses = 0;
        for (int c = 0; c < 6; ++c) {
            EXPECT_LT(std::fabs(double(b.sums[size_t(c)] * 100 - sums[size_t(c)])), 1e-6) << "sum " << c;
            EXPECT_EQ(f.StrGridItigo->item(0, c)->text(), moneyText(sums[size_t(c)])) << "sum " << c;
            if (c > 0)
                expenses += sums[size_t(c)];
        }
        EXPECT_EQ(f.StrGridItigo->item(0, ItExpenses)->text(), moneyText(expenses));
        EXPECT_EQ(f.StrGridItigo->item(0, ItRest)->text(), moneyText(sums[0] - expenses));
        // The period in days between the first and the last row; an empty listing of one party
        // and object shows a dated row to type into. A typed date leaves it until the next total.
        QString days;
        if (!shown.empty()) {
            const QDate a = book.rows.at(shown.front()).date, z = book.rows.at(shown.back()).date;
            if (a.isValid() && z.isValid())
                days = QString::number(a.daysTo(z));
        } else if (typingRow) {
            days = QStringLiteral("0");
        }
        if (!dateTyped)
            EXPECT_EQ(f.StrGridItigo->item(0, ItDays)->text(), days);
        dateTyped = false;

        // The balance: every row of the party, every column, whatever the other filters.
        qint64 balance = 0;
        for (const auto& [id, r] : book.rows) {
            if ((!filter.customer.isEmpty() && r.customer != filter.customer) ||
                (!filter.object.isEmpty() && r.object != filter.object))
                continue;
            for (int c = 0; c < 6; ++c)
                if (!r.amounts[size_t(c)].bad)
                    balance += c == 0 ? r.amounts[size_t(c)].kopecks : -r.amounts[size_t(c)].kopecks;
        }
        EXPECT_EQ(b.EditLastBalanceVisible, balance != 0);
        if (balance != 0)
            EXPECT_EQ(f.EditLastBalance->text(), moneyText(balance));
    }

    int pick(std::mt19937& rng, int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    // A random row that takes an amount edit: dated, with one amount shown.
    std::optional<std::pair<int, int>> editable(std::mt19937& rng)
    {
        for (int tries = 0; tries < 50 && !shown.empty(); ++tries) {
            const int i = pick(rng, int(shown.size()));
            const Movement& r = book.rows.at(shown[size_t(i)]);
            if (!r.date.isValid())
                continue;
            int col = -1, count = 0;
            for (int c = 0; c < 6; ++c)
                if ((filter.category == 0 || filter.category == c + 1) && !r.amounts[size_t(c)].text.isEmpty()) {
                    col = c;
                    ++count;
                }
            if (count == 1)
                return std::make_pair(i, col);
        }
        return std::nullopt;
    }
};

void click(QAbstractButton* b) { b->click(); }

void pickCombo(QComboBox* box, int index)
{
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

void runWalk(unsigned seed, int rows, int steps)
{
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    CashHome h;
    h.mainCustomer.clear();
    Book book = makeBook(h, rng, rows);
    ::TKassaBook f(h.env(), {});
    f.resize(1200, 700);
    f.show();
    f.FrameEnter();
    Window w{h, f, book, {}, {}, false, false};
    w.listed(false);
    w.check("opened");
    // The year list: each year once, in the order the book first mentions it.
    std::map<qint64, QString> firstOfYear;
    for (const auto& [id, r] : book.rows)
        if (r.date.isValid() && std::none_of(firstOfYear.begin(), firstOfYear.end(), [&](const auto& y) {
                return y.second == QString::number(r.date.year());
            }))
            firstOfYear[id] = QString::number(r.date.year());
    QStringList years{QStringLiteral("Год")};
    for (const auto& [id, y] : firstOfYear)
        years << y;
    EXPECT_EQ(f.book().ComboBoxYearItems, years);

    for (int s = 0; s < steps && !testing::Test::HasFatalFailure(); ++s) {
        std::string what;
        bool partyOnly = false;
        switch (w.pick(rng, 9)) {
        case 0: {
            const int i = w.pick(rng, f.ListBox1->count());
            f.ListBox1->setCurrentRow(i);
            Q_EMIT f.ListBox1->itemClicked(f.ListBox1->item(i));
            what = "customer " + std::to_string(i);
            partyOnly = true;
            break;
        }
        case 1:
            if (f.ListBox2->count() == 0)
                continue;
            {
                const int i = w.pick(rng, f.ListBox2->count());
                Q_EMIT f.ListBox2->itemClicked(f.ListBox2->item(i));
                what = "object " + std::to_string(i);
                partyOnly = true;
            }
            break;
        case 2: {
            const int c = w.pick(rng, 7);
            click(f.FiltrCategory->button(c));
            what = "category " + std::to_string(c);
            break;
        }
        case 3: {
            const int m = w.pick(rng, 13), y = w.pick(rng, f.ComboBoxYear->count());
            f.ComboBoxYear->setCurrentIndex(y);
            pickCombo(f.ComboBoxMonth, m);
            what = "month " + std::to_string(m) + " year " + std::to_string(y);
            break;
        }
        case 4: {
            const QDate a = QDate(2023, 12, 1).addDays(w.pick(rng, 3 * 365 + 60));
            f.DateEnd->setDate(a.addDays(w.pick(rng, 400)));
            f.DateBegin->setDate(a);
            click(f.ButtonFilterP);
            what = "period from " + a.toString(Qt::ISODate).toStdString();
            break;
        }
        case 5:
            click(f.ButtonClearZakaz);
            what = "clear all";
            break;
        case 6: {
            // An amount typed into a row somewhere down the grid: it stays where it is.
            const auto e = w.editable(rng);
            if (!e)
                continue;
            const auto [row, c] = *e;
            const QModelIndex at = w.model()->index(row, ColIncoming + c);
            f.GridRashod->scrollTo(at);
            const Amount a = randomAmount(rng);
            if (a.bad || a.kopecks < 0)
                continue;
            ASSERT_TRUE(w.model()->setData(at, a.text));
            QApplication::processEvents();
            Movement& m = book.rows.at(w.shown[size_t(row)]);
            m.amounts[size_t(c)] = a;
            m.amounts[size_t(c)].text.replace(u'.', u',');
            what = "amount of row " + std::to_string(row);
            w.check(what);
            continue;
        }
        case 7: {
            // A date typed into a row: the row keeps its place until the book is listed again.
            const auto e = w.editable(rng);
            if (!e)
                continue;
            const int row = e->first;
            const QDate d = QDate(2024, 1, 1).addDays(w.pick(rng, 3 * 365));
            const QModelIndex at = w.model()->index(row, ColDate);
            f.GridRashod->scrollTo(at);
            ASSERT_TRUE(w.model()->setData(at, numtext::shortDate(d)));
            QApplication::processEvents();
            book.rows.at(w.shown[size_t(row)]).date = d;
            w.dateTyped = true;
            what = "date of row " + std::to_string(row);
            w.check(what);
            continue;
        }
        case 8: {
            if (w.shown.empty())
                continue;
            const int row = w.pick(rng, int(w.shown.size()));
            f.GridRashod->setCurrentIndex(w.model()->index(row, ColNote));
            h.msgs.answers = {Answer::Yes};
            click(f.ButtonDel);
            book.rows.erase(w.shown[size_t(row)]);
            w.shown.erase(w.shown.begin() + row);
            w.typingRow = false;
            what = "deleted row " + std::to_string(row);
            w.check(what);
            continue;
        }
        }
        w.listed(partyOnly);
        w.check(std::to_string(s) + ": " + what);
    }
}

} // namespace

// Random books and filter walks: a large book (the grid reads it a window at a time, the window
// is refilled many times) and small ones where filters often leave nothing.
TEST(KassaWindow, RandomBooksAndFiltersShowTheModelsRowsOrderAndSums)
{
    runWalk(7401, 6000, 14);
    for (unsigned seed : {7402u, 7403u, 7404u})
        runWalk(seed, 250, 40);
}

// Edits while scrolled far down the whole book: the edited row stays in its place with its new
// texts, the totals follow, a deletion closes the gap, and listing again puts the row in order.
TEST(KassaWindow, EditsWhileScrolledKeepTheRowInPlaceAndMoveTheTotals)
{
    std::mt19937 rng(7410);
    CashHome h;
    h.mainCustomer.clear();
    Book book = makeBook(h, rng, 3000);
    ::TKassaBook f(h.env(), {});
    f.resize(1200, 700);
    f.show();
    f.FrameEnter();
    Window w{h, f, book, {}, {}, false, false};
    w.listed(false);
    ASSERT_GT(w.shown.size(), 2500u);

    // A row far down with one amount: its amount and then its date change.
    int row = 2000;
    int col = -1;
    for (; row < int(w.shown.size()); ++row) {
        const Movement& r = book.rows.at(w.shown[size_t(row)]);
        int n = 0;
        for (int c = 0; c < 6; ++c)
            if (!r.amounts[size_t(c)].text.isEmpty()) {
                col = c;
                ++n;
            }
        if (n == 1 && r.date.isValid() && !r.amounts[size_t(col)].bad)
            break;
    }
    ASSERT_LT(row, int(w.shown.size()));
    const qint64 id = w.shown[size_t(row)];
    const QModelIndex amount = w.model()->index(row, ColIncoming + col);
    f.GridRashod->scrollTo(amount);
    ASSERT_TRUE(w.model()->setData(amount, "12345.67"));
    QApplication::processEvents();
    book.rows.at(id).amounts[size_t(col)] = {QStringLiteral("12345,67"), 1234567};
    EXPECT_EQ(h.cash().scalar("SELECT " + kAmountColumns[col] + " FROM cash WHERE _id=?", {id}).toString(),
              "12345,67");
    w.check("amount typed");

    // The earliest date of all: the row would list first, but stays where it was typed.
    ASSERT_TRUE(w.model()->setData(w.model()->index(row, ColDate), "01.01.2020"));
    QApplication::processEvents();
    book.rows.at(id).date = QDate(2020, 1, 1);
    w.dateTyped = true;
    EXPECT_EQ(w.model()->index(row, ColId).data().toString(), QString::number(id));
    EXPECT_EQ(h.cash().scalar("SELECT date_compare FROM cash WHERE _id=?", {id}).toString(), "20200101");
    w.check("date typed");

    // Deleting a row further down: the next row takes its place, the totals drop.
    const int gone = row + 300;
    f.GridRashod->setCurrentIndex(w.model()->index(gone, ColNote));
    h.msgs.answers = {Answer::Yes};
    f.ButtonDel->click();
    book.rows.erase(w.shown[size_t(gone)]);
    w.shown.erase(w.shown.begin() + gone);
    w.check("row deleted");

    // Listed again, the row takes its place by date: after the undated rows, before the rest.
    f.ButtonClearZakaz->click();
    w.listed(false);
    w.check("listed again");
    const auto at = std::find(w.shown.begin(), w.shown.end(), id);
    ASSERT_NE(at, w.shown.end());
    for (auto it = w.shown.begin(); it != at; ++it)
        EXPECT_FALSE(book.rows.at(*it).date.isValid());
}
