// The home's lock in one process: a home where it cannot be made is refused with the cause, and
// a second claim on a held home never runs.
#include "app/SingleInstance.h"
#include "platform/tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

TEST(SingleInstance, HomeWithoutRoomForTheLockIsRefusedWithTheCause) {
    vort::test::TempDir dir;
    const QString file = dir.file(QStringLiteral("файл"));
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    const QString linked = dir.file(QStringLiteral("со ссылкой"));
    ASSERT_TRUE(QDir().mkpath(linked));
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("куда-то")), TSingleInstance::lockPath(linked)));
    const struct {
        QString home;
        const char* cause;
    } cases[] = {
        {file, "лежит файл"},
        {file + QStringLiteral("/Ворт-Смета"), "лежит файл"},
        {linked, "ссылка"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.home.toStdString());
        TSingleInstance single;
        EXPECT_EQ(single.claim(c.home, {}, {}, 0), TSingleInstance::Claim::Unusable);
        EXPECT_TRUE(single.refusal().contains(c.home)) << single.refusal().toStdString();
        EXPECT_TRUE(single.refusal().contains(QString::fromUtf8(c.cause))) << single.refusal().toStdString();
        EXPECT_TRUE(single.listening().isEmpty());
    }
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("куда-то"))));
}

// A home held by a program that listens nowhere the claim looks: the claim waits, then says why;
// once the holder ends, the next claim holds the home.
TEST(SingleInstance, HeldHomeThatCannotBeReachedIsNotRun) {
    vort::test::TempDir dir, runtimeA, runtimeB;
    const QString home = dir.file(QStringLiteral("Ворт-Смета"));
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(QFile::setPermissions(runtimeA.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    ASSERT_TRUE(QFile::setPermissions(runtimeB.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeA.path()));
    auto holder = std::make_unique<TSingleInstance>();
    ASSERT_EQ(holder->claim(home, {}, {}), TSingleInstance::Claim::First);
    EXPECT_TRUE(holder->listening().startsWith(runtimeA.path() + QStringLiteral("/vort-8/"))) << holder->listening().toStdString();

    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeB.path()));
    {
        TSingleInstance second;
        EXPECT_EQ(second.claim(home + QStringLiteral("/../Ворт-Смета"), dir.file(QStringLiteral("Смета.sim")), {}, 300),
                  TSingleInstance::Claim::Unreachable);
        EXPECT_TRUE(second.refusal().contains(QStringLiteral("не отвечает"))) << second.refusal().toStdString();
        EXPECT_TRUE(second.refusal().contains(QStringLiteral("Смета.sim")));
    }
    holder.reset();
    TSingleInstance next;
    EXPECT_EQ(next.claim(home, {}, {}, 0), TSingleInstance::Claim::First);
    qputenv("XDG_RUNTIME_DIR", saved);
}
