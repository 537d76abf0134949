#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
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

QVariantMap libreOfficeValues(const QString& workbook, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QVariantMap();
    };
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return fail(QStringLiteral("LibreOffice (soffice) is not installed"));
    TempDir dir;
    // A profile of its own that recalculates every formula on load instead of trusting the file.
    const QString profile = dir.file(QStringLiteral("profile"));
    QDir().mkpath(profile + QStringLiteral("/user"));
    QFile xcu(profile + QStringLiteral("/user/registrymodifications.xcu"));
    if (!xcu.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write the LibreOffice profile"));
    xcu.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
)");
    xcu.close();
    const QString in = dir.file(QStringLiteral("in.") + QFileInfo(workbook).suffix());
    if (!QFile::copy(workbook, in))
        return fail(QStringLiteral("cannot copy ") + workbook);
    const QString outDir = dir.file(QStringLiteral("out"));
    QProcess lo;
    lo.start(soffice, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                       QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                       QStringLiteral("xlsx:Calc Office Open XML"), QStringLiteral("--outdir"), outDir, in});
    if (!lo.waitForFinished(180000))
        return fail(QStringLiteral("LibreOffice did not finish"));
    const QString out = outDir + QStringLiteral("/in.xlsx");
    if (!QFileInfo::exists(out))
        return fail(QStringLiteral("LibreOffice wrote nothing: ") + QString::fromUtf8(lo.readAllStandardError()));
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"), QStringLiteral("import json,sys,openpyxl\n"
                                                   "ws=openpyxl.load_workbook(sys.argv[1],data_only=True).worksheets[0]\n"
                                                   "print(json.dumps({c.coordinate: c.value for r in ws.iter_rows() "
                                                   "for c in r if c.value is not None}, default=str))\n"),
              out});
    if (!py.waitForFinished(60000) || py.exitCode() != 0)
        return fail(QStringLiteral("openpyxl could not read the recalculated workbook: ") +
                    QString::fromUtf8(py.readAllStandardError()));
    return QJsonDocument::fromJson(py.readAllStandardOutput()).object().toVariantMap();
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
