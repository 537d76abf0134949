/*
 * Keeps room schemes as rows of one table, shema, where type and stena decide what the other
 * columns of a row mean. Reading gathers a scheme's rows by number and parses them into a TScheme;
 * editing finds rows by scheme name, mostly with wall caption and type, and groups related writes
 * in savepoints that may nest. One row with stena "count" holds the number of schemes and must
 * agree with the headers of type countL. The file functions check foreign rows before handing them
 * on, and build a store file under a temporary name before it takes the target's place.
 */
#include "schemes/SchemeStore.h"

#include "platform/FileUtil.h"
#include "platform/NumText.h"
#include "dbstore/Schema.h"
#include "platform/Sql.h"
#include "dbstore/SqlConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <limits>

namespace vort::schemes {

namespace {

// The column order is shared by this query, kInsert, values() and TShemaRow::fromList, which work
// by position. A column added or moved in one must change in all four.
const QString kSelect = QStringLiteral("SELECT number, name, stena, type, width, height, otkos, sill, bblock FROM shema");
const QString kInsert = QStringLiteral(
    "INSERT INTO shema (number, name, stena, type, width, height, otkos, sill, bblock) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");

QString sw(bool on) { return numtext::fromBool(on); }
// Exactly "-1" means on; null, empty text, "0" and "1" all read as off.
bool on(const QString& s) { return s == QLatin1String("-1"); }

// "D12" -> 12 for prefix "D"; 0 when the type is not of that form.
int indexOf(const QString& type, const QString& prefix) {
    // A bare prefix gives 0, as do "Dx" and "D-1", so callers can use 0 as "not this kind". "PK1"
    // does not start with "K", which keeps ceiling boxes apart from wall boxes.
    if (!type.startsWith(prefix) || type.size() == prefix.size())
        return 0;
    bool ok = false;
    const int k = type.mid(prefix.size()).toInt(&ok);
    return ok && k > 0 ? k : 0;
}

// A null string is stored as NULL and an empty one as empty text, so rows read and written back
// keep the difference.
QVariant nullable(const QString& s) { return s.isNull() ? QVariant() : QVariant(s); }

QVariantList values(const TShemaRow& r) {
    return {nullable(r.number), nullable(r.name), nullable(r.stena), nullable(r.type), nullable(r.width),
            nullable(r.height), nullable(r.otkos), nullable(r.sill), nullable(r.bblock)};
}

TShemaRow rowOf(const QStringList& l) { return TShemaRow::fromList(l); }

// A savepoint, so that one user action is one transaction also when it runs inside another.
class Tx {
public:
    // SQLite starts a transaction for a savepoint opened outside one. The fixed name may repeat
    // when setters call each other, because ROLLBACK TO and RELEASE act on the most recent
    // savepoint of that name.
    explicit Tx(SqlDb& d) : d_(d) { d_.exec(QStringLiteral("SAVEPOINT shema_tx")); }
    ~Tx() {
        if (done_)
            return;
        // ROLLBACK TO leaves the savepoint on the stack, so RELEASE must follow. The destructor
        // may run while another exception is unwinding, and a second one escaping from here would
        // end the program.
        try {
            d_.exec(QStringLiteral("ROLLBACK TO shema_tx; RELEASE shema_tx"));
        } catch (...) {
        }
    }
    void commit() {
        // The flag is set after RELEASE has succeeded; if that throws, the destructor still rolls
        // back.
        d_.exec(QStringLiteral("RELEASE shema_tx"));
        done_ = true;
    }

private:
    SqlDb& d_;
    bool done_ = false;
};

// Works in two passes: the header comes first because its wall count sizes the lists, then each
// remaining row is sorted into its place. Rows that fit nowhere are skipped without an error, so
// strictness about foreign data belongs to checkRows.
TScheme parseScheme(int number, const QVector<TShemaRow>& rows) {
    TScheme s;
    s.number = number;
    for (const TShemaRow& r : rows)
        if (r.type == QLatin1String("countL")) {
            s.name = r.name;
            bool ok = false;
            const int w = r.stena.toInt(&ok);
            // A stored "0" becomes one wall and unreadable text becomes four. wallCountOf applies
            // the same rule, and the two must stay alike or edits and reads would disagree about
            // the room.
            s.wallCount = ok ? std::clamp(w, 1, kMaxWalls) : 4;
            break;
        }
    // Without a header the first row supplies the name. With no rows at all the result is an
    // unnamed scheme of four default walls.
    if (s.name.isNull() && !rows.isEmpty())
        s.name = rows.first().name;
    s.walls.resize(s.wallCount);
    // Maps the stored caption to the zero-based wall index. Captions beyond the wall count are
    // absent here, so the rows of such walls drop out below.
    QHash<QString, int> wallOf;
    for (int j = 1; j <= s.wallCount; ++j)
        wallOf.insert(wallCaption(j), j - 1);
    // Openings are collected with their numbers, since row order need not be number order.
    QVector<QVector<QPair<int, TDoor>>> doors(s.wallCount);
    QVector<QVector<QPair<int, TWindow>>> windows(s.wallCount);
    const QStringList& keys = correctionKeys();
    for (const TShemaRow& r : rows) {
        // Correction rows use the columns in their own way: type holds the sign, width the value
        // and height the key name. They are handled first and leave the loop, because their stena
        // is not a wall.
        if (r.stena == QLatin1String("correct")) {
            const int k = keys.indexOf(r.height);
            if (k >= 0) {
                s.corr[k].sign = r.type == QLatin1String("-") ? r.type : QStringLiteral("+");
                s.corr[k].value = r.width.isEmpty() ? QStringLiteral("0") : r.width;
            }
            continue;
        }
        // Boxes and the circle are recognised by type alone, before the wall lookup; a circle row
        // is written without a stena and would otherwise be skipped.
        if (int n = indexOf(r.type, QStringLiteral("PK")); n >= 1 && n <= 4) {
            s.ceilBoxRow[n - 1] = true;
            s.ceil[n - 1] = {r.width.isEmpty() ? QStringLiteral("0") : r.width, on(r.bblock)};
            continue;
        }
        if (r.type == QLatin1String("PC")) {
            s.circleRow = true;
            s.circle = {r.width.isEmpty() ? QStringLiteral("0") : r.width, on(r.bblock)};
            continue;
        }
        if (int n = indexOf(r.type, QStringLiteral("K")); n >= 1 && n <= 4) {
            s.wallBoxRow[n - 1] = true;
            TWallBox& b = s.boxes[n - 1];
            // For a wall box width and height are sides a and b, otkos and sill hold the two combo
            // indexes, and bblock is the on switch.
            b.a = r.width.isEmpty() ? QStringLiteral("0") : r.width;
            b.b = r.height.isEmpty() ? QStringLiteral("0") : r.height;
            b.comboA = r.otkos == QLatin1String("1") ? 1 : 0;
            b.comboB = r.sill == QLatin1String("1") ? 1 : 0;
            b.on = on(r.bblock);
            continue;
        }
        const auto w = wallOf.constFind(r.stena);
        if (w == wallOf.cend())
            continue;
        TWall& wall = s.walls[*w];
        // The number in the type must agree with the caption: a row of type "L3" under the caption
        // of wall 2 is ignored.
        if (r.type == QLatin1String("L") + QString::number(*w + 1)) {
            wall.length = r.width.isEmpty() ? QStringLiteral("0") : r.width;
            wall.height = r.height.isEmpty() ? QStringLiteral("0") : r.height;
        } else if (int k = indexOf(r.type, QStringLiteral("D"))) {
            doors[*w].append({k, TDoor{r.width, r.height, on(r.otkos), on(r.bblock)}});
        } else if (int k2 = indexOf(r.type, QStringLiteral("W"))) {
            windows[*w].append({k2, TWindow{r.width, r.height, on(r.otkos), on(r.sill), on(r.bblock)}});
        } else if (r.type == QLatin1String("Electro")) {
            // Device rows reuse the columns as places, height, count, name and block, in the order
            // writeDevices stores them.
            wall.devices.append({r.width, r.height, r.otkos, r.sill, r.bblock});
        }
    }
    for (int j = 0; j < s.wallCount; ++j) {
        auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
        // Puts D1 before D2 whatever their row order; the stable sort keeps rows with the same
        // number in stored order.
        std::stable_sort(doors[j].begin(), doors[j].end(), byKey);
        std::stable_sort(windows[j].begin(), windows[j].end(), byKey);
        for (const auto& d : doors[j])
            s.walls[j].doors.append(d.second);
        for (const auto& w : windows[j])
            s.walls[j].windows.append(w.second);
        // A wall without stored openings still gets one default door and one default window, so
        // both lists have a first element.
        if (s.walls[j].doors.isEmpty())
            s.walls[j].doors.append(TDoor{});
        if (s.walls[j].windows.isEmpty())
            s.walls[j].windows.append(TWindow{});
    }
    return s;
}

} // namespace

// The position in this list is the index into TScheme::corr, and the text is what the rows store
// in height. Reordering would attach corrections to other totals, and renaming a key would lose
// the stored ones.
const QStringList& correctionKeys() {
    static const QStringList k{QStringLiteral("SPola"), QStringLiteral("SSten"), QStringLiteral("PmPotolok"),
                               QStringLiteral("PmPola"), QStringLiteral("Otkos"), QStringLiteral("SOkon"),
                               QStringLiteral("SGKL"),  QStringLiteral("Zug"),   QStringLiteral("PZug")};
    return k;
}

// value() yields a null string past the end, so a short list leaves the remaining fields null.
TShemaRow TShemaRow::fromList(const QStringList& l) {
    return {l.value(0), l.value(1), l.value(2), l.value(3), l.value(4), l.value(5), l.value(6), l.value(7), l.value(8)};
}

// The caption is a stored key as well as a label: rows are found by it, and changing the text
// would cut existing rows off from their walls.
QString wallCaption(int wall) { return QStringLiteral("Стена L") + QString::number(wall); }

// Asks the connection for its database at each use and does not keep the SqlDb itself. The
// connection is captured by reference and must outlive the store.
TSchemeStore::TSchemeStore(TSqlConnection& conn) : db_([&conn]() -> SqlDb& { return conn.db(); }) {}
TSchemeStore::TSchemeStore(std::function<SqlDb&()> db) : db_(std::move(db)) {}

SqlDb& TSchemeStore::db() { return db_(); }

// An exception from the callback skips commit, undoes what was written through this database and
// travels on to the caller. Setters called inside open their own nested savepoints.
void TSchemeStore::atomically(const std::function<void()>& writes) {
    Tx tr(db());
    writes();
    tr.commit();
}

int TSchemeStore::count() {
    // A missing count row, unreadable text and a negative number all give 0.
    const QVariant v = db().scalar(QStringLiteral("SELECT width FROM shema WHERE stena = 'count' ORDER BY rowid LIMIT 1"));
    return v.isValid() ? std::max(0, v.toString().toInt()) : 0;
}

// The numeric cast matters because text order would put "10" before "2". deleteScheme relies on
// this order when it renumbers.
QStringList TSchemeStore::names() {
    QStringList out;
    for (const QStringList& r : db().rows(QStringLiteral(
             "SELECT name FROM shema WHERE type = 'countL' ORDER BY CAST(number AS INTEGER), rowid")))
        out << r.value(0);
    return out;
}

QVector<TShemaRow> TSchemeStore::rows() {
    QVector<TShemaRow> out;
    for (const QStringList& r : db().rows(kSelect + QStringLiteral(" ORDER BY rowid")))
        out << rowOf(r);
    return out;
}

TScheme TSchemeStore::read(int number) {
    QVector<TShemaRow> rs;
    for (const QStringList& r : db().rows(kSelect + QStringLiteral(" WHERE number = ?1 ORDER BY rowid"),
                                          {QString::number(number)}))
        rs << rowOf(r);
    return parseScheme(number, rs);
}

// An unknown name resolves to number 0.
TScheme TSchemeStore::read(const QString& name) { return read(numberOf(name)); }

// Reads the table once for all names instead of querying for each. It must choose the same number
// as numberOf: the first countL row of that name, or else its first row of whatever type.
QHash<QString, TScheme> TSchemeStore::readEach(const QStringList& names) {
    const QSet<QString> wanted(names.begin(), names.end());
    QHash<QString, QString> headNumber, firstNumber;  // the rows numberOf would find
    QHash<QString, QVector<TShemaRow>> byNumber;
    for (const QStringList& r : db().rows(kSelect + QStringLiteral(" ORDER BY rowid"))) {
        TShemaRow row = rowOf(r);
        if (wanted.contains(row.name)) {
            if (row.type == QLatin1String("countL") && !headNumber.contains(row.name))
                headNumber.insert(row.name, row.number);
            if (!firstNumber.contains(row.name))
                firstNumber.insert(row.name, row.number);
        }
        // Rows are grouped by number and not by name, as read(int) selects them. The count row has
        // no number and belongs to no scheme.
        if (!row.number.isNull())
            byNumber[row.number] << std::move(row);
    }
    QHash<QString, TScheme> out;
    for (const QString& name : names) {
        const QString head = headNumber.value(name);
        // The number passes through int and back to text, just as it does on the way from numberOf
        // to read(int); an unknown name ends up at 0 here too.
        const int number = (head.isNull() ? firstNumber.value(name) : head).toInt();
        out.insert(name, parseScheme(number, byNumber.value(QString::number(number))));
    }
    return out;
}

// The count row fixes the size of the result: entry i is scheme i + 1, rows numbered outside that
// range are dropped, and a number without rows yields a default scheme.
QVector<TScheme> TSchemeStore::readAll() {
    const int c = count();
    QVector<QVector<TShemaRow>> by(c);
    for (const QStringList& r : db().rows(kSelect + QStringLiteral(" ORDER BY rowid"))) {
        bool ok = false;
        const int n = r.value(0).toInt(&ok);
        if (ok && n >= 1 && n <= c)
            by[n - 1] << rowOf(r);
    }
    QVector<TScheme> out;
    out.reserve(c);
    for (int i = 0; i < c; ++i)
        out << parseScheme(i + 1, by[i]);
    return out;
}

void TSchemeStore::insertRow(const TShemaRow& r) { db().exec(kInsert, values(r)); }

// A wall begins with its L row plus door 1 and window 1, all sized "0". The window starts with
// reveals and sill on, while the door's switches stay null and read as off. Later size edits are
// plain updates and need these rows to exist.
void TSchemeStore::insertWallRows(int number, const QString& name, int wall) {
    const QString n = QString::number(number), st = wallCaption(wall), z = QStringLiteral("0");
    insertRow({n, name, st, QStringLiteral("L") + QString::number(wall), z, z, {}, {}, {}});
    insertRow({n, name, st, QStringLiteral("D1"), z, z, {}, {}, {}});
    insertRow({n, name, st, QStringLiteral("W1"), z, z, QStringLiteral("-1"), QStringLiteral("-1"), {}});
}

// The two fragments become part of the SQL text, so they must be fixed strings, with names and
// typed values passed in the list. Both share one numbering: ?1 in set and ?2 in where are the
// first and second value.
void TSchemeStore::update(const QString& set, const QString& where, const QVariantList& values) {
    db().exec(QStringLiteral("UPDATE shema SET ") + set + QStringLiteral(" WHERE ") + where, values);
}

// Prefers the header and falls back to whichever row of that name comes first, so a scheme without
// a header can still be edited. 0 means the name is unknown.
int TSchemeStore::numberOf(const QString& name) {
    const QVariant v = db().scalar(
        QStringLiteral("SELECT number FROM shema WHERE name = ?1 AND type = 'countL' ORDER BY rowid LIMIT 1"), {name});
    if (v.isValid())
        return v.toString().toInt();
    const QVariant any =
        db().scalar(QStringLiteral("SELECT number FROM shema WHERE name = ?1 ORDER BY rowid LIMIT 1"), {name});
    return any.isValid() ? any.toString().toInt() : 0;
}

int TSchemeStore::wallCountOf(const QString& name) {
    const QVariant v = db().scalar(
        QStringLiteral("SELECT stena FROM shema WHERE name = ?1 AND type = 'countL' ORDER BY rowid LIMIT 1"), {name});
    bool ok = false;
    const int w = v.toString().toInt(&ok);
    return ok ? std::clamp(w, 1, kMaxWalls) : 4;
}

TNewScheme TSchemeStore::addScheme(const QStringList& tabCaptions) {
    SqlDb& d = db();
    Tx tr(d);
    const QVariant c = d.scalar(QStringLiteral("SELECT width FROM shema WHERE stena = 'count' ORDER BY rowid LIMIT 1"));
    // Without a count row this is scheme 1, and the row is created below with width "1".
    const int n = c.isValid() ? c.toString().toInt() + 1 : 1;
    // Throwing here or further down leaves the savepoint uncommitted, so a refused scheme also
    // takes back the raised count.
    if (n > kMaxSchemes)
        throw AppError(QStringLiteral("Максимальное количество схем - 50"), QStringLiteral("Предупреждение"));
    if (c.isValid())
        d.exec(QStringLiteral("UPDATE shema SET width = ?1 WHERE stena = 'count'"), {QString::number(n)});
    else
        insertRow({{}, {}, QStringLiteral("count"), {}, QStringLiteral("1"), {}, {}, {}, {}});

    TNewScheme s;
    s.number = n;
    // The caption may run ahead of the number when a tab already uses it: with two schemes and
    // "Схема 3" taken, the new one has number 3, name "Схема 4" and tag 4.
    for (int i = 0; i <= 150; ++i) {
        const QString cap = QStringLiteral("Схема ") + QString::number(n + i);
        if (!tabCaptions.contains(cap)) {
            s.name = cap;
            s.tag = n + i;
            break;
        }
    }
    if (s.name.isEmpty())
        throw AppError(QStringLiteral("Максимальное количество схем - 50"), QStringLiteral("Предупреждение"));
    const QString num = QString::number(n);
    insertRow({num, s.name, QStringLiteral("4"), QStringLiteral("countL"), {}, {}, {}, {}, {}});
    for (int w = 1; w <= 4; ++w)
        insertWallRows(n, s.name, w);
    // Every correction starts as "+" with "0", which leaves the totals as calculated.
    for (const QString& key : correctionKeys())
        insertRow({num, s.name, QStringLiteral("correct"), QStringLiteral("+"), QStringLiteral("0"), key, {}, {}, {}});
    tr.commit();
    return s;
}

void TSchemeStore::deleteScheme(const QString& name) {
    SqlDb& d = db();
    Tx tr(d);
    // The names are read in number order before the delete; the rest are then numbered from 1
    // without gaps. Removing the second of three turns scheme 3 into 2. Rows are renumbered by
    // name, so names must be unique.
    QStringList left = names();
    left.removeAll(name);
    d.exec(QStringLiteral("DELETE FROM shema WHERE name = ?1"), {name});
    for (int i = 0; i < left.size(); ++i)
        d.exec(QStringLiteral("UPDATE shema SET number = ?1 WHERE name = ?2"), {QString::number(i + 1), left[i]});
    // A store without a count row is left without one.
    if (d.scalar(QStringLiteral("SELECT 1 FROM shema WHERE stena = 'count'")).isValid())
        d.exec(QStringLiteral("UPDATE shema SET width = ?1 WHERE stena = 'count'"), {QString::number(left.size())});
    tr.commit();
}

QString TSchemeStore::rename(const QString& oldName, const QString& newName) {
    QString n = newName;
    // The first letter is raised before the duplicate test, so "кухня" is refused when "Кухня"
    // exists. The caller gets back the name as stored, which can differ from the typed one.
    if (!n.isEmpty())
        n[0] = n[0].toUpper();
    if (n.trimmed().isEmpty())
        throw AppError(QStringLiteral("Имя схемы не может быть пустым"), QStringLiteral("Предупреждение"));
    if (names().contains(n))
        throw AppError(QStringLiteral("Такое имя уже существует"), QStringLiteral("Предупреждение"));
    db().exec(QStringLiteral("UPDATE shema SET name = ?1 WHERE name = ?2"), {n, oldName});
    return n;
}

int TSchemeStore::setWallCount(const QString& name, int walls) {
    walls = std::clamp(walls, 1, kMaxWalls);
    SqlDb& d = db();
    Tx tr(d);
    const int cur = wallCountOf(name);
    const int number = numberOf(name);
    // Deletes by caption, which takes the wall's openings and devices and also the box rows stored
    // under it: going from four walls to three removes K4 and PK4. setWallBox and setCeilBox can
    // insert such a row again.
    for (int k = cur; k > walls; --k)
        d.exec(QStringLiteral("DELETE FROM shema WHERE name = ?1 AND stena = ?2"), {name, wallCaption(k)});
    // Going from 4 to 6 adds walls 5 and 6 with their starting rows; existing walls keep their
    // sizes.
    for (int k = cur + 1; k <= walls; ++k)
        insertWallRows(number, name, k);
    update(QStringLiteral("stena = ?1"), QStringLiteral("name = ?2 AND type = 'countL'"),
           {QString::number(walls), name});
    // The floor plan exists only for four walls: its boxes are cleared when the room changes shape.
    if (walls != 4)
        update(QStringLiteral("width = '0', height = '0', bblock = '0'"),
               QStringLiteral("name = ?1 AND type IN ('K1', 'K2', 'K3', 'K4')"), {name});
    tr.commit();
    return walls;
}

void TSchemeStore::setLength(const QString& name, int wall, const QString& text) {
    SqlDb& d = db();
    Tx tr(d);
    const int wc = wallCountOf(name);
    // Both the caption and the L type are needed, as doors, windows and devices share the wall's
    // caption and keep other data in width.
    auto put = [&](int w) {
        update(QStringLiteral("width = ?1"), QStringLiteral("name = ?2 AND stena = ?3 AND type = ?4"),
               {text, name, wallCaption(w), QStringLiteral("L") + QString::number(w)});
    };
    put(wall);
    // A four-wall room is a rectangle: walls 3 and 4 follow walls 1 and 2, never the other way.
    if (wc == 4 && (wall == 1 || wall == 2))
        put(wall + 2);
    tr.commit();
}

void TSchemeStore::setHeight(const QString& name, int wall, const QString& text) {
    SqlDb& d = db();
    Tx tr(d);
    const int wc = wallCountOf(name);
    // A height typed on one wall runs on to the walls after it: on wall 2 of 4 it is written to 2,
    // 3 and 4. The max makes the loop cover the given wall even when the header counts fewer.
    for (int a = wall; a <= std::max(wall, wc); ++a)
        update(QStringLiteral("height = ?1"), QStringLiteral("name = ?2 AND stena = ?3 AND type = ?4"),
               {text, name, wallCaption(a), QStringLiteral("L") + QString::number(a)});
    tr.commit();
}

// Writes wall 1 and no other. Walls whose height is still "0" follow it in SStenCalc, which uses
// the height of wall 1 for them.
void TSchemeStore::setRoomHeight(const QString& name, const QString& text) {
    update(QStringLiteral("height = ?1"), QStringLiteral("name = ?2 AND stena = ?3 AND type = 'L1'"),
           {text, name, wallCaption(1)});
}

void TSchemeStore::setDoorSize(const QString& name, int wall, int k, bool height, const QString& text) {
    // Width and height share one parameter list; the flag just selects the column. Openings are
    // numbered from 1, and when the row does not exist the update changes nothing.
    update(height ? QStringLiteral("height = ?1") : QStringLiteral("width = ?1"),
           QStringLiteral("name = ?2 AND stena = ?3 AND type = ?4"),
           {text, name, wallCaption(wall), QStringLiteral("D") + QString::number(k)});
}

void TSchemeStore::setWindowSize(const QString& name, int wall, int k, bool height, const QString& text) {
    update(height ? QStringLiteral("height = ?1") : QStringLiteral("width = ?1"),
           QStringLiteral("name = ?2 AND stena = ?3 AND type = ?4"),
           {text, name, wallCaption(wall), QStringLiteral("W") + QString::number(k)});
}

void TSchemeStore::setDoorReveals(const QString& name, int wall, int k, bool onFlag) {
    update(QStringLiteral("otkos = ?1"), QStringLiteral("name = ?2 AND stena = ?3 AND type = ?4"),
           {sw(onFlag), name, wallCaption(wall), QStringLiteral("D") + QString::number(k)});
}

void TSchemeStore::setWindowReveals(const QString& name, int wall, int k, bool onFlag) {
    update(QStringLiteral("otkos = ?1"), QStringLiteral("name = ?2 AND stena = ?3 AND type = ?4"),
           {sw(onFlag), name, wallCaption(wall), QStringLiteral("W") + QString::number(k)});
}

void TSchemeStore::setWindowSill(const QString& name, int wall, int k, bool onFlag) {
    update(QStringLiteral("sill = ?1"), QStringLiteral("name = ?2 AND stena = ?3 AND type = ?4"),
           {sw(onFlag), name, wallCaption(wall), QStringLiteral("W") + QString::number(k)});
}

void TSchemeStore::setOpeningCount(const QString& name, int wall, int count, bool doors) {
    count = std::clamp(count, 0, kMaxOpenings);
    const QString prefix = doors ? QStringLiteral("D") : QStringLiteral("W");
    SqlDb& d = db();
    Tx tr(d);
    const QString st = wallCaption(wall);
    // Takes the highest number in use, not the number of rows: with D1 and D3 stored the next door
    // is D4, so an existing type is not repeated.
    int have = 0;
    for (const QStringList& r : d.rows(QStringLiteral("SELECT type FROM shema WHERE name = ?1 AND stena = ?2"),
                                       {name, st}))
        have = std::max(have, indexOf(r.value(0), prefix));
    const QString num = QString::number(numberOf(name));
    // New windows start with reveals and sill on, new doors with their switches null, the same
    // start that insertWallRows gives opening 1.
    for (int k = have + 1; k <= count; ++k) {
        if (doors)
            insertRow({num, name, st, prefix + QString::number(k), QStringLiteral("0"), QStringLiteral("0"), {}, {}, {}});
        else
            insertRow({num, name, st, prefix + QString::number(k), QStringLiteral("0"), QStringLiteral("0"),
                       QStringLiteral("-1"), QStringLiteral("-1"), {}});
    }
    // Deletes from the top down to the wanted count but keeps opening 1 even for a count of 0; it
    // is emptied below instead.
    for (int k = have; k > std::max(count, 1); --k)
        d.exec(QStringLiteral("DELETE FROM shema WHERE name = ?1 AND stena = ?2 AND type = ?3"),
               {name, st, prefix + QString::number(k)});
    const QVariantList one{name, st, prefix + QStringLiteral("1")};
    const QString where1 = QStringLiteral("name = ?1 AND stena = ?2 AND type = ?3");
    if (count == 0) {
        // No door (window): opening 1 stays with zero sizes and its switches off; a balcony block
        // needs both, so it goes too.
        const bool balcony = d.scalar(QStringLiteral("SELECT 1 FROM shema WHERE ") + where1 +
                                          QStringLiteral(" AND bblock = '-1'"),
                                      one)
                                 .isValid();
        // Sill is named for windows only, as doors have no such switch. The numbered parameters
        // match the list prepared for where1.
        d.exec(QStringLiteral("UPDATE shema SET width = '0', height = '0', otkos = '0'") +
                   (doors ? QString() : QStringLiteral(", sill = '0'")) + QStringLiteral(" WHERE ") + where1,
               one);
        // Clears the block on the door and the window together. The other opening loses its
        // reveals as well but keeps its sizes.
        if (balcony)
            d.exec(QStringLiteral("UPDATE shema SET bblock = '0', otkos = '0' WHERE name = ?1 AND stena = ?2 "
                                  "AND type IN ('D1', 'W1')"),
                   {name, st});
    }
    tr.commit();
}

void TSchemeStore::setDoorCount(const QString& name, int wall, int count) { setOpeningCount(name, wall, count, true); }

void TSchemeStore::setWindowCount(const QString& name, int wall, int count, bool switchedOn) {
    SqlDb& d = db();
    Tx tr(d);
    // Runs in a savepoint nested in this one, so the count and the switches set below are kept or
    // undone together.
    setOpeningCount(name, wall, count, false);
    // A window switched on starts with reveals and a sill, as its ticked boxes show.
    if (switchedOn && count > 0)
        update(QStringLiteral("otkos = '-1', sill = '-1'"), QStringLiteral("name = ?1 AND stena = ?2 AND type = 'W1'"),
               {name, wallCaption(wall)});
    tr.commit();
}

void TSchemeStore::setBalcony(const QString& name, int wall, bool onFlag) {
    SqlDb& d = db();
    Tx tr(d);
    const QString st = wallCaption(wall);
    // Reveals of the unit follow the block: on with it, off when it goes.
    d.exec(QStringLiteral("UPDATE shema SET bblock = ?1, otkos = ?1 WHERE name = ?2 AND stena = ?3 AND "
                          "type IN ('D1', 'W1')"),
           {sw(onFlag), name, st});
    tr.commit();
}

// Changes the reveals of door 1 and window 1 together and leaves the balcony switch as it is,
// unlike setBalcony, which writes both.
void TSchemeStore::setBalconyReveals(const QString& name, int wall, bool onFlag) {
    update(QStringLiteral("otkos = ?1"), QStringLiteral("name = ?2 AND stena = ?3 AND type IN ('D1', 'W1')"),
           {sw(onFlag), name, wallCaption(wall)});
}

// Inserts a neutral row if the key has none and leaves an existing one untouched. The key must be
// a valid index: value() would turn another number into a null key name.
void TSchemeStore::ensureCorrection(const QString& name, int key) {
    const QString k = correctionKeys().value(key);
    if (!db().scalar(QStringLiteral("SELECT 1 FROM shema WHERE name = ?1 AND stena = 'correct' AND height = ?2"),
                     {name, k})
             .isValid())
        insertRow({QString::number(numberOf(name)), name, QStringLiteral("correct"), QStringLiteral("+"),
                   QStringLiteral("0"), k, {}, {}, {}});
}

void TSchemeStore::setCorrection(const QString& name, int key, const QString& sign, const QString& value) {
    if (key < 0 || key >= CorrCount)
        return;
    SqlDb& d = db();
    Tx tr(d);
    // Creates the row first, because the update below would otherwise match nothing and the
    // correction would be lost.
    ensureCorrection(name, key);
    // A sign other than "-" is stored as "+", the same rule parseScheme applies when reading.
    update(QStringLiteral("type = ?1, width = ?2"), QStringLiteral("name = ?3 AND stena = 'correct' AND height = ?4"),
           {sign == QLatin1String("-") ? sign : QStringLiteral("+"), value, name, correctionKeys()[key]});
    tr.commit();
}

void TSchemeStore::setWallBox(const QString& name, int n, const TWallBox& box, const std::array<TWallBox, 4>& all) {
    if (n < 1 || n > 4)
        return;
    SqlDb& d = db();
    Tx tr(d);
    const QString num = QString::number(numberOf(name));
    auto rowFor = [&](int i, const TWallBox& b) {
        return TShemaRow{num, name, wallCaption(i), QStringLiteral("K") + QString::number(i), b.a, b.b,
                         QString::number(b.comboA), QString::number(b.comboB), sw(b.on)};
    };
    // The first edit of a scheme's boxes writes all four rows, taking the other three from the
    // caller's current values. After that a single row is updated.
    const bool any = d.scalar(QStringLiteral("SELECT 1 FROM shema WHERE name = ?1 AND type IN ('K1','K2','K3','K4')"),
                              {name})
                         .isValid();
    if (!any) {
        for (int i = 1; i <= 4; ++i)
            insertRow(rowFor(i, i == n ? box : all[i - 1]));
    } else {
        update(QStringLiteral("width = ?1, height = ?2, otkos = ?3, sill = ?4, bblock = ?5"),
               QStringLiteral("name = ?6 AND type = ?7"),
               {box.a, box.b, QString::number(box.comboA), QString::number(box.comboB), sw(box.on), name,
                QStringLiteral("K") + QString::number(n)});
        // changes() refers to the update just run, so no other statement may come between. Zero
        // means this box has no row although others do, for example after its wall was removed and
        // added again.
        if (d.changes() == 0)
            insertRow(rowFor(n, box));
    }
    tr.commit();
}

void TSchemeStore::setCeilBox(const QString& name, int n, const TCeilBox& box, const std::array<TCeilBox, 4>& all) {
    if (n < 1 || n > 4)
        return;
    SqlDb& d = db();
    Tx tr(d);
    const QString num = QString::number(numberOf(name));
    auto rowFor = [&](int i, const TCeilBox& b) {
        // A ceiling box has one size, so height and both combo columns stay null. The stena is
        // written although reading goes by type, and setWallCount deletes by it.
        return TShemaRow{num, name, wallCaption(i), QStringLiteral("PK") + QString::number(i), b.width, {}, {}, {},
                         sw(b.on)};
    };
    const bool any = d.scalar(QStringLiteral("SELECT 1 FROM shema WHERE name = ?1 AND type IN ('PK1','PK2','PK3','PK4')"),
                              {name})
                         .isValid();
    // Follows setWallBox: all four rows on first use, later one row, with an insert if the update
    // matched none.
    if (!any) {
        for (int i = 1; i <= 4; ++i)
            insertRow(rowFor(i, i == n ? box : all[i - 1]));
    } else {
        update(QStringLiteral("width = ?1, bblock = ?2"), QStringLiteral("name = ?3 AND type = ?4"),
               {box.width, sw(box.on), name, QStringLiteral("PK") + QString::number(n)});
        if (d.changes() == 0)
            insertRow(rowFor(n, box));
    }
    tr.commit();
}

void TSchemeStore::setCircle(const QString& name, const TCeilBox& c) {
    SqlDb& d = db();
    Tx tr(d);
    update(QStringLiteral("width = ?1, bblock = ?2"), QStringLiteral("name = ?3 AND type = 'PC'"),
           {c.width, sw(c.on), name});
    // There is one circle per scheme, so no set of rows has to be created. Its stena stays null,
    // and removing walls does not delete it.
    if (d.changes() == 0)
        insertRow({QString::number(numberOf(name)), name, {}, QStringLiteral("PC"), c.width, {}, {}, {}, sw(c.on)});
    tr.commit();
}

// The rows stay and are set to zero and off. Their combo choices survive, and later edits go
// through the update path of setWallBox.
void TSchemeStore::clearWallBoxes(const QString& name) {
    update(QStringLiteral("width = '0', height = '0', bblock = '0'"),
           QStringLiteral("name = ?1 AND type IN ('K1', 'K2', 'K3', 'K4')"), {name});
}

// Covers the circle together with the four ceiling boxes.
void TSchemeStore::clearCeiling(const QString& name) {
    update(QStringLiteral("width = '0', bblock = '0'"), QStringLiteral("name = ?1 AND type IN ('PK1', 'PK2', 'PK3', 'PK4', 'PC')"),
           {name});
}

int TSchemeStore::addMissingCorrections() {
    SqlDb& d = db();
    Tx tr(d);
    int added = 0;
    for (const QString& name : names()) {
        QStringList have;
        for (const QStringList& r :
             d.rows(QStringLiteral("SELECT height FROM shema WHERE name = ?1 AND stena = 'correct'"), {name}))
            have << r.value(0);
        // A scheme without a single correction row is passed over; missing keys are added only
        // where some exist. With seven of the nine present, two are added and counted.
        if (have.isEmpty())
            continue;
        for (int k = 0; k < CorrCount; ++k)
            if (!have.contains(correctionKeys()[k])) {
                ensureCorrection(name, k);
                ++added;
            }
    }
    tr.commit();
    return added;
}

void TSchemeStore::writeDevices(const QString& name, int wall, const QVector<TDevice>& devices) {
    SqlDb& d = db();
    Tx tr(d);
    const QString st = wallCaption(wall);
    // The wall's device list is replaced as a whole: old lines go, and the new ones are inserted
    // in list order, which reading by rowid gives back. An empty list clears the wall.
    d.exec(QStringLiteral("DELETE FROM shema WHERE name = ?1 AND stena = ?2 AND type = 'Electro'"), {name, st});
    const QString num = QString::number(numberOf(name));
    for (const TDevice& v : devices)
        insertRow({num, name, st, QStringLiteral("Electro"), v.places, v.height, v.count, v.name, v.block});
    tr.commit();
}

// ---------------------------------------------------------------- files

namespace {

// Damage in a scheme file ends in this one exception whatever the cause. Being noreturn, it can
// end a branch of a function that has to return a value.
[[noreturn]] void damaged() { throw AppError(damagedText(), QStringLiteral("Ошибка")); }

// Both bounds are included and surrounding spaces are allowed; empty text, letters and numbers too
// large for int count as damage.
int intIn(const QString& s, int lo, int hi) {
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    if (!ok || v < lo || v > hi)
        damaged();
    return v;
}

// The wall number of a stena "Стена L<k>"; 0 for any other text.
int wallOf(const QString& stena) {
    static const QString prefix = QStringLiteral("Стена L");
    if (!stena.startsWith(prefix))
        return 0;
    bool ok = false;
    const int k = stena.mid(prefix.size()).toInt(&ok);
    return ok && k > 0 ? k : 0;
}

void size(const QString& s) {
    if (!isSizeText(s))
        damaged();
}

} // namespace

// Up to four digits, then optionally a point or comma with up to two more. "1234,56", ",5" and
// empty text match; "12345" and "1.234" do not.
QString sizeTextPattern() { return QStringLiteral("^[0-9]{0,4}([.,][0-9]{0,2})?$"); }

bool isSizeText(const QString& s) {
    static const QRegularExpression re(sizeTextPattern());
    return re.match(s).hasMatch();
}

// Nine digits at most always fit an int, so the conversion cannot overflow before the limit is
// compared. Empty text is accepted.
bool isCountText(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^[0-9]{0,9}$"));
    return re.match(s).hasMatch() && (s.isEmpty() || s.toInt() <= kMaxDeviceCount);
}

// Separates damage, which throws, from rooms larger than the editors allow, which are cut down and
// flagged as capped. It goes over the rows for the count, then the headers, then each row against
// its header, and ends by looking for missing walls. An empty table is valid and gives an empty
// result.
TCheckedRows checkRows(const QVector<TShemaRow>& rows) {
    TCheckedRows out;
    if (rows.isEmpty())
        return out;
    // -1 stands for "not seen yet", so a second count row is noticed even when the first one says
    // 0.
    int c = -1;
    for (const TShemaRow& r : rows)
        if (r.stena == QLatin1String("count")) {
            if (c >= 0)
                damaged();
            c = intIn(r.width, 0, kMaxSchemes);
        }
    if (c < 0)
        damaged();
    // One element more than the count, so scheme numbers index directly and element 0 stays
    // unused.
    QVector<QString> nameOf(c + 1);
    QVector<int> wallsOf(c + 1, 0);
    QSet<QString> seen;
    for (const TShemaRow& r : rows) {
        if (r.type != QLatin1String("countL"))
            continue;
        const int n = intIn(r.number, 1, c);
        // A number or a name may have one header only, as edits address a scheme by name and reads
        // by number.
        if (!nameOf[n].isNull() || r.name.trimmed().isEmpty() || seen.contains(r.name))
            damaged();
        nameOf[n] = r.name;
        seen.insert(r.name);
        // No upper limit here: a room with too many walls is cut down later, not refused.
        wallsOf[n] = intIn(r.stena, 1, std::numeric_limits<int>::max());
    }
    for (int i = 1; i <= c; ++i)
        if (nameOf[i].isNull())
            damaged();
    static const QRegularExpression opening(QStringLiteral("^([DW])([0-9]+)$"));
    QSet<QString> walls;  // "number|L3"
    QHash<QString, int> devices;
    out.rows.reserve(rows.size());
    for (const TShemaRow& r : rows) {
        if (r.stena == QLatin1String("count")) {
            out.rows << r;
            continue;
        }
        if (r.type == QLatin1String("countL")) {
            TShemaRow h = r;
            // This number has already passed intIn in the header loop, so it is a valid index. The
            // header is kept with a lowered wall count to match the wall rows that are left out
            // below.
            if (wallsOf[r.number.trimmed().toInt()] > kMaxWalls) {
                h.stena = QString::number(kMaxWalls);
                out.capped = true;
            }
            out.rows << h;
            continue;
        }
        const int n = intIn(r.number, 1, c);
        // Number and name must point to the same scheme, or reading and editing would work on
        // different sets of rows.
        if (r.name != nameOf[n])
            damaged();
        const QString& t = r.type;
        // Rows of a wall beyond the editors' limit are left out whatever their kind.
        if (wallOf(r.stena) > kMaxWalls && wallOf(r.stena) <= wallsOf[n]) {
            out.capped = true;
            continue;
        }
        if (r.stena == QLatin1String("correct")) {
            if (!correctionKeys().contains(r.height) || (t != QLatin1String("+") && t != QLatin1String("-")))
                damaged();
            size(r.width);
        } else if (indexOf(t, QStringLiteral("PK")) >= 1 && indexOf(t, QStringLiteral("PK")) <= 4) {
            size(r.width);
        } else if (t == QLatin1String("PC")) {
            size(r.width);
        } else if (indexOf(t, QStringLiteral("K")) >= 1 && indexOf(t, QStringLiteral("K")) <= 4) {
            size(r.width);
            size(r.height);
            // A combo may be empty or hold 0 or 1, the two choices parseScheme knows.
            for (const QString& combo : {r.otkos, r.sill})
                if (!combo.isEmpty())
                    intIn(combo, 0, 1);
        } else if (int w = indexOf(t, QStringLiteral("L"))) {
            if (w > wallsOf[n] || r.stena != wallCaption(w))
                damaged();
            size(r.width);
            size(r.height);
            // Remembers that this wall has its L row, for the check after the loop.
            walls.insert(QString::number(n) + QLatin1Char('|') + t);
        } else if (const auto m = opening.match(t); m.hasMatch()) {
            size(r.width);
            size(r.height);
            bool ok = false;
            const int k = m.captured(2).toInt(&ok);
            // A number too long for int is treated like one above the limit: the opening is left
            // out and the result marked as capped, not rejected.
            if (!ok || k > kMaxOpenings) {
                out.capped = true;
                continue;
            }
        } else if (t == QLatin1String("Electro")) {
            if (!isCountText(r.otkos))
                damaged();
            size(r.height);
            // Lines are counted per scheme and wall; those beyond the limit are dropped in row
            // order, so the first ones stay.
            if (++devices[QString::number(n) + r.stena] > kMaxDeviceLines) {
                out.capped = true;
                continue;
            }
        } else {
            damaged();
        }
        out.rows << r;
    }
    // Each wall up to the limit needs its L row: a scheme 1 with four walls must have left "1|L1"
    // to "1|L4" in the set. setLength and setHeight only update, so they need these rows.
    for (int i = 1; i <= c; ++i)
        for (int w = 1; w <= std::min(wallsOf[i], kMaxWalls); ++w)
            if (!walls.contains(QString::number(i) + QStringLiteral("|L") + QString::number(w)))
                damaged();
    return out;
}

QVector<TShemaRow> readRawSchemeFile(const QString& path) {
    if (!isSqliteFile(path))
        damaged();
    // The check reads a private copy: a journal beside the file or a lock on it cannot touch the
    // user's file, and the store is replaced only after the copy passed.
    QTemporaryDir tmp;
    const QString copy = tmp.filePath(QStringLiteral("check.db"));
    if (!tmp.isValid() || !QFile::copy(path, copy))
        damaged();
    QVector<TShemaRow> rows;
    try {
        // The database object is scoped to this block and is destroyed before tmp, whose
        // destructor deletes the directory with the copy.
        SqlDb db;
        db.open(copy, true);
        if (!db.tableExists(QStringLiteral("shema")))
            damaged();
        // The columns are checked by name before kSelect asks for them, ignoring case as SQLite
        // does.
        const QStringList cols = db.columns(QStringLiteral("shema"));
        for (const char* c : {"number", "name", "stena", "type", "width", "height", "otkos", "sill", "bblock"})
            if (!cols.contains(QLatin1String(c), Qt::CaseInsensitive))
                damaged();
        // Row order is kept because parseScheme and checkRows depend on it where entries repeat or
        // are cut off.
        for (const QStringList& r : db.rows(kSelect + QStringLiteral(" ORDER BY rowid")))
            rows << rowOf(r);
    } catch (const SqlError&) {
        damaged();
    }
    return rows;
}

TCheckedRows readSchemeFile(const QString& path) { return checkRows(readRawSchemeFile(path)); }

void writeStoreFile(const QString& target, const QVector<TShemaRow>& rows) {
    QDir().mkpath(QFileInfo(target).absolutePath());
    const QString tmp = fileutil::tempPathFor(target);
    // Removes a leftover from an earlier attempt, so the tables are created in an empty file.
    QFile::remove(tmp);
    try {
        SqlDb db;
        db.open(tmp);
        for (const QString& sql : schema::shema())
            db.exec(sql);
        // One transaction and one prepared statement serve all rows, which spares SQLite a commit
        // per row. Insertion order becomes the rowid order that later reads sort by.
        SqlTransaction tr(db);
        SqlStmt st = db.prepare(kInsert);
        for (const TShemaRow& r : rows) {
            st.bindAll(values(r));
            st.exec();
            st.reset();
        }
        tr.commit();
        db.close();
        // Journal files lying beside the old target belong to its old content; SQLite could apply
        // them to the new file, so they go before the swap. The new database is closed first, so
        // that its content is complete in tmp.
        for (const char* side : {"-journal", "-wal", "-shm"})
            QFile::remove(target + QLatin1String(side));
        fileutil::commitAtomic(tmp, target);
    } catch (...) {
        // A failure leaves no temporary file behind, and the caller receives the original
        // exception.
        QFile::remove(tmp);
        throw;
    }
}

} // namespace vort::schemes
