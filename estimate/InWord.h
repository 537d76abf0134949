#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

// An amount of money in Russian words: number words in the right gender, the currency word in
// the right form and the two-digit fraction with its unit. The words come from a word list that
// a language file per currency can replace.
class TInWord {
public:
    TInWord();

    // Stores the absolute value; the text is rebuilt when the amount changes.
    void setValue(long double v);
    long double value() const { return FValue; }
    const QString& text() const { return FText; }
    bool male() const { return FMale; }
    const QStringList& wordList() const { return FInWordList; }

    // Loads a word list (UTF-8 with BOM or Windows-1251). On failure the built-in list comes back
    // and vort::AppError is thrown with the failure's text, a line feed and "TInWord".
    void LoadFromFile(const QString& fileName);
    // The built-in list.
    void SetDefList();

    // The n-th field of key (1-based), trimmed, with one blank after it; empty when absent.
    QString GetWord(const QString& key, int n) const;
    QString GroupToWords(int a, int group) const;  // group 0 units .. 3 billions
    void BuildText();

    static QStringList builtInList();

private:
    void setList(const QStringList& lines);
    void takeOptions();

    QStringList FInWordList;
    QHash<QString, QStringList> fields_;  // upper-cased key -> fields
    QString FText;
    long double FValue = 0;
    bool FMale = true;
    QString FComma = QStringLiteral(",");
    QString FFileName;
    QChar FSeparator = QLatin1Char(';');
};

namespace vort::estimate {

// Language file of currency item 0..4 ("Ruble.lng", "Dollar.lng", "Ukraine.lng", "Belrub.lng",
// "Tenge.lng"); empty for another index.
QString languageFileName(int currencyIndex);
// Writes the five language files into homeDir/Language where they are absent.
// Returns the files written; throws vort::AppError when the folder or a file cannot be written.
QStringList installLanguageFiles(const QString& homeDir);

} // namespace vort::estimate
