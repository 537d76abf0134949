#pragma once
// The user's materials lists: three sheets (tables list1..list3 of listmat.db) of groups,
// sub-groups and materials, and the warehouse stock shown beside them. Everything here works on
// plain rows; the frame only shows them.
#include "estimate/materials/StockSale.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

namespace vort {
class SqlDb;
}

namespace vort::stock {

using materials::StoreMode;

// One grid row: columns 0 name, 1 unit, 2 price, 3 number (nummat, or the stock quantity on the
// warehouse sheet), 4 key.
struct ListMatRow {
    QString name, unit, price, num;
    qint64 id = 0;  // 0 for a row not yet in the table
    bool operator==(const ListMatRow&) const = default;
};

enum class RowKind { Group, SubGroup, Material };

// Stored rows are told by their number (by their cells when it is empty), grid rows by their
// cells.
RowKind storedKind(const QString& nummat, const QString& unit, const QString& price);
RowKind gridKind(const ListMatRow& r);
// No name, no unit, no price: nothing to number or store.
bool blankMatRow(const ListMatRow& r);
inline bool isSubGroupUnit(const QString& unit) { return unit.trimmed().toLower() == QStringLiteral("пв"); }

// The list sheets and the warehouse.
inline const QStringList& listTables()
{
    static const QStringList t{QStringLiteral("list1"), QStringLiteral("list2"), QStringLiteral("list3")};
    return t;
}
// The table name checked against the sheets; throws AppError otherwise (names go into SQL text).
const QString& checkedListTable(const QString& table);

// Group list and tree: "   Все" (or "Все" after renumbering) first, then one entry a group,
// each with its sub-groups. The position of a group equals its group number.
struct GroupNode {
    QString label;
    QStringList subLabels;
    QStringList subNumbers;  // "g-s" of each sub-group, for the tree's clicks
};
struct GroupTree {
    QString allLabel = QStringLiteral("   Все");
    QVector<GroupNode> groups;
    // Sub-groups that come before every group hang here (the tree shows them under "Все").
    QStringList looseSubLabels;
    QStringList looseSubNumbers;
    QStringList comboItems() const;
};

// The tree of a sheet as read: labels "number name".
GroupTree treeOfStored(const QVector<ListMatRow>& rows);

// Renumbers the grid rows in place (groups g, sub-groups g-s, materials g-m or g-s-m; a row
// before any group counts as group 0; only wholly blank rows are skipped) and gives the tree with
// "Все" first and a blank before group numbers below 10.
GroupTree renumber(QVector<ListMatRow>& rows);

// Rows a group filter keeps: the group's sub-groups and materials ("n-" prefix), never the
// group row itself and never "n0-…". Index 0 keeps every row.
QVector<int> groupFilterRows(const QVector<ListMatRow>& rows, int groupIndex);

// Rows of a sheet in numpos order; word (trimmed, may be empty) keeps rows whose name contains it
// as a SQLite LIKE does (case counts for Cyrillic), with "%" and "_" taken literally.
QVector<ListMatRow> readSheet(SqlDb& db, const QString& table, const QString& word = {});

// The warehouse sheet: upgrades storage when its later columns are missing, then reads every
// stock row (price column = the price a sale books in the mode, whole values without decimals).
void upgradeStorage(SqlDb& db);
QVector<ListMatRow> readStock(SqlDb& db, StoreMode mode);
// One stock row as the warehouse sheet shows it; nullopt when the row is gone.
std::optional<ListMatRow> readStockListRow(SqlDb& db, qint64 id, StoreMode mode);
QString stockPriceText(const QString& price, const QString& sale, StoreMode mode);

// Replaces the sheet by the rows, in one transaction: rows with a key keep it (and are updated),
// rows without one are inserted and get theirs written back, table rows left out are deleted;
// numpos follows the row order. progress(i) runs after row i (it may throw to abandon: the
// table then stays as it was).
void rewriteSheet(SqlDb& db, const QString& table, QVector<ListMatRow>& rows,
                  const std::function<void(int)>& progress = {});
// Replaces the whole sheet by new rows (import); every row gets a new key.
void replaceSheet(SqlDb& db, const QString& table, QVector<ListMatRow>& rows);
// Deletes the rows of these keys in one transaction.
void deleteRows(SqlDb& db, const QString& table, const QVector<qint64>& ids);
// Deletes every row of the sheet.
void clearSheet(SqlDb& db, const QString& table);
bool sheetHasRows(SqlDb& db, const QString& table);

// The question before deleting selected rows (top to bottom).
struct Question {
    QString caption, text;
};
Question deleteQuestion(const QVector<ListMatRow>& selected);

// The filter words of "Sp/filter mat.txt": at most five, oldest first.
struct WordList {
    QStringList words;
    bool utf8 = false;  // read with a byte-order mark, or holds words Windows-1251 cannot keep
};
// A missing file gives nullopt (the box keeps its items).
std::optional<WordList> readWordList(const QString& path);
// Adds a word not yet in the list (dropping the oldest beyond five); false when it was there.
bool addWord(WordList& list, const QString& word);
// Windows-1251, or UTF-8 with a BOM when the list was read so or a word needs it; atomic.
void writeWordList(const QString& path, WordList& list);

} // namespace vort::stock
