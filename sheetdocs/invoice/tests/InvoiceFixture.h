/*
 * Gives the invoice tests a complete temporary home, so that a test can run the real invoice code
 * against real database files. InvoiceHome fills the folder when it is constructed, and env() ties
 * its members to the callbacks the invoice asks for. Tests steer the invoice by changing src,
 * silent or the scripted answers, and read the outcome from the bases, the recorded messages and
 * shell calls, and the preview.
 */
#pragma once
// A home folder with the working, people and cash bases, the invoice template and the language
// files, and an invoice environment over them.
#include "sheetdocs/invoice/AccountInvoice.h"
#include "sheetdocs/invoice/AccountSheet.h"
#include "sheetdocs/writers/ExportPipeline.h"
#include "dbstore/MainState.h"
#include "dbstore/Settings.h"
#include "parties/PartyStore.h"
#include "dbstore/Schema.h"
#include "platform/Services.h"
#include "workbook/SheetPages.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"
#include "workbook/Workbook.h"

#include <QDir>

namespace vort::test {

using namespace vort::invoice;

// The print preview as far as the invoice uses it: the loaded file is kept, PDF is written.
struct FakePreview : writers::IPreviewTarget {
    // Paths and counts are kept after the call, so a test can check which file was shown even when
    // that file has been deleted.
    QString loaded, pdf;
    int code = 0, shown = 0;
    sheet::Workbook wb;
    void LoadFile(const QString& path) override
    {
        loaded = path;
        wb = sheet::Workbook::fromFile(path);
    }
    void setExcelCode(int c) override { code = c; }
    void showModal() override { ++shown; }
    void print() override {}
    // Prints the workbook that LoadFile parsed, so LoadFile has to come first.
    void exportPdf(const QString& folder, const QString& name) override
    {
        pdf = QDir(folder).filePath(name);
        sheet::exportPdf(wb, true, pdf, {});
    }
};

struct InvoiceHome {
    // Declared first and so destroyed last, after the bases whose files lie in it.
    test::TempDir dir;
    SqlDb working, people, cash;
    TMainState state;
    ScriptedMessages msgs;
    RecordingShell shell;
    FakePreview preview;
    TInvoiceSource src;
    bool silent = false;
    QString customerSet;

    InvoiceHome()
    {
        QDir(dir.path()).mkpath(QStringLiteral("Sp"));
        working.open(dir.file(QStringLiteral("Sp/smeta.db")));
        for (const QString& s : schema::smeta())
            working.exec(s);
        people.open(dir.file(QStringLiteral("Sp/peoplebase.db")));
        for (const QString& s : schema::people())
            people.exec(s);
        cash.open(dir.file(QStringLiteral("Sp/cashbase.db")));
        for (const QString& s : schema::cash())
            cash.exec(s);
        installAccountTemplate(dir.path());
        estimate::installLanguageFiles(dir.path());
        state.setHome(dir.path());
        state.DocumentsDir = dir.file(QStringLiteral("Sm"));
        // The shares are easy to follow: 700 + 300 leaves 150 of the total 1150. The VAT of 55 is
        // not what 20 % would give, so a test can tell the document's own amount from a computed
        // one.
        src.date = QDate(2024, 3, 8);
        src.number = QStringLiteral("12");
        src.objectText = QStringLiteral("Кухня");
        src.materialsTotal = 300;
        src.documentTotal = 1150;
        src.worksTotal = 700;
        src.SummaNDS = 55;
    }

    TInvoiceEnv env()
    {
        // The callbacks capture this object, so it must outlive every invoice made from them. They
        // read the members at call time: a change to src counts if made before FrameEnter.
        TInvoiceEnv e;
        e.homeDir = dir.path();
        e.settings = TAppSettings::ofFile(dir.file(QStringLiteral("IniFile.db")));
        e.documentsDir = state.DocumentsDir;
        e.working = [this]() -> SqlDb& { return working; };
        // The coefficients come from the working base, so tests insert koef rows there.
        e.koef = [this]() -> SqlDb& { return working; };
        e.people = [this] { return &people; };
        e.cash = [this] { return &cash; };
        e.parties = &vort::parties::partyRows();
        e.source = [this] { return src; };
        e.setMainCustomer = [this](const QString& c) { customerSet = c; };
        e.saveFolder = [this] { return dir.file(QStringLiteral("out")); };
        e.silentPdf = [this] { return silent; };
        e.preview = [this]() -> writers::IPreviewTarget* { return &preview; };
        e.msgs = &msgs;
        e.shell = &shell;
        e.document = &state.document();
        // A fixed clock, well apart from the document date of 08.03.2024, shows which of the two a
        // result used.
        e.now = [] { return QDateTime(QDate(2025, 1, 12), QTime(9, 5, 7)); };
        return e;
    }

    QVector<QStringList> account()
    {
        // The same id order in which AccountExcelW reads the table by position.
        return working.rows(QStringLiteral("SELECT name, value, note FROM Account ORDER BY id"));
    }
};

} // namespace vort::test
