/*
 * Holds the helpers the tests share and the main() of the test binaries. The helpers wait on the
 * event loop, read PDFs and workbooks through outside programs, and search message texts for Latin
 * words. For computed cell values a workbook is first converted by LibreOffice in a temporary
 * folder, and a Python script then prints the copy's cells as JSON. main() sets the environment
 * before it builds the application object, and children inherit these settings.
 */
#include "platform/tests/TestSupport.h"

#include <QApplication>
#include "platform/ui/CommandBoundary.h"
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <gtest/gtest.h>

namespace vort::test {

QString sourceDir()
{
    return qEnvironmentVariable("VORT_SOURCE_DIR");
}

QString binaryDir()
{
    return qEnvironmentVariable("VORT_BINARY_DIR");
}

// done() is called over and over and once more at the end, so it must be cheap and bear repeating.
// That last call also counts a condition that came true just as the time ran out.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

QString pdfText(const QString& pdf, bool layout)
{
    QStringList args;
    if (layout)
        args << QStringLiteral("-layout");
    // The dash as output name makes pdftotext write to stdout, where it is read below.
    args << pdf << QStringLiteral("-");
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args);
    // A missing reader must fail the test that asked, not pass it with an empty text.
    EXPECT_TRUE(p.waitForStarted(10000)) << "pdftotext (poppler-utils) is needed: scripts/deps.sh installs it";
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

namespace {

// The workbook converted by LibreOffice headless under a profile of its own that recalculates
// every formula on load instead of trusting the results the file carries; the path of the
// converted copy inside work, empty with the reason in err on failure.
QString recalculatedCopy(const QString& workbook, const QTemporaryDir& work, QString& err)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        err = QStringLiteral("LibreOffice (soffice) is not installed");
        return {};
    }
    // LibreOffice reads its settings at start, so the profile must be complete before the program
    // runs. A profile of its own also keeps this run from being handed to an instance that is
    // already open.
    const QString profile = work.filePath(QStringLiteral("profile"));
    QDir().mkpath(profile + QStringLiteral("/user"));
    QFile xcu(profile + QStringLiteral("/user/registrymodifications.xcu"));
    if (!xcu.open(QIODevice::WriteOnly)) {
        err = QStringLiteral("cannot write the LibreOffice profile");
        return {};
    }
    // One setting is for OOXML files and one for ODF, so xlsx and ods input are both recalculated.
    xcu.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
)");
    xcu.close();
    // The fixed base name makes the result's path known in advance: book.ods is copied to in.ods
    // and comes out as out/in.xlsx. The suffix is kept so that the format can still be told from
    // the name.
    const QString in = work.filePath(QStringLiteral("in.") + QFileInfo(workbook).suffix());
    if (!QFile::copy(workbook, in)) {
        err = QStringLiteral("cannot copy ") + workbook;
        return {};
    }
    // A folder of its own, as an xlsx input is itself called in.xlsx and the result would
    // otherwise have the same path.
    const QString outDir = work.filePath(QStringLiteral("out"));
    QDir().mkpath(outDir);
    QProcess lo;
    lo.start(soffice, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                       QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                       QStringLiteral("xlsx:Calc MS Excel 2007 XML"), QStringLiteral("--outdir"), outDir, in});
    if (!lo.waitForFinished(240000)) {
        lo.kill();
        lo.waitForFinished();
        err = QStringLiteral("LibreOffice did not finish");
        return {};
    }
    const QString converted = outDir + QStringLiteral("/in.xlsx");
    // Success is judged by the file and not by the exit code.
    if (!QFileInfo::exists(converted)) {
        err = QStringLiteral("LibreOffice wrote nothing: ") + QString::fromUtf8(lo.readAllStandardError());
        return {};
    }
    return converted;
}

