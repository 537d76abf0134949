// The estimate's aids in the whole window: fitting the total through its window with the backup
// of the working base, and the bulk-replacement window filled by the rate control.
#include "estimate/ui/DocGridModel.h"
#include "estimate/ui/EstimatePageWiring.h"
#include "estimate/ui/DocGridView.h"
#include "estimate/files/DocModelWindow.h"
#include "platform/ui/Dynamic_Form_f.h"
#include "estimate/tools/ui/EstimateAids.h"
#include "estimate/ui/EstimatePage.h"
#include "app/Form1_f.h"
#include "dbstore/IniFile.h"
#include "estimate/tools/ui/JournalPrice_frame.h"
#include "estimate/tools/LiveRateSearch.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"
#include "app/wire/tests/StartedWindow.h"
#include "platform/Sql.h"
#include "estimate/tools/ui/SummaFit_frame.h"
#include "platform/tests/TestSupport.h"
#include "app/wire/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

using vort::estimate::tools::TJournalPrice;
using vort::estimate::tools::TSummaFit;

namespace {

using vort::test::waitFor;

struct Started : TStartedWindow {
    explicit Started(const std::function<void(TSQLiteIniFile&)>& settings = {})
        : TStartedWindow(QSize(1400, 900), [&settings](TStartedWindow& w) {
              if (settings) {
                  TSQLiteIniFile ini(w.home.path() + "/IniFile.db");
                  settings(ini);
              }
          })
    {
        EXPECT_TRUE(started);
    }
    TDocGrid& g() { return ws.grid(); }
    void edit(int col, int gridRow, const QString& text)
    {
        auto* m = ws.estimatePage()->StringGridDoc->docModel();
        m->setData(m->index(TDocGridModel::viewRow(gridRow), col), text, Qt::EditRole);
    }
    // A row typed by hand: name, unit, price and quantity.
    void typeRow(int r, const QString& name, const QString& unit, const QString& qty, const QString& price)
    {
        edit(TDocGrid::ColName, r, name);
        edit(TDocGrid::ColUnit, r, unit);
        edit(TDocGrid::ColPrice, r, price);
        edit(TDocGrid::ColQty, r, qty);
    }
    QVector<QStringList> smetaRows(vort::SqlDb& db)
    {
        return db.rows(QStringLiteral("SELECT * FROM smeta ORDER BY rowid"));
    }
    QStringList tempFiles() { return QDir(home.file("Temp")).entryList(QDir::Files); }
};

// Runs the launcher and drives its window with `drive` once it shows.
void withFitWindow(Started& s, const std::function<void(TSummaFit*)>& drive)
{
    bool driven = false;
    QTimer::singleShot(100, &s.form, [&] {
        QWidget* host = QApplication::activeModalWidget();
        TSummaFit* f = host ? host->findChild<TSummaFit*>() : nullptr;
        if (f) {
            EXPECT_EQ(host->windowTitle(), QStringLiteral("Корректировка суммы сметы"));
            drive(f);
        } else {
            ADD_FAILURE() << "no fitting window";
            if (host)
                host->close();
        }
        driven = true;
    });
    s.ws.aids()->spdSummaFit->trigger();
    EXPECT_TRUE(driven);
}

void fit(TSummaFit* f, const QString& wanted)
{
    f->EditSummaFit->setText(wanted);
    f->btnOk->click();
    EXPECT_TRUE(waitFor([f] { return !f->running(); }));
}

} // namespace

