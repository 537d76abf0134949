/*
 * Runs the cash book: lists entries by party, category and dates, totals them, books edits,
 * receipts and purchases, and produces the report. A choice of party or filter becomes a where
 * clause with bound values, GridRashod loads it, and Calc then fills the totals, the balance and
 * the cursor. TCashRows keeps ids and parsed amounts for the whole listing, but texts mostly for
 * rows looked at or edited. Calc moves Row and Col, so commands that keep a selection restore it
 * afterwards. Date filters live in the kassa state, which may be shared, and changed() tells the
 * view to refresh.
 */
#include "stock/cash/CashBook.h"
#include "stock/cash/MobileMerge.h"

#include "sheetdocs/writers/ExportPipeline.h"
#include "platform/FileUtil.h"
#include "dbstore/SettingKeys.h"
#include "dbstore/Settings.h"
#include "sheetdocs/cashreport/KassaSheet.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/NumText.h"
#include "parties/PartyRules.h"
#include "parties/PartyStore.h"
#include "platform/StoredName.h"
#include "dbstore/Schema.h"
#include "platform/Services.h"
#include "platform/Sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vort::stock::cash {

namespace {

const QString kWarn = QStringLiteral("Предупреждение");
const QString kDelete = QStringLiteral("Удаление");
const QString kNeedParty = QStringLiteral("Выберите заказчика и объект");

// The cash columns in grid order, as every read selects them.
const QString kCashSelect = QStringLiteral(
    "SELECT cheki, date, incoming, my_salary, material, transport, salary_workers, other, note, customer, object, "
    "_id FROM cash WHERE ");

// The order is that of the grid columns from ColIncoming to ColOther and of the category items
// after "Все". Index 0 is the one income column; the balance subtracts the other five.
const QStringList kCategoryColumns = {QStringLiteral("incoming"),  QStringLiteral("my_salary"),
                                      QStringLiteral("material"),  QStringLiteral("transport"),
                                      QStringLiteral("salary_workers"), QStringLiteral("other")};

// Ordered as the cash base's customer index keeps one customer's rows.
QString listingSql(const QString& where)
{
    // The id settles the order of entries that share a day, so a reload lists them the same way.
    return kCashSelect + where + QStringLiteral(" ORDER BY date_compare, _id");
}

// A blank or unreadable text gives an invalid date, which callers test before using it as a period
// bound.
QDate rowDate(const CashRow& r) { return numtext::fromShortDate(r[ColDate].trimmed()); }

QString errorText(const std::exception& e)
{
    if (const auto* a = dynamic_cast<const AppError*>(&e))
        return a->message();
    return QString::fromUtf8(e.what());
}

} // namespace

// Positions match the grid columns, so a column number can index this list when a message names a
// column. Column 0 holds the receipt key and has no caption.
const QStringList& cashHeaders()
{
    static const QStringList h = {QString(),           QStringLiteral("Дата"),      QStringLiteral("Приход"),
                                  QStringLiteral("Моя з/п"), QStringLiteral("Материал"), QStringLiteral("Транспорт"),
                                  QStringLiteral("З/п рабочим"), QStringLiteral("Прочее"), QStringLiteral("Примечание"),
                                  QStringLiteral("Заказчики"), QStringLiteral("Объекты"), QStringLiteral("Id")};
    return h;
}

const QStringList& chekHeaders()
{
    static const QStringList h = {QString(), QStringLiteral("Дата"), QStringLiteral("Наименование"),
                                  QStringLiteral("Ед. изм."), QStringLiteral("Кол-во"), QStringLiteral("Цена"),
                                  QStringLiteral("Сумма"), QStringLiteral("id")};
    return h;
}

const QStringList& itogoHeaders()
{
    static const QStringList h = {QStringLiteral("Приход"),   QStringLiteral("Моя з/п"),  QStringLiteral("Материал"),
                                  QStringLiteral("Транспорт"), QStringLiteral("З/п рабочим"), QStringLiteral("Прочее"),
                                  QStringLiteral("Расходы"),  QStringLiteral("Остаток"),  QStringLiteral("Доход"),
                                  QStringLiteral("Период (дн.)")};
    return h;
}

// Item n stands for category n, whose amount sits in grid column n + 1: "Материал" is item 3 and
// grid column 4. Item 0 means no category filter.
const QStringList& categoryItems()
{
    static const QStringList h = {QStringLiteral("Все"),       QStringLiteral("Приход"),   QStringLiteral("Моя з/п"),
                                  QStringLiteral("Материал"),  QStringLiteral("Транспорт"), QStringLiteral("З/п рабочим"),
                                  QStringLiteral("Прочее")};
    return h;
}

// The caption takes position 0, so the index of a month is its calendar number and filterByMonth
// can use it directly.
const QStringList& monthItems()
{
    static const QStringList h = {QStringLiteral("Месяц"),   QStringLiteral("Январь"), QStringLiteral("Февраль"),
                                  QStringLiteral("Март"),    QStringLiteral("Апрель"), QStringLiteral("Май"),
                                  QStringLiteral("Июнь"),    QStringLiteral("Июль"),   QStringLiteral("Август"),
                                  QStringLiteral("Сентябрь"), QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"),
                                  QStringLiteral("Декабрь")};
    return h;
}

const QStringList& currencyItems()
{
    static const QStringList h = {QStringLiteral("Рубль РФ"), QStringLiteral("Доллар США"), QStringLiteral("Гривна"),
                                  QStringLiteral("Белорусский рубль"), QStringLiteral("Тенге")};
    return h;
}

// An index outside the list falls back to the first mark.
QString currencyMark(int item)
{
    static const QStringList m = {QStringLiteral("р."), QStringLiteral("$"), QStringLiteral("грн."),
                                  QStringLiteral("Br"), QStringLiteral("тг.")};
    return m.value(item, m.first());
}

// Gives an empty name for the key, party and id columns, which are not edited through the grid.
// Column 4 less ColIncoming, which is 2, picks entry 2 of the category list, "material".
QString cashColumnOf(int gridCol)
{
    if (gridCol == ColDate)
        return QStringLiteral("date");
    if (gridCol >= ColIncoming && gridCol <= ColOther)
        return kCategoryColumns[gridCol - ColIncoming];
    if (gridCol == ColNote)
        return QStringLiteral("note");
    return {};
}

// The parts are not padded, so 1 December and 11 February both begin with "112". newReceiptKey
// therefore checks that a key is free before handing it out.
QString receiptKey(const QDate& day, const QTime& time)
{
    return QString::number(day.day()) + QString::number(day.month()) + QString::number(day.year()) +
           QString::number(time.hour()) + QString::number(time.minute()) + QString::number(time.second()) +
           QString::number(time.msec());
}

std::optional<long double> amountOf(const QString& text)
{
    // Most stored amounts are plain ("1250", "12,5"): read them without the general parser's copy.
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    const bool neg = n > 0 && p[0] == u'-';
    if (neg)
        ++i;
    // Digits before the separator build whole, those after it build frac with a shrinking scale:
    // "12,5" gives 12, then 5 × 0.1, together 12.5.
    long double whole = 0, frac = 0, scale = 1;
    bool digits = false, sep = false;
    for (; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c >= u'0' && c <= u'9') {
            digits = true;
            if (sep) {
                scale /= 10;
                frac += (c - u'0') * scale;
            } else {
                whole = whole * 10 + (c - u'0');
            }
        } else if ((c == u',' || c == u'.') && !sep) {
            sep = true;
        } else {
            // Anything beyond a leading minus, digits and one separator sends the whole text to
            // the general parser, whatever has been gathered so far.
            return numtext::parse(text);
        }
    }
    // Covers empty text, a lone minus and a lone separator, which hold no digit to build an amount
    // from.
    if (!digits)
        return numtext::parse(text);
    return neg ? -(whole + frac) : whole + frac;
}

namespace {

// amountOf over stored UTF-8 bytes: plain amounts need no QString.
std::optional<long double> amountOfUtf8(std::string_view t)
{
    // The steps must stay the same as in amountOf, because loaded rows are read here and edited
    // rows there, and both feed the same totals. Comparing single bytes works because digits,
    // minus and separators are ASCII in UTF-8.
    const size_t n = t.size();
    size_t i = 0;
    const bool neg = n > 0 && t[0] == '-';
    if (neg)
        ++i;
    long double whole = 0, frac = 0, scale = 1;
    bool digits = false, sep = false;
    for (; i < n; ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            if (sep) {
                scale /= 10;
                frac += (c - '0') * scale;
            } else {
                whole = whole * 10 + (c - '0');
            }
        } else if ((c == ',' || c == '.') && !sep) {
            sep = true;
        } else {
            return amountOf(QString::fromUtf8(t.data(), qsizetype(n)));
        }
    }
    if (!digits)
        return amountOf(QString::fromUtf8(t.data(), qsizetype(n)));
    return neg ? -(whole + frac) : whole + frac;
}

// A row of kCashSelect as the grid shows it: with a category only that amount column.
CashRow shownRow(const SqlStmt& st, int category)
{
    CashRow r;
    for (int c = 0; c < CashColCount; ++c) {
        // The amounts of other categories are left empty in the cells although the row in the base
        // may hold them.
        if (category > 0 && c >= ColIncoming && c <= ColOther && c != category + 1)
            continue;
        r[c] = st.text(c);
    }
    // Parties are kept in a stored spelling; the grid holds the shown one, and writes and queries
    // turn it back with storedName.
    r[ColCustomer] = vort::shownName(r[ColCustomer]);
    r[ColObject] = vort::shownName(r[ColObject]);
    return r;
}

