#pragma once
#include <QDir>
#include <QJsonObject>
#include <QMap>
#include <QVariantMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace vort::test {

// A fresh folder removed after the test.
class TempDir {
public:
    TempDir() : dir_(QDir::tempPath() + QStringLiteral("/vort-test-XXXXXX")) {}
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    bool isValid() const { return dir_.isValid(); }

private:
    QTemporaryDir dir_;
};

// Repository source folder (for fixtures), from the test environment.
QString sourceDir();
QString binaryDir();

// Runs the event loop until done() holds or ms have passed; what done() says at the end.
bool waitFor(const std::function<bool()>& done, int ms = 60000);

// The pid of a process that ran and has ended (for files a run that ended left).
qint64 endedPid();

// The text of a PDF by pdftotext (empty when it cannot be read); layout keeps the columns apart.
QString pdfText(const QString& pdf, bool layout = false);

// The cells of one sheet of a workbook as LibreOffice computes them: the file is loaded headless
// with a fresh profile that recalculates every formula on load, saved again and read by openpyxl.
// Keys are cell names ("AD41"), values the computed value as Python prints it. On failure (no
// LibreOffice, no openpyxl, unreadable file) the map is empty and *error says why.
QMap<QString, QString> recalculatedCells(const QString& workbook, int sheet = 0, QString* error = nullptr);

// The cell values of the first worksheet after LibreOffice headless has recalculated every
// formula of the workbook anew (whatever results the file carried), as openpyxl reads them:
// "A1" -> number or text. Empty with the reason in *error when soffice or openpyxl fails or is
// missing, so a caller can fail on it.
QVariantMap libreOfficeValues(const QString& workbook, QString* error = nullptr);

// The cells of the first worksheet as openpyxl reads the file (no recalculation): "A1" -> the
// value as Python's str() prints it, formulas as "=..."; the sheet's title under "__title__".
// A failed read fails the test.
QJsonObject openpyxlCells(const QString& workbook);

// The Latin words (three letters or more) left in a message box's text once the paths and the
// quoted names it shows are taken out: what should not reach a Russian user.
QString latinWordsIn(QString text, const QStringList& paths);

} // namespace vort::test
