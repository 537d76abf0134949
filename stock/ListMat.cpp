/*
 * Reads, numbers, filters and writes materials lists as plain row vectors, and reads the warehouse
 * stock into the same row type. A sheet comes in through readSheet with its stored numbers, from
 * which treeOfStored builds the group tree. After edits renumber works the numbers out again from
 * the cells, and it has to run before rewriteSheet or replaceSheet, which store num as they find
 * it. Functions that put a list table's name into SQL pass it through checkedListTable first. The
 * two sheet writers hand new keys back to the caller's rows after the commit, so a failed write
 * leaves those rows unchanged.
 */
#include "stock/ListMat.h"

#include "platform/Errors.h"
#include "platform/FileUtil.h"
#include "platform/NumText.h"
#include "platform/Sql.h"
#include "platform/TextCodec.h"

#include <QFile>
#include <QSet>

namespace vort::stock {

using namespace vort::materials;

namespace {

// A price outweighs the unit: "пв" with an empty price is a sub-group, but "пв" with a price of 5
// is a material. A row with neither unit nor price is a group, even if its name is empty too.
RowKind kindOfCells(const QString& unit, const QString& price)
{
    const bool noPrice = price.trimmed().isEmpty();
    if (noPrice && unit.trimmed().isEmpty())
        return RowKind::Group;
    if (noPrice && isSubGroupUnit(unit))
        return RowKind::SubGroup;
    return RowKind::Material;
}

} // namespace

RowKind storedKind(const QString& nummat, const QString& unit, const QString& price)
{
    // A row stored without a number (an older import skipped rows without a name) is told by its
    // cells: with a unit or a price it is a material, not a blank group.
    if (nummat.trimmed().isEmpty())
        return kindOfCells(unit, price);
    // With a number present the price plays no part: "3" is a group, "3-1" with the unit "пв" a
    // sub-group, and "3-1" with another unit a material.
    if (!nummat.contains(u'-'))
        return RowKind::Group;
    return isSubGroupUnit(unit) ? RowKind::SubGroup : RowKind::Material;
}

RowKind gridKind(const ListMatRow& r)
{
    return kindOfCells(r.unit, r.price);
}

bool blankMatRow(const ListMatRow& r)
{
    return r.name.trimmed().isEmpty() && r.unit.trimmed().isEmpty() && r.price.trimmed().isEmpty();
}

// The reference returned points into the static list, not at the argument, so it stays valid after
// the caller's string is gone. The comparison is exact, letter case included.
const QString& checkedListTable(const QString& table)
{
    for (const QString& t : listTables())
        if (t == table)
            return t;
    throw AppError(QStringLiteral("Неизвестный список материалов: ") + table);
}

// The "all" entry takes index 0, so a combo index can be passed straight to groupFilterRows as the
// group number. Loose sub-groups get no entry.
QStringList GroupTree::comboItems() const
{
    QStringList items{allLabel};
    for (const GroupNode& g : groups)
        items << g.label;
    return items;
}

GroupTree treeOfStored(const QVector<ListMatRow>& rows)
{
    GroupTree t;
    GroupNode* current = nullptr;
    for (const ListMatRow& r : rows) {
        const RowKind k = storedKind(r.num, r.unit, r.price);
        const QString label = r.num + u' ' + r.name;
        if (k == RowKind::Group) {
            t.groups.push_back({label, {}, {}});
            // Taken again after each push_back, because growing the vector may move its elements
            // and leave the earlier pointer dangling.
            current = &t.groups.back();
        } else if (k == RowKind::SubGroup) {
            if (current) {
                current->subLabels << label;
                current->subNumbers << r.num;
            } else {
                t.looseSubLabels << label;
                t.looseSubNumbers << r.num;
            }
        }
    }
    return t;
}

// The three counters run from top to bottom, and a heading resets those below it. Group,
// sub-group, material, material, group, material becomes 1, 1-1, 1-1-1, 1-1-2, 2, 2-1. The kind
// comes from the cells and not from the old num, so a row whose unit or price was edited changes
// its level here. A blank row uses up no number and keeps the num it had.
GroupTree renumber(QVector<ListMatRow>& rows)
{
    GroupTree t;
    t.allLabel = QStringLiteral("Все");
    int g = 0, s = 0, m = 0;
    GroupNode* current = nullptr;
    for (ListMatRow& r : rows) {
        // A row without a name but with a unit or a price (a name cell merged over several rows
        // in a supplier's list) is a material all the same.
        if (blankMatRow(r))
            continue;
        switch (gridKind(r)) {
        case RowKind::Group: {
            ++g;
            // Without this reset a material directly under the new group would still be numbered
            // as part of the previous group's last sub-group.
            s = 0;
            m = 0;
            r.num = QString::number(g);
            const QString label = (g < 10 ? QStringLiteral(" ") : QString()) + r.num + u' ' + r.name;
            t.groups.push_back({label, {}, {}});
            current = &t.groups.back();
            break;
        }
        case RowKind::SubGroup: {
            ++s;
            m = 0;
            r.num = QStringLiteral("%1-%2").arg(g).arg(s);
            const QString label = r.num + u' ' + r.name;
            if (current) {
                current->subLabels << label;
                current->subNumbers << r.num;
            } else {
                t.looseSubLabels << label;
                t.looseSubNumbers << r.num;
            }
            break;
        }
        case RowKind::Material:
            ++m;
            // s is 0 until the group's first sub-group, which picks the form: the third material
            // is "2-3" directly under group 2 and "2-1-3" under its first sub-group.
            r.num = s ? QStringLiteral("%1-%2-%3").arg(g).arg(s).arg(m) : QStringLiteral("%1-%2").arg(g).arg(m);
            break;
        }
    }
    return t;
}

// The result holds positions in rows, not keys, so it is out of date once rows are inserted,
// removed or moved. Matching relies on num, so edited rows need renumber first.
QVector<int> groupFilterRows(const QVector<ListMatRow>& rows, int groupIndex)
{
    QVector<int> out;
    out.reserve(rows.size());
    const QString prefix = QString::number(groupIndex) + u'-';
    for (int i = 0; i < rows.size(); ++i)
        if (groupIndex <= 0 || rows[i].num.startsWith(prefix))
            out << i;
    return out;
}

namespace {

// Puts a backslash before the LIKE wildcards and before the backslash itself, then wraps the word
// in "%": "50%" becomes "%50\%%". It works only with the ESCAPE '\' clause that readSheet adds.
QString likePattern(const QString& word)
{
    QString p;
    p.reserve(word.size() + 4);
    p += u'%';
    for (QChar c : word) {
        if (c == u'%' || c == u'_' || c == u'\\')
            p += u'\\';
        p += c;
    }
    p += u'%';
    return p;
}

} // namespace

QVector<ListMatRow> readSheet(SqlDb& db, const QString& table, const QString& word)
{
    const QString& t = checkedListTable(table);
    const QString w = word.trimmed();
    QString sql = QStringLiteral("SELECT id, namemat, edizm, price, nummat FROM ") + t;
    if (!w.isEmpty())
        sql += QStringLiteral(" WHERE namemat LIKE ? ESCAPE '\\'");
    sql += QStringLiteral(" ORDER BY numpos, id");
    SqlStmt st = db.prepare(sql);
    // The placeholder is in the SQL only when there is a word, so this condition must stay the
    // same as the one that adds the WHERE.
    if (!w.isEmpty())
        st.bind(1, likePattern(w));
    QVector<ListMatRow> rows;
    while (st.step()) {
        ListMatRow r;
        r.id = st.int64(0);
        r.name = st.text(1);
        r.num = st.text(4);
        // Cells that don't belong to the stored kind are dropped, so that gridKind, which sees
        // only the cells, agrees on headings. A group numbered "3" with a leftover unit would
        // otherwise turn into a material at the next renumber.
        switch (storedKind(r.num, st.text(2), st.text(3))) {
        case RowKind::Group:
            break;
        case RowKind::SubGroup:
            r.unit = st.text(2);
            break;
        case RowKind::Material:
            r.unit = st.text(2);
            r.price = st.text(3);
            break;
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

void upgradeStorage(SqlDb& db)
{
    const QStringList have = db.columns(QStringLiteral("storage"));
    // The sale column stands for the whole later set: once it is there, the other columns are not
    // checked.
    if (have.contains(QStringLiteral("sale"), Qt::CaseInsensitive))
        return;
    static const QList<QPair<QString, QString>> later{
        {QStringLiteral("sale"), QStringLiteral("TEXT")},     {QStringLiteral("customer"), QStringLiteral("TEXT")},
        {QStringLiteral("object"), QStringLiteral("TEXT")},   {QStringLiteral("month"), QStringLiteral("TEXT")},
        {QStringLiteral("year"), QStringLiteral("TEXT")},     {QStringLiteral("date_compare"), QStringLiteral("TEXT")},
        {QStringLiteral("dataoffs"), QStringLiteral("DATE")},
    };
    // One transaction for all the columns, because sale is added first: if a later ALTER failed
    // and sale stayed, the test above would skip the rest on the next call.
    SqlTransaction tx(db);
    // Columns that already exist are passed over, as SQLite refuses to add a column name twice.
    for (const auto& [name, type] : later)
        if (!have.contains(name, Qt::CaseInsensitive))
            db.exec(QStringLiteral("ALTER TABLE storage ADD COLUMN ") + name + u' ' + type);
    tx.commit();
}

QString stockPriceText(const QString& price, const QString& sale, StoreMode mode)
{
    StockRow s;
    s.price = price;
    s.sale = sale;
    const QString v = s.shownPrice(mode);
    const auto n = numtext::parse(v);
    // A whole value is printed through an integer, which drops its decimals: 12 comes out as "12".
    // A fractional value, or text that is no number, keeps its own spelling apart from outer
    // blanks.
    if (n && *n == static_cast<long double>(static_cast<long long>(*n)))
        return QString::number(static_cast<long long>(*n));
    return v.trimmed();
}

namespace {

// Columns are read by position, so both SELECTs that feed this function must list the same six
// columns in the same order.
ListMatRow stockListRow(const SqlStmt& st, StoreMode mode)
{
    ListMatRow r;
    r.id = st.int64(0);
    r.name = st.text(1);
    r.unit = st.text(2);
    r.num = st.text(3);
    r.price = stockPriceText(st.text(4), st.text(5), mode);
    return r;
}

} // namespace

QVector<ListMatRow> readStock(SqlDb& db, StoreMode mode)
{
    // Has to come before the prepare: the SELECT names sale, which an older table may lack.
    upgradeStorage(db);
    SqlStmt st = db.prepare(QStringLiteral("SELECT id, namemat, edizm, kolvo, price, sale FROM storage ORDER BY rowid"));
    QVector<ListMatRow> rows;
    while (st.step())
        rows.push_back(stockListRow(st, mode));
    return rows;
}

std::optional<ListMatRow> readStockListRow(SqlDb& db, qint64 id, StoreMode mode)
{
    upgradeStorage(db);
    SqlStmt st = db.prepare(QStringLiteral("SELECT id, namemat, edizm, kolvo, price, sale FROM storage WHERE id=?"));
    st.bind(1, id);
    if (!st.step())
        return std::nullopt;
    return stockListRow(st, mode);
}

void rewriteSheet(SqlDb& db, const QString& table, QVector<ListMatRow>& rows, const std::function<void(int)>& progress)
{
    const QString& t = checkedListTable(table);
    // New keys are collected here and copied to rows after the commit. If a statement or progress
    // throws, the caller's rows still carry the keys that match the unchanged table.
    QVector<qint64> newIds(rows.size(), 0);
    {
        SqlTransaction tx(db);
        QSet<qint64> stored;
        {
            SqlStmt ids = db.prepare(QStringLiteral("SELECT id FROM ") + t);
            while (ids.step())
                stored.insert(ids.int64(0));
        }
        SqlStmt upd = db.prepare(QStringLiteral("UPDATE ") + t +
                                 QStringLiteral(" SET namemat=?, edizm=?, price=?, nummat=?, numpos=? WHERE id=?"));
        SqlStmt ins = db.prepare(QStringLiteral("INSERT INTO ") + t +
                                 QStringLiteral(" (namemat, edizm, price, nummat, numpos) VALUES (?,?,?,?,?)"));
        QSet<qint64> kept;
        int pos = 0;
        for (int i = 0; i < rows.size(); ++i) {
            const ListMatRow& r = rows[i];
            if (!blankMatRow(r)) {
                // Only rows that are stored advance the position, so blank rows leave no gaps in
                // numpos. A blank row that had a key is not marked as kept, and its table row is
                // deleted below.
                ++pos;
                // A key is reused once, and only if the table still has it. With keys 7, 7 and 9,
                // where 9 is gone from the table, the first row updates 7 and the other two are
                // inserted under new keys.
                if (r.id > 0 && stored.contains(r.id) && !kept.contains(r.id)) {
                    upd.reset();
                    upd.bind(1, r.name).bind(2, r.unit).bind(3, r.price.trimmed()).bind(4, r.num).bind(5, pos).bind(6, r.id);
                    upd.exec();
                    kept.insert(r.id);
                    newIds[i] = r.id;
                } else {
                    ins.reset();
                    ins.bind(1, r.name).bind(2, r.unit).bind(3, r.price.trimmed()).bind(4, r.num).bind(5, pos);
                    ins.exec();
                    newIds[i] = db.lastInsertId();
                }
            }
            if (progress)
                progress(i);
        }
        // Deleting comes after the inserts: while the old rows are still in the table no new row
        // can be given one of their keys, so this loop can't remove a row just inserted.
        SqlStmt del = db.prepare(QStringLiteral("DELETE FROM ") + t + QStringLiteral(" WHERE id=?"));
        for (qint64 id : std::as_const(stored)) {
            if (kept.contains(id))
                continue;
            del.reset();
            del.bind(1, id);
            del.exec();
        }
        tx.commit();
    }
    for (int i = 0; i < rows.size(); ++i)
        rows[i].id = newIds[i];
}

// Unlike rewriteSheet this ignores the keys in rows, stores blank rows too and leaves the price
// untrimmed. The DELETE shares the transaction with the inserts, so a failed import brings the old
// list back.
void replaceSheet(SqlDb& db, const QString& table, QVector<ListMatRow>& rows)
{
    const QString& t = checkedListTable(table);
    QVector<qint64> ids(rows.size(), 0);
    {
        SqlTransaction tx(db);
        db.exec(QStringLiteral("DELETE FROM ") + t);
        SqlStmt ins = db.prepare(QStringLiteral("INSERT INTO ") + t +
                                 QStringLiteral(" (namemat, edizm, price, nummat, numpos) VALUES (?,?,?,?,?)"));
        for (int i = 0; i < rows.size(); ++i) {
            const ListMatRow& r = rows[i];
            ins.reset();
            ins.bind(1, r.name).bind(2, r.unit).bind(3, r.price).bind(4, r.num).bind(5, i + 1);
            ins.exec();
            ids[i] = db.lastInsertId();
        }
        tx.commit();
    }
    for (int i = 0; i < rows.size(); ++i)
        rows[i].id = ids[i];
}

// The remaining rows keep their num and numpos. Gaps in numpos do no harm to the reading order,
// but numbers close up only after renumber and rewriteSheet.
void deleteRows(SqlDb& db, const QString& table, const QVector<qint64>& ids)
{
    const QString& t = checkedListTable(table);
    SqlTransaction tx(db);
    SqlStmt del = db.prepare(QStringLiteral("DELETE FROM ") + t + QStringLiteral(" WHERE id=?"));
    for (qint64 id : ids) {
        // Grid rows not yet stored have the key 0, so there is nothing to delete for them.
        if (id <= 0)
            continue;
        del.reset();
        del.bind(1, id);
        del.exec();
    }
    tx.commit();
}

void clearSheet(SqlDb& db, const QString& table)
{
    const QString& t = checkedListTable(table);
    db.exec(QStringLiteral("DELETE FROM ") + t);
    try {
        // SQLite refuses VACUUM inside a transaction, so it runs after the DELETE as a statement
        // of its own, and callers must not wrap clearSheet in one.
        db.exec(QStringLiteral("VACUUM;"));
    } catch (const SqlError&) {
        // Only the file size is at stake.
    }
}

bool sheetHasRows(SqlDb& db, const QString& table)
{
    const QString& t = checkedListTable(table);
    return db.scalar(QStringLiteral("SELECT 1 FROM ") + t + QStringLiteral(" LIMIT 1")).isValid();
}

Question deleteQuestion(const QVector<ListMatRow>& selected)
{
    auto kindOf = [](const ListMatRow& r) {
        const bool noPrice = r.price.trimmed().isEmpty();
        if (noPrice && isSubGroupUnit(r.unit))
            return RowKind::SubGroup;
        if (noPrice && r.unit.trimmed().isEmpty())
            return RowKind::Group;
        return RowKind::Material;
    };
    if (selected.size() <= 1) {
        Question q{QStringLiteral("Удаление строки"), QStringLiteral("Удалить запись?")};
        if (!selected.isEmpty()) {
            const RowKind k = kindOf(selected.first());
            if (k == RowKind::Group)
                q.text = QStringLiteral("Удалить название группы?");
            else if (k == RowKind::SubGroup)
                q.text = QStringLiteral("Удалить название подгруппы?");
        }
        return q;
    }
    Question q{QStringLiteral("Удаление строк"), QStringLiteral("Удалить выделенные строки?")};
    // Each heading overwrites the text, so the lowest one in the selection decides: a group
    // followed by its sub-group asks about the sub-group.
    for (const ListMatRow& r : selected) {
        const RowKind k = kindOf(r);
        if (k == RowKind::Group)
            q.text = QStringLiteral("Среди выделенных строк имеется название группы. Удалить выделенные строки?");
        else if (k == RowKind::SubGroup)
            q.text = QStringLiteral("Среди выделенных строк имеется название подгруппы. Удалить выделенные строки?");
    }
    return q;
}

std::optional<WordList> readWordList(const QString& path)
{
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    WordList list;
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        list.utf8 = true;
        text = QString::fromUtf8(bytes.mid(3));
    } else {
        text = textcodec::fromCp1251(bytes);
    }
    for (QString line : text.split(u'\n')) {
        line.remove(u'\r');
        // Also drops the empty piece after the final line break that writeWordList puts at the
        // end. Words are kept with their outer blanks.
        if (!line.trimmed().isEmpty())
            list.words << line;
    }
    return list;
}

bool addWord(WordList& list, const QString& word)
{
    if (word.isEmpty() || list.words.contains(word))
        return false;
    // A loop and not a single removal, because a file may hold more than five words: with seven,
    // three go and the new word makes five.
    while (list.words.size() >= 5)
        list.words.removeFirst();
    list.words << word;
    return true;
}

void writeWordList(const QString& path, WordList& list)
{
    const QString text = list.words.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    // Converts to Windows-1251 and back: if the text changes, some character has no place there.
    // The flag is set in the caller's list, so later writes stay in UTF-8 even after that word has
    // dropped out.
    if (!list.utf8 && textcodec::fromCp1251(textcodec::toCp1251(text)) != text)
        list.utf8 = true;
    const QByteArray data = list.utf8 ? QByteArray("\xEF\xBB\xBF") + text.toUtf8() : textcodec::toCp1251(text);
    fileutil::writeAtomic(path, data);
}

} // namespace vort::stock