constexpr int kWindowRows = 64;       // rows read together when one is looked at
constexpr size_t kWindowKeep = 4096;  // rows kept for showing before the window is read afresh

} // namespace

void TCashRows::load(SqlDb& db, const QString& where, const QVariantList& values, int category, Listing listing)
{
    // Drops the previous listing together with its edited rows, so anything not yet written to the
    // base is gone after a load.
    clear();
    db_ = &db;
    category_ = category;
    balance_ = 0;
    // The whole book: its order and amounts come off the date index alone. A party: its index
    // gives the order and the rows are read anyway, so their texts are kept for showing. Other
    // filters would make SQLite walk the date index and look every row up, so their rows are read
    // from the table and sorted instead.
    const bool texts = listing == Listing::Party;
    // In SQLite a unary plus before a column keeps an index from serving that term, which is what
    // forces the sort for filtered listings.
    const QString order = listing == Listing::Filtered ? QStringLiteral(" ORDER BY +date_compare, _id")
                                                       : QStringLiteral(" ORDER BY date_compare, _id");
    SqlStmt st = db.prepare(
        (texts ? kCashSelect
               : QStringLiteral("SELECT _id, incoming, my_salary, material, transport, salary_workers, other FROM cash "
                                "WHERE ")) +
        where + order);
    // The two statements place their columns differently: the full one has the id and amounts at
    // their grid positions, the short one has the id at 0 and the amounts from 1.
    const int idCol = texts ? int(ColId) : 0, firstAmount = texts ? int(ColIncoming) : 1;
    st.bindAll(values);
    // Marks an amount that is present but unreadable, so sums can report it later without reading
    // the text again. An empty cell is skipped before this and is not reported.
    constexpr long double nan = std::numeric_limits<long double>::quiet_NaN();
    while (st.step()) {
        Entry e;
        e.id = st.int64(idCol);
        for (int c = 0; c < 6; ++c) {
            const std::string_view t = st.bytes(firstAmount + c);
            if (t.empty())
                continue;
            const auto v = amountOfUtf8(t);
            // Income adds and the five expenses subtract: 1000 incoming, 300 material and 50
            // transport leave 650. This runs before the category test, so the balance counts every
            // amount column even when the grid shows one.
            if (v)
                balance_ += c == 0 ? *v : -*v;
            // The grid shows only the chosen category's column.
            if (category <= 0 || c == category - 1)
                e.amounts[size_t(c)] = v ? *v : nan;
        }
        if (texts && window_.size() < kWindowKeep)
            window_.emplace(e.id, shownRow(st, category));
        entries_.push_back(e);
    }
}

// Gives the texts of a row that is not held in memory, reading its neighbours along with it. The
// reference points into window_, so it ends when the window is cleared or the row is taken for
// editing.
const CashRow& TCashRows::fetch(int i) const
{
    const qint64 id = entries_[size_t(i)].id;
    if (const auto it = window_.find(id); it != window_.end())
        return it->second;
    if (window_.size() > kWindowKeep)
        window_.clear();
    // Blocks start at multiples of the window size: looking at row 100 reads rows 64 to 127, cut
    // short at the end of the listing.
    const int from = i - i % kWindowRows;
    const int to = std::min(size(), from + kWindowRows);
    std::vector<qint64> wanted;
    for (int j = from; j < to; ++j) {
        const Entry& e = entries_[size_t(j)];
        // Edited rows live in held_ and rows already in the window need no second read. The row
        // asked for passes both tests, so wanted has at least one id to fill the first
        // placeholder.
        if (e.own < 0 && !window_.count(e.id))
            wanted.push_back(e.id);
    }
    try {
        // One statement for the whole window: each statement outside a transaction locks the
        // file again.
        QString marks = QStringLiteral("?");
        for (size_t k = 1; k < wanted.size(); ++k)
            marks += QStringLiteral(",?");
        SqlStmt st = db_->prepare(kCashSelect + QStringLiteral("_id IN (") + marks + u')');
        for (size_t k = 0; k < wanted.size(); ++k)
            st.bind(int(k) + 1, wanted[k]);
        while (st.step())
            window_.emplace(st.int64(ColId), shownRow(st, category_));
    } catch (const std::exception& e) {
        // Painting asks for rows; a base that fails here shows empty rows, the next command
        // reports the cause.
        qWarning("cash rows: %s", e.what());
    }
    // A row gone from the base meanwhile shows empty.
    for (const qint64 w : wanted)
        window_.try_emplace(w);
    // The row exists by now, either read or put in empty by the loop above, so a row that is gone
    // does not cause a query at each repaint.
    return window_[id];
}

// Reading goes through this overload and leaves the row in the window. Code that only looks uses a
// const reference or std::as_const for that reason.
const CashRow& TCashRows::operator[](int i) const
{
    const Entry& e = entries_[size_t(i)];
    return e.own >= 0 ? held_[size_t(e.own)] : fetch(i);
}

// Access for writing moves the row into held_ for the rest of the listing, so its changes survive
// when the window is cleared. From then on sums parses its texts and ignores the amounts read at
// load.
CashRow& TCashRows::operator[](int i)
{
    Entry& e = entries_[size_t(i)];
    if (e.own < 0) {
        // fetch returns a reference into window_, so the copy has to be made before the entry is
        // erased.
        held_.push_back(fetch(i));
        e.own = int(held_.size()) - 1;
        window_.erase(e.id);
    }
    return held_[size_t(e.own)];
}

// A row added here has no entry id; its texts in held_ are its sole source until the listing is
// loaded again.
void TCashRows::push_back(CashRow r)
{
    held_.push_back(std::move(r));
    Entry e;
    e.own = int(held_.size()) - 1;
    entries_.push_back(e);
}

// The text in held_ stays behind on purpose of indexing: other entries refer to held_ by position,
// and erasing from it would shift them.
void TCashRows::removeAt(int i) { entries_.erase(entries_.begin() + i); }

// Growing appends empty held rows, which is how the grid gets a blank line to type into; shrinking
// cuts from the end.
void TCashRows::resize(int n)
{
    if (n < size())
        entries_.resize(size_t(n));
    while (size() < n)
        push_back(CashRow{});
}

// The three go together, since entries hold positions in held_ and ids that key window_.
void TCashRows::clear()
{
    entries_.clear();
    held_.clear();
    window_.clear();
}

// Collects the listing in grid order from three sources: edited rows, rows in the window, and the
// base for the rest. Unlike fetch it lets a failed read reach the caller, so an export does not go
// on with blank rows.
QVector<CashRow> TCashRows::copyAll() const
{
    QVector<CashRow> out(size());
    QHash<qint64, int> at;  // id -> place in out, for rows not in memory
    QByteArray ids = "[";
    for (int i = 0; i < size(); ++i) {
        const Entry& e = entries_[size_t(i)];
        if (e.own >= 0) {
            out[i] = held_[size_t(e.own)];
        } else if (const auto w = window_.find(e.id); w != window_.end()) {
            out[i] = w->second;
        } else {
            // The statement returns rows in an order unrelated to the grid, so the id has to lead
            // back to the row's place.
            at.insert(e.id, i);
            if (ids.size() > 1)
                ids += ',';
            ids += QByteArray::number(e.id);
        }
    }
    // With nothing missing the base is not used, which also covers a grid made of held rows alone.
    if (at.isEmpty())
        return out;
    // One statement over the ids in table order: each table page is read once.
    SqlStmt st = db_->prepare(kCashSelect + QStringLiteral("_id IN (SELECT value FROM json_each(?))"));
    // The ids travel as one JSON array such as [5,9], bound as a single value, so the statement
    // does not grow with the number of rows.
    st.bind(1, QString::fromLatin1(ids + ']'));
    while (st.step())
        if (const auto it = at.constFind(st.int64(ColId)); it != at.cend())
            out[*it] = shownRow(st, category_);
    return out;
}

// Adds up the six amount columns, index 0 being the income. Unreadable cells add nothing and are
// passed to bad, when given, with their row and grid column.
TCashRows::Amounts TCashRows::sums(const std::function<void(int row, int col)>& bad) const
{
    Amounts s{};
    for (int i = 0; i < size(); ++i) {
        const Entry& e = entries_[size_t(i)];
        for (int c = 0; c < 6; ++c) {
            // A held row may have been edited since the load, so its current text counts rather
            // than the parsed amount.
            if (e.own >= 0) {
                const QString& t = held_[size_t(e.own)][size_t(ColIncoming + c)];
                if (t.isEmpty())
                    continue;
                if (const auto v = amountOf(t))
                    s[size_t(c)] += *v;
                else if (bad)
                    bad(i, ColIncoming + c);
            } else if (std::isnan(e.amounts[size_t(c)])) {
                if (bad)
                    bad(i, ColIncoming + c);
            } else {
                s[size_t(c)] += e.amounts[size_t(c)];
            }
        }
    }
    return s;
}

// ------------------------------------------------------------------------------------------------

