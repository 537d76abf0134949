/*
 * Spells a money amount in words, using word lists read from "key=word;word" lines, and installs
 * the bundled language files. setValue stores the amount and BuildText cuts it into groups of
 * three digits, which GroupToWords turns into words fetched by GetWord. A new list takes effect in
 * three steps, as LoadFromFile shows: setList fills the fields, takeOptions reads gender and comma
 * from them, and BuildText renews the text.
 */
#include "estimate/InWord.h"

#include "platform/Errors.h"
#include "platform/FileUtil.h"
#include "platform/NumText.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace {

// The position of a word is its meaning. "One" holds 1 to 9, then the feminine 1 and 2 at places
// 10 and 11 and zero at 12; "Ten" starts at 10 and "Twen" at 20. Counted nouns have three forms,
// chosen by formOf.
const char* const kBuiltIn[] = {
    "One=один;два;три;четыре;пять;шесть;семь;восемь;девять;одна;две;ноль",
    "Ten=десять;одиннадцать;двенадцать;тринадцать;четырнадцать;пятнадцать;шестнадцать;семнадцать;"
    "восемнадцать;девятнадцать",
    "Twen=двадцать;тридцать;сорок;пятьдесят;шестьдесят;семьдесят;восемьдесят;девяносто",
    "Hndr=сто;двести;триста;четыреста;пятьсот;шестьсот;семьсот;восемьсот;девятьсот",
    "Thou=тысяча;тысячи;тысяч",
    "Mill=миллион;миллиона;миллионов",
    "Bill=миллиард;миллиарда;миллиардов",
    "Currency=рубль;рубля;рублей",
    "CurrencyMale=1",
    "Cop=копейка;копейки;копеек",
    "Comma=,",
};

const QString kStars = QStringLiteral("******************");
// Twelve whole digits fill the four groups BuildText splits off; a larger amount shows stars.
constexpr long double kMax = 999999999999.99L;

// Expects a last digit or a teen, not a full number: 21 must arrive as 1, while 11 stays 11 and
// takes the third form.
int formOf(long long a)
{
    if (a == 1)
        return 1;
    if (a >= 2 && a <= 4)
        return 2;
    return 3;
}

} // namespace

TInWord::TInWord()
{
    SetDefList();
}

QStringList TInWord::builtInList()
{
    QStringList l;
    for (const char* s : kBuiltIn)
        l << QString::fromUtf8(s);
    return l;
}

void TInWord::setList(const QStringList& lines)
{
    FInWordList.clear();
    fields_.clear();
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        FInWordList << line;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        // Keys are stored in upper case, and GetWord looks them up the same way.
        const QString key = line.left(eq).trimmed().toUpper();
        if (!fields_.contains(key))  // the first line of a key holds, as a name/value list reads
            fields_.insert(key, line.mid(eq + 1).split(FSeparator));
    }
}

void TInWord::takeOptions()
{
    const QString male = GetWord(QStringLiteral("CurrencyMale"), 1).trimmed().toUpper();
    // The emptiness test is needed because contains() is true for an empty string.
    FMale = !male.isEmpty() && QStringLiteral("YES,Y,T,TRUE,ДА,Д,М,M,1").contains(male);
    FComma = GetWord(QStringLiteral("Comma"), 1).trimmed().left(255);
}

void TInWord::SetDefList()
{
    setList(builtInList());
    takeOptions();
}

// Places count from 1. Place 0 yields nothing, so GroupToWords can pass a zero digit unchecked. A
// found word ends in a blank, ready for joining.
QString TInWord::GetWord(const QString& key, int n) const
{
    if (n <= 0)
        return QString();
    auto it = fields_.constFind(key.toUpper());
    if (it == fields_.constEnd())
        return QString();
    const QStringList& f = *it;
    if (f.size() == 1 && f.first().isEmpty())
        return QString();
    if (f.size() < n)
        return QString();
    return f[n - 1].trimmed() + QLatin1Char(' ');
}

QString TInWord::GroupToWords(int a, int group) const
{
    // Thousands are feminine, higher groups masculine, and the last group follows the currency.
    const bool male = group == 1 ? false : (group == 0 ? FMale : true);
    // Empty upper groups are silent, but the last one still has to name the currency, as in 1000
    // roubles.
    if (a == 0 && group != 0)
        return QString();
    QString s = GetWord(QStringLiteral("Hndr"), a / 100);
    a %= 100;
    if (a >= 20) {
        s += GetWord(QStringLiteral("Twen"), a / 10 - 1);
        a %= 10;
    }
    if (a >= 10)
        s += GetWord(QStringLiteral("Ten"), a - 9);
    else if ((a == 1 || a == 2) && !male)
        s += GetWord(QStringLiteral("One"), a + 9);
    else
        s += GetWord(QStringLiteral("One"), a);
    static const char* const keys[] = {"Currency", "Thou", "Mill", "Bill"};
    // What is left of a is a last digit or a teen. For 342 thousand the steps give "триста",
    // "сорок", the feminine "две", and with a = 2 the form "тысячи".
    s += GetWord(QString::fromLatin1(keys[group]), formOf(a));
    return s;
}

