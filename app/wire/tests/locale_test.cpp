// On a system without a Russian locale the program still shows Russian dates, month and day
// names and decimal commas: the invoice date, the sales report period, calendars and spin boxes.
#include "app/AccountKeyStore.h"
#include "sheetdocs/invoice/ui/AccountWiring.h"
#include "stock/ui/DohodMat_frame.h"
#include "sheetdocs/invoice/ui/FAccount_frame.h"
#include "app/Form1_f.h"
#include "dbstore/ModuleSQL_m.h"
#include "dbstore/Settings.h"
#include "platform/Services.h"
#include "app/wire/tests/StartedWindow.h"
#include "stock/ui/StockWiring.h"
#include "platform/tests/TestSupport.h"
#include "app/Translations.h"
#include "app/wire/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using vort::test::waitFor;

// An English system: set before main() makes the application and Qt reads the locale.
const bool englishSystem = [] {
    qputenv("LANG", "C.UTF-8");
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LANGUAGE");
    return true;
}();

// Far ahead, so that the report's period never ends before the day the test runs.
const QDate kDay(2099, 12, 17);

} // namespace

TEST(RussianLocale, DatesAndNumbersOnAnEnglishSystem)
{
    ASSERT_TRUE(englishSystem);
    ASSERT_NE(QLocale::system().language(), QLocale::Russian);
    installRussianLocale(*qApp);

    // Plain widgets made afterwards.
    QDateEdit plain;
    plain.setDate(kDay);
    EXPECT_EQ(plain.text().toStdString(), "17.12.2099");
    QDoubleSpinBox spin;
    spin.setDecimals(1);
    spin.setValue(35);
    EXPECT_EQ(spin.text().toStdString(), "35,0");
    QCalendarWidget calendar;
    calendar.setSelectedDate(kDay);
    auto* month = calendar.findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text().toLower().toStdString(), "декабрь");
    EXPECT_EQ(calendar.locale().dayName(1, QLocale::ShortFormat).toStdString(), "пн");

    TStartedWindow w;
    ASSERT_TRUE(w.started);
    TForm1& form = w.form;
    TWorkspace& ws = w.ws;
    TModuleSQL& module = w.module;
    vort::ScriptedMessages& messages = w.messages;

    // The invoice's date with the month name.
    QString invoiceDate;
    QTimer::singleShot(0, &form, [&] {
        TFAccount* f = ws.invoice()->HostedFrame;
        ASSERT_TRUE(f);
        auto* d = f->findChild<QDateEdit*>(QStringLiteral("DateEdit"));
        ASSERT_TRUE(d);
        d->setDate(kDay);
        invoiceDate = d->text();
        f->btnClose->click();
    });
    ws.invoice()->spdAccount->trigger();
    EXPECT_EQ(invoiceDate.toStdString(), "17 декабря 2099 г.");

    // The period of the sold-materials report.
    QString period;
    QTimer::singleShot(0, &form, [&] {
        auto* f = qobject_cast<vort::stock::TDohodMat*>(
            QApplication::activeModalWidget()->findChild<QWidget*>(QStringLiteral("DohodMat")));
        ASSERT_TRUE(f);
        f->DateEnd->setDate(kDay);
        period = f->DateEnd->text();
        QApplication::activeModalWidget()->close();
    });
    vort::stock::openDohodMat(&form, module, *settingsOf(form.State), messages, {}, {}, true, {});
    EXPECT_EQ(period.toStdString(), "17.12.2099");
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.lastText().toStdString();
    EXPECT_TRUE(form.close());
}