TCashBook::TCashBook(TKassaEnv env) : env_(std::move(env))
{
    // Static so that env_.kassa stays valid as long as any book does; books built without a state
    // of their own share this one and its filters.
    static TKassaState fallback;
    if (!env_.kassa)
        env_.kassa = &fallback;
    // Both grids keep at least one row, because the code below calls first() and last() without
    // testing for an empty grid.
    GridRashod.resize(1);
    GridCheki.resize(1);
    DateEnd = DateBegin = DateEdit = today();
    ComboBoxYearItems = {QStringLiteral("Год")};
}

QDate TCashBook::today() const { return env_.clock ? env_.clock->now().date() : QDate::currentDate(); }
QTime TCashBook::nowTime() const { return env_.clock ? env_.clock->now().time() : QTime::currentTime(); }

SqlDb& TCashBook::cash() { return env_.module->FDConnectionCash.db(); }

void TCashBook::changed()
{
    if (onChanged)
        onChanged();
}

// A text that is not a date leaves the work date as it was.
void TCashBook::setWorkDate(const QString& shortDateText)
{
    const QDate d = numtext::fromShortDate(shortDateText.trimmed());
    if (d.isValid())
        env_.kassa->WorkDate = d;
}

// ---------------------------------------------------------------------------------- loading

void TCashBook::FrameEnter()
{
    // A customer already shown means the book has been loaded, so coming back keeps the user's
    // choice. While no customer is chosen, entering loads the book again.
    if (!LabelZakaz.isEmpty())
        return;
    // Must run before ReadSQL, whose party listing selects the cheki column and would fail on a
    // base without it.
    columnUpgrade(cash(), QStringLiteral("cash"), {{QStringLiteral("cheki"), QStringLiteral("TEXT")}});
    ReadSQL();
}

// Brings the whole view back to its starting state: dates and filters first, then the year and
// customer lists, and last the listing. The grid is filled on both ways out, through
// chooseCustomer or through the unfiltered category filter.
void TCashBook::ReadSQL()
{
    Page = 0;
    const QDate t = today();
    TKassaState& k = *env_.kassa;
    // The first of the month is also what SQLZapros takes as the period's start when the first
    // listed entry has no date.
    k.WorkDate = QDate(t.year(), t.month(), 1);
    const QDate doc = env_.docDate ? env_.docDate() : t;
    DateEdit = doc;
    DateEnd = doc;
    k.dateMode = TKassaState::DateMode::None;
    k.month = 0;
    k.periodBegin.clear();
    k.periodEnd.clear();
    k.year.clear();

    LabelObject.clear();

    ComboBoxYearItems = {QStringLiteral("Год")};
    // The years in the order they first appear in the book: one step of the year index per
    // year, its first entry being the year's first row.
    std::vector<std::pair<qint64, QString>> years;
    {
        // Each step asks for the smallest year above the previous one, so the loop runs once per
        // distinct year and not once per entry.
        SqlStmt next = cash().prepare(QStringLiteral("SELECT year, _id FROM cash WHERE year > ? ORDER BY year, _id LIMIT 1"));
        QString y;
        for (;;) {
            next.reset();
            next.bind(1, y);
            if (!next.step())
                break;
            y = next.text(0);
            years.emplace_back(next.int64(1), y);
        }
    }
    // The steps come in year order; sorting by id restores the order of first appearance. If entry
    // 1 is of 2024 and entry 2 of 2023, the list reads 2024, 2023.
    std::sort(years.begin(), years.end());
    for (const auto& [id, y] : years)
        if (!y.isEmpty() && !ComboBoxYearItems.contains(y))
            ComboBoxYearItems << y;
    // A book without years still offers the current one to choose.
    if (ComboBoxYearItems.size() == 1)
        ComboBoxYearItems << QString::number(t.year());
    ComboBoxYear = 0;
    ComboBoxMonth = 0;

    ListBox1.clear();
    ListBox1 = vort::parties::TPartyRows().customerNames(cash());
    ListBox2.clear();
    ListBox1Index = ListBox2Index = -1;
    // The customer the main window's box names: a name may hold a comma, and the box may carry
    // more after the name.
    const QString box = env_.mainCustomer ? env_.mainCustomer() : QString();
    LabelZakaz = vort::shownName(vort::parties::customerKeyIn(cash(), box));
    // An exact match is tried first. The loop after it compares normalised keys, so a customer
    // spelled a little differently in the list can still be found.
    int found = LabelZakaz.isEmpty() ? -1 : int(ListBox1.indexOf(LabelZakaz));
    for (int i = 0; !LabelZakaz.isEmpty() && i < ListBox1.size() && found < 0; ++i)
        if (vort::parties::partyNameKey(ListBox1[i]) == vort::parties::partyNameKey(LabelZakaz))
            found = i;
    if (found >= 0) {
        chooseCustomer(found);
    } else {
        // No customer of the book chosen in the main window: the book as the filters give it.
        FiltrCategory = 0;
        applyCategoryFilter();
    }
}

// Choosing a customer drops the object and resets the filter boxes before listing, so the grid
// shows this customer's entries in every category.
void TCashBook::chooseCustomer(int index)
{
    if (index < 0 || index >= ListBox1.size())
        return;
    ListBox1Index = index;
    LabelZakaz = ListBox1[index];
    LabelObject.clear();
    ListBox2.clear();
    ListBox2Index = -1;
    ListBox2 = vort::parties::TPartyRows().objectNames(cash(), LabelZakaz);
    // A single object is chosen at once, which lets entries be added without a further step, since
    // needParty asks for both names.
    if (ListBox2.size() == 1) {
        LabelObject = ListBox2.first();
        ListBox2Index = 0;
    }
    FiltrCategory = 0;
    ComboBoxMonth = 0;
    ComboBoxYear = 0;
    SQLZapros();
}

void TCashBook::chooseObject(int index)
{
    if (index < 0 || index >= ListBox2.size())
        return;
    ListBox2Index = index;
    LabelObject = ListBox2[index];
    SQLZapros();
}

// Appends the values in the order of its placeholders, so a caller must put this clause ahead of
// those whose values it adds later. Without a party it gives an empty text and adds nothing, and
// callers have to supply a condition of their own.
QString TCashBook::partyClause(QVariantList& values) const
{
    if (!LabelZakaz.isEmpty()) {
        values << vort::storedName(LabelZakaz);
        if (!LabelObject.isEmpty()) {
            values << vort::storedName(LabelObject);
            return QStringLiteral("customer=? and object=?");
        }
        return QStringLiteral("customer=?");
    }
    if (!LabelObject.isEmpty()) {
        values << vort::storedName(LabelObject);
        return QStringLiteral("object=?");
    }
    return {};
}

QString TCashBook::dateClause(QVariantList& values) const
{
    const TKassaState& k = *env_.kassa;
    switch (k.dateMode) {
    case TKassaState::DateMode::Month:
        // Months are compared in the unpadded text form that the writes store: March is "3".
        values << QString::number(k.month);
        return QStringLiteral("month=?");
    case TKassaState::DateMode::Period:
        values << k.periodBegin;
        // An empty end leaves the period open. The bounds are date keys, the same form as the
        // date_compare column, not the short dates shown.
        if (k.periodEnd.isEmpty())
            return QStringLiteral("date_compare>=?");
        values << k.periodEnd;
        return QStringLiteral("date_compare>=? and date_compare<=?");
    case TKassaState::DateMode::None:
        break;
    }
    return {};
}

// Kept apart from dateClause so that a year can narrow a month filter or stand alone.
QString TCashBook::yearClause(QVariantList& values) const
{
    if (env_.kassa->year.isEmpty())
        return {};
    values << env_.kassa->year;
    return QStringLiteral("year=?");
}

QString TCashBook::partyListingSql(QVariantList& values) const
{
    return listingSql(partyClause(values));
}

void TCashBook::fillGrid(const QString& where, const QVariantList& values, int category, TCashRows::Listing listing)
{
    GridRashod.load(cash(), where, values, category, listing);
}

// Works on the storage table inside the cash base. The clauses built for the cash table fit it
// because both are filtered by the same column names.
void TCashBook::salesIncome(const QString& where, const QVariantList& values)
{
    long double sum = 0;
    SqlStmt st = cash().prepare(QStringLiteral("SELECT summa FROM storage WHERE ") + where);
    st.bindAll(values);
    while (st.step())
        sum += numtext::toNum(st.text(0), 0);
    // The line is hidden when nothing was earned, and its text is cleared too so that no earlier
    // figure remains.
    if (sum > 0) {
        lbDohodMat = QStringLiteral("В том числе доход от продажи материалов:   ") + numtext::fmtShort(sum);
        lbDohodMatVisible = true;
    } else {
        lbDohodMat.clear();
        lbDohodMatVisible = false;
    }
}

void TCashBook::ensureOneRow()
{
    if (GridRashod.isEmpty())
        GridRashod.resize(1);
}

void TCashBook::SQLZapros()
{
    // Without a party the clause would be empty and the statement would have nothing after WHERE.
    if (LabelZakaz.isEmpty() && LabelObject.isEmpty())
        return;
    QVariantList values;
    const QString p = partyClause(values);
    fillGrid(p, values, 0, TCashRows::Listing::Party);
    // Set before Calc, which uses it through balance() to take the amount added up during the load
    // instead of querying again.
    balanceListed_ = true;
    ensureOneRow();
    // Read through as_const so that looking at the first row does not move it into the edited
    // rows.
    const QDate first = rowDate(std::as_const(GridRashod).first());
    DateBegin = first.isValid() ? first : env_.kassa->WorkDate;
    salesIncome(p, values);
    Calc();
    changed();
}

