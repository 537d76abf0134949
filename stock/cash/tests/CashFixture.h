/*
 * Gives the cash book tests a temporary home folder with real bases in it, and puts recording
 * fakes where the program would ask, open or print something. A test fills the cash base through
 * party and row, passes the environment made by env to a book or a frame, then reads back the base
 * and what the fakes recorded. That environment holds pointers and lambdas into the home, so the
 * home must outlive whatever is built from it and must not be moved.
 */
#pragma once
#include "sheetdocs/writers/ExportPipeline.h"
#include "stock/cash/CashBook.h"
#include "sheetdocs/cashreport/KassaSheet.h"
#include "dbstore/MainState.h"
#include "stock/cash/MobileMerge.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/NumText.h"
#include "workbook/SheetPages.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"
#include "workbook/Workbook.h"

#include <QDir>
#include <gtest/gtest.h>

namespace cashtest {

using namespace vort;
using namespace vort::stock::cash;

class FixedClock : public IClock {
public:
    // Stays at this moment until a test sets t; the receipt key tests move it to get the times
    // they need.
    QDateTime t{QDate(2026, 12, 15), QTime(10, 0)};
    QDateTime now() const override { return t; }
};

// The print preview as the report drives it: the PDF is painted straight from the loaded workbook.
struct FakePreview : writers::IPreviewTarget {
    QString loaded, pdf;
    int code = 0, shown = 0, printed = 0;
    sheet::Workbook wb;
    void LoadFile(const QString& path) override
    {
        loaded = path;
        wb = sheet::Workbook::fromFile(path);
    }
    void setExcelCode(int c) override { code = c; }
    void showModal() override { ++shown; }
    void print() override { ++printed; }
    void exportPdf(const QString& folder, const QString& name) override
    {
        pdf = QDir(folder).filePath(name);
        sheet::exportPdf(wb, true, pdf, {});
    }
};

// A home folder with the data module's bases, the report template and the main window's fields.
struct CashHome {
    // Declared before module, which is built from its path; members are destroyed in reverse, so
    // the module goes before the folder its files lie in.
    test::TempDir dir;
    TModuleSQL module;
    TMainState state;
    TKassaState kassa;
    ScriptedMessages msgs;
    RecordingShell shell;
    FixedClock clock;
    FakePreview preview;
    QString mainCustomer;
    QDate docDate{2026, 12, 15};
    int customersRefilled = 0;

    CashHome() : module(dir.path())
    {
        QDir(dir.path()).mkpath(QStringLiteral("Sp"));
        state.setHome(dir.path());
        state.DocumentsDir = dir.file(QStringLiteral("Sm"));
        state.CashBasePath = dir.file(QStringLiteral("Sp/cashbase.db"));
        module.setCashBasePath(state.CashBasePath);
        cashreport::installKassaTemplate(dir.path());
    }

    // Asks the module's connection on each call, so after the book opens another base the same
    // call reads the new one.
    SqlDb& cash() { return module.FDConnectionCash.db(); }

    TKassaEnv env()
    {
        TKassaEnv e;
        e.module = &module;
        e.state = &state;
        e.kassa = &kassa;
        e.msgs = &msgs;
        e.shell = &shell;
        e.clock = &clock;
        // Reads the field when called, so a test may still change mainCustomer after env().
        e.mainCustomer = [this] { return mainCustomer; };
        e.docDate = [this] { return docDate; };
        e.contractor = [] { return QStringLiteral("ИП Мастеров"); };
        e.nameWork = [] { return QStringLiteral("Ремонт квартиры"); };
        e.saveFolder = [this] { return dir.file(QStringLiteral("Docs")); };
        e.customersChanged = [this] { ++customersRefilled; };
        e.preview = [this]() -> writers::IPreviewTarget* { return &preview; };
        return e;
    }

    void party(const QString& customer, const QStringList& objects)
    {
        cash().exec(QStringLiteral("INSERT INTO customer (fio) VALUES (?)"), {customer});
        for (const QString& o : objects)
            cash().exec(QStringLiteral("INSERT INTO object (object, fio) VALUES (?, ?)"), {o, customer});
    }

    // One movement with its amount in the category column (1 income ... 6 other).
    qint64 row(const QString& customer, const QString& object, const QDate& d, int category, const QString& amount,
               const QString& note = {}, const QString& key = {})
    {
        // The category is counted from 1, so 3 takes cols[2], material; a value outside 1 to 6
        // would index past the list.
        static const QStringList cols = {"incoming", "my_salary", "material", "transport", "salary_workers", "other"};
        cash().exec(QStringLiteral("INSERT INTO cash (date, %1, note, customer, object, month, year, date_compare, "
                                   "cheki) VALUES (?,?,?,?,?,?,?,?,?)")
                        .arg(cols[category - 1]),
                    {numtext::shortDate(d), amount, note, customer, object, QString::number(d.month()),
                     QString::number(d.year()), numtext::dateKey(d), key});
        return cash().lastInsertId();
    }
};

// Ids of the grid rows, in grid order.
inline QStringList gridIds(const TCashBook& b)
{
    // A row not yet written has an empty id, so an empty book gives a list of one empty string,
    // not an empty list.
    QStringList ids;
    for (const CashRow& r : b.GridRashod)
        ids << r[ColId];
    return ids;
}

} // namespace cashtest
