#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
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
    args << pdf << QStringLiteral("-");
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args);
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

QMap<QString, QString> recalculatedCells(const QString& workbook, int sheet, QString* error)
{
    QString dummy;
    QString& err = error ? *error : dummy;
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        err = QStringLiteral("LibreOffice (soffice) is not installed");
        return {};
    }
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/vort-lo-XXXXXX"));
    QDir(work.path()).mkpath(QStringLiteral("profile/user"));
    // Recalculate always on load, whatever produced the file.
    QFile xcu(work.filePath(QStringLiteral("profile/user/registrymodifications.xcu")));
    if (!xcu.open(QIODevice::WriteOnly)) {
        err = QStringLiteral("cannot write the LibreOffice profile");
        return {};
    }
    xcu.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
)");
    xcu.close();
    const QString outDir = work.filePath(QStringLiteral("out"));
    QDir().mkpath(outDir);
    QProcess lo;
    lo.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + work.filePath(QStringLiteral("profile")),
                       QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                       QStringLiteral("xlsx:Calc MS Excel 2007 XML"), QStringLiteral("--outdir"), outDir, workbook});
    if (!lo.waitForFinished(240000)) {
        lo.kill();
        lo.waitForFinished();
        err = QStringLiteral("LibreOffice did not finish");
        return {};
    }
    const QString converted = outDir + QLatin1Char('/') + QFileInfo(workbook).completeBaseName() + QStringLiteral(".xlsx");
    if (!QFileInfo::exists(converted)) {
        err = QStringLiteral("LibreOffice wrote nothing: ") + QString::fromUtf8(lo.readAllStandardError());
        return {};
    }
    const QString script = QStringLiteral(
        "import json,sys,openpyxl\n"
        "wb=openpyxl.load_workbook(sys.argv[1],data_only=True)\n"
        "ws=wb.worksheets[int(sys.argv[2])]\n"
        "out={}\n"
        "for row in ws.iter_rows():\n"
        "  for c in row:\n"
        "    if c.value is not None: out[c.coordinate]=str(c.value)\n"
        "print(json.dumps(out))\n");
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, converted, QString::number(sheet)});
    if (!py.waitForFinished(60000) || py.exitCode() != 0) {
        err = QStringLiteral("openpyxl cannot read the recalculated workbook: ") +
              QString::fromUtf8(py.readAllStandardError());
        return {};
    }
    QMap<QString, QString> cells;
    const QJsonObject o = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    for (auto it = o.begin(); it != o.end(); ++it)
        cells.insert(it.key(), it.value().toString());
    return cells;
}

} // namespace vort::test

// One QApplication for every test binary, offscreen unless told otherwise.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
