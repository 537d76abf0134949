// Text rules of parties: the customer key, the street prefix, the address and the legal-data lines.
#include "parties/PartiesSync.h"
#include "parties/PartyRules.h"

#include <gtest/gtest.h>

using namespace vort::parties;

// The two functions undo each other for this name. Other expectations here rely on it: keys are in
// stored form, while box texts are in shown form.
TEST(PartyRules, NamesStoredWithBackQuotesAndShownWithQuotes) {
    EXPECT_EQ(partyStored(QStringLiteral("ООО \"Ромашка\"")), QStringLiteral("ООО `Ромашка`"));
    EXPECT_EQ(partyShown(QStringLiteral("ООО `Ромашка`")), QStringLiteral("ООО \"Ромашка\""));
}

// A name the base holds is the customer whatever commas it has; otherwise the box's text before
// the first comma is a name typed with more after it.
TEST(PartyRules, CustomerKeyIsTheNamedCustomerElseTheTextBeforeTheFirstComma) {
    // "Сидоров" and "Сидоров, Иван, ИП" are both present on purpose, to show that the longer name
    // wins when the text contains it. "Иванов" is missing, so it can come just from the fallback.
    const QStringList base{"Иванов, Пётр", "ООО `Ромашка`", "Петров", "Сидоров, Иван, ИП", "Сидоров"};
    const auto named = [&base](const QString& stored) { return base.contains(stored); };
    // "Иванов, Пётр, г.Тула" is not in the base but "Иванов, Пётр" is, so that is the key. For
    // "Иванов, Павел" no part is known and the text before the first comma is taken. A text that
    // starts with a comma gives an empty key.
    const struct {
        const char* box;
        const char* key;
    } cases[] = {
        {"Иванов", "Иванов"},
        {"Иванов, Пётр", "Иванов, Пётр"},
        {"Иванов, Пётр, г.Тула", "Иванов, Пётр"},
        {"Иванов, Павел", "Иванов"},
        {"ООО \"Ромашка\", ИНН 123", "ООО `Ромашка`"},
        {"Сидоров, Иван, ИП", "Сидоров, Иван, ИП"},
        {"Сидоров, Иван, ИП, г.Тула", "Сидоров, Иван, ИП"},
        {"Сидоров, Иван", "Сидоров"},
        {"Новый, с запятой", "Новый"},
        {", г.Тула", ""},
        {",", ""},
        {"", ""},
        {"Петров,", "Петров"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(customerKey(QString::fromUtf8(c.box), named), QString::fromUtf8(c.key)) << c.box;
        // Without a base the text before the first comma.
        const QString box = QString::fromUtf8(c.box);
        // With no lookup even "Иванов, Пётр" is cut to "Иванов", and the result is still converted
        // to stored form.
        EXPECT_EQ(customerKey(box, nullptr), partyStored(box.section(QLatin1Char(','), 0, 0))) << c.box;
    }
}

TEST(PartyRules, StreetPrefixNormalisedOnlyWhereItStandsAsAWord) {
    // The prefix counts at the start, after a space or straight after a comma, where no space is
    // added before it. "Улан-Удэ" has no dot and "Вул.мира" has the letters inside a word, so both
    // stay. A lone "Ул." is put in lower case and gets no trailing space.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"ул.мира", "ул. Мира"},
        {"Ул.мира 5", "ул. Мира 5"},
        {"Ул. Мира", "ул. Мира"},
        {"г.Тула, ул.Мира", "г.Тула, ул. Мира"},
        {"г.Тула,ул.мира", "г.Тула,ул. Мира"},
        {"Дом ул.садовая", "Дом ул. Садовая"},
        {"Улан-Удэ", "Улан-Удэ"},
        {"Вул.мира", "Вул.мира"},
        {"ул.", "ул."},
        {"Ул.", "ул."},
        {"", ""},
        {"Кухня", "Кухня"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normaliseStreet(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(PartyRules, AddressComposedFromTickedNonEmptyParts) {
    // The parts are given in the order region, area, city, street, house, apartment, which is also
    // the order of the composed text.
    const TAddressParts all{QStringLiteral("Тульская"), QStringLiteral("Ленинский"), QStringLiteral("Тула"),
                            QStringLiteral("Мира"),     QStringLiteral("5"),         QStringLiteral("7")};
    TAddressTicks every;
    every.region = every.area = every.city = every.street = every.house = every.apartment = true;
    TAddressTicks rch;
    rch.region = rch.city = rch.house = true;
    TAddressTicks apartmentOnly;
    apartmentOnly.apartment = true;
    TAddressTicks houseOnly;
    houseOnly.house = true;
    // A part needs both its tick and a text. The last case has an apartment but ticks the house,
    // so nothing comes out, not even a label or a comma.
    const struct {
        TAddressParts parts;
        TAddressTicks ticks;
        QString out;
    } cases[] = {
        {all, every, QStringLiteral("Тульская обл., Ленинский р-он, г.Тула, ул. Мира, д.5, кв.7")},
        {all, rch, QStringLiteral("Тульская обл., г.Тула, д.5")},
        {all, TAddressTicks{}, QString()},
        {TAddressParts{}, every, QString()},
        {TAddressParts{{}, {}, {}, {}, {}, QStringLiteral("9")}, apartmentOnly, QStringLiteral("кв.9")},
        {TAddressParts{{}, {}, {}, {}, QStringLiteral("1"), {}}, houseOnly, QStringLiteral("д.1")},
        {TAddressParts{{}, {}, {}, {}, {}, QStringLiteral("9")}, houseOnly, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(composeAddress(c.parts, c.ticks), c.out);
}

TEST(PartyRules, LegalLinesOfCustomerAndContractor) {
    // Each field has its own value, so a swapped label or a wrong order shows in the full line
    // below.
    TLegalFields f;
    f.inn = QStringLiteral("7100");
    f.ogrn = QStringLiteral("1027");
    f.bank = QStringLiteral("Банк Тулы");
    f.account = QStringLiteral("4070");
    f.korAccount = QStringLiteral("3010");
    f.bik = QStringLiteral("0447");
    f.kpp = QStringLiteral("7101");
    f.certificate = QStringLiteral("С-1");
    f.pasport = QStringLiteral("70 01");
    // Ticks start switched off, so this value selects no field.
    TLegalTicks none;
    TLegalTicks innBik;
    innBik.inn = innBik.bik = true;
    TLegalTicks all;
    all.inn = all.ogrn = all.bank = all.account = all.korAccount = all.bik = all.kpp = all.certificate = all.pasport =
        true;
    const QString addr = QStringLiteral("г.Тула");

    // With nothing ticked the address stands alone, without a separator before it.
    EXPECT_EQ(customerLegalLine(f, none, addr), addr);
    EXPECT_EQ(customerLegalLine(f, none, {}), QString());
    EXPECT_EQ(customerLegalLine(f, innBik, addr), QStringLiteral("ИНН 7100, БИК 0447, г.Тула"));
    // The bank label is put before the value as it is, so a name that itself begins with "Банк"
    // gives the word twice.
    EXPECT_EQ(customerLegalLine(f, all, addr),
              QStringLiteral("ИНН 7100, ОГРН 1027, Банк Банк Тулы, Расчетный счет 4070, Корр. счет 3010, БИК 0447, "
                             "КПП 7101, Номер свидетельства С-1, Паспорт 70 01, г.Тула"));
    // A ticked empty field still gives its label; a customer line keeps its trailing separator.
    TLegalTicks kpp;
    kpp.kpp = true;
    EXPECT_EQ(customerLegalLine(TLegalFields{}, kpp, {}), QStringLiteral("КПП , "));

    // The contractor line is the customer line with the phone after it, joined by a comma.
    EXPECT_EQ(contractorLegalLine(f, innBik, addr, QStringLiteral("+7 900")),
              QStringLiteral("ИНН 7100, БИК 0447, г.Тула, +7 900"));
    // An empty phone adds no comma, so the address remains as it was.
    EXPECT_EQ(contractorLegalLine(f, none, addr, {}), addr);
    EXPECT_EQ(contractorLegalLine(f, none, {}, {}), QString());
    // Here the empty address keeps its place: "ИНН 7100, БИК 0447, " is followed by nothing and
    // then by ", 5". composeAddress() differs in this, as it drops empty parts together with their
    // commas.
    EXPECT_EQ(contractorLegalLine(f, innBik, {}, QStringLiteral("5")), QStringLiteral("ИНН 7100, БИК 0447, , 5"));
}