TEST(EstimateAids, FittingAsksForASavedDocumentAndUndoesWhatIsNotAccepted)
{
    Started s;
    // Nothing to fit yet.
    s.messages.answers = {vort::Answer::Yes};
    s.ws.aids()->spdSummaFit->trigger();
    ASSERT_EQ(s.messages.shown.size(), 2);
    EXPECT_EQ(s.messages.shown[0].text, QStringLiteral("Сделать деньги из воздуха?"));
    EXPECT_EQ(s.messages.shown[0].caption, QStringLiteral("Сумма = 0,00"));
    EXPECT_EQ(s.messages.shown[1].text, QStringLiteral("Необходимо поработать"));

    s.typeRow(2, QStringLiteral("Укладка плитки"), QStringLiteral("м2"), QStringLiteral("10"), QStringLiteral("100"));
    s.ws.estimatePage()->ToolAddRowDocClick();
    s.typeRow(3, QStringLiteral("Розетки"), QStringLiteral("шт."), QStringLiteral("4"), QStringLiteral("50"));
    ASSERT_EQ(s.ws.docState().documentTotal, 1200);

    // A document never saved: the advice, then "save as" with the name the dialog proposes; a
    // cancelled dialog opens no window.
    s.messages.shown.clear();
    QString proposed;
    s.ws.docWindow().saveDialog = [&](const QString& folder, const QString& name, const QString&) {
        proposed = QDir(folder).filePath(name);
        return QString();
    };
    s.ws.aids()->spdSummaFit->trigger();
    ASSERT_FALSE(s.messages.shown.isEmpty());
    EXPECT_EQ(s.messages.shown[0].text, QStringLiteral("Необходимо сохранить документ"));
    EXPECT_EQ(s.messages.shown[0].caption, QStringLiteral("Страховка"));
    EXPECT_TRUE(s.tempFiles().isEmpty());
    ASSERT_FALSE(proposed.isEmpty());
    s.ws.docWindow().saveDialog = [&](const QString&, const QString&, const QString&) { return proposed; };

    QVector<QStringList> saved;
    withFitWindow(s, [&](TSummaFit* f) {
        EXPECT_FALSE(s.form.spdSave->isEnabled());
        EXPECT_EQ(s.tempFiles().size(), 1);  // the backup, under Temp
        {
            vort::SqlDb file;
            file.open(s.state.document().fileName());
            saved = s.smetaRows(file);
        }
        EXPECT_EQ(f->MemoRab->toPlainText(), QStringLiteral("шт.\nк-т"));
        // Works only, "шт." left alone: 1000 of tiles become 1500.
        fit(f, QStringLiteral("1700"));
        EXPECT_TRUE(f->EditSummaResult->isVisible());
        EXPECT_EQ(f->EditSummaResult->text(), QStringLiteral("1700,00"));
        EXPECT_EQ(s.g().cell(TDocGrid::ColQty, 2), QStringLiteral("15,00"));
        EXPECT_EQ(s.g().cell(TDocGrid::ColQty, 3), QStringLiteral("4"));
        EXPECT_EQ(s.ws.Edit5->text(), QStringLiteral("1 700,00"));
        EXPECT_TRUE(s.form.spdSave->isEnabled());
        EXPECT_TRUE(f->btnReturn->isEnabled());

        // A wanted sum not above the total is refused.
        s.messages.shown.clear();
        fit(f, QStringLiteral("1700"));
        EXPECT_EQ(s.messages.lastText(), QStringLiteral("Желаемая сумма равна сметной"));

        // "Откат": the document as saved; then "Закрыть".
        f->btnReturnClick();
        EXPECT_EQ(s.g().cell(TDocGrid::ColQty, 2), QStringLiteral("10"));
        EXPECT_EQ(s.ws.Edit5->text(), QStringLiteral("1 200,00"));
        f->btnCancel->click();
    });
    EXPECT_TRUE(s.tempFiles().isEmpty());
    EXPECT_EQ(s.smetaRows(s.module.FDConnectionSmeta.db()), saved);
    EXPECT_EQ(s.g().cell(TDocGrid::ColQty, 2), QStringLiteral("10"));
    EXPECT_FALSE(s.form.spdSave->isEnabled());

    // Fitted and closed without accepting: the backup comes back.
    withFitWindow(s, [&](TSummaFit* f) {
        fit(f, QStringLiteral("2000"));
        EXPECT_EQ(s.ws.Edit5->text(), QStringLiteral("2 000,00"));
        f->btnCancel->click();
    });
    EXPECT_EQ(s.ws.Edit5->text(), QStringLiteral("1 200,00"));
    EXPECT_EQ(s.smetaRows(s.module.FDConnectionSmeta.db()), saved);

    // "Принять": the fitted document stays, changed and not saved; no backup is left. A step of
    // 0,01 m2 is worth 1,00 here, so the first total at or above the wanted sum is 1451.
    withFitWindow(s, [&](TSummaFit* f) {
        fit(f, QStringLiteral("1450,5"));
        f->btnSave->click();
    });
    EXPECT_EQ(s.ws.Edit5->text(), QStringLiteral("1 451,00"));
    EXPECT_EQ(s.g().cell(TDocGrid::ColQty, 2), QStringLiteral("12,51"));
    EXPECT_TRUE(s.form.spdSave->isEnabled());
    EXPECT_TRUE(s.tempFiles().isEmpty());
}

