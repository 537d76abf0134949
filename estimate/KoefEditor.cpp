/*
 * Fills, empties and numbers the SQLite table of coefficients and holds the rules of the add
 * dialog's form. Both ways of adding a single row take the same path: refuse first, create the
 * table if it is absent, take the next number, then write through insertReady. The table-wide
 * commands ask a question, change the table and then call the hooks, so the totals are recomputed
 * from the new rows.
 */
#include "estimate/KoefEditor.h"

#include "platform/Errors.h"
#include "platform/Services.h"
#include "platform/Sql.h"

namespace vort::koef {

namespace {

const QString KoefCreate = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS koef (id INTEGER PRIMARY KEY AUTOINCREMENT, rows TEXT, checked TEXT, title TEXT, "
    "value TEXT, type TEXT, actionn TEXT, radio TEXT, CheckBox TEXT, SpinBox TEXT, ComboBox TEXT, EditComment TEXT, "
    "CornerButton TEXT, comment TEXT, NumOrProc TEXT);");

const QString InsertWithComment = QStringLiteral(
    "INSERT INTO Koef (rows, checked, title, value, type, actionn, CheckBox, SpinBox, ComboBox, EditComment, "
    "CornerButton, comment, NumOrProc) values(?,?,?,?,?,?,?,?,?,?,?,?,?)");
const QString InsertWithoutComment = QStringLiteral(
    "INSERT INTO Koef (rows, checked, title, value, type, actionn, CheckBox, SpinBox, ComboBox, EditComment, "
    "CornerButton, NumOrProc) values(?,?,?,?,?,?,?,?,?,?,?,?)");
const QString InsertVat = QStringLiteral(
    "INSERT INTO Koef (rows, checked, title, value, type, actionn, radio, CheckBox, SpinBox, ComboBox, EditComment, "
    "CornerButton, NumOrProc) values(?,?,?,?,?,?,?,?,?,?,?,?,?)");

// SQLite keeps a table's CREATE statement in sqlite_master, so running this text again gives the
// same columns. An absent table yields KoefCreate.
QString koefTableSql(SqlDb& db)
{
    const QString sql = db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND lower(name)='koef'"))
                            .toString();
    return sql.isEmpty() ? KoefCreate : sql;
}

// The name as the base spells it. For an absent table it is "koef", which the callers then test
// with tableExists.
QString koefTableName(SqlDb& db)
{
    const QString name =
        db.scalar(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND lower(name)='koef'")).toString();
    return name.isEmpty() ? QStringLiteral("koef") : name;
}

void emptyTable(SqlDb& db)
{
    // Table names compare without case: this drops "koef" or "Koef", and the table comes back
    // with the layout it had (the people base's default set has no id column).
    const QString create = koefTableSql(db);
    // The drop also removes the table's row in sqlite_master, so the CREATE text has to be read
    // before it.
    db.exec(QStringLiteral("DROP TABLE IF EXISTS koef"));
    db.exec(create);
}

// A filled radio selects the VAT layout: radio is stored, the comment is left out whatever
// withComment says, and EditComment becomes "RadioButton". With n = 3 another row gets CheckBox3,
// SpinBox3, ComboBox3, Edit3 and CornerButton3. None of the statements names id, so they fit a
// table with or without that column.
void insertReady(SqlDb& db, const ReadyKoef& k, const QString& rows, int n, bool withComment)
{
    const QString num = QString::number(n);
    const bool vat = !k.radio.isEmpty();
    const QString edit = vat ? QStringLiteral("RadioButton") : QStringLiteral("Edit") + num;
    if (vat)
        db.exec(InsertVat, {rows, QStringLiteral("0"), k.title, k.value, k.type, k.actionn, k.radio,
                            QStringLiteral("CheckBox") + num, QStringLiteral("SpinBox") + num,
                            QStringLiteral("ComboBox") + num, edit, QStringLiteral("CornerButton") + num, k.NumOrProc});
    else if (withComment)
        db.exec(InsertWithComment, {rows, QStringLiteral("0"), k.title, k.value, k.type, k.actionn,
                                    QStringLiteral("CheckBox") + num, QStringLiteral("SpinBox") + num,
                                    QStringLiteral("ComboBox") + num, edit, QStringLiteral("CornerButton") + num,
                                    k.comment, k.NumOrProc});
    else
        db.exec(InsertWithoutComment, {rows, QStringLiteral("0"), k.title, k.value, k.type, k.actionn,
                                       QStringLiteral("CheckBox") + num, QStringLiteral("SpinBox") + num,
                                       QStringLiteral("ComboBox") + num, edit, QStringLiteral("CornerButton") + num,
                                       k.NumOrProc});
}

const QString Warning = QStringLiteral("Предупреждение");
const QString Duplicate = QStringLiteral("Коэффициент с таким именем уже существует");

} // namespace

const QVector<ReadyKoef>& readyKoefs()
{
    // The values follow the field order of ReadyKoef: title, value, type, actionn, NumOrProc,
    // comment, radio. Only the last entry has a radio, which sends it down the VAT branch of
    // insertReady.
    static const QVector<ReadyKoef> k = {
        {QStringLiteral("Стеснённые условия"), "1", "0", "inc", "num", QStringLiteral("Удорожание"), ""},
        {QStringLiteral("Удалённость объекта"), "1", "0", "inc", "num", QStringLiteral("Удорожание"), ""},
        {QStringLiteral("Сроки"), "1", "0", "inc", "num", QStringLiteral("Удорожание"), ""},
        {QStringLiteral("Скидка на работы, %"), "10", "0", "dec", "proc", QStringLiteral("Скидка"), ""},
        {QStringLiteral("Закупка материалов, %"), "7", "2", "inc", "proc", QStringLiteral("Удорожание"), ""},
        {QStringLiteral("Скидка на материалы, %"), "10", "2", "dec", "proc", QStringLiteral("Скидка"), ""},
        {QStringLiteral("Накладные расходы, %"), "14", "1", "inc", "proc", QStringLiteral("Удорожание"), ""},
        {QStringLiteral("НДС, %"), "20", "1", "inc", "proc", "", "1"},
    };
    return k;
}

// A title's position here is the index addReadyKoef expects, so the order must stay that of
// readyKoefs.
QStringList readyKoefTitles()
{
    QStringList t;
    for (const auto& k : readyKoefs())
        t << k.title;
    return t;
}

// The number continues from the row with the highest rowid, not from a row count: a last row
// "CheckBox8" gives n = 9 even if earlier rows were deleted. An absent or empty table gives rows
// "0" and n = 1, whatever panelRows is.
KoefNumber nextKoefNumber(SqlDb& db, int panelRows)
{
    KoefNumber num;
    const QString name = koefTableName(db);
    if (!db.tableExists(name)) {
        num.rows = QStringLiteral("0");
        return num;
    }
    const auto last = db.rows(QStringLiteral("SELECT CheckBox FROM ") + name + QStringLiteral(" ORDER BY rowid DESC LIMIT 1"));
    if (last.isEmpty()) {
        num.rows = QStringLiteral("0");
        return num;
    }
    num.rows = QString::number(panelRows);
    QString cb = last.first().value(0);
    cb.remove(QStringLiteral("CheckBox"));
    bool ok = false;
    const int v = cb.trimmed().toInt(&ok);
    // A name with no readable number after "CheckBox" restarts the numbering at 1.
    num.n = ok ? v + 1 : 1;
    return num;
}

// The comparison is exact, so titles differing in case or in blanks count as different. An absent
// table answers false, which lets callers ask before creating it.
bool koefTitleExists(SqlDb& db, const QString& title)
{
    const QString name = koefTableName(db);
    if (!db.tableExists(name))
        return false;
    return !db.rows(QStringLiteral("SELECT 1 FROM ") + name + QStringLiteral(" WHERE title=? LIMIT 1"), {title}).isEmpty();
}

void deleteAllKoef(SqlDb& db)
{
    {
        SqlTransaction tx(db);
        emptyTable(db);
        tx.commit();
    }
    // SQLite refuses VACUUM inside a transaction, hence the inner block that ends it first; the
    // caller must not hold one open either. The deletion is already committed when this runs.
    db.exec(QStringLiteral("VACUUM;"));
}

void restoreReadyKoefs(SqlDb& db)
{
    SqlTransaction tx(db);
    emptyTable(db);
    const auto& k = readyKoefs();
    // Position i is stored from 0 and the control names count from 1: the first row gets rows "0"
    // and CheckBox1, the last rows "7" and CheckBox8.
    for (int i = 0; i < k.size(); ++i)
        insertReady(db, k[i], QString::number(i), i + 1, true);
    tx.commit();
}

void addReadyKoef(SqlDb& db, int index, int panelRows)
{
    if (index < 0 || index >= readyKoefs().size())
        throw AppError(QStringLiteral("Выберите коэффициент"), Warning);
    const ReadyKoef& k = readyKoefs()[index];
    if (koefTitleExists(db, k.title))
        throw AppError(Duplicate, Warning);
    // Created only after both refusals, so a refused call leaves the base as it was.
    if (!db.tableExists(koefTableName(db)))
        db.exec(KoefCreate);
    const KoefNumber num = nextKoefNumber(db, panelRows);
    insertReady(db, k, num.rows, num.n, false);
}

// A percent sign anywhere in the name blocks the suffix, so repeated calls add it once; an empty
// name stays empty.
static void appendPercent(KoefForm& f)
{
    if (!f.name.isEmpty() && !f.name.contains(u'%'))
        f.name += QStringLiteral(", %");
}

static void stripPercent(KoefForm& f)
{
    // The longest form goes first: removing the bare sign first would turn "НДС, %" into "НДС, "
    // and leave the comma behind.
    f.name.remove(QStringLiteral(", %"));
    f.name.remove(QStringLiteral(" %"));
    f.name.remove(QStringLiteral("%"));
}

// Presets the form from words in the name, and later checks override earlier ones. "Скидка НДС"
// first sets relation 1, then the VAT rule sets it back to 0 with group 2. The stems match without
// case and with different endings.
void Edit1Change(KoefForm& f)
{
    const QString n = f.name.toLower();
    if (n.contains(QStringLiteral("скидк")))
        f.relation = 1;
    if (n.contains(QStringLiteral("удорожани")))
        f.relation = 0;
    if (n.contains(QStringLiteral("материал")))
        f.group = 1;
    auto general = [&](const QString& number) {
        f.group = 2;
        f.percent = true;
        f.decimals = 0;
        f.relation = 0;
        f.number = number;
        appendPercent(f);
    };
    if (n.contains(QStringLiteral("ндс")))
        general(QStringLiteral("18"));
    if (n.contains(QStringLiteral("накладные расходы")))
        general(QStringLiteral("14"));
}

void choosePercent(KoefForm& f)
{
    f.percent = true;
    appendPercent(f);
    f.decimals = 0;
    f.number = QStringLiteral("10");
}

// Like choosePercent, replaces the number entered so far with the starting value of the mode, and
// brings the name's suffix in line with it.
void chooseNumber(KoefForm& f)
{
    f.percent = false;
    stripPercent(f);
    f.decimals = 2;
    f.number = QStringLiteral("1,10");
}

void Edit1Exit(KoefForm& f)
{
    if (f.percent)
        appendPercent(f);
    else
        stripPercent(f);
}

// Reports the first failure in the order name, relation, group, duplicate, so the table is queried
// only for a form that is otherwise filled in. The name is trimmed here just as addUserKoef stores
// it.
Refusal userKoefRefusal(SqlDb& db, const KoefForm& f)
{
    const QString name = f.name.trimmed();
    if (name.isEmpty())
        return {QStringLiteral("Введите наименование коэффициента"), true};
    if (f.relation < 0)
        return {QStringLiteral("Выберите отношение к сумме"), false};
    if (f.group < 0)
        return {QStringLiteral("Выберите группу"), false};
    if (koefTitleExists(db, name))
        return {Duplicate, true};
    return {};
}

void addUserKoef(SqlDb& db, const KoefForm& f, int panelRows)
{
    const Refusal r = userKoefRefusal(db, f);
    if (!r.text.isEmpty())
        throw AppError(r.text, Warning);
    if (!db.tableExists(koefTableName(db)))
        db.exec(KoefCreate);
    // The lists turn the form's indexes into stored codes. Group 1 (materials) becomes type "2"
    // and group 2 (general) type "1", so the index must not be stored directly. Relation 1 becomes
    // "dec" with the comment "Скидка".
    static const QStringList types = {QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("1")};
    static const QStringList actions = {QStringLiteral("inc"), QStringLiteral("dec"), QStringLiteral("в т.ч.")};
    static const QStringList comments = {QStringLiteral("Удорожание"), QStringLiteral("Скидка"),
                                         QStringLiteral("В том числе")};
    const KoefNumber num = nextKoefNumber(db, panelRows);
    // The empty radio keeps the row out of insertReady's VAT branch.
    ReadyKoef k{f.name.trimmed(), f.number, types.value(f.group), actions.value(f.relation),
                f.percent ? QStringLiteral("proc") : QStringLiteral("num"), comments.value(f.relation), QString()};
    insertReady(db, k, num.rows, num.n, true);
}

bool TKoefEditorCommands::deleteAll()
{
    if (msg_.ask(QStringLiteral("Удаление"), QStringLiteral("Удалить все коэффициенты?")) != Answer::Yes)
        return false;
    deleteAllKoef(db_);
    // The hooks are optional, and calling an empty std::function throws. This one runs before the
    // totals, so what it changes is in place when they are recomputed.
    if (afterDeleteAll)
        afterDeleteAll();
    if (markChanged)
        markChanged();
    if (recalcTotals)
        recalcTotals();
    return true;
}

bool TKoefEditorCommands::restoreReadySet()
{
    if (msg_.ask(QStringLiteral("Редактирование"), QStringLiteral("Восстановить набор готовых коэффициентов?")) !=
        Answer::Yes)
        return false;
    restoreReadyKoefs(db_);
    if (markChanged)
        markChanged();
    if (recalcTotals)
        recalcTotals();
    return true;
}

} // namespace vort::koef
