/*
 * Pins down the steps that carry resources from a price base into an estimate: exact table names,
 * readRateResources on the price base, addMissingMaterials on the smeta base, and priceNumberText
 * for price cells. Each database test fills a DocBases of its own.
 */
#include "estimate/tests/DbFixture.h"
#include "platform/Errors.h"
#include "estimate/RateTables.h"

#include <gtest/gtest.h>

using namespace vort::estimate;

TEST(RateTables, OnlyTheFixedTableNamesPass)
{
    struct Case {
        const char* name;
        bool price, resource;
    } cases[] = {{"price1", true, false},   {"price2", true, false},  {"resurs1", false, true},
                 {"resurs2", false, true},  {"resurs_s", false, true}, {"Price1", false, false},
                 {"resurs1;", false, false}, {"brigade", false, false}, {"", false, false}};
    // Matching is exact: a capital letter or a trailing semicolon fails both checks, and no name
    // counts as both kinds.
    for (const Case& c : cases) {
        EXPECT_EQ(isPriceTable(QString::fromLatin1(c.name)), c.price) << c.name;
        EXPECT_EQ(isResourceTable(QString::fromLatin1(c.name)), c.resource) << c.name;
    }
}

TEST(RateTables, ResourcesOfOneRateInTableOrder)
{
    DocBases b;
    b.price.exec(QStringLiteral("INSERT INTO resurs1 (ras, name) VALUES ('r1', ' ')"));  // added, never filled
    b.resource(QStringLiteral("resurs1"), QStringLiteral("r1"), QStringLiteral("Цемент"), QStringLiteral("1"), "5");
    b.resource(QStringLiteral("resurs1"), QStringLiteral("r2"), QStringLiteral("Песок"), QStringLiteral("1"));
    b.resource(QStringLiteral("resurs1"), QStringLiteral("r1"), QStringLiteral("Грунт"), QStringLiteral("1"), "7");
    // Three r1 rows exist, but the one with a blank name is dropped. Цемент stays ahead of Грунт,
    // so the order is that of insertion, not of the alphabet.
    const auto res = readRateResources(b.price, QStringLiteral("resurs1"), QStringLiteral("r1"));
    ASSERT_EQ(res.size(), 2);
    EXPECT_EQ(res[0].name, QStringLiteral("Цемент"));
    EXPECT_EQ(res[0].edizm, QStringLiteral("кг"));
    EXPECT_EQ(res[0].cena, QStringLiteral("5"));
    EXPECT_EQ(res[1].name, QStringLiteral("Грунт"));
    EXPECT_TRUE(readRateResources(b.price, QStringLiteral("resurs2"), QStringLiteral("r1")).isEmpty());
    // price1 is a known table of the wrong kind, so it throws, whereas resurs2 without matching
    // rows gives an empty list.
    EXPECT_THROW(readRateResources(b.price, QStringLiteral("price1"), QStringLiteral("r1")), vort::AppError);
}

TEST(RateTables, MissingMaterialsAddedOnceNamelessSkipped)
{
    DocBases b;
    b.material(QStringLiteral("Цемент"), QStringLiteral("2"), QStringLiteral("5"));
    const QVector<RateResource> res = {{QString(), QString(), QStringLiteral("10")},
                                       {QStringLiteral("Цемент"), QStringLiteral("кг"), QStringLiteral("6")},
                                       {QStringLiteral("Грунт"), QStringLiteral("л"), QStringLiteral("7")},
                                       {QStringLiteral("Грунт"), QStringLiteral("л"), QStringLiteral("8")}};
    // One insert out of four entries: the nameless one is skipped, Цемент exists already, and the
    // second Грунт repeats the one just added.
    EXPECT_EQ(addMissingMaterials(b.smeta, res), 1);
    // The existing Цемент keeps its empty unit and price 5, and Грунт keeps the first price, 7.
    EXPECT_EQ(b.smeta.rows(QStringLiteral("SELECT namemat, edizm, price FROM materials ORDER BY rowid")),
              (QVector<QStringList>{{QStringLiteral("Цемент"), QString(), QStringLiteral("5")},
                                    {QStringLiteral("Грунт"), QStringLiteral("л"), QStringLiteral("7")}}));
    EXPECT_EQ(addMissingMaterials(b.smeta, res), 0);
}

TEST(RateTables, PriceCellAsNumberText)
{
    // "1 200-1 500" is cut at the dash and loses its space, giving 1200; a leading dash therefore
    // leaves nothing.
    const QVector<QPair<QString, QString>> cases = {{"1 200-1 500", "1200"}, {"300.5", "300,5"},
                                                    {"1\u00A0000", "1000"},   {"2\u202F500\t", "2500"},
                                                    {"-5", ""},               {"abc", "abc"}};
    for (const auto& c : cases)
        EXPECT_EQ(priceNumberText(c.first), c.second) << c.first.toStdString();
}