TEST(EstimateAids, RateControlListsRowsAndReplacesTheTickedOnes)
{
    // The option stored in an earlier run: the window is made, hidden, at start-up.
    Started s([](TSQLiteIniFile& ini) { ini.WriteBool("View", "CheckBoxAllControlPrice", true); });
    TDynamic_Form* host = s.ws.aids()->journalHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->objectName(), QStringLiteral("FormJournalPrice"));
    EXPECT_FALSE(host->isVisible());

    TEstimatePage* page = s.ws.estimatePage();
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            page->ToolAddRowDocClick();
        const int r = s.g().lastRow();
        s.g().setCell(TDocGrid::ColCode, r, QStringLiteral("1-5"));
        s.typeRow(r, QStringLiteral("Окраска"), QStringLiteral("м2"), QString::number(i + 2), QStringLiteral("100"));
    }
    s.form.spdSave->setEnabled(false);
    s.edit(TDocGrid::ColPrice, 2, QStringLiteral("120"));
    ASSERT_TRUE(host->isVisible());
    EXPECT_EQ(host->windowTitle(), QStringLiteral("Найдена расценка:"));
    TJournalPrice* f = s.ws.aids()->journalPrice();
    ASSERT_EQ(f->StringGridDoc->rowCount(), 2);
    EXPECT_EQ(f->edPrice->text(), QStringLiteral("120,00"));

    // A row goes in above the listed ones while the window shows; "Цена" into the second only.
    page->StringGridDoc->goToCell(TDocGrid::ColName, 2);
    page->ToolInsertRowDocClick();
    f->rbPrice->setChecked(true);
    f->StringGridDoc->item(0, 7)->setCheckState(Qt::Unchecked);
    f->btnOk->click();
    EXPECT_FALSE(host->isVisible());
    EXPECT_EQ(s.g().cell(TDocGrid::ColPrice, 4), QStringLiteral("100"));
    EXPECT_EQ(s.g().cell(TDocGrid::ColPrice, 5), QStringLiteral("120"));
    EXPECT_EQ(s.g().cell(TDocGrid::ColSum, 5), QStringLiteral("480,00"));
    EXPECT_TRUE(s.form.spdSave->isEnabled());
    EXPECT_EQ(f->StringGridDoc->rowCount(), 0);

    // Its place is kept for the next time; switching the option off frees it.
    host->move(40, 50);
    s.edit(TDocGrid::ColPrice, 3, QStringLiteral("130"));
    ASSERT_TRUE(host->isVisible());
    f->btnClose->click();
    {
        TSQLiteIniFile ini(s.home.path() + "/IniFile.db");
        EXPECT_EQ(ini.ReadInteger("View", "JournalPriceLeft", -1), host->x());
    }
    s.ws.estimate().optionClicked(int(vort::estimate::tools::SmetaOption::AllControlPrice), false);
    EXPECT_EQ(s.ws.aids()->journalHost(), nullptr);
}
