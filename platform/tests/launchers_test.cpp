// The launcher table's host: its name, caption and client size, freed after the modal loop.
#include "platform/ui/Dynamic_Form_f.h"
#include "platform/ui/Launchers.h"
#include "platform/Services.h"

#include <QDialog>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

TEST(MainLaunchers, HostTakesTheTableNameCaptionAndSize) {
    QMainWindow mw;
    vort::ScriptedMessages msg;
    QString name, caption;
    QSize size;
    QTimer::singleShot(0, [&] {
        TDynamic_Form* h = findHost(&mw, QStringLiteral("FormEditKoef"));
        ASSERT_NE(h, nullptr);
        name = h->objectName();
        caption = h->windowTitle();
        size = h->size();
        h->accept();
    });
    const int r = runLauncher(&mw, QStringLiteral("spdEditorKoef"), [](TDynamic_Form*) { return new QWidget; }, msg);
    EXPECT_EQ(r, QDialog::Accepted);
    EXPECT_EQ(name, QStringLiteral("FormEditKoef"));
    EXPECT_EQ(caption, QStringLiteral("Коэффициенты"));
    EXPECT_EQ(size, QSize(640, 360));
    EXPECT_EQ(findHost(&mw, QStringLiteral("FormEditKoef")), nullptr);  // freed after the modal loop
}
