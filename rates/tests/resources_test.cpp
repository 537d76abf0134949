/*
 * Exercises the store of resources attached to rates, and the two functions that word a refusal
 * and a confirmation question, against temporary rate bases. A ResourceStore is bound to one
 * resource table and finds its rows by the key of the rate they belong to. Each check changes the
 * table through the store and reads it back through load or direct SQL, so what is compared is
 * what was stored.
 */
#include "rates/tests/RatesFixture.h"

#include "rates/Resources.h"

using namespace vort::rates;

TEST(Resources, AddEditDeleteAndThePriceRow)
{
    RatesBases b;
    ResourceStore s(b.price, "resurs1");
    EXPECT_TRUE(s.load("5").isEmpty());
    const QString id = s.add("5");
    auto rows = s.load("5");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].shownName(), "Цена материала");
    EXPECT_EQ(rows[0].id, id);

    // A row without a name changes only its price.
    ResourceRow r = rows[0];
    // The row is sent back with the shown caption as its name, as an editor would do. Storing it
    // would turn the unnamed price row into an ordinary resource, so name and unit must stay empty
    // while the price changes.
    r.name = "Цена материала";
    r.edizm = "кг";
    r.cena = "35,5";
    s.update(r);
    rows = s.load("5");
    EXPECT_EQ(rows[0].name, "");
    EXPECT_EQ(rows[0].edizm, "");
    EXPECT_EQ(rows[0].cena, "35,5");

    const QString id2 = s.add("5");
    // The fourth value is the norm, the fifth the price, and the sixth the id that selects the row
    // to change.
    s.update({"5", "Цемент", "кг", "0,5", "10", id2, ""});
    rows = s.load("5");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].name, "Цемент");
    EXPECT_EQ(rows[1].norma, "0,5");
    // Removal goes by row id, so the second resource of the same rate 5 stays.
    s.remove(id);
    rows = s.load("5");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].name, "Цемент");
    EXPECT_TRUE(s.load("6").isEmpty());
}

TEST(Resources, ClearingOneTableLeavesTheOthers)
{
    RatesBases b;
    for (const char* t : {"resurs1", "resurs2", "resurs_s"})
        b.addResource(t, "1", "x", "", "", "");
    ResourceStore(b.price, "resurs2").clear();
    EXPECT_EQ(b.text(b.price, "SELECT count(*) FROM resurs2"), "0");
    EXPECT_EQ(b.text(b.price, "SELECT count(*) FROM resurs1"), "1");
    EXPECT_EQ(b.text(b.price, "SELECT count(*) FROM resurs_s"), "1");
    // A rates table is refused in the constructor, before clear could empty it.
    EXPECT_THROW(ResourceStore(b.price, "price1"), vort::AppError);
}

TEST(Resources, WhoMayCarryResources)
{
    struct Case {
        bool materials;
        const char* number;
        const char* unit;
        const char* name;
        const char* refusal;
    };
    // An empty refusal means the resource may be added. The materials flag wins over a valid rate;
    // a number without a dash, such as 1 or 12, is a kind of work; the unit ПВ marks a subkind
    // even though 1-1 looks like a rate.
    const Case cases[] = {
        {true, "1-1", "м2", "a", "Откройте вкладку \"Расценки\""},
        {false, "1", "", "Стены", "Выбран вид работ"},
        {false, "12", "", "Стены", "Выбран вид работ"},
        {false, "1-1", "ПВ", "Штукатурка", "Выбран подвид работ"},
        {false, "", "", "", "Пустая расценка"},
        {false, "1-1", "м2", "", "Пустая расценка"},
        {false, "1-1", "м2", "Грунт", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resourceAddRefusal(c.materials, QString::fromUtf8(c.number), QString::fromUtf8(c.unit),
                                     QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.refusal))
            << c.number;
    EXPECT_EQ(clearResourcesQuestion("resurs2", "Для бригады"), "Удалить ресурсы для Для бригады?");
    EXPECT_EQ(clearResourcesQuestion("resurs_s", ""), "Удалить ресурсы для Расценки на сервере Ворт?");
}
