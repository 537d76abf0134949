/*
 * Drives the invoice form through its real widgets, first alone, then as opened from a document
 * window's menu, and last without a form for silent output. InvoiceHome supplies the working
 * database, the messages and a shell that records opened files, so results are checked in the
 * widgets, in the database and on disk. The wiring tests put TAccountWiring between a fake
 * document window and a real preview. Their order of calls matters, because the steps inside an
 * open window run from timers queued before it opens.
 */
#include "platform/tests/TestSupport.h"
#include "sheetdocs/invoice/ui/AccountWiring.h"
#include "estimate/tests/FakeDocumentWindow.h"
#include "platform/ui/Dynamic_Form_f.h"
#include "sheetdocs/invoice/ui/FAccount_frame.h"
#include "workbook/ui/FCustomPreview_f.h"
#include "sheetdocs/invoice/tests/InvoiceFixture.h"
#include "platform/NumText.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vort;
using namespace vort::invoice;
using vort::test::InvoiceHome;

namespace {

using vort::test::waitFor;

// Sends one key press per character straight to the widget, so it needs no keyboard focus. Setting
// the text at once would bypass the handling of single keys, which is what the price editor's test
// is about.
void type(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        // The key code is 0, so the character travels only in the event's text.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
    }
}

} // namespace

TEST(InvoiceFrame, ShowsTheInvoiceAndTakesEdits)
{
    InvoiceHome h;
    TFAccount f(h.env());
    f.resize(600, 700);
    f.show();
    EXPECT_EQ(f.edNumber->text(), QStringLiteral("12"));
    EXPECT_EQ(f.StringGridUslug->item(0, 1)->text(), QStringLiteral("Стоимость работ"));
    EXPECT_EQ(f.StringGridUslug->item(2, 2)->text(), QStringLiteral("150,00"));
    EXPECT_EQ(f.StringGridUslug->item(2, 0)->text(), QStringLiteral("3"));
    EXPECT_EQ(f.EditItogo->text(), QStringLiteral("1150,00"));
    EXPECT_EQ(f.EditValuta->currentText(), QStringLiteral("Рубль РФ"));

    // The price editor turns "." into "," and drops letters.
    f.StringGridUslug->setCurrentCell(1, 2);
    f.StringGridUslug->editItem(f.StringGridUslug->item(1, 2));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    // The focus widget can be missing or of another type, for instance when the window was not
    // activated; the open editor is then looked up as a child of the grid.
    if (!editor)
        editor = f.StringGridUslug->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->clear();
    type(editor, QStringLiteral("12a.5"));
    EXPECT_EQ(editor->text(), QStringLiteral("12,5"));
    f.StringGridUslug->closePersistentEditor(f.StringGridUslug->item(1, 2));

    // A typed line is kept in the document under its row.
    f.StringGridUslug->item(1, 1)->setText(QStringLiteral("Монтаж окон"));
    // Changing the item is enough to store it, with no save call. Grid rows count from 0 and the
    // notes from 1, so row 1 is found as 'Row2'.
    EXPECT_EQ(h.working.rows(QStringLiteral("SELECT name FROM Account WHERE note='Row2'")),
              QVector<QStringList>{{QStringLiteral("Монтаж окон")}});

    // VAT on top of the base.
    f.CheckBoxNDS->click();
    f.rbtSumma->click();
    // 1150 + 20 % = 1150 + 230 = 1380. The 12,5 typed into the price editor is not part of the
    // base; with it the sum would be 1162,5 × 1,2 = 1395. With VAT included, the sum stays at
    // 1150.
    EXPECT_EQ(f.edSumma->text(), QStringLiteral("1380,00"));
    f.rbtIncluded->click();
    EXPECT_EQ(f.edSumma->text(), QStringLiteral("1150,00"));

    // The toggle gives one line for the estimate; the typed line stays.
    f.ToggleSwitch1->click();
    EXPECT_EQ(f.ToggleSwitch1->text(), QStringLiteral("Вкл"));
    EXPECT_EQ(f.StringGridUslug->item(0, 1)->text(), QStringLiteral("Сметная стоимость объекта Кухня"));
    EXPECT_EQ(f.StringGridUslug->item(1, 1)->text(), QStringLiteral("Монтаж окон"));

    // A ticked VAT coefficient of the document disables the three VAT controls.
    h.working.exec(QStringLiteral("INSERT INTO koef (title, value, checked, EditComment) VALUES "
                                  "('НДС', '20', '-1', 'RadioButton')"));
    // A second frame is built after the insert, so the coefficient is already in the database when
    // it loads.
    TFAccount locked(h.env());
    locked.show();
    EXPECT_FALSE(locked.CheckBoxNDS->isEnabled());
    EXPECT_FALSE(locked.SpinEditNDS->isEnabled());
    EXPECT_FALSE(locked.RadioGroupNDS->isEnabled());
}

