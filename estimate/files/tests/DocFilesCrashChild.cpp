// Saves a document over one file in a loop until it is killed; each generation has its own
// content, so that a reader can tell a whole file from a torn one. Between saves it makes an
// autosave copy and now and then saves another document in a sub-folder.
#include "estimate/files/Autosave.h"
#include "estimate/files/tests/FakeDocWindow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

using namespace docfiles_test;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: docfiles_crash_child <home> <target> <first generation>\n");
        return 2;
    }
    const QString home = QString::fromLocal8Bit(argv[1]);
    const QString target = QString::fromLocal8Bit(argv[2]);
    int gen = QString::fromLocal8Bit(argv[3]).toInt();
    TDocEnv env(home);
    QDir().mkpath(QFileInfo(target).absolutePath());
    try {
        env.files.CreateNewDoc();
        env.state.document().setFile(target, {});
        for (;; ++gen) {
            env.win.doc = sampleDocument(200 + gen % 7, QString::number(gen));
            env.win.saveOn = true;
            if (!env.files.save()) {
                std::fprintf(stderr, "%s\n", env.msg.lastText().toUtf8().constData());
                return 1;
            }
            std::printf("saved %d\n", gen);
            std::fflush(stdout);
            env.win.saveOn = true;
            if (ThreadAutosave* t = env.files.TimerAutosaveTimer(QDateTime::currentDateTime())) {
                t->wait();
                QCoreApplication::processEvents();
            }
            if (gen % 4 == 0) {
                env.state.document().setFile(env.state.DocumentsDir + QStringLiteral("/Объекты/другая.sim"), {});
                QDir().mkpath(QFileInfo(env.state.document().fileName()).absolutePath());
                env.win.saveOn = true;
                env.files.save();
                env.state.document().setFile(target, {});
            }
        }
    } catch (const vort::AppError& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
}