// ---------------------------------------------------------------------------------- filters

void TCashBook::applyCategoryFilter()
{
    // Builds the listing from party, category, date and year. Values are gathered in the same
    // order as the clauses are joined; the category clause has no placeholder and so does not
    // disturb that order.
    QVariantList values;
    QStringList parts;
    const QString p = partyClause(values);
    if (!p.isEmpty())
        parts << p;
    // The column name comes from the fixed list, as a name cannot be bound as a value.
    if (FiltrCategory >= 1 && FiltrCategory <= 6)
        parts << kCategoryColumns[FiltrCategory - 1] + QStringLiteral(" > 0");
    QVariantList dateValues;
    const QString d = dateClause(dateValues);
    const QString y = yearClause(dateValues);
    if (!d.isEmpty())
        parts << d;
    if (!y.isEmpty())
        parts << y;
    values << dateValues;
    // Only the party (or nothing) picks the rows: an index gives their order, and the rows read
    // are the ones the balance adds up.
    const bool partyOnly = parts.size() == (p.isEmpty() ? 0 : 1);
    const TCashRows::Listing listing = !p.isEmpty()    ? TCashRows::Listing::Party
                                       : parts.isEmpty() ? TCashRows::Listing::Book
                                                         : TCashRows::Listing::Filtered;
    // The text "1" is a condition that holds for each row and gives WHERE something to test when
    // no filter is set.
    fillGrid(parts.isEmpty() ? QStringLiteral("1") : parts.join(QStringLiteral(" and ")), values, FiltrCategory,
             listing);
    // When false, balance() reads the party's entries afresh, so the balance shown does not depend
    // on the category or the dates chosen.
    balanceListed_ = partyOnly;

    // Sales of the same party and dates, every category.
    QVariantList sv;
    QStringList sp;
    const QString sp1 = partyClause(sv);
    if (!sp1.isEmpty())
        sp << sp1;
    const QString sd = dateClause(sv);
    if (!sd.isEmpty())
        sp << sd;
    const QString sy = yearClause(sv);
    if (!sy.isEmpty())
        sp << sy;
    salesIncome(sp.isEmpty() ? QStringLiteral("1") : sp.join(QStringLiteral(" and ")), sv);

    if (GridRashod.isEmpty()) {
        GridRashod.resize(1);
        // A row to type into only when it can be booked to a party.
        if (!LabelZakaz.isEmpty() && !LabelObject.isEmpty()) {
            // The row has no id yet; it reaches the base with its first confirmed edit, through
            // writeNewRow.
            CashRow& r = GridRashod.first();
            r[ColDate] = numtext::shortDate(DateEdit);
            r[ColCustomer] = LabelZakaz;
            r[ColObject] = LabelObject;
        }
    }
    Calc();
    changed();
}

void TCashBook::setCategory(int item)
{
    FiltrCategory = std::clamp(item, 0, 6);
    applyCategoryFilter();
}

// Index 0 of either box is its caption and means no filter. The two boxes act independently, and
// the chosen category stays in force.
void TCashBook::filterByMonth()
{
    TKassaState& k = *env_.kassa;
    if (ComboBoxMonth > 0) {
        k.dateMode = TKassaState::DateMode::Month;
        k.month = ComboBoxMonth;
    } else {
        k.dateMode = TKassaState::DateMode::None;
    }
    k.year = ComboBoxYear > 0 ? ComboBoxYearItems.value(ComboBoxYear) : QString();
    applyCategoryFilter();
}

// A period replaces the month and year choice, so both boxes go back to their captions and the
// year is cleared; otherwise it would be joined to the period's clause.
void TCashBook::filterByPeriod()
{
    ComboBoxMonth = 0;
    ComboBoxYear = 0;
    TKassaState& k = *env_.kassa;
    k.WorkDate = DateEnd;
    k.dateMode = TKassaState::DateMode::Period;
    k.periodBegin = numtext::dateKey(DateBegin);
    // Equal dates give that one day, so both bounds always apply.
    k.periodEnd = numtext::dateKey(DateEnd);
    k.year.clear();
    applyCategoryFilter();
}

// ReadSQL refreshes the customer and year lists but may select the main window's customer again,
// so the party filter is cleared after it and the whole book is shown.
void TCashBook::mobileMerged()
{
    LabelZakaz.clear();
    LabelObject.clear();
    ReadSQL();
    clearPartyFilter();
}

// The customer list itself stays and just loses its selection. The object list belongs to one
// customer and is emptied.
void TCashBook::clearPartyFilter()
{
    LabelZakaz.clear();
    LabelObject.clear();
    ListBox1Index = -1;
    ListBox2.clear();
    ListBox2Index = -1;
    ComboBoxMonth = 0;
    ComboBoxYear = 0;
    TKassaState& k = *env_.kassa;
    k.dateMode = TKassaState::DateMode::None;
    k.year.clear();
    FiltrCategory = 0;
    applyCategoryFilter();
}

// The year box is left alone, so a year chosen earlier still applies.
void TCashBook::filterCurrentMonth()
{
    ComboBoxMonth = today().month();
    filterByMonth();
}

// Moves the box alone, from December on to January; the listing follows when filterByMonth is
// called.
void TCashBook::nextFilterMonth()
{
    ComboBoxMonth = ComboBoxMonth >= 12 ? 1 : ComboBoxMonth + 1;
    changed();
}

// Both the caption at 0 and January lead to December.
void TCashBook::previousFilterMonth()
{
    ComboBoxMonth = ComboBoxMonth <= 1 ? 12 : ComboBoxMonth - 1;
    changed();
}

void TCashBook::periodFromMonthStart()
{
    const QDate t = today();
    DateBeginChange(QDate(t.year(), t.month(), 1));
}

// QDate::addMonths keeps the day where the month has it and takes the month's last day otherwise.
void TCashBook::periodNextMonth()
{
    DateBegin = DateBegin.addMonths(1);
    env_.kassa->WorkDate = DateBegin;
    // Stepping forward stops at the period's end, whereas picking a start in DateBeginChange moves
    // the end along.
    if (DateBegin > DateEnd)
        DateBegin = DateEnd;
    changed();
}

void TCashBook::periodPreviousMonth()
{
    DateBegin = DateBegin.addMonths(-1);
    env_.kassa->WorkDate = DateBegin;
    changed();
}

void TCashBook::DateBeginChange(const QDate& d)
{
    if (!d.isValid())
        return;
    DateBegin = d;
    if (DateBegin > DateEnd)
        DateEnd = DateBegin;
    changed();
}

void TCashBook::DateEndChange(const QDate& d)
{
    if (!d.isValid())
        return;
    DateEnd = d;
    // An end before the start is set to the start. changed() comes before the warning so the
    // corrected date is already on screen while the message is open.
    if (DateBegin > DateEnd) {
        DateEnd = DateBegin;
        changed();
        if (env_.msgs)
            env_.msgs->warning(QStringLiteral("Начало периода не должно превышать окончание"));
        return;
    }
    changed();
}

// Sets the cursor and, from the entry's receipt key, which of the two receipt buttons works:
// adding while there is no key, deleting once there is one.
void TCashBook::GridRashodSelectCell(int row, int col)
{
    if (row < 0 || row >= GridRashod.size())
        return;
    Row = row;
    Col = col;
    const CashRow& shown = std::as_const(GridRashod)[row];
    const bool hasKey = !shown[ColKey].isEmpty();
    ChekiTabVisible = hasKey;
    ButtonDelChekiEnabled = hasKey;
    ButtonAddChekiEnabled = !hasKey;
    // A click on a date makes it the start of the period, and the end moves along if it lies
    // earlier. An entry without a readable date changes neither.
    if (col == ColDate) {
        const QDate d = rowDate(shown);
        if (d.isValid()) {
            DateBegin = d;
            if (DateEnd < d)
                DateEnd = d;
        }
    }
}

// ---------------------------------------------------------------------------------- totals