// Runs an openpyxl script over the converted copy; its JSON output, empty with err on failure.
QJsonObject openpyxlJson(const QString& script, const QStringList& args, QString& err)
{
    QProcess py;
    // With -c, Python puts the arguments after the script from sys.argv[1] on, which is where the
    // scripts below look for them.
    py.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    // A script that raises, for instance because openpyxl is missing, ends with a nonzero code,
    // and its traceback goes into err.
    if (!py.waitForFinished(60000) || py.exitCode() != 0) {
        err = QStringLiteral("openpyxl cannot read the recalculated workbook: ") +
              QString::fromUtf8(py.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
}

} // namespace

QMap<QString, QString> recalculatedCells(const QString& workbook, int sheet, QString* error)
{
    QString dummy;
    // Lets the helpers write a reason whether or not the caller wants one.
    QString& err = error ? *error : dummy;
    // Must live until Python has read the converted copy, as its destructor removes the folder.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/vort-lo-XXXXXX"));
    const QString converted = recalculatedCopy(workbook, work, err);
    if (converted.isEmpty())
        return {};
    // data_only makes openpyxl return the stored results, which LibreOffice has just computed,
    // instead of the formulas. A cell with =2+3 arrives as "5". The sheet number counts from 0.
    const QJsonObject o = openpyxlJson(QStringLiteral("import json,sys,openpyxl\n"
                                                      "wb=openpyxl.load_workbook(sys.argv[1],data_only=True)\n"
                                                      "ws=wb.worksheets[int(sys.argv[2])]\n"
                                                      "out={}\n"
                                                      "for row in ws.iter_rows():\n"
                                                      "  for c in row:\n"
                                                      "    if c.value is not None: out[c.coordinate]=str(c.value)\n"
                                                      "print(json.dumps(out))\n"),
                                       {converted, QString::number(sheet)}, err);
    QMap<QString, QString> cells;
    // The script passes each value through str(), so toString() finds text here; for a JSON number
    // it would return an empty string.
    for (auto it = o.begin(); it != o.end(); ++it)
        cells.insert(it.key(), it.value().toString());
    return cells;
}

QVariantMap libreOfficeValues(const QString& workbook, QString* error)
{
    QString dummy;
    QString& err = error ? *error : dummy;
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/vort-lo-XXXXXX"));
    const QString converted = recalculatedCopy(workbook, work, err);
    if (converted.isEmpty())
        return {};
    // Unlike recalculatedCells(), this keeps the JSON types: a cell with =2+3 arrives as the
    // number 5. Values JSON has no type for, such as dates, become text through default=str.
    return openpyxlJson(QStringLiteral("import json,sys,openpyxl\n"
                                       "ws=openpyxl.load_workbook(sys.argv[1],data_only=True).worksheets[0]\n"
                                       "print(json.dumps({c.coordinate: c.value for r in ws.iter_rows() "
                                       "for c in r if c.value is not None}, default=str))\n"),
                        {converted}, err)
        .toVariantMap();
}

qint64 endedPid()
{
    QProcess p;
    p.start(QStringLiteral("/bin/true"), {});
    if (!p.waitForStarted(10000))
        return 0;
    // Read while QProcess still knows it, since processId() is 0 once the process has finished.
    const qint64 pid = p.processId();
    // Waiting also reaps the child, so no zombie keeps the pid in use.
    p.waitForFinished(10000);
    return pid;
}

// Loads without data_only, so a formula cell gives its formula text. The title's key cannot clash
// with a cell name. A failure is recorded in the running test, which still goes on with the
// returned object.
QJsonObject openpyxlCells(const QString& workbook) {
    const QString script = QStringLiteral(
        "import json,sys,openpyxl\n"
        "wb=openpyxl.load_workbook(sys.argv[1])\n"
        "ws=wb.worksheets[0]\n"
        "out={'__title__':ws.title}\n"
        "for row in ws.iter_rows():\n"
        "  for c in row:\n"
        "    if c.value is not None: out[c.coordinate]=str(c.value)\n"
        "print(json.dumps(out))\n");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, workbook});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Paths go first, then quoted names, and only the rest is searched. With the path /tmp/a, the text
// 'Файл "report.xls" saved to /tmp/a' gives "saved": "to" is too short and the file name was
// quoted.
QString latinWordsIn(QString text, const QStringList& paths) {
    for (const QString& p : paths)
        text.remove(QDir::toNativeSeparators(p));
    // Names the box quotes (files, folders) are the user's, whatever their letters.
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\"|«[^»]*»"));
    text.remove(quoted);
    // The underscore counts as a letter, so an identifier such as max_size is reported as one
    // word.
    static const QRegularExpression word(QStringLiteral("[A-Za-z_]{3,}"));
    QStringList found;
    for (auto it = word.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    return found.join(' ');
}

} // namespace vort::test

// One QApplication for every test binary, offscreen unless told otherwise.
int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is built, so this must be set
    // before that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A runtime folder of this run's own (children it starts share it), so that runs in parallel
    // never meet over plain working copies and a test can look at everything left there.
    std::unique_ptr<QTemporaryDir> runtime;
    // A child test process inherits the variable, so it keeps the parent's runtime folder and
    // leaves runtime null. Only the process that made the folder removes it, at the end of main().
    if (qEnvironmentVariableIsEmpty("VORT_TEST_RUNTIME")) {
        runtime = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vort-run-XXXXXX"));
        qputenv("VORT_TEST_RUNTIME", "1");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    }
#ifdef VORT_XLS_READER_BUILT
    // The .xls helper of this build, where an installed program finds it beside itself.
    if (qEnvironmentVariableIsEmpty("VORT_XLS_READER"))
        qputenv("VORT_XLS_READER", VORT_XLS_READER_BUILT);
#endif
    // Events go through the program's own error boundary, as in the program.
    vort::ui::TGuardedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
