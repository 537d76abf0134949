#include "dbstore/restore/ui/ExtractZip_frame.h"
#include "dbstore/restore/tests/RestoreFixture.h"
#include "platform/Services.h"

#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace vort;
using namespace vort::restore;

TEST(ExtractZipFrame, ListsTicksAndRestores)
{
    vort::test::RestoreHome h;
    ScriptedMessages msgs;
    TExtractZip logic(h.paths, h.zip, msgs);
    TExtractZipFrame f(logic);
    ASSERT_EQ(f.zipView->count(), 7);
    EXPECT_EQ(f.ListBoxValue->item(1)->text(), QStringLiteral("Касса"));
    EXPECT_TRUE(f.BitBtn1->isEnabled());
    f.btnNoCheck->click();
    EXPECT_FALSE(f.BitBtn1->isEnabled());
    f.zipView->item(6)->setCheckState(Qt::Checked);  // "price.db"
    EXPECT_TRUE(f.BitBtn1->isEnabled());
    f.zipView->setCurrentRow(3);
    EXPECT_EQ(f.ListBoxValue->currentRow(), 3);

    bool closed = false;
    QObject::connect(&f, &TExtractZipFrame::closeRequested, [&] { closed = true; });
    msgs.answers = {Answer::Yes};
    f.BitBtn1->click();
    EXPECT_TRUE(closed);
    EXPECT_EQ(vort::test::generationOf(h.dir.file(QStringLiteral("home/Sp/price.db"))), QStringLiteral("new"));
    EXPECT_EQ(vort::test::generationOf(h.dir.file(QStringLiteral("home/Sp/mydoc.db"))), QStringLiteral("old"));
    EXPECT_EQ(msgs.lastText(), QStringLiteral("Операция прошла успешно."));
}