void TCashBook::Calc()
{
    // first() and last() are used below, so the grid must not be empty here.
    ensureOneRow();
    const TCashRows& rows = GridRashod;
    QStringList bad;
    int badCount = 0;
    // Ten unreadable amounts are spelled out while the counter runs on, so the message stays short
    // and can still give the full number.
    const TCashRows::Amounts s = rows.sums([&](int row, int col) {
        if (++badCount <= 10) {
            const CashRow& r = rows[row];
            bad << QStringLiteral("%1, «%2»: «%3»").arg(r[ColDate], cashHeaders()[col], r[col]);
        }
    });
    std::copy(s.begin(), s.end(), sums.begin());
    const QDate first = rowDate(rows.first());
    if (first.isValid())
        DateBegin = first;

    // With 1000 incoming, 200 own salary and 300 material, the expenses are 500 and the rest is
    // 500, while the ItIncome cell repeats the 200 of own salary.
    const long double expenses = sums[1] + sums[2] + sums[3] + sums[4] + sums[5];
    for (int c = 0; c < 6; ++c)
        StrGridItigo[size_t(c)] = numtext::fmtGrouped(sums[size_t(c)]);
    StrGridItigo[ItExpenses] = numtext::fmtGrouped(expenses);
    StrGridItigo[ItRest] = numtext::fmtGrouped(sums[0] - expenses);
    StrGridItigo[ItIncome] = numtext::fmtGrouped(sums[1]);
    // Counts the days between the first and last listed entries, so 1 March to 11 March gives 10.
    // The cell is empty when either date cannot be read.
    const QDate last = rowDate(rows.last());
    StrGridItigo[ItDays] = first.isValid() && last.isValid() ? QString::number(first.daysTo(last)) : QString();

    // The purchase amount is a percentage of the material sum: 10 percent of 5000 is 500.
    // addPurchase later books this text as it stands.
    EditZakupka = numtext::fmt(SpinEditZakupka * sums[2] / 100.0L);
    balance();
    // The cursor goes to the last entry. A command that wants another position has to set Row and
    // Col after calling Calc.
    Row = int(GridRashod.size()) - 1;
    Col = ColIncoming;

    // Shown last, when the totals and cursor are already set, so the view behind the message is
    // complete.
    if (badCount > 0 && env_.msgs) {
        QString text = QStringLiteral("Суммы, которые не читаются как число, не учтены в итогах:\n") +
                       bad.join(u'\n');
        if (badCount > bad.size())
            text += QStringLiteral("\n… всего %1").arg(badCount);
        env_.msgs->warning(text);
    }
}

void TCashBook::balance()
{
    // Right after a listing of the party's rows they are what the balance adds up; after a change
    // the base is read again.
    if (balanceListed_) {
        // The loaded balance is good for one use: the next Calc may follow an edit, and then the
        // base has to be asked.
        balanceListed_ = false;
        showBalance(GridRashod.matchedBalance());
        return;
    }
    // Adds up the party's entries, or the whole book without a party, leaving out the category and
    // date filters. Unreadable amounts are skipped as they are during a load, so both ways give
    // the same figure.
    QVariantList values;
    const QString p = partyClause(values);
    SqlStmt st = cash().prepare(
        QStringLiteral("SELECT incoming, my_salary, material, transport, salary_workers, other FROM cash WHERE ") +
        (p.isEmpty() ? QStringLiteral("1") : p));
    st.bindAll(values);
    long double b = 0;
    while (st.step()) {
        for (int c = 0; c < 6; ++c) {
            const std::string_view t = st.bytes(c);
            if (t.empty())
                continue;
            if (const auto v = amountOfUtf8(t))
                b += c == 0 ? *v : -*v;
        }
    }
    showBalance(b);
}

void TCashBook::showBalance(long double b)
{
    // Rounding comes before the zero test, so a tiny remainder of fractional sums does not show as
    // a balance. Replacing a zero by 0.0 also removes a negative zero and its sign.
    b = numtext::roundTo(b, 2);
    EditLastBalance = numtext::fmtGrouped(b == 0 ? 0.0L : b);
    EditLastBalanceVisible = b != 0;
}

// ---------------------------------------------------------------------------------- the grid

TCashBook::Editor TCashBook::GridRashodCanEditCell(int row, int col) const
{
    // Columns from ColDate to ColNote can be edited; the receipt key, the party and the id cannot.
    if (row < 0 || row >= GridRashod.size() || col <= ColKey || col > ColNote)
        return Editor::None;
    const CashRow& r = GridRashod[row];
    // A row without a date has nothing to book its month, year and key to.
    if (r[ColDate].trimmed().isEmpty())
        return Editor::None;
    bool hasAmount = false;
    for (int c = ColIncoming; c <= ColOther; ++c)
        hasAmount = hasAmount || !r[c].isEmpty();
    if (col == ColNote)
        return Editor::Text;
    if (col == ColDate)
        return Editor::Date;
    // One amount per row: in a row that has one, only that amount stays editable.
    if (hasAmount && r[col].isEmpty())
        return Editor::None;
    return Editor::Decimal;
}

QString TCashBook::secondAmountRefusal(int row, int col) const
{
    // Answers just for an amount cell that is closed. With 500 under "Материал", asking about
    // "Транспорт" names both columns; when no other amount is found the text is empty and there is
    // nothing to explain.
    if (row < 0 || row >= GridRashod.size() || col < ColIncoming || col > ColOther
        || GridRashodCanEditCell(row, col) != Editor::None)
        return {};
    const CashRow& r = GridRashod[row];
    for (int c = ColIncoming; c <= ColOther; ++c)
        if (c != col && !r[c].isEmpty())
            return QStringLiteral("В этой записи уже есть сумма («%1»): в записи одна сумма. Для суммы «%2» "
                                  "нажмите «Добавить запись».")
                .arg(cashHeaders().value(c), cashHeaders().value(col));
    return {};
}

