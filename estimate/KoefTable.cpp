/*
 * Reads and edits the coefficient table behind the panel, for a document's own set or the default
 * set. Reading gives a snapshot ordered by group; the single edits write straight to the table,
 * most of them finding the row by title, and report whether the document counts as changed. A drag
 * is first checked by canMove, then the reordered snapshot replaces the table through
 * rewriteInOrder. After that the panel has to be read again, since the rows have new rowids.
 */
#include "estimate/KoefTable.h"

#include "platform/NumText.h"
#include "platform/Sql.h"

namespace vort::estimate {

namespace {

const char* const kCreate =
    "CREATE TABLE IF NOT EXISTS Koef (id INTEGER PRIMARY KEY AUTOINCREMENT, rows TEXT, checked TEXT, "
    "title TEXT, value TEXT, type TEXT, actionn TEXT, radio TEXT, CheckBox TEXT, SpinBox TEXT, ComboBox TEXT, "
    "EditComment TEXT, CornerButton TEXT, comment TEXT, NumOrProc TEXT);";

// Position of a group in the panel, which differs from the type codes: materials are type "2" but
// rank 1, general is type "1" but rank 2. canMove compares these ranks.
int groupRank(const QString& caption)
{
    if (caption == QStringLiteral("Работа"))
        return 0;
    if (caption == QStringLiteral("Материалы"))
        return 1;
    return 2;
}

} // namespace

QString groupCaption(const QString& type)
{
    if (type == QStringLiteral("1"))
        return QStringLiteral("Общий");
    if (type == QStringLiteral("2"))
        return QStringLiteral("Материалы");
    return QStringLiteral("Работа");
}

QString typeFromCaption(const QString& caption)
{
    if (caption == QStringLiteral("Общий"))
        return QStringLiteral("1");
    if (caption == QStringLiteral("Материалы"))
        return QStringLiteral("2");
    return QStringLiteral("0");
}

QStringList groupCaptions()
{
    return {QStringLiteral("Работа"), QStringLiteral("Материалы"), QStringLiteral("Общий")};
}

// The choice goes together with the defaultSet flag of TKoefTable: the people base needs true, the
// working base false, or the edits report the wrong change state.
SqlDb& koefDbFor(const TDocState& st, SqlDb& peopleDb, SqlDb& smetaDb)
{
    return st.isNewDocument() ? peopleDb : smetaDb;
}

// Keeps a reference only, so the base must outlive this object.
TKoefTable::TKoefTable(SqlDb& db, bool defaultSet) : db_(db), defaultSet_(defaultSet) {}

QVector<TKoefPanelRow> TKoefTable::panelRows()
{
    QVector<TKoefPanelRow> out;
    if (!db_.tableExists(QStringLiteral("koef")))
        return out;
    SqlStmt q = db_.prepare(QStringLiteral(
        "SELECT rowid, rows, checked, title, value, type, actionn, radio, CheckBox, SpinBox, ComboBox, "
        "EditComment, CornerButton, comment, NumOrProc FROM koef WHERE type=? ORDER BY rowid"));
    // The types run in panel order, not numeric order: work, materials, general.
    for (const char* type : {"0", "2", "1"}) {
        q.bind(1, QString::fromLatin1(type));
        while (q.step()) {
            TKoefPanelRow r;
            r.rowid = q.int64(0);
            r.rows = q.text(1);
            r.checked = q.text(2);
            r.title = q.text(3);
            r.value = q.text(4);
            r.type = q.text(5);
            r.actionn = q.text(6);
            r.radio = q.text(7);
            r.CheckBox = q.text(8);
            r.SpinBox = q.text(9);
            r.ComboBox = q.text(10);
            r.EditComment = q.text(11);
            r.CornerButton = q.text(12);
            r.comment = q.text(13);
            r.NumOrProc = q.text(14);
            out.append(r);
        }
        // SQLite takes a new binding only on a reset statement, so the next type needs this.
        q.reset();
    }
    return out;
}

// Like the other edits by title, this changes each row with that title, and a title not found
// changes nothing but gives the same return value. Unique titles are therefore what keeps an edit
// to one row.
bool TKoefTable::setChecked(const QString& title, bool on)
{
    db_.exec(QStringLiteral("UPDATE koef SET checked=? WHERE title=?"), {numtext::fromBool(on), title});
    return !defaultSet_;
}

bool TKoefTable::setValue(const QString& title, const QString& text)
{
    // Checked before the write, so refused text leaves the old value in place.
    if (!numtext::parse(text))
        throw AppError(QStringLiteral("Значение коэффициента должно быть числом: \"%1\"").arg(text),
                       QStringLiteral("Коэффициенты"));
    db_.exec(QStringLiteral("UPDATE koef SET value=? WHERE title=?"), {numtext::normalize(text), title});
    return !defaultSet_;
}

bool TKoefTable::setTitle(qint64 rowid, const QString& newTitle)
{
    const QString t = newTitle.trimmed();
    if (t.isEmpty())
        throw AppError(QStringLiteral("Название коэффициента не может быть пустым"), QStringLiteral("Коэффициенты"));
    // The row itself is excluded, so saving an unchanged title passes. The search is by exact text
    // after trimming.
    const QVariant other =
        db_.scalar(QStringLiteral("SELECT rowid FROM koef WHERE title=? AND rowid<>?"), {t, rowid});
    if (other.isValid())
        throw AppError(QStringLiteral("Коэффициент \"%1\" уже есть").arg(t), QStringLiteral("Коэффициенты"));
    // Addressed by rowid, because the title is the very thing that changes.
    db_.exec(QStringLiteral("UPDATE koef SET title=? WHERE rowid=?"), {t, rowid});
    return !defaultSet_;
}

bool TKoefTable::setType(const QString& title, const QString& caption)
{
    db_.exec(QStringLiteral("UPDATE koef SET type=? WHERE title=?"), {typeFromCaption(caption), title});
    return !defaultSet_;
}

bool TKoefTable::setComment(const QString& title, const QString& text)
{
    db_.exec(QStringLiteral("UPDATE koef SET comment=? WHERE title=?"), {text, title});
    return !defaultSet_;
}

bool TKoefTable::setRadio(const QString& title, int index)
{
    db_.exec(QStringLiteral("UPDATE koef SET radio=? WHERE title=?"), {QString::number(index), title});
    return !defaultSet_;
}

bool TKoefTable::deleteKoef(const QString& title)
{
    db_.exec(QStringLiteral("DELETE FROM koef WHERE title=?"), {title});
    return !defaultSet_;
}

// The panel is sorted by group, so a row above can only have an equal or lower rank and a row
// below an equal or higher one. The comparisons therefore let through equal ranks only: materials
// (1) dragged up onto work (0) fails 0 >= 1. Dropping a row on itself is allowed, an index out of
// range is not.
bool TKoefTable::canMove(const QVector<TKoefPanelRow>& panel, int from, int to)
{
    if (from < 0 || from >= panel.size() || to < 0 || to >= panel.size())
        return false;
    const int dragged = groupRank(groupCaption(panel[from].type));
    const int target = groupRank(groupCaption(panel[to].type));
    if (to < from)
        return target >= dragged;
    if (to > from)
        return target <= dragged;
    return true;
}

// Only the rows in panel survive, so it must hold the complete set. New rowids follow the
// insertion order, which is what panelRows sorts by within a group.
void TKoefTable::rewriteInOrder(const QVector<TKoefPanelRow>& panel)
{
    {
        SqlTransaction tr(db_);
        db_.exec(QStringLiteral("DROP TABLE IF EXISTS koef;"));
        db_.exec(QString::fromUtf8(kCreate));
        // Both statements are prepared after the CREATE, since SQLite compiles an insert against
        // an existing table.
        SqlStmt plain = db_.prepare(QStringLiteral(
            "INSERT INTO Koef (rows, checked, title, value, type, actionn, CheckBox, SpinBox, ComboBox, "
            "EditComment, CornerButton, comment, NumOrProc) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);"));
        SqlStmt vat = db_.prepare(QStringLiteral(
            "INSERT INTO Koef (rows, checked, title, value, type, actionn, radio, CheckBox, SpinBox, ComboBox, "
            "EditComment, CornerButton, NumOrProc) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);"));
        for (int p = 0; p < panel.size(); ++p) {
            const TKoefPanelRow& r = panel[p];
            // For p = 0 the row gets rows "0" and the names CheckBox1, Edit1 and so on.
            const QString n = QString::number(p + 1);
            const QString checked = r.isChecked() ? QStringLiteral("-1") : QStringLiteral("0");
            if (!r.isVat()) {
                plain.bindAll({QString::number(p), checked, r.title, r.value, r.type, r.actionn,
                               QStringLiteral("CheckBox") + n, QStringLiteral("SpinBox") + n,
                               QStringLiteral("ComboBox") + n, QStringLiteral("Edit") + n,
                               QStringLiteral("CornerButton") + n, r.comment, r.NumOrProc});
                plain.exec();
                plain.reset();
            } else {
                // A row counts as VAT by its title. Its type, action and unit are written as fixed
                // values, whatever the panel row held, and its comment is not carried over.
                vat.bindAll({QString::number(p), checked, r.title, r.value, QStringLiteral("1"),
                             QStringLiteral("inc"), r.radio, QStringLiteral("CheckBox") + n,
                             QStringLiteral("SpinBox") + n, QStringLiteral("ComboBox") + n,
                             QStringLiteral("RadioButton"), QStringLiteral("CornerButton") + n,
                             QStringLiteral("proc")});
                vat.exec();
                vat.reset();
            }
        }
        tr.commit();
    }
    // Runs after the block above has ended the transaction, because SQLite refuses VACUUM inside
    // one. The new order is already committed, so a failure here loses nothing.
    try {
        db_.exec(QStringLiteral("VACUUM;"));
    } catch (const AppError&) {
        // only reclaims space
    }
}

// The first VAT row in panel order wins, so one in the work group comes before one in the general
// group. markChanged is written only when a row is found; the caller must set it beforehand.
bool TKoefTable::setVatMode(int index, bool* markChanged)
{
    for (const TKoefPanelRow& r : panelRows()) {
        if (!r.isVat())
            continue;
        setRadio(r.title, index);
        if (markChanged)
            *markChanged = !defaultSet_;
        return true;
    }
    return false;
}

} // namespace vort::estimate
