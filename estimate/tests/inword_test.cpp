/*
 * Checks how TInWord spells a money amount in words and how its word list is replaced from
 * language files. setValue writes the text with the current list, and LoadFromFile swaps the list
 * and rewrites the text for the value already set, so the two can be called in either order. A
 * failed load throws and puts the built-in rouble list back. installLanguageFiles supplies the
 * files that LoadFromFile reads, in a Language folder under the given path.
 */
#include "platform/Errors.h"
#include "estimate/InWord.h"
#include "platform/tests/TestSupport.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vort::estimate;

namespace {

// An ASSERT inside a helper leaves only the helper, so the calling test runs on after a failure.
// The file is closed when f goes out of scope, which gets the bytes to disk before the test reads
// them.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Uses a new object for each amount, so neither a loaded list nor an earlier value can affect the
// result.
QString words(long double v)
{
    TInWord w;
    w.setValue(v);
    return w.text();
}

} // namespace

TEST(InWord, BuiltInListTable)
{
    struct Case {
        long double v;
        const char* text;
    };
    // The cases cover the word forms and the edges: 11 and 111 take the plural although they end
    // in 1, thousands are feminine ("Одна тысяча"), and the minus sign is dropped. Amounts are
    // rounded to kopecks, so 1.996 gives 2 roubles, while 10.125, exactly halfway, gives 12.
    // 999999999999.995 rounds up to 1000000000000, which is out of range and gives asterisks.
    const Case cases[] = {
        {1, "Один рубль, 00 копеек"},
        {2, "Два рубля, 00 копеек"},
        {5, "Пять рублей, 00 копеек"},
        {11, "Одиннадцать рублей, 00 копеек"},
        {21, "Двадцать один рубль, 00 копеек"},
        {51, "Пятьдесят один рубль, 00 копеек"},
        {111, "Сто одиннадцать рублей, 00 копеек"},
        {1001, "Одна тысяча один рубль, 00 копеек"},
        {22000, "Двадцать две тысячи рублей, 00 копеек"},
        {1234.56L, "Одна тысяча двести тридцать четыре рубля, 56 копеек"},
        {2000000, "Два миллиона рублей, 00 копеек"},
        {5001000, "Пять миллионов одна тысяча рублей, 00 копеек"},
        {1000000000, "Один миллиард рублей, 00 копеек"},
        {999999999999.99L,
         "Девятьсот девяносто девять миллиардов девятьсот девяносто девять миллионов девятьсот девяносто "
         "девять тысяч девятьсот девяносто девять рублей, 99 копеек"},
        {1000000000000.0L, "******************"},
        {999999999999.995L, "******************"},
        {-15, "Пятнадцать рублей, 00 копеек"},
        {10.125L, "Десять рублей, 12 копеек"},
        {0.01L, "Ноль рублей, 01 копейка"},
        {0.02L, "Ноль рублей, 02 копейки"},
        {3.11L, "Три рубля, 11 копеек"},
        {4.21L, "Четыре рубля, 21 копейка"},
        {1.996L, "Два рубля, 00 копеек"},
        {999.999L, "Одна тысяча рублей, 00 копеек"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(words(c.v), QString::fromUtf8(c.text)) << double(c.v);
}

TEST(InWord, ZeroOnANewObjectKeepsTheEmptyText)
{
    TInWord w;
    w.setValue(0);
    // Zero on a new object writes nothing, so the text stays empty. After 7 has been set, zero is
    // a change and is spelled out.
    EXPECT_TRUE(w.text().isEmpty());
    w.setValue(7);
    w.setValue(0);
    EXPECT_EQ(w.text(), QStringLiteral("Ноль рублей, 00 копеек"));
}

TEST(InWord, LanguageFilesInBothEncodingsAndBrokenOnes)
{
    vort::test::TempDir dir;
    const QStringList written = installLanguageFiles(dir.path());
    EXPECT_EQ(written.size(), 5);

    TInWord w;
    // The value is set before the files are loaded: each of the next two loads must respell 21.21
    // without another setValue.
    w.setValue(21.21L);
    w.LoadFromFile(dir.file(QStringLiteral("Language/Ukraine.lng")));  // UTF-8 with BOM, feminine
    EXPECT_FALSE(w.male());
    EXPECT_EQ(w.text(), QStringLiteral("Двадцать одна гривна, 21 копейка"));
    w.LoadFromFile(dir.file(QStringLiteral("Language/Tenge.lng")));
    EXPECT_EQ(w.text(), QStringLiteral("Двадцать один тенге, 21 тиын"));
    w.LoadFromFile(dir.file(QStringLiteral("Language/Dollar.lng")));
    w.setValue(2.02L);
    EXPECT_EQ(w.text(), QStringLiteral("Два доллара, 02 цента"));
    w.LoadFromFile(dir.file(QStringLiteral("Language/Belrub.lng")));
    w.setValue(5);
    EXPECT_EQ(w.text(), QStringLiteral("Пять белорусских рублей, 00 копеек"));

    // Windows-1251 without a byte order mark; feminine currency, no fraction.
    const QString cp = dir.file(QStringLiteral("cp.lng"));
    // The first list holds 1 to 9, then the feminine "одна" and "две", then zero.
    // "CurrencyMale=нет" selects the feminine pair, so 22 reads "Двадцать две", and the empty
    // "Cop=" drops the fraction from the text.
    QString text = QStringLiteral(
        "One=один;два;три;четыре;пять;шесть;семь;восемь;девять;одна;две;ноль\r\n"
        "Ten=десять;одиннадцать;двенадцать;тринадцать;четырнадцать;пятнадцать;шестнадцать;семнадцать;"
        "восемнадцать;девятнадцать\r\nTwen=двадцать;тридцать;сорок;пятьдесят;шестьдесят;семьдесят;"
        "восемьдесят;девяносто\r\nCurrency=гривна;гривны;гривен\r\nCurrencyMale=нет\r\nCop=\r\nComma=,\r\n");
    writeFile(cp, vort::textcodec::toCp1251(text));
    w.setValue(22);
    w.LoadFromFile(cp);
    EXPECT_EQ(w.text(), QStringLiteral("Двадцать две гривны"));

    // A file without the number words: message, and the built-in list is back.
    const QString broken = dir.file(QStringLiteral("broken.lng"));
    writeFile(broken, QByteArray("\xEF\xBB\xBFOne=a;b\r\nCurrency=x;y;z\r\n"));
    try {
        w.LoadFromFile(broken);
        FAIL() << "no error";
    } catch (const vort::AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Это не файл поддержки языка!\nTInWord"));
    }
    // After a failed load the list and the text disagree until the next setValue: the list is the
    // built-in one, the text still names the earlier currency.
    EXPECT_EQ(w.wordList(), TInWord::builtInList());
    EXPECT_EQ(w.text(), QStringLiteral("Двадцать две гривны"));  // text of the last good load
    w.setValue(21);
    EXPECT_EQ(w.text(), QStringLiteral("Двадцать один рубль, 00 копеек"));

    EXPECT_THROW(w.LoadFromFile(dir.file(QStringLiteral("missing.lng"))), vort::AppError);
    EXPECT_EQ(w.wordList(), TInWord::builtInList());
}

TEST(InWord, InstallKeepsExistingFiles)
{
    vort::test::TempDir dir;
    // The folder must exist first, as opening a QFile for writing does not create it.
    QDir().mkpath(dir.file(QStringLiteral("Language")));
    writeFile(dir.file(QStringLiteral("Language/Ruble.lng")), QByteArray("mine"));
    const QStringList written = installLanguageFiles(dir.path());
    // The result names just the files written now: four of the five, since Ruble.lng is already
    // there. A second run finds all five and returns an empty list.
    EXPECT_EQ(written.size(), 4);
    QFile f(dir.file(QStringLiteral("Language/Ruble.lng")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("mine"));
    EXPECT_TRUE(installLanguageFiles(dir.path()).isEmpty());
    // Index 4 is the last language; an index past the end gives an empty name.
    EXPECT_EQ(languageFileName(4), QStringLiteral("Tenge.lng"));
    EXPECT_TRUE(languageFileName(5).isEmpty());
}
