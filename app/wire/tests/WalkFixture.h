#pragma once
// What the random walks of the whole window share: the real file dialog answered as a user
// answers it, and Python as a second reader kept running for the whole walk.
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTimer>

namespace vort::test {

// The real file dialog, answered with its own proposal, a typed name or Cancel.
struct DialogAnswer {
    enum Kind { Proposal, Typed, Cancel } kind = Proposal;
    QString typed;
};

struct DialogDriver {
    QList<DialogAnswer> planned;
    QStringList offered;  // the path each accepted dialog returned, as typed or proposed
    int seen = 0, unplanned = 0;
    // With nothing planned: accept the proposal (true) or count the dialog as unplanned and cancel.
    bool acceptUnplanned = false;
    QTimer timer;
    QPointer<QFileDialog> handled;

    DialogDriver() {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
        timer.start();
    }
    void poll() {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d || d == handled)
            return;
        handled = d;
        ++seen;
        if (planned.isEmpty() && !acceptUnplanned) {
            ++unplanned;
            d->reject();
            return;
        }
        const DialogAnswer a = planned.isEmpty() ? DialogAnswer{} : planned.takeFirst();
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (a.kind == DialogAnswer::Cancel || !edit) {
            d->reject();
            return;
        }
        if (a.kind == DialogAnswer::Typed)
            edit->setText(a.typed);
        offered << d->directory().absolutePath() + QLatin1Char('/') + edit->text();
        QMetaObject::invokeMethod(d, "accept");
    }
};

// A Python script that reads one JSON request a line from its input and answers with one JSON
// line; kept running for the whole walk.
struct PythonReader {
    QProcess py;
    bool ok = false;
    explicit PythonReader(const char* script) {
        py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script)});
        ok = py.waitForStarted(10000);
    }
    ~PythonReader() {
        py.closeWriteChannel();
        if (!py.waitForFinished(5000)) {
            py.kill();
            py.waitForFinished(5000);
        }
    }
    QJsonObject ask(const QJsonObject& q, int ms = 20000) {
        py.write(QJsonDocument(q).toJson(QJsonDocument::Compact) + '\n');
        QByteArray line;
        while (!line.endsWith('\n')) {
            if (!py.canReadLine() && !py.waitForReadyRead(ms))
                return {};
            line += py.readLine();
        }
        return QJsonDocument::fromJson(line).object();
    }
};

} // namespace vort::test
