// The invoice opened from the main window over a composed estimate: its own VAT and currency
// leave the document's figures and words alone.
#include "app/AccountKeyStore.h"
#include "app/wire/tests/StartedWindow.h"
#include "sheetdocs/invoice/ui/AccountWiring.h"
#include "estimate/ui/DocGridModel.h"
#include "estimate/ui/DocGridView.h"
#include "estimate/ui/EstimatePage.h"
#include "sheetdocs/invoice/ui/FAccount_frame.h"
#include "workbook/ui/FCustomPreview_f.h"
#include "app/Form1_f.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"
#include "app/wire/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using vort::test::waitFor;

// Writes a cell through the grid's model, as an editor would. viewRow turns the grid's row number
// into the model's row. The result of setData is dropped, so a refused value shows only in what is
// computed from it.
void edit(TEstimatePage* page, int col, int gridRow, const QString& text)
{
    auto* m = page->StringGridDoc->docModel();
    m->setData(m->index(TDocGridModel::viewRow(gridRow), col), text, Qt::EditRole);
}

} // namespace

TEST(WorkspaceInvoice, OwnVatAndCurrencyLeaveTheDocumentAsItWas)
{
    TStartedWindow fixture(QSize(1400, 900));
    ASSERT_TRUE(fixture.started);
    // The names bind to the members of TStartedWindow in their order of declaration, so adding or
    // moving a member there means changing this list.
    auto& [home, state, module, messages, shell, keys, form, ws, started] = fixture;

    TEstimatePage* page = ws.estimatePage();
    page->ToolAddRowDocClick();
    const int row = ws.grid().lastRow();
    edit(page, TDocGrid::ColName, row, QStringLiteral("Уборка"));
    edit(page, TDocGrid::ColPrice, row, QStringLiteral("500"));
    edit(page, TDocGrid::ColQty, row, QStringLiteral("2"));
    ASSERT_EQ(ws.docState().documentTotal, 1000);
    // Set directly to a figure the invoice would not arrive at itself, so any write to the
    // document's VAT shows below.
    ws.docState().SummaNDS = 42;
    const QString words = ws.words().text();
    const QStringList list = ws.words().wordList();
    const QString shown = ws.LabelSummaWord->text();

    TAccountWiring* w = ws.invoice();
    ASSERT_TRUE(w && w->spdAccount && w->MAccount);
    EXPECT_EQ(form.findChild<QAction*>(QStringLiteral("spdAccount")), w->spdAccount);
    QString written, invoiceWords;
    // Queued before the trigger: the invoice is open only while trigger() runs, and HostedFrame is
    // null again afterwards. Results are therefore copied out before btnClose is clicked.
    QTimer::singleShot(0, &form, [&] {
        TFAccount* f = w->HostedFrame;
        ASSERT_TRUE(f);
        EXPECT_EQ(f->EditItogo->text(), QStringLiteral("1000,00"));
        f->EditValuta->setCurrentIndex(1);
        // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex,
        // so the signal is sent by hand.
        Q_EMIT f->EditValuta->activated(1);
        f->CheckBoxNDS->click();
        f->rbtSumma->click();
        // VAT comes on top of the document's total: 1000,00 + 200,00 = 1200,00, while
        // documentTotal was 1000.
        EXPECT_EQ(f->edSumma->text(), QStringLiteral("1200,00"));
        invoiceWords = f->invoice().InWord.text();
        f->spdExcelClick();
        written = f->invoice().LastOutput;
        f->btnClose->click();
    });
    w->spdAccount->trigger();
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.lastText().toStdString();
    EXPECT_TRUE(invoiceWords.contains(QStringLiteral("доллар"))) << invoiceWords.toStdString();
    ASSERT_FALSE(written.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(written));
    EXPECT_EQ(state.document().baseName(), written);

    // The document's VAT, words and currency list are as before.
    EXPECT_EQ(ws.docState().SummaNDS, 42);
    EXPECT_EQ(ws.words().text(), words);
    EXPECT_EQ(ws.words().wordList(), list);
    EXPECT_EQ(ws.LabelSummaWord->text(), shown);
    EXPECT_FALSE(w->HostedFrame);

    // The settings switch hides the button.
    w->setButtonVisible(false);
    EXPECT_FALSE(w->spdAccount->isVisible());
}
