/*
 * Reads and writes the journal tables through one SqlDb, which is held by reference and must
 * outlive the journal object. The constructor applies the schema first, since the other methods
 * query its tables. A date is stored as display text, as a numeric key and as separate month and
 * year; edit writes them together so that the filters in list agree with what the row shows. The
 * finished state lives in status, written by edit and finish and read back by readEntry and the
 * category filter.
 */
#include "parties/journal/MyDocJournal.h"

#include "platform/NumText.h"
#include "dbstore/Schema.h"
#include "platform/Sql.h"

namespace vort::journal {

// SQL cannot bind a table name as a parameter, so the queries concatenate one of these literals.
QString tableName(Table t) {
    return t == Table::Documents ? QStringLiteral("documents") : QStringLiteral("drafts");
}

QString tableName(FileTable t) {
    switch (t) {
    case FileTable::Contract:
        return QStringLiteral("contract");
    case FileTable::Account:
        return QStringLiteral("account");
    case FileTable::Act:
        // Act leaves the switch for the shared return below. With no default label, a compiler can
        // warn when an enumerator is added but not handled.
        break;
    }
    return QStringLiteral("act");
}

QString TEntry::statusText() const {
    return finished ? QStringLiteral("Завершено") : QStringLiteral("В работе");
}

// list collects the years only when this is true, so a new filter field has to be tested here too.
bool TFilter::isEmpty() const {
    return customer.isEmpty() && category == Category::All && month == 0 && year.isEmpty() && !day;
}

QStringList monthItems() {
    return {QStringLiteral("Месяц"),   QStringLiteral("Январь"),  QStringLiteral("Февраль"), QStringLiteral("Март"),
            QStringLiteral("Апрель"),  QStringLiteral("Май"),     QStringLiteral("Июнь"),    QStringLiteral("Июль"),
            QStringLiteral("Август"),  QStringLiteral("Сентябрь"), QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"),
            QStringLiteral("Декабрь")};
}

int prevMonthIndex(int index) {
    return index <= 1 ? 12 : index - 1;
}

int nextMonthIndex(int index) {
    return index >= 12 || index <= 0 ? 1 : index + 1;
}

// 5 March 2024 gives "20240305000000". The fixed width makes numeric order the same as date order.
// An invalid date gives an empty string, which the callers' toLongLong() turns into 0.
QString dateCompare(const QDate& d) {
    return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("000000") : QString();
}

TMyDocJournal::TMyDocJournal(SqlDb& mydoc) : db_(mydoc) {
    // Tables come before indexes, because an index needs its table to exist.
    for (const QString& sql : schema::myDoc())
        db_.exec(sql);
    ensureIndexes();
}

void TMyDocJournal::ensureIndexes() {
    for (const QString& sql : schema::myDocIndexes())
        db_.exec(sql);
}

namespace {

// readEntry addresses these columns by position, so a change to the order or number of names here
// must be repeated there.
const QString kEntryColumns = QStringLiteral(
    "id, data, dataend, name, filename, client, object, summat, sumrab, allsum, month, year, status");

TEntry readEntry(SqlStmt& q) {
    TEntry e;
    e.id = q.int64(0);
    e.data = q.text(1);
    e.dataend = q.text(2);
    e.name = q.text(3);
    e.filename = q.text(4);
    e.client = q.text(5);
    e.object = q.text(6);
    e.summat = q.text(7);
    e.sumrab = q.text(8);
    e.allsum = q.text(9);
    e.month = q.text(10);
    e.year = q.text(11);
    // NULL and empty text both read as not finished; any other text means finished.
    e.finished = !q.isNull(12) && !q.text(12).isEmpty();
    return e;
}

void addSum(long double& total, const QString& v) {
    if (v.isEmpty())
        return;
    // Sums are stored as text. A value that does not parse is left out of the total, while its row
    // is still listed.
    if (const auto n = numtext::parse(v))
        total += *n;
}

} // namespace

// Each condition is added to where together with its values, in the same order, because the
// placeholders are bound by position. A day filter takes the first branch and leaves the other
// fields unread. The totals cover just the rows that pass the filter.
TListing TMyDocJournal::list(Table t, const TFilter& f) {
    QStringList where;
    QVariantList values;
    if (f.day) {
        // The whole day, whatever time part the key carries.
        const QString d = f.day->toString(QStringLiteral("yyyyMMdd"));
        where << QStringLiteral("date_compare >= ?") << QStringLiteral("date_compare <= ?");
        // For 5 March 2024 the bounds are 20240305000000 and 20240305235959, both inclusive.
        values << (d + QStringLiteral("000000")).toLongLong() << (d + QStringLiteral("235959")).toLongLong();
    } else {
        if (!f.customer.isEmpty()) {
            where << QStringLiteral("client = ?");
            values << f.customer;
        }
        // For drafts the category is ignored rather than giving an empty list.
        if (t == Table::Documents) {
            if (f.category == Category::InWork)
                where << QStringLiteral("status IS NULL");
            else if (f.category == Category::Closed)
                where << QStringLiteral("status > 0");
        }
        if (f.month > 0) {
            where << QStringLiteral("month = ?");
            // The month is stored as text without a leading zero, so March is compared as "3", the
            // form that edit writes.
            values << QString::number(f.month);
        }
        if (!f.year.isEmpty()) {
            where << QStringLiteral("year = ?");
            values << f.year;
        }
    }
    QString sql = QStringLiteral("SELECT ") + kEntryColumns + QStringLiteral(" FROM ") + tableName(t);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY id");

    TListing out;
    const bool collectYears = f.isEmpty();
    SqlStmt q = db_.prepare(sql);
    q.bindAll(values);
    while (q.step()) {
        TEntry e = readEntry(q);
        addSum(out.matSum, e.summat);
        addSum(out.rabSum, e.sumrab);
        addSum(out.allSum, e.allsum);
        // The year has to be read before the row is moved into out.rows below.
        if (collectYears && !e.year.isEmpty() && !out.years.contains(e.year))
            out.years << e.year;
        out.rows.push_back(std::move(e));
    }
    return out;
}

std::optional<TEntry> TMyDocJournal::entry(Table t, qint64 id) {
    SqlStmt q = db_.prepare(QStringLiteral("SELECT ") + kEntryColumns + QStringLiteral(" FROM ") + tableName(t) +
                            QStringLiteral(" WHERE id = ?"));
    q.bind(1, id);
    if (!q.step())
        return std::nullopt;
    return readEntry(q);
}

QVector<TMadeFile> TMyDocJournal::files(FileTable t, qint64 docId) {
    QVector<TMadeFile> out;
    // iddoc is text in the package tables; an integer comparison would miss "12" against 12.
    SqlStmt q = db_.prepare(QStringLiteral("SELECT id, data, name, ext, filename FROM ") + tableName(t) +
                            QStringLiteral(" WHERE iddoc = ? ORDER BY id"));
    q.bind(1, QString::number(docId));
    while (q.step())
        out.push_back({q.int64(0), q.text(1), q.text(2), q.text(3), q.text(4)});
    return out;
}

// Both updates share a transaction, so the date and the state change together or not at all. For a
// draft, finished and end are ignored.
void TMyDocJournal::edit(Table t, qint64 id, const QDate& date, const QString& name, bool finished, const QDate& end) {
    SqlTransaction tr(db_);
    db_.exec(QStringLiteral("UPDATE ") + tableName(t) +
                 QStringLiteral(" SET data = ?, date_compare = ?, name = ?, month = ?, year = ? WHERE id = ?"),
             {numtext::shortDate(date), dateCompare(date).toLongLong(), name, QString::number(date.month()),
              QString::number(date.year()), id});
    if (t == Table::Documents) {
        // Reopening writes NULL, not 0, because the in-work filter looks for status IS NULL.
        if (finished)
            db_.exec(QStringLiteral("UPDATE documents SET dataend = ?, status = 1 WHERE id = ?"),
                     {numtext::shortDate(end), id});
        else
            db_.exec(QStringLiteral("UPDATE documents SET dataend = '', status = NULL WHERE id = ?"), {id});
    }
    tr.commit();
}

bool TMyDocJournal::finish(qint64 id, const QDate& today) {
    // Reading the entry first keeps a second call from replacing the end date of a document that
    // is already finished.
    const auto e = entry(Table::Documents, id);
    if (!e || e->finished)
        return false;
    db_.exec(QStringLiteral("UPDATE documents SET status = 1, dataend = ? WHERE id = ?"), {numtext::shortDate(today), id});
    return true;
}

// Deletes the journal row alone; the entry's file is not touched here. An id without a row changes
// nothing.
void TMyDocJournal::remove(Table t, qint64 id) {
    db_.exec(QStringLiteral("DELETE FROM ") + tableName(t) + QStringLiteral(" WHERE id = ?"), {id});
}

int NextActNumber(SqlDb& people, const QString& customer, const QString& object) {
    if (customer.isEmpty() || object.isEmpty())
        return 1;
    // The lookup uses names with their spaces removed, "Дом 5" as "Дом5", so it matches rows whose
    // Client and Object are stored in that form.
    auto key = [](QString s) { return s.remove(QLatin1Char(' ')).trimmed(); };
    // The last row with an act number: a later row written for an estimate number must not
    // restart the acts of the pair at 1.
    const QVariant v = people.scalar(QStringLiteral("SELECT Act FROM NumDoc WHERE Client = ? AND Object = ? "
                                                    "AND Act IS NOT NULL AND trim(Act) <> '' ORDER BY id DESC LIMIT 1"),
                                     {key(customer), key(object)});
    if (!v.isValid() || v.isNull())
        return 1;
    bool ok = false;
    // "12" gives 13, while text that is not a whole number, such as "12а", gives 1. The last row
    // by id decides, not the highest number.
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n + 1 : 1;
}

} // namespace vort::journal