// Stores a grid row that has no id yet. Month, year and key are taken from its date, so the row
// must carry a readable one. The id goes into the row right after the insert, which makes later
// edits update it instead of adding a second entry.
void TCashBook::writeNewRow(int row)
{
    CashRow& r = GridRashod[row];
    const QDate d = rowDate(r);
    SqlDb& db = cash();
    db.exec(QStringLiteral("INSERT INTO cash (note, customer, object, date, incoming, my_salary, material, transport, "
                           "salary_workers, other, month, year, date_compare) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
            {r[ColNote], vort::storedName(r[ColCustomer]), vort::storedName(r[ColObject]), r[ColDate], r[ColIncoming],
             r[ColMySalary], r[ColMaterial], r[ColTransport], r[ColWorkers], r[ColOther], QString::number(d.month()),
             QString::number(d.year()), numtext::dateKey(d)});
    r[ColId] = QString::number(db.lastInsertId());
}

// Checks the editor, normalises the text, puts it in the grid and then updates the stored entry or
// inserts a new one. The editor check also guarantees that cashColumnOf has a column name for this
// cell.
void TCashBook::GridRashodEditCellDone(int row, int col, const QString& text)
{
    const Editor ed = GridRashodCanEditCell(row, col);
    if (ed == Editor::None)
        return;
    CashRow& r = GridRashod[row];
    QString value = text;
    // Amounts are kept with a decimal comma; a note keeps its points.
    if (col >= ColIncoming && col <= ColOther)
        value.replace(u'.', u',');
    if (ed == Editor::Date) {
        const QDate d = numtext::fromShortDate(value.trimmed());
        // An unreadable date drops the edit and the old one stays. A readable date is written back
        // in the one short form the rest of the code parses.
        if (!d.isValid())
            return;
        value = numtext::shortDate(d);
    }
    // An unchanged value saves a write for stored entries. A new row goes on regardless, so
    // confirming the date it already shows is enough to store it.
    if (r[col] == value && !r[ColId].isEmpty())
        return;
    r[col] = value;
    setWorkDate(r[ColDate]);
    // Taken after the cell has its new value, so an edit of the date moves month, year and key
    // along with it.
    const QDate d = rowDate(r);
    if (!r[ColId].isEmpty()) {
        cash().exec(QStringLiteral("UPDATE cash SET %1=?, month=?, year=?, date_compare=? WHERE _id=?")
                        .arg(cashColumnOf(col)),
                    {value, QString::number(d.month()), QString::number(d.year()), numtext::dateKey(d), r[ColId]});
    } else {
        writeNewRow(row);
    }
    env_.state->document().markBasesChanged();
    // Dates and notes do not change the sums, so just amounts cause a recalculation. Calc moves
    // the cursor, which is then put back on the edited cell.
    if (col >= ColIncoming && col <= ColOther) {
        const int keepRow = row;
        Calc();
        Row = keepRow;
        Col = col;
    }
    changed();
}

// Asks for customer and object together, since a new entry is booked to both.
bool TCashBook::needParty()
{
    if (!LabelZakaz.isEmpty() && !LabelObject.isEmpty())
        return true;
    if (env_.msgs)
        env_.msgs->warning(kNeedParty);
    return false;
}

void TCashBook::addEntry()
{
    if (!needParty())
        return;
    ensureOneRow();
    // A last row with neither object nor id is the blank filler and is used up; otherwise a row is
    // appended. The entry stays in memory until its first edit is confirmed.
    if (!rows().last()[ColObject].isEmpty() || !rows().last()[ColId].isEmpty())
        GridRashod.push_back(CashRow{});
    CashRow& r = GridRashod.last();
    r[ColDate] = numtext::shortDate(DateEdit);
    r[ColCustomer] = LabelZakaz;
    r[ColObject] = LabelObject;
    Row = int(GridRashod.size()) - 1;
    // With a category filter the cursor lands in that category's amount column, n + 1, and
    // otherwise on the date.
    Col = FiltrCategory == 0 ? ColDate : FiltrCategory + 1;
    changed();
}

// Asks first when there is a message service and goes ahead without a question when there is none.
// Returns false if nothing was selected or the answer was not yes.
bool TCashBook::deleteEntry()
{
    const int row = selectedRow();
    if (row < 0)
        return false;
    CashRow& r = GridRashod[row];
    if (env_.msgs &&
        env_.msgs->ask(kDelete, QStringLiteral("Удалить запись от ") + r[ColDate] + QStringLiteral("?")) != Answer::Yes)
        return false;
    if (!r[ColId].isEmpty() || !r[ColKey].isEmpty()) {
        SqlDb& db = cash();
        // The entry and its receipts go in one transaction, so receipts are not left behind under
        // a key that no entry holds.
        SqlTransaction t(db);
        if (!r[ColKey].isEmpty())
            db.exec(QStringLiteral("DELETE FROM checks WHERE val=?"), {r[ColKey]});
        if (!r[ColId].isEmpty())
            db.exec(QStringLiteral("DELETE FROM cash WHERE _id=?"), {r[ColId]});
        t.commit();
        env_.state->document().markBasesChanged();
    }
    const int keepCol = Col;
    // The last remaining row is blanked instead of removed, which keeps the grid from becoming
    // empty.
    if (GridRashod.size() > 1)
        GridRashod.removeAt(row);
    else
        GridRashod[0] = CashRow{};
    Calc();
    // After a removal the same index is the following entry, or the new last one. Selecting it
    // again brings the receipt buttons in line with that entry.
    Row = std::min(row, int(GridRashod.size()) - 1);
    Col = keepCol;
    GridRashodSelectCell(Row, Col);
    changed();
    return true;
}

// Either a customer or an object is enough here, because the entry normally has its party already.
// It acts on the entries page alone, not while receipts are shown.
void TCashBook::restampEntryDate()
{
    if (LabelZakaz.isEmpty() && LabelObject.isEmpty()) {
        if (env_.msgs)
            env_.msgs->warning(kNeedParty);
        return;
    }
    const int row = selectedRow();
    if (Page != 0 || row < 0)
        return;
    CashRow& r = GridRashod[row];
    r[ColDate] = numtext::shortDate(DateEdit);
    // Just an unstored row without any party takes over the current one; an existing entry keeps
    // its own customer and object.
    if (r[ColId].isEmpty() && r[ColCustomer].isEmpty() && r[ColObject].isEmpty()) {
        r[ColCustomer] = LabelZakaz;
        r[ColObject] = LabelObject;
    }
    env_.kassa->WorkDate = DateEdit;
    // A stored row takes the new date with its month, year and key at once.
    if (!r[ColId].isEmpty()) {
        cash().exec(QStringLiteral("UPDATE cash SET date=?, month=?, year=?, date_compare=? WHERE _id=?"),
                    {r[ColDate], QString::number(DateEdit.month()), QString::number(DateEdit.year()),
                     numtext::dateKey(DateEdit), r[ColId]});
        env_.state->document().markBasesChanged();
    }
    Calc();
    Row = row;
    Col = ColIncoming;
    changed();
}

void TCashBook::goFirstEntry()
{
    Row = 0;
    Col = ColDate;
    changed();
}

void TCashBook::goLastEntry()
{
    Row = int(GridRashod.size()) - 1;
    Col = ColDate;
    changed();
}

// Recomputes from the material sum of the last Calc and stores nothing; the amount is booked by
// addPurchase.
void TCashBook::SpinEditZakupkaChange(int percent)
{
    SpinEditZakupka = percent;
    EditZakupka = numtext::fmt(percent * sums[2] / 100.0L);
    Row = int(GridRashod.size()) - 1;
    Col = ColMySalary;
    changed();
}

// Books the computed purchase amount as an entry under own salary, with the percentage in its
// note, and stores it at once, unlike addEntry.
void TCashBook::addPurchase()
{
    if (!needParty())
        return;
    const int sel = selectedRow();
    const bool selectedDated = sel >= 0 && !rows()[sel][ColDate].trimmed().isEmpty();
    // A new row is added when the selected entry has a date or the last one is stored; otherwise
    // the blank last row is filled.
    if (selectedDated || !rows().last()[ColId].isEmpty())
        GridRashod.push_back(CashRow{});
    const int row = int(GridRashod.size()) - 1;
    CashRow& r = GridRashod[row];
    r = CashRow{};
    r[ColDate] = numtext::shortDate(DateEdit);
    r[ColMySalary] = EditZakupka;
    r[ColNote] = QStringLiteral("Закупка материалов ") + QString::number(SpinEditZakupka) + QStringLiteral("%");
    r[ColCustomer] = LabelZakaz;
    r[ColObject] = LabelObject;
    writeNewRow(row);
    env_.kassa->WorkDate = DateEdit;
    env_.state->document().markBasesChanged();
    Calc();
    Row = row;
    Col = ColNote;
    changed();
}

// ---------------------------------------------------------------------------------- receipts

QString TCashBook::newReceiptKey()
{
    QDate day = env_.kassa->WorkDate.isValid() ? env_.kassa->WorkDate : today();
    QTime t = nowTime();
    // Both tables are searched, so receipts still stored under a key count as using it even if no
    // entry refers to them.
    SqlStmt used = cash().prepare(
        QStringLiteral("SELECT 1 FROM cash WHERE cheki=? UNION ALL SELECT 1 FROM checks WHERE val=? LIMIT 1"));
    // Unpadded parts can spell one key for two moments; the next free millisecond keeps them apart.
    for (int i = 0; i < 86'400'000; ++i) {
        const QString key = receiptKey(day, t);
        used.reset();
        used.bind(1, key).bind(2, key);
        if (!used.step())
            return key;
        t = t.addMSecs(1);
    }
    throw AppError(QStringLiteral("Не удалось подобрать ключ чека"));
}

// Gives the selected entry a receipt key if it has none and opens the receipts page. The order
// matters: the row is stored for its id, the work date is set from it, the key is built from that
// date, and then the key is written by id.
void TCashBook::addReceipts()
{
    const int row = selectedRow();
    if (row < 0 || rows()[row][ColDate].trimmed().isEmpty()) {
        if (env_.msgs)
            env_.msgs->warning(QStringLiteral("Не указана дата записи"));
        return;
    }
    CashRow& r = GridRashod[row];
    if (r[ColKey].isEmpty()) {
        // A row not written yet is stored first, so its receipts have a row to belong to.
        if (r[ColId].isEmpty()) {
            if (r[ColCustomer].isEmpty() && r[ColObject].isEmpty()) {
                r[ColCustomer] = LabelZakaz;
                r[ColObject] = LabelObject;
            }
            writeNewRow(row);
        }
        setWorkDate(r[ColDate]);
        r[ColKey] = newReceiptKey();
        cash().exec(QStringLiteral("UPDATE cash SET cheki=? WHERE _id=?"), {r[ColKey], r[ColId]});
        env_.state->document().markBasesChanged();
    }
    Row = row;
    ButtonDelChekiEnabled = true;
    ButtonAddChekiEnabled = false;
    ChekiTabVisible = true;
    // Comes after Row and the key are set, because loading the page reads the receipts of the
    // selected entry by its key.
    pageChanged(1);
}

void TCashBook::pageChanged(int page)
{
    Page = page;
    if (page == 1) {
        ReadChecksTable();
    } else {
        Col = ColDate;
    }
    changed();
}

// Receipts belong to an entry through val, which equals the entry's key. Without a key, or without
// receipts, one blank row remains, and it cannot be edited until addReceiptRow gives it a key.
void TCashBook::ReadChecksTable()
{
    GridCheki.clear();
    const int row = selectedRow();
    const QString key = row >= 0 ? rows()[row][ColKey] : QString();
    long double total = 0;
    if (!key.isEmpty()) {
        SqlStmt st = cash().prepare(
            QStringLiteral("SELECT val, date, name, edizm, kolvo, price, sum, id FROM checks WHERE val=? ORDER BY id"));
        st.bind(1, key);
        while (st.step()) {
            ChekRow r;
            for (int c = 0; c < ChekColCount; ++c)
                r[c] = st.text(c);
            if (!r[ChkSum].isEmpty())
                total += numtext::toNum(r[ChkSum], 0);
            GridCheki.push_back(std::move(r));
        }
    }
    if (GridCheki.isEmpty())
        GridCheki.resize(1);
    EditCheki = numtext::fmtGrouped(total);
}

void TCashBook::addReceiptRow()
{
    const int row = selectedRow();
    if (row < 0 || rows()[row][ColKey].isEmpty())
        return;
    // A last row that already has a date is taken as used, and a new one is appended. Key and date
    // are copied from the entry, which ties the receipt to it.
    if (!GridCheki.last()[ChkDate].isEmpty())
        GridCheki.push_back(ChekRow{});
    ChekRow& c = GridCheki.last();
    c[ChkKey] = rows()[row][ColKey];
    c[ChkDate] = rows()[row][ColDate];
    ChekRowIndex = int(GridCheki.size()) - 1;
    ChekColIndex = ChkName;
    changed();
}

bool TCashBook::GridChekiCanEditCell(int row, int col) const
{
    if (row < 0 || row >= GridCheki.size())
        return false;
    // Name, unit, quantity and price can be typed; the date comes from the entry and the sum from
    // the arithmetic.
    return !GridCheki[row][ChkKey].isEmpty() && col >= ChkName && col <= ChkPrice;
}

void TCashBook::GridChekiEditCellDone(int row, int col, const QString& text)
{
    if (!GridChekiCanEditCell(row, col))
        return;
    ChekRow& r = GridCheki[row];
    QString value = text;
    if (col >= ChkKolvo)
        value.replace(u'.', u',');
    r[col] = value;
    if (col == ChkKolvo || col == ChkPrice) {
        const auto q = amountOf(r[ChkKolvo]);
        const auto p = amountOf(r[ChkPrice]);
        // The sum is rounded to two decimals before formatting: 3 at 12.5 gives 37.5.
        if (q && p)
            r[ChkSum] = numtext::fmt(numtext::roundTo(*q * *p, 2));
        long double total = 0;
        for (const ChekRow& c : GridCheki)
            if (!c[ChkSum].isEmpty())
                total += numtext::toNum(c[ChkSum], 0);
        EditCheki = numtext::fmtGrouped(total);
    }
    // A receipt is written once name, unit, quantity and price are all filled; until then it
    // exists in the grid alone. The first write stores the new id in the row, so later edits
    // update that receipt.
    if (!r[ChkName].isEmpty() && !r[ChkEdizm].isEmpty() && !r[ChkKolvo].isEmpty() && !r[ChkPrice].isEmpty()) {
        SqlDb& db = cash();
        if (!r[ChkId].isEmpty()) {
            db.exec(QStringLiteral("UPDATE checks SET name=?, edizm=?, date=?, kolvo=?, price=?, sum=?, val=? WHERE id=?"),
                    {r[ChkName], r[ChkEdizm], r[ChkDate], r[ChkKolvo], r[ChkPrice], r[ChkSum], r[ChkKey], r[ChkId]});
        } else {
            db.exec(QStringLiteral("INSERT INTO checks (name, edizm, date, kolvo, price, sum, val) VALUES (?,?,?,?,?,?,?)"),
                    {r[ChkName], r[ChkEdizm], r[ChkDate], r[ChkKolvo], r[ChkPrice], r[ChkSum], r[ChkKey]});
            r[ChkId] = QString::number(db.lastInsertId());
        }
        env_.state->document().markBasesChanged();
    }
    changed();
}

// Detaches an entry from its receipts in the base and in the grid, and switches the buttons back
// to adding.
void TCashBook::clearRowKey(int row)
{
    CashRow& r = GridRashod[row];
    if (!r[ColId].isEmpty())
        cash().exec(QStringLiteral("UPDATE cash SET cheki=? WHERE _id=?"), {QString(), r[ColId]});
    r[ColKey].clear();
    ChekiTabVisible = false;
    ButtonDelChekiEnabled = false;
    ButtonAddChekiEnabled = true;
}

void TCashBook::deleteReceiptRow()
{
    if (ChekRowIndex < 0 || ChekRowIndex >= GridCheki.size())
        return;
    if (env_.msgs && env_.msgs->ask(kDelete, QStringLiteral("Удалить запись?")) != Answer::Yes)
        return;
    const QString id = GridCheki[ChekRowIndex][ChkId];
    if (!id.isEmpty()) {
        cash().exec(QStringLiteral("DELETE FROM checks WHERE id=?"), {id});
        env_.state->document().markBasesChanged();
    }
    ReadChecksTable();
    ChekRowIndex = std::min(ChekRowIndex, int(GridCheki.size()) - 1);
    const int row = selectedRow();
    // One row without an id means the last receipt is gone. The entry then loses its key and the
    // view returns to the entries page.
    if (GridCheki.size() == 1 && GridCheki[0][ChkId].isEmpty() && row >= 0) {
        clearRowKey(row);
        Page = 0;
        Row = row;
        Col = ColIncoming;
    }
    changed();
}

void TCashBook::deleteReceipts()
{
    const int row = selectedRow();
    if (row < 0 || rows()[row][ColKey].isEmpty())
        return;
    CashRow& r = GridRashod[row];
    if (env_.msgs && env_.msgs->ask(kDelete, QStringLiteral("Удалить расшифровку по чекам от ") + r[ColDate] +
                                                 QStringLiteral("?")) != Answer::Yes)
        return;
    SqlDb& db = cash();
    {
        // The grid's key is cleared after this block, so if the transaction fails the entry still
        // shows the key that the base holds.
        SqlTransaction t(db);
        db.exec(QStringLiteral("DELETE FROM checks WHERE val=?"), {r[ColKey]});
        if (!r[ColId].isEmpty())
            db.exec(QStringLiteral("UPDATE cash SET cheki=? WHERE _id=?"), {QString(), r[ColId]});
        t.commit();
    }
    r[ColKey].clear();
    ChekiTabVisible = false;
    ButtonDelChekiEnabled = false;
    ButtonAddChekiEnabled = true;
    env_.state->document().markBasesChanged();
    if (Page == 1)
        Page = 0;
    changed();
}

// ---------------------------------------------------------------------------------- the file

void TCashBook::clearBook()
{
    if (env_.msgs &&
        env_.msgs->ask(kDelete, QStringLiteral("Удалить все записи в книге?")) != Answer::Yes)
        return;
    // Cleared so that ReadSQL starts without a party; it then rebuilds the year and customer lists
    // from the emptied table.
    LabelZakaz.clear();
    LabelObject.clear();
    resetTable(env_.module->FDConnectionCash, QStringLiteral("cash"));
    env_.state->document().markBasesChanged();
    ReadSQL();
}

// Switches to another cash base: close and encrypt the old one, open the new one, remember its
// path, merge the mobile copy and reload the view. Returns the caption for the window. Throws if
// the new base cannot be opened, after trying to go back to the previous one.
QString TCashBook::openCashBase(const QString& file)
{
    TModuleSQL& m = *env_.module;
    // Kept before the path is changed, since it is the way back if the new base does not open.
    const QString previous = m.FDConnectionCash.fileName();
    const QString target = QFileInfo(file).absoluteFilePath();
    // The base left behind is closed and encrypted like at exit, before the connections move.
    m.FDConnectionCash.close();
    m.FDConnectionCashMobail.close();
    m.encryptCashBases();
    m.setCashBasePath(target);
    try {
        m.FDConnectionCash.open();
    } catch (...) {
        // The old base is reopened before the error goes on. A second failure there is swallowed
        // so that the caller gets the first cause.
        m.setCashBasePath(previous);
        try {
            m.FDConnectionCash.open();
        } catch (...) {
        }
        throw;
    }
    // The path is saved only after the base has opened, so a file that fails is not remembered as
    // the cash base.
    env_.state->CashBasePath = target;
    settingsOf(*env_.state)->set(setting::cashBase, target);
    // By now the new base is open, so a failed merge does not undo the switch. Its message is kept
    // and shown after the lists and the grid have been reloaded.
    QString mergeError, mergeCaption, mergeNote;
    try {
        // Upgrades, the people base's parties, and the exchange copy beside the base when it is
        // the phone's answer to this base's own exchange.
        const TDocParties doc{env_.mainCustomer ? env_.mainCustomer() : QString(),
                              env_.mainObject ? env_.mainObject() : QString()};
        mergeNote = vort::stock::cash::mergeNote(mergeMobileCopy(m, MergeCall::Open, doc), MergeCall::Open);
    } catch (const AppError& e) {
        mergeError = e.message();
        mergeCaption = e.caption();
    } catch (const std::exception& e) {
        mergeError = QString::fromUtf8(e.what());
    }
    if (env_.customersChanged)
        env_.customersChanged();
    LabelZakaz.clear();
    LabelObject.clear();
    ReadSQL();
    clearPartyFilter();
    if (!mergeError.isEmpty() && env_.msgs)
        env_.msgs->error(mergeError, mergeCaption.isEmpty() ? QStringLiteral("Ошибка") : mergeCaption);
    else if (!mergeNote.isEmpty() && env_.msgs)
        env_.msgs->info(mergeNote, QStringLiteral("Мобильная касса"));
    return QStringLiteral("Касса ") + QDir::toNativeSeparators(target);
}

// The name carries today's date and lies beside the base, so a second copy on the same day gets
// the same name.
QString TCashBook::copyFileName() const
{
    return QFileInfo(env_.module->FDConnectionCash.fileName()).absolutePath() + QStringLiteral("/cashbase_") +
           numtext::shortDate(today()) + QStringLiteral(".db");
}

void TCashBook::saveCopy(const QString& target)
{
    TSqlConnection& c = env_.module->FDConnectionCash;
    const QString source = QFileInfo(c.fileName()).absoluteFilePath();
    // Copying the base onto itself is refused quietly, before the connection is closed.
    if (QFileInfo(target).absoluteFilePath() == source)
        return;
    // The file is encrypted and copied while no connection has it open. Both ways out open it
    // again: the catch block before passing the error on, and the last line after success.
    c.close();
    try {
        c.encryptFile();
        fileutil::copyAtomic(source, target);
    } catch (...) {
        c.open();
        throw;
    }
    c.open();
}

// ---------------------------------------------------------------------------------- the report

QString TCashBook::templatePath() const
{
    return QDir(env_.state->home().dir()).filePath(QStringLiteral("Sh/") + cashreport::kassaTemplateFileName());
}

// Fills the cash, financial and optional Cheki tables of the estimate base, from which the report
// is then built. The template is checked first, so a missing file leaves the previous tables
// alone. False means there is nothing to build from.
bool TCashBook::BeforeExportCashBook()
{
    const QString tpl = templatePath();
    if (!QFileInfo::exists(tpl)) {
        if (env_.msgs)
            env_.msgs->warning(QStringLiteral("Отсутствует файл ") + QDir::toNativeSeparators(tpl));
        return false;
    }
    TSqlConnection& conn = env_.module->FDConnectionSmeta;
    SqlDb& w = conn.db();
    // Visibility and check marks go out as text, "-1" for on and "0" for off.
    const QString sw1 = QStringLiteral("-1"), sw0 = QStringLiteral("0");
    QVector<QPair<QString, QString>> fin = {
        {QStringLiteral("LabelZakaz"), LabelZakaz},
        {QStringLiteral("LabelObject"), LabelObject},
        {QStringLiteral("ComboBoxPodryad"), env_.contractor ? env_.contractor() : QString()},
        {QStringLiteral("EditNameWork"), env_.nameWork ? env_.nameWork() : QString()},
        {QStringLiteral("DateBegin"), numtext::shortDate(DateBegin)},
        {QStringLiteral("DateEnd"), numtext::shortDate(DateEnd)},
        {QStringLiteral("ComboBoxMonth"), monthItems().value(ComboBoxMonth, monthItems().first())},
        {QStringLiteral("ComboBoxYear"), ComboBoxYearItems.value(ComboBoxYear, QStringLiteral("Год"))},
        {QStringLiteral("EditLastBalance"), EditLastBalance},
        {QStringLiteral("EditLastBalance.Visible"), EditLastBalanceVisible ? sw1 : sw0},
        {QStringLiteral("CheckBoxCheki.IsChecked"), CheckBoxCheki ? sw1 : sw0},
    };
    // The eight totals share one name, so their order of insertion is what tells them apart; it
    // runs from income to the rest.
    for (int c = 0; c <= ItRest; ++c)
        fin.push_back({QStringLiteral("StrGridItigo"), StrGridItigo[size_t(c)]});
    // Every row of the grid, read from the base in large steps.
    const QVector<CashRow> shown = GridRashod.copyAll();

    // The receipts are read before the working base changes: one pass over checks (no index on
    // val), then in grid order, each key's rows in table order.
    QVector<QStringList> cheki;
    if (CheckBoxCheki) {
        const QString mark = currencyMark(EditValuta);
        QHash<QString, QVector<QStringList>> byKey;
        // Seeding the map with the listed entries' keys lets the pass over checks drop receipts of
        // entries that are not shown.
        for (const CashRow& r : shown)
            if (!r[ColKey].isEmpty())
                byKey.insert(r[ColKey], {});
        if (!byKey.isEmpty()) {
            SqlStmt st = cash().prepare(
                QStringLiteral("SELECT val, date, name, edizm, kolvo, price, sum FROM checks ORDER BY id"));
            while (st.step()) {
                auto it = byKey.find(st.text(0));
                if (it != byKey.end())
                    it->push_back({st.text(1), st.text(2), st.text(3), st.text(4), st.text(5), st.text(6), mark});
            }
        }
        for (const CashRow& r : shown) {
            if (r[ColKey].isEmpty())
                continue;
            // A key shown twice lists its receipts once.
            auto it = byKey.find(r[ColKey]);
            if (it == byKey.end())
                continue;
            cheki += *it;
            byKey.erase(it);
        }
    }

    // Rebuilt in one transaction: a failure keeps the previous report's tables.
    SqlTransaction t(w);
    // This cash table belongs to the estimate base and holds report rows; it is not the table of
    // the same name in the cash base.
    w.exec(QStringLiteral("DROP TABLE IF EXISTS cash;"));
    w.exec(QStringLiteral("DROP TABLE IF EXISTS financial;"));
    w.exec(QStringLiteral("DROP TABLE IF EXISTS Cheki;"));
    w.exec(conn.createStatementOf(QStringLiteral("cash")));
    w.exec(conn.createStatementOf(QStringLiteral("financial")));
    SqlStmt ins = w.prepare(QStringLiteral(
        "INSERT INTO cash (data, prihod, myzp, material, transport, workzp, prochee, note) VALUES (?,?,?,?,?,?,?,?)"));
    for (const CashRow& r : shown) {
        // ColDate is 1 and ColNote is 8, so the grid column is also the number of the parameter.
        // Changing the column order would break this pairing.
        for (int c = ColDate; c <= ColNote; ++c)
            ins.bind(c, r[c]);
        ins.exec();
        ins.reset();
    }
    SqlStmt fi = w.prepare(QStringLiteral("INSERT INTO financial (name, value) VALUES (?, ?)"));
    for (const auto& [name, value] : fin) {
        fi.bind(1, name).bind(2, value);
        fi.exec();
        fi.reset();
    }
    // Without the check mark the Cheki table stays dropped, so no receipts of an earlier report
    // remain.
    if (CheckBoxCheki) {
        w.exec(schema::cheki());
        SqlStmt ci = w.prepare(
            QStringLiteral("INSERT INTO Cheki (data, name, edizm, kolvo, price, sum, note) VALUES (?,?,?,?,?,?,?)"));
        for (const QStringList& r : cheki) {
            for (int i = 0; i < 7; ++i)
                ci.bind(i + 1, r[i]);
            ci.exec();
            ci.reset();
        }
    }
    t.commit();
    return true;
}

// The folder is the chosen save folder, else the documents folder, else "Sm" under the home
// folder. The file name joins customer, object and the period's end date.
QString TCashBook::outputName() const
{
    QString folder = env_.saveFolder ? env_.saveFolder() : QString();
    if (folder.isEmpty())
        folder = env_.state->DocumentsDir;
    if (folder.isEmpty())
        folder = QDir(env_.state->home().dir()).filePath(QStringLiteral("Sm"));
    const QString name = QStringLiteral("Движение средств ") + vort::storedName(LabelZakaz) + QStringLiteral("  ") +
                         vort::storedName(LabelObject) + QStringLiteral(" от ") + numtext::shortDate(DateEnd) +
                         QStringLiteral(".xlsx");
    // Party names come from the user: they must not reach another folder or an invalid name.
    return QDir(folder).filePath(fileutil::cleanFileName(name));
}

// Builds the report tables, fills the template and saves the workbook, returning its path. An
// empty path means nothing to report, a missing template, a refused overwrite or a failure;
// failures are shown here and not thrown.
QString TCashBook::exportWorkbook()
{
    // A first row without a date is the blank filler, so there is no entry to report.
    if (GridRashod.isEmpty() || rows().first()[ColDate].trimmed().isEmpty())
        return {};
    try {
        if (!BeforeExportCashBook())
            return {};
        writers::TFrameExcel fe(sheet::Workbook::fromFile(templatePath()));
        cashreport::KassaBookExcel(fe, env_.module->FDConnectionSmeta.db(), *env_.msgs);
        const QString file = outputName();
        const bool silent = env_.silentPdf && env_.silentPdf();
        if (!writers::mayWriteWorkbook(env_.msgs, file, silent))
            return {};
        // The folder has to exist before the save, and it is made only after the overwrite
        // question has been settled.
        makeOutputFolder(file);
        env_.state->document().setBaseName(file);
        fe.XSS.save(file);
        if (!silent && env_.shell)
            env_.shell->open(file);
        return file;
    } catch (const std::exception& e) {
        if (env_.msgs)
            env_.msgs->error(errorText(e));
    }
    return {};
}

void TCashBook::makeOutputFolder(const QString& file) const
{
    // Inside the documents folder only while it is there.
    const QString docs = env_.state ? env_.state->DocumentsDir : QString();
    const QString folder = QFileInfo(file).absolutePath();
    // Outside the documents folder the limit passed on is the folder's own parent.
    fileutil::makeFolderWithin(folder, !docs.isEmpty() && folder.startsWith(docs) ? docs : QFileInfo(folder).absolutePath());
}

// Follows the same steps as exportWorkbook but saves to a temporary file, so the workbook under
// the final name is not written. Mode 0 shows the preview, 1 prints and 2 exports a PDF; other
// values load the preview and do nothing more.
void TCashBook::PrintAndExportPDF(int mode)
{
    if (GridRashod.isEmpty() || rows().first()[ColDate].trimmed().isEmpty())
        return;
    try {
        if (!BeforeExportCashBook())
            return;
        writers::TFrameExcel fe(sheet::Workbook::fromFile(templatePath()));
        cashreport::KassaBookExcel(fe, env_.module->FDConnectionSmeta.db(), *env_.msgs);
        const QString file = outputName();
        makeOutputFolder(file);
        env_.state->document().setBaseName(file);
        // Lives to the end of the try block, beyond the last use the preview makes of its path
        // here.
        const writers::TPreviewFile tmp;
        fe.XSS.save(tmp.path());
        writers::IPreviewTarget* preview = env_.preview ? env_.preview() : nullptr;
        if (!preview)
            return;
        // The preview reads the temporary file but is also given the final name, which the
        // temporary path does not reveal.
        preview->LoadFile(tmp.path(), file);
        preview->setExcelCode(5);
        if (mode == 0) {
            preview->showModal();
        } else if (mode == 1) {
            preview->print();
        } else if (mode == 2) {
            const bool silent = env_.silentPdf && env_.silentPdf();
            preview->exportPdf(QFileInfo(file).absolutePath(),
                               silent ? QString() : QFileInfo(writers::outputPath(file, QStringLiteral("pdf"))).fileName());
        }
    } catch (const std::exception& e) {
        if (env_.msgs)
            env_.msgs->error(errorText(e));
    }
}

} // namespace vort::stock::cash