TEST(InvoiceWiring, LauncherPreviewExcelButtonAndAFrameGone)
{
    InvoiceHome h;
    FakeDocumentWindow doc;
    QWidget& main = *doc.window();
    // Declared after doc, so it is destroyed before the window that is its parent.
    sheet::TFCustomPreview preview(h.msgs, h.shell, &main);
    TAccountWiring w(doc, [&h] {
        TInvoiceEnv e = h.env();
        e.preview = nullptr;  // the wiring's own, over the real preview
        return e;
    }, &preview, h.msgs);
    w.addLaunchers();
    ASSERT_TRUE(w.spdAccount && w.MAccount);
    EXPECT_EQ(w.spdAccount->text(), QStringLiteral("Счёт на оплату"));
    EXPECT_EQ(w.MAccount->text(), QStringLiteral("Выписать счёт"));

    bool previewSeen = false;
    QString hostCaption;
    // Queued before trigger(), which returns only after the host closes; the frame exists only
    // while that call runs.
    QTimer::singleShot(0, &main, [&] {
        TFAccount* f = w.HostedFrame;
        ASSERT_TRUE(f);
        hostCaption = f->window()->windowTitle();
        // Armed before spdPrintClick(), which has to process events while the preview is up for
        // this timer to fire before the frame is closed.
        QTimer::singleShot(200, &main, [&] {
            previewSeen = preview.isVisible();
            // The preview's Excel button writes the invoice of the frame that opened it.
            preview.tlbXLSClick();
        });
        f->spdPrintClick();
        f->btnClose->click();
    });
    w.MAccount->trigger();
    EXPECT_EQ(hostCaption, QStringLiteral("Счёт"));
    EXPECT_TRUE(previewSeen);
    EXPECT_EQ(preview.excelCode(), 3);
    ASSERT_EQ(h.shell.opened.size(), 1);
    EXPECT_EQ(h.shell.opened[0], h.dir.file(QStringLiteral("out/Счет на оплату №12 от 08.03.2024.xlsx")));
    EXPECT_TRUE(QFileInfo::exists(h.shell.opened[0]));
    EXPECT_TRUE(h.msgs.shown.isEmpty()) << h.msgs.lastText().toStdString();

    // The frame is gone with its host: the button does nothing.
    EXPECT_FALSE(w.HostedFrame);
    // The same code as during the first click, so only the missing frame can account for the count
    // staying at 1.
    preview.setExcelCode(3);
    preview.tlbXLSClick();
    EXPECT_EQ(h.shell.opened.size(), 1);
}

TEST(InvoiceWiring, HeadlessPdfInSilentModeAsThePackageWritesIt)
{
    InvoiceHome h;
    FakeDocumentWindow doc;
    QWidget& main = *doc.window();
    sheet::TFCustomPreview preview(h.msgs, h.shell, &main);
    // Silent mode is switched on both in the preview and in the invoice's environment.
    preview.IsSilentPdf = [] { return true; };
    h.silent = true;
    TAccountWiring w(doc, [&h] { return h.env(); }, &preview, h.msgs);
    std::unique_ptr<TAccountInvoice> inv = w.makeHeadless();
    inv->edNumber = QStringLiteral("5");
    inv->DateEdit = QDate(2025, 2, 1);
    inv->SaveFolder = h.dir.file(QStringLiteral("pack"));
    // The PDF's name has a space after "№"; the workbook's name has none.
    const QString pdf = h.dir.file(QStringLiteral("pack/Счет на оплату № 5 от 01.02.2025.pdf"));
    preview.PdfSaveDialog.FileName = pdf;
    inv->exportPdf();
    // The PDF is written on a thread: the pointer is tested first because it may still be null,
    // then the end of the thread and the file itself.
    ASSERT_TRUE(waitFor([&] { return preview.PdfThread() && preview.PdfThread()->isFinished() && QFileInfo::exists(pdf); }));
    EXPECT_TRUE(h.shell.opened.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(h.dir.file(QStringLiteral("pack/Счет на оплату №5 от 01.02.2025.tmp"))));

    // The workbook as the package asks for it: written, not opened.
    EXPECT_EQ(inv->exportWorkbook(), h.dir.file(QStringLiteral("pack/Счет на оплату №5 от 01.02.2025.xlsx")));
    EXPECT_TRUE(h.shell.opened.isEmpty());

    // Reads the text back out of the PDF; the date 01.02.2025 must be printed with the month in
    // words. A missing pdftotext fails the wait below.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Счет на оплату № 5 от 1 февраля 2025 г."))) << text.toStdString();
}