void TInWord::BuildText()
{
    if (std::isnan(FValue) || FValue > kMax) {
        FText = kStars;
        return;
    }
    long long whole = (long long)std::trunc(FValue);
    const bool withFraction = !GetWord(QStringLiteral("Cop"), 1).trimmed().isEmpty();
    long long k = 0;
    // Without a word for the small coin the fraction is cut off, not rounded.
    if (withFraction) {
        k = (long long)vort::numtext::roundHalfEven((FValue - (long double)whole) * 100);
        if (k >= 100) {  // 1,996 reads as two roubles and 00 kopecks
            whole += k / 100;
            k %= 100;
        }
    }
    QString s;
    if (whole != 0) {
        s = GroupToWords(int(whole / 1000000000LL), 3) + GroupToWords(int(whole % 1000000000LL / 1000000), 2) +
            GroupToWords(int(whole % 1000000 / 1000), 1);
    } else {
        // Zero is spelled here because the last group adds only the currency word for it.
        s = GetWord(QStringLiteral("One"), 12);
    }
    s += GroupToWords(int(whole % 1000), 0);
    if (withFraction) {
        // 21 to 99 are reduced to their last digit; teens stay whole, so 11 takes the third form
        // and 21 the first.
        const int form = formOf(k > 20 ? k % 10 : k);
        s = s.trimmed() + FComma + QLatin1Char(' ') + QStringLiteral("%1 ").arg(k, 2, 10, QLatin1Char('0')) +
            GetWord(QStringLiteral("Cop"), form);
    }
    s = s.trimmed();
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    FText = s;
}

void TInWord::setValue(long double v)
{
    // The sign is dropped, so a negative amount reads like a positive one.
    const long double a = std::fabs(v);
    if (a != FValue || std::isnan(a) || std::isnan(FValue)) {
        FValue = a;
        BuildText();
    }
}

void TInWord::LoadFromFile(const QString& fileName)
{
    try {
        const QString text = vort::textcodec::readLegacyFile(fileName);
        setList(text.split(QLatin1Char('\n')));
        // A list without a ninth unit word is rejected before its options are taken.
        if (GetWord(QStringLiteral("One"), 9).isEmpty())
            throw vort::AppError(QStringLiteral("Это не файл поддержки языка!"));
        takeOptions();
        FFileName = fileName;
        BuildText();
    } catch (const vort::AppError& e) {
        // The failed list has already replaced the old one, so the built-in words are put back
        // before the error goes on.
        SetDefList();
        throw vort::AppError(e.message() + QLatin1Char('\n') + QStringLiteral("TInWord"), e.caption());
    } catch (const std::exception& e) {
        SetDefList();
        throw vort::AppError(QString::fromUtf8(e.what()) + QLatin1Char('\n') + QStringLiteral("TInWord"));
    }
}

// Resources of a static library must be registered by name, outside any namespace.
static void initLanguageResources()
{
    Q_INIT_RESOURCE(estimate_language);
}

namespace vort::estimate {

QString languageFileName(int currencyIndex)
{
    static const char* const names[] = {"Ruble.lng", "Dollar.lng", "Ukraine.lng", "Belrub.lng", "Tenge.lng"};
    if (currencyIndex < 0 || currencyIndex > 4)
        return QString();
    return QString::fromLatin1(names[currencyIndex]);
}

QStringList installLanguageFiles(const QString& homeDir)
{
    initLanguageResources();
    QStringList written;
    const QString dir = QDir(homeDir).filePath(QStringLiteral("Language"));
    if (!QDir().mkpath(dir))
        throw AppError(QStringLiteral("Не удалось создать папку ") + QDir::toNativeSeparators(dir));
    for (int i = 0; i < 5; ++i) {
        const QString name = languageFileName(i);
        const QString target = QDir(dir).filePath(name);
        // A file already present is kept, including any changes made to it, and is missing from
        // the returned list.
        if (QFileInfo::exists(target))
            continue;
        QFile src(QStringLiteral(":/estimate/Language/") + name);
        if (!src.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("Отсутствует файл ") + name);
        fileutil::writeAtomic(target, src.readAll());
        written << target;
    }
    return written;
}

} // namespace vort::estimate
