// Opening a written file or folder with the desktop: the launcher is xdg-open, and when the
// desktop cannot open it the user is told where it is, in an information box.
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"
#include "platform/ui/QtServices.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// A PATH holding only a stand-in xdg-open that records its argument and exits with `code`
// (no stand-in at all when code < 0).
class FakeDesktop {
public:
    explicit FakeDesktop(int code) : oldPath_(qgetenv("PATH"))
    {
        if (code >= 0) {
            QFile f(dir_.file(QStringLiteral("xdg-open")));
            f.open(QIODevice::WriteOnly);
            f.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.tmp'; /bin/mv '%1.tmp' '%1'\nexit %2\n")
                        .arg(argFile(), QString::number(code))
                        .toUtf8());
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", dir_.path().toUtf8());
    }
    ~FakeDesktop() { qputenv("PATH", oldPath_); }
    QString argFile() const { return dir_.file(QStringLiteral("arg")); }

private:
    vort::test::TempDir dir_;
    QByteArray oldPath_;
};

} // namespace

TEST(DesktopShell, OpensWithXdgOpenAndSaysWhenTheDesktopCannot)
{
    vort::test::TempDir docs;
    const QString file = docs.file(QStringLiteral("Смета Иванов.xlsx"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A document package's folder goes to the file manager.
    const QString folder = docs.file(QStringLiteral("Пакет документов"));
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        int launcherExit;  // -1: no xdg-open at all
        bool reported;
    };
    for (const QString& path : {file, folder}) {
        const bool isFolder = path == folder;
        for (const Case& c : {Case{0, false}, Case{3, true}, Case{4, true}, Case{-1, true}}) {
            SCOPED_TRACE(std::to_string(c.launcherExit) + (isFolder ? " folder" : " file"));
            FakeDesktop desktop(c.launcherExit);
            vort::ScriptedMessages messages;
            vort::DesktopShell shell(&messages);
            const bool started = shell.open(path);
            EXPECT_EQ(started, c.launcherExit >= 0);
            if (c.launcherExit >= 0) {
                ASSERT_TRUE(vort::test::waitFor([&] { return QFile::exists(desktop.argFile()); }));
                QFile arg(desktop.argFile());
                ASSERT_TRUE(arg.open(QIODevice::ReadOnly));
                EXPECT_EQ(QString::fromUtf8(arg.readAll()).toStdString(), path.toStdString());
            }
            vort::test::waitFor([&] { return !messages.shown.isEmpty(); }, c.reported ? 10000 : 500);
            ASSERT_EQ(messages.shown.size(), c.reported ? 1 : 0);
            if (!c.reported)
                continue;
            // The file is written: the box informs, it reports no error.
            const auto& box = messages.shown.last();
            EXPECT_EQ(box.icon, vort::Icon::Information);
            EXPECT_NE(box.caption.toStdString(), "Ошибка");
            const QString named = (isFolder ? QStringLiteral("Папка: ") : QStringLiteral("Файл сохранён: "))
                + QDir::toNativeSeparators(path);
            EXPECT_TRUE(box.text.startsWith(named)) << box.text.toStdString();
            EXPECT_TRUE(box.text.contains(isFolder ? QStringLiteral("Файловый менеджер для её открытия не задан.")
                                                   : QStringLiteral("Программа для его открытия не задана.")))
                << box.text.toStdString();
        }
    }
}

// The program's packages carry the launcher.
TEST(DesktopShell, XdgOpenIsInstalled)
{
    EXPECT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty());
}
