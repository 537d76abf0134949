/*
 * Checks the functions that fill, extend and empty the koef table, and the form logic behind
 * adding a coefficient of one's own. The table tests run on the bases of RatesBases, mostly
 * comparing stored columns through koefRows, while the form tests change a plain KoefForm and read
 * its fields or the refusal it gets. Questions to the user are answered by ScriptedMessages, so
 * the answers are queued before the command that asks.
 */
#include "rates/tests/RatesFixture.h"

#include "estimate/KoefEditor.h"
#include "platform/Services.h"

using namespace vort::koef;

namespace {
// Tests address the columns by their position in this list, such as 2 for title, 7 for CheckBox
// and 12 for comment, so a column inserted in the middle would shift their indexes. ifnull makes a
// NULL radio or comment compare as an empty string.
QVector<QStringList> koefRows(vort::SqlDb& db)
{
    return db.rows("SELECT rows, checked, title, value, type, actionn, ifnull(radio,''), CheckBox, SpinBox, ComboBox, "
                   "EditComment, CornerButton, ifnull(comment,''), NumOrProc FROM koef ORDER BY rowid");
}
} // namespace

TEST(KoefEditor, RestoreOnAnEmptySetGivesTheEightRowsInOrder)
{
    RatesBases b;
    vort::ScriptedMessages msg;
    msg.answers = {vort::Answer::Yes};
    TKoefEditorCommands cmd(b.smeta, msg);
    int recalcs = 0, marks = 0;
    cmd.recalcTotals = [&] { ++recalcs; };
    cmd.markChanged = [&] { ++marks; };
    ASSERT_TRUE(cmd.restoreReadySet());
    EXPECT_EQ(msg.shown.first().caption, "Редактирование");
    const auto rows = koefRows(b.smeta);
    ASSERT_EQ(rows.size(), 8);
    for (int i = 0; i < 8; ++i) {
        const auto& k = readyKoefs()[i];
        // Row numbers count from 0 but control names from 1: the first row has 0 and CheckBox1,
        // the last 7 and CheckBox8.
        const QString n = QString::number(i + 1);
        EXPECT_EQ(rows[i][0], QString::number(i));
        EXPECT_EQ(rows[i][1], "0");
        EXPECT_EQ(rows[i][2], k.title);
        EXPECT_EQ(rows[i][3], k.value);
        EXPECT_EQ(rows[i][4], k.type);
        EXPECT_EQ(rows[i][5], k.actionn);
        EXPECT_EQ(rows[i][7], "CheckBox" + n);
        EXPECT_EQ(rows[i][11], "CornerButton" + n);
        EXPECT_EQ(rows[i][13], k.NumOrProc);
    }
    EXPECT_EQ(rows[0][2], "Стеснённые условия");
    EXPECT_EQ(rows[3][12], "Скидка");
    EXPECT_EQ(rows[7][2], "НДС, %");
    // VAT differs from the row before it: its EditComment names a RadioButton where the seventh
    // row has Edit7.
    EXPECT_EQ(rows[7][6], "1");
    EXPECT_EQ(rows[7][10], "RadioButton");
    EXPECT_EQ(rows[7][12], "");
    EXPECT_EQ(rows[6][10], "Edit7");
    // The totals follow at once.
    EXPECT_EQ(recalcs, 1);
    EXPECT_EQ(marks, 1);
}

TEST(KoefEditor, DeleteAllAskedNoChangesNothingYesEmptiesAndRecalculates)
{
    RatesBases b;
    restoreReadyKoefs(b.smeta);
    vort::ScriptedMessages msg;
    // The answers are used up in order: the first deleteAll gets No, the second Yes.
    msg.answers = {vort::Answer::No, vort::Answer::Yes};
    TKoefEditorCommands cmd(b.smeta, msg);
    int recalcs = 0;
    cmd.recalcTotals = [&] { ++recalcs; };
    EXPECT_FALSE(cmd.deleteAll());
    EXPECT_EQ(koefRows(b.smeta).size(), 8);
    EXPECT_EQ(recalcs, 0);
    EXPECT_TRUE(cmd.deleteAll());
    EXPECT_EQ(msg.shown.last().text, "Удалить все коэффициенты?");
    EXPECT_TRUE(koefRows(b.smeta).isEmpty());
    EXPECT_EQ(recalcs, 1);
}

TEST(KoefEditor, DefaultSetKeepsItsLayoutWithoutId)
{
    RatesBases b;
    vort::SqlDb people;
    b.open(people, "peoplebase.db", schema::people());
    // Koef in this base has no id column. Restoring must work without one and not bring it in, and
    // deleting must empty the table but leave it standing.
    restoreReadyKoefs(people);
    EXPECT_FALSE(people.columns("Koef").contains("id"));
    EXPECT_EQ(people.scalar("SELECT count(*) FROM Koef").toInt(), 8);
    deleteAllKoef(people);
    EXPECT_TRUE(people.tableExists("Koef"));
    EXPECT_EQ(people.scalar("SELECT count(*) FROM Koef").toInt(), 0);
}

TEST(KoefEditor, AddingReadyVatToSevenRows)
{
    RatesBases b;
    restoreReadyKoefs(b.smeta);
    b.smeta.exec("DELETE FROM koef WHERE title='НДС, %'");
    // Seven rows remain, with CheckBox8 already in use. Numbering by the row count would give 8
    // again, so the new controls are expected to end in 9, one above the highest in use.
    b.smeta.exec("UPDATE koef SET CheckBox='CheckBox8' WHERE title='Накладные расходы, %'");
    addReadyKoef(b.smeta, 7, 7);
    const auto rows = koefRows(b.smeta);
    ASSERT_EQ(rows.size(), 8);
    const auto& v = rows.last();
    EXPECT_EQ(v[0], "7");
    EXPECT_EQ(v[6], "1");
    EXPECT_EQ(v[7], "CheckBox9");
    EXPECT_EQ(v[8], "SpinBox9");
    EXPECT_EQ(v[9], "ComboBox9");
    EXPECT_EQ(v[10], "RadioButton");
    EXPECT_EQ(v[11], "CornerButton9");
    EXPECT_EQ(v[12], "");
    // A title already there is refused by both tabs.
    try {
        // FAIL() turns a call that does not throw into a failed test.
        addReadyKoef(b.smeta, 7, 8);
        FAIL();
    } catch (const vort::AppError& e) {
        EXPECT_EQ(e.message(), "Коэффициент с таким именем уже существует");
        EXPECT_EQ(e.caption(), "Предупреждение");
    }
    KoefForm f;
    f.name = " Сроки ";
    // Group and relation are filled in, so the title is the one ground left for refusal; the
    // spaces around it are ignored in the comparison.
    f.group = 0;
    f.relation = 0;
    EXPECT_EQ(userKoefRefusal(b.smeta, f).text, "Коэффициент с таким именем уже существует");
    f.name = "сроки";  // case differs: accepted
    EXPECT_TRUE(userKoefRefusal(b.smeta, f).text.isEmpty());
}

TEST(KoefEditor, FirstRowInAnEmptyTable)
{
    RatesBases b;
    KoefForm f;
    f.name = "Мой";
    f.group = 2;
    f.relation = 2;
    // The 5 does not become the row number: in an empty table the new row is 0 and its controls
    // end in 1. The form is given neither a number nor a percent choice, which yields 1,10 and
    // num.
    addUserKoef(b.smeta, f, 5);
    const auto rows = koefRows(b.smeta);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0], "0");
    EXPECT_EQ(rows[0][3], "1,10");
    EXPECT_EQ(rows[0][4], "1");
    EXPECT_EQ(rows[0][5], "в т.ч.");
    EXPECT_EQ(rows[0][7], "CheckBox1");
    EXPECT_EQ(rows[0][12], "В том числе");
    EXPECT_EQ(rows[0][13], "num");
}

TEST(KoefEditor, AddDialogGuessesFromTheName)
{
    struct Case {
        const char* typed;
        const char* name;
        int group;
        int relation;
        bool percent;
        const char* number;
    };
    // A value of -1 means the name gave no hint, so Удорожание gets a relation but no group. VAT
    // and overheads gain ", %" and a percent value, while НДС %, which already has the sign, keeps
    // its name as typed.
    const Case cases[] = {
        {"НДС", "НДС, %", 2, 0, true, "18"},
        {"Накладные расходы", "Накладные расходы, %", 2, 0, true, "14"},
        {"Скидка на материал", "Скидка на материал", 1, 1, false, "1,10"},
        {"Удорожание", "Удорожание", -1, 0, false, "1,10"},
        {"Прочее", "Прочее", -1, -1, false, "1,10"},
        {"НДС %", "НДС %", 2, 0, true, "18"},
    };
    for (const Case& c : cases) {
        KoefForm f;
        f.name = QString::fromUtf8(c.typed);
        Edit1Change(f);
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(f.name, QString::fromUtf8(c.name));
        EXPECT_EQ(f.group, c.group);
        EXPECT_EQ(f.relation, c.relation);
        EXPECT_EQ(f.percent, c.percent);
        EXPECT_EQ(f.number, QString::fromUtf8(c.number));
    }
    KoefForm f;
    f.name = "Надбавка";
    // Choosing percent appends the suffix and sets the number to 10; choosing number undoes both,
    // so switching back leaves no trace in the name.
    choosePercent(f);
    EXPECT_EQ(f.name, "Надбавка, %");
    EXPECT_EQ(f.number, "10");
    chooseNumber(f);
    EXPECT_EQ(f.name, "Надбавка");
    EXPECT_EQ(f.number, "1,10");
}

TEST(KoefEditor, UserTabRefusalsInOrder)
{
    RatesBases b;
    KoefForm f;
    // Each step mends just the field last complained about, which shows the order of the checks:
    // name, relation, then group. A name made of spaces counts as empty.
    f.name = "  ";
    EXPECT_EQ(userKoefRefusal(b.smeta, f).text, "Введите наименование коэффициента");
    EXPECT_TRUE(userKoefRefusal(b.smeta, f).focusName);
    f.name = "Мой";
    EXPECT_EQ(userKoefRefusal(b.smeta, f).text, "Выберите отношение к сумме");
    f.relation = 1;
    EXPECT_EQ(userKoefRefusal(b.smeta, f).text, "Выберите группу");
    f.group = 0;
    EXPECT_TRUE(userKoefRefusal(b.smeta, f).text.isEmpty());
}
