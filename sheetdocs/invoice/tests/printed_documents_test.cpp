// Seeded random documents written through the output commands as the estimate workbook, the KS-2,
// the KS-3 and the payment invoice, recalculated by LibreOffice headless and read by openpyxl: every
// printed figure is the window's.
#include "sheetdocs/invoice/AccountInvoice.h"
#include "parties/PartyStore.h"
#include "sheetdocs/invoice/AccountSheet.h"
#include "sheetdocs/writers/ExportPipeline.h"
#include "sheetdocs/writers/Ks2Table.h"
#include "dbstore/MainState.h"
#include "dbstore/Settings.h"
#include "platform/Services.h"
#include "sheetdocs/writers/SheetWriter.h"
#include "sheetdocs/writers/Templates.h"
#include "platform/tests/TestSupport.h"
#include "sheetdocs/writers/tests/WriterFixture.h"

#include "estimate/InWord.h"
#include "platform/NumText.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vort;
using namespace vort::writers;
using namespace vort::invoice;

namespace {

constexpr int kDocsPerLayout = 40;

QString num(long double v, int decimals) { return numtext::fmt(v, decimals).remove(QChar(0xA0)).remove(u' '); }

// What one random document printed, and what its window shows.
struct Printed {
    QString name;
    int layout = 0;
    long double Edit5 = 0, Edit6 = 0, vat = 0;
    bool hasVat = false;
    int sections = 0;
    // Files and the cells to check in them.
    QString estimate, ks2, ks3, invoice;
    QString estimateTotal, estimateHead, estimateTable, ks2Total, ks2Table, ks3Total;
    QStringList estimateVat, ks2Vat;  // amount cells of the VAT rows
    bool typedLines = false;  // the invoice's lines typed by the user, not the document's
    bool ownVat = false;      // the invoice's own VAT box ticked
    long double Edit4 = 0;
    // The KS-2's table: its first row (1-based) and, row by row, the number "по порядку" and the
    // position in the estimate (0: none printed), from the order the rows were added in.
    int ks2FirstRow = 0;
    QVector<QPair<int, int>> ks2Numbers;
    TInWord words;         // the document's words, to name a printed figure
    TInWord invoiceWords;  // the invoice's
};

struct Rng {
    std::mt19937 g;
    explicit Rng(unsigned seed) : g(seed) {}
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); }
    bool coin(int percent = 50) { return pick(1, 100) <= percent; }
    // A number with the given decimals in [lo, hi].
    long double value(double lo, double hi, int decimals)
    {
        const double scale = std::pow(10.0, decimals);
        return pick(int(lo * scale), int(hi * scale)) / scale;
    }
};

// The amount column of the coefficient and VAT rows: G in layout 0, F in layouts 1-3, Y in the KS-2.
QStringList vatAmountCells(const vort::sheet::Sheet& s, int kind, int layout)
{
    const int textCol = kind == 2 ? 5 : 1;
    const int amountCol = kind == 2 ? 24 : layout == 0 ? 6 : 5;
    QStringList out;
    for (int r = 0; r <= s.lastUsedRow(); ++r) {
        const QString t = s.text(textCol, r).trimmed();
        if (t.startsWith(QStringLiteral("НДС")) || t.startsWith(QStringLiteral("В том числе НДС")))
            out << vort::sheet::columnName(amountCol) + QString::number(r + 1);
    }
    return out;
}

class PrintedDocuments : public ::testing::Test {
protected:
    vort::test::TempDir home;
    QString flat;  // every written workbook, under a name of its own, for one LibreOffice run

    void SetUp() override
    {
        installTemplates(home.path());
        ASSERT_TRUE(installAccountTemplate(home.path()));
        estimate::installLanguageFiles(home.path());
        flat = home.file(QStringLiteral("all"));
        QDir().mkpath(flat);
    }

    QString keep(const QString& file, const QString& name)
    {
        const QString to = QDir(flat).filePath(name + QStringLiteral(".xlsx"));
        EXPECT_TRUE(QFile::copy(file, to)) << file.toStdString();
        return name + QStringLiteral(".xlsx");
    }

    void makeDocument(Rng& rng, int layout, int index, Printed& p);

    // The invoice's surroundings for a document of the fixture.
    TInvoiceEnv invoiceEnv(TestDoc& d, const QString& dir, const TInvoiceSource& src, TMainState& state,
                           ScriptedMessages& msgs, RecordingShell& shell)
    {
        TInvoiceEnv env;
        env.homeDir = home.path();
        env.settings = TAppSettings::ofFile(QDir(dir).filePath(QStringLiteral("IniFile.db")));
        env.documentsDir = dir;
        env.working = [&d]() -> SqlDb& { return d.working; };
        env.koef = [&d]() -> SqlDb& { return d.working; };
        env.people = [&d] { return &d.people; };
        env.cash = [&d] { return &d.cash; };
        env.parties = &vort::parties::partyRows();
        env.source = [src] { return src; };
        env.setMainCustomer = [](const QString&) {};
        env.saveFolder = [dir] { return dir; };
        env.silentPdf = [] { return true; };
        env.msgs = &msgs;
        env.shell = &shell;
        env.document = &state.document();
        env.now = [] { return QDateTime(QDate(2026, 3, 14), QTime(9, 0)); };
        return env;
    }
};

void PrintedDocuments::makeDocument(Rng& rng, int layout, int index, Printed& p)
{
    const QString dir = home.file(QStringLiteral("d%1_%2").arg(layout).arg(index));
    QDir().mkpath(dir);
    TestDoc d(dir);
    d.setLayout(layout);
    d.header.ComboBoxZakaz = QStringLiteral("ООО \"Ромашка\"");
    d.header.ComboBoxObject = QStringLiteral("Квартира");
    d.header.EditNameWork = QStringLiteral("Ремонт квартиры");
    d.header.NumericSmeta = QString::number(index + 1);
    p.layout = layout;
    p.name = QStringLiteral("l%1_%2").arg(layout).arg(index);

    // Rows: 1-3 sections, some with a sub-section. Every row holds its place in the estimate; works
    // alone are counted in the act.
    int position = 0, works = 0;
    auto heading = [&] { ++position, p.ks2Numbers.append({0, 0}); };
    p.sections = rng.pick(1, 3);
    for (int k = 1; k <= p.sections; ++k) {
        const QString t = QStringLiteral("%1. Помещение %1").arg(k);
        d.section(t);
        heading();
        auto work = [&] {
            p.ks2Numbers.append({++works, ++position});
            const long double price = rng.value(1, 5000, 2);
            const QString mat = layout == 3 && rng.coin(70) ? num(price * rng.pick(5, 60) / 100, 2) : QString();
            d.work(QStringLiteral("Работа"), num(rng.value(0.001, 120, 3), 3), num(price, 2), mat);
        };
        for (int n = rng.pick(1, 3); n > 0; --n)
            work();
        if (rng.coin(40)) {
            const QString sub = QStringLiteral("%1.1 Стены").arg(k);
            d.sub(sub);
            heading();
            for (int n = rng.pick(1, 3); n > 0; --n)
                work();
            d.subTotal(sub);
            heading();
        }
        d.sectionTotal(t);
        heading();
    }
    if (layout != 3)
        for (int n = rng.pick(0, 3); n > 0; --n)
            d.material(QStringLiteral("Материал"), num(rng.value(0.01, 50, 3), 3), num(rng.value(0.1, 900, 2), 2),
                       rng.coin(15));

    // Coefficients of every group and action, the overhead and the VAT.
    auto pct = [&] { return num(rng.value(1, 25, rng.pick(0, 2)), 2); };
    if (rng.coin(40))
        d.koef(QStringLiteral("Удорожание работ"), pct(), QStringLiteral("0"), QStringLiteral("inc"), QStringLiteral("proc"));
    if (rng.coin(25))
        d.koef(QStringLiteral("Сложность"), num(rng.value(1, 1.5, 2), 2), QStringLiteral("0"), QStringLiteral("inc"),
               QStringLiteral("num"));
    if (rng.coin(30))
        d.koef(QStringLiteral("Скидка на работы"), pct(), QStringLiteral("0"), QStringLiteral("dec"), QStringLiteral("proc"));
    if (rng.coin(40))
        d.koef(QStringLiteral("Закупка материалов, %"), pct(), QStringLiteral("2"), QStringLiteral("inc"),
               QStringLiteral("proc"));
    if (rng.coin(40))
        d.koef(QStringLiteral("Доставка материалов, %"), pct(), QStringLiteral("2"), QStringLiteral("inc"),
               QStringLiteral("proc"));
    if (rng.coin(25))
        d.koef(QStringLiteral("Скидка на материалы"), pct(), QStringLiteral("2"), QStringLiteral("dec"),
               QStringLiteral("proc"));
    if (rng.coin(30))
        d.koef(QStringLiteral("Скидка"), pct(), QStringLiteral("1"), QStringLiteral("dec"), QStringLiteral("proc"));
    if (rng.coin(30))
        d.koef(QStringLiteral("Зимнее удорожание"), pct(), QStringLiteral("1"), QStringLiteral("inc"),
               QStringLiteral("proc"));
    if (rng.coin(40))
        d.koef(QStringLiteral("Накладные расходы"), pct(), QStringLiteral("1"), QStringLiteral("inc"),
               QStringLiteral("proc"));
    const int vat = rng.pick(0, 2);  // none, on top, included
    if (vat) {
        d.koef(QStringLiteral("НДС, %"), QStringLiteral("20"), QStringLiteral("1"), QStringLiteral("inc"),
               QStringLiteral("proc"), vat == 1 ? QStringLiteral("0") : QStringLiteral("1"));
        d.working.exec(QStringLiteral("UPDATE koef SET EditComment='RadioButton' WHERE title='НДС, %'"));
    }
    p.hasVat = vat != 0;

    // The act data once, as the act page keeps it.
    TKs2Defaults def;
    def.customer = d.header.ComboBoxZakaz;
    def.date = QDate(2026, 3, 14);
    CreateNewKS2(d.working, def);
    updateKs2Rows(d.working, {{QStringLiteral("EditNumDoc"), QString::number(index + 1)}});

    TMainState state;
    state.setHome(home.path());
    state.document().setBaseName(QDir(dir).filePath(QStringLiteral("Смета №%1 от 14.03.2026.xlsx").arg(index + 1)));
    ScriptedMessages msgs;
    RecordingShell shell;
    TExportContext ctx;
    ctx.homeDir = home.path();
    ctx.document = &state.document();
    ctx.msgs = &msgs;
    ctx.shell = &shell;
    ctx.silentPdf = true;
    ctx.sources = [&d] { return d.sources(); };
    for (const int kind : {0, 2, 3}) {
        d.setKind(kind);
        d.recompute();
        ctx.templatePath = templatePath(home.path(), DocLayout(layout), d.st.kindCaption);
        std::unique_ptr<TFrameExcel> frame;
        const QString file = ExportExcel(ctx, &frame);
        ASSERT_FALSE(file.isEmpty()) << msgs.lastText().toStdString();
        ASSERT_TRUE(msgs.shown.isEmpty()) << msgs.lastText().toStdString();
        const vort::sheet::Sheet& s = frame->XSS.sheet(0);
        if (kind == 0) {
            p.estimate = keep(file, p.name + QStringLiteral("_smeta"));
            p.estimateTotal = frame->grandTotalCell;
            if (layout == 0)
                for (int r = 0; r <= s.lastUsedRow(); ++r) {
                    if (r < 40 && s.text(4, r) == d.st.documentTotalLabel)
                        p.estimateHead = QStringLiteral("I%1").arg(r + 1);
                    if (s.text(4, r) == QStringLiteral("Итого") && p.estimateTable.isEmpty())
                        p.estimateTable = QStringLiteral("I%1").arg(r + 1);
                }
            p.estimateVat = vatAmountCells(s, kind, layout);
        } else if (kind == 2) {
            p.ks2 = keep(file, p.name + QStringLiteral("_ks2"));
            for (int r = 0; r <= s.lastUsedRow() && !p.ks2FirstRow; ++r)
                if (s.text(5, r).startsWith(QStringLiteral("РАЗДЕЛ")))
                    p.ks2FirstRow = r + 1;
            p.ks2Total = frame->grandTotalCell;
            p.ks2Table = frame->tableTotalCell;
            p.ks2Vat = vatAmountCells(s, kind, layout);
        } else {
            p.ks3 = keep(file, p.name + QStringLiteral("_ks3"));
            p.ks3Total = frame->grandTotalCell;
        }
    }
    p.Edit5 = d.st.documentTotal;
    p.Edit4 = d.st.materialsTotal;
    p.Edit6 = d.st.worksTotal;
    p.vat = d.st.SummaNDS;
    p.words = d.words;

    // The invoice of the same document, on the estimate's lines or on typed ones, with its own VAT
    // when the document has none.
    TInvoiceSource src;
    src.date = QDate(2026, 3, 14);
    src.number = QString::number(index + 1);
    src.customerText = d.header.ComboBoxZakaz;
    src.objectText = d.header.ComboBoxObject;
    takeDocumentFigures(src, d.st);
    src.radioGroupNDS = vat == 1 ? 0 : 1;
    TAccountInvoice inv(invoiceEnv(d, dir, src, state, msgs, shell));
    inv.FrameEnter();
    p.typedLines = rng.coin(50);
    if (!p.typedLines && rng.coin(25))
        inv.setToggle(true);  // one line for the whole document
    if (p.typedLines) {
        const int typed = rng.pick(1, 3);
        for (int k = 0; k < 3; ++k) {
            inv.Uslugi[size_t(k)] = k < typed ? TServiceRow{QStringLiteral("Услуга %1").arg(k + 1),
                                                            num(rng.value(1, 200000, 2), 2)}
                                              : TServiceRow{};
            inv.StringGridUslugEditCellDone(2, k + 1, true);
        }
        inv.Calc();
    }
    p.ownVat = !vat && rng.coin(50);
    if (p.ownVat) {
        inv.CheckBoxNDS = true;
        inv.RadioGroupNDS = rng.pick(0, 1);
        inv.vatModeChanged();
    }
    const QString invoiceFile = inv.exportWorkbook();
    ASSERT_FALSE(invoiceFile.isEmpty()) << msgs.lastText().toStdString();
    p.invoice = keep(invoiceFile, p.name + QStringLiteral("_invoice"));
    p.invoiceWords = inv.InWord;
}

const char* kProfile = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
)";

// Every workbook of the folder loaded by LibreOffice headless, which recalculates each formula on
// load under fresh profiles of its own, and saved into out; a few processes share the files, each
// converting many in one run. False with the reason in err when LibreOffice fails or is missing.
bool recalculateAll(const QString& folder, const QString& out, const QString& work, QString& err)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        err = QStringLiteral("LibreOffice (soffice) is not installed");
        return false;
    }
    QStringList files;
    for (const QString& f : QDir(folder).entryList({QStringLiteral("*.xlsx")}, QDir::Files, QDir::Name))
        files << QDir(folder).filePath(f);
    constexpr int kProcesses = 4;
    std::vector<std::unique_ptr<QProcess>> procs;
    for (int k = 0; k < kProcesses; ++k) {
        QStringList mine;
        for (int i = k; i < files.size(); i += kProcesses)
            mine << files[i];
        if (mine.isEmpty())
            continue;
        const QString profile = QDir(work).filePath(QStringLiteral("profile%1").arg(k));
        QDir().mkpath(profile + QStringLiteral("/user"));
        QFile xcu(profile + QStringLiteral("/user/registrymodifications.xcu"));
        if (!xcu.open(QIODevice::WriteOnly)) {
            err = QStringLiteral("cannot write the LibreOffice profile");
            return false;
        }
        xcu.write(kProfile);
        xcu.close();
        auto p = std::make_unique<QProcess>();
        p->start(soffice, QStringList{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                                      QStringLiteral("--headless"), QStringLiteral("--norestore"),
                                      QStringLiteral("--convert-to"), QStringLiteral("xlsx:Calc MS Excel 2007 XML"),
                                      QStringLiteral("--outdir"), out} +
                              mine);
        procs.push_back(std::move(p));
    }
    for (auto& p : procs) {
        if (!p->waitForFinished(600000)) {
            p->kill();
            p->waitForFinished();
            err = QStringLiteral("LibreOffice did not finish");
            return false;
        }
    }
    return true;
}

// The values of the first sheet of the workbooks in the folder (or of the one named), as openpyxl
// reads them: {file: {cell: value}}; empty with the reason in err when openpyxl fails or is missing.
QJsonObject readAll(const QString& folder, QString& err, const QString& only = {})
{
    const QString script = QStringLiteral(
        "import json,os,sys,openpyxl\n"
        "from multiprocessing import Pool\n"
        "def cells(f):\n"
        "  ws=openpyxl.load_workbook(os.path.join(sys.argv[1],f),data_only=True).worksheets[0]\n"
        "  return f,{c.coordinate:c.value for r in ws.iter_rows() for c in r if c.value is not None}\n"
        "if __name__=='__main__':\n"
        "  files=[f for f in sorted(os.listdir(sys.argv[1])) if f.endswith('.xlsx') and sys.argv[2] in ('',f)]\n"
        "  with Pool(4) as p: out=dict(p.map(cells,files,8))\n"
        "  print(json.dumps(out,default=str))\n");
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, folder, only});
    if (!py.waitForFinished(300000) || py.exitCode() != 0) {
        err = QStringLiteral("openpyxl cannot read the workbooks: ") + QString::fromUtf8(py.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
}

// A workbook whose formula carries a wrong result: A3 = A1 + A2 is 5, the file says 99.
bool plantWrongResult(const QString& file)
{
    vort::sheet::Workbook wb;
    wb.sheet(0).setNumber(0, 0, 2);
    wb.sheet(0).setNumber(0, 1, 3);
    wb.sheet(0).setFormula(0, 2, QStringLiteral("A1+A2"));
    wb.recalculate();
    wb.save(file);
    const QString script = QStringLiteral(
        "import re,sys,zipfile,shutil\n"
        "src=sys.argv[1]; tmp=src+'.t'\n"
        "zin=zipfile.ZipFile(src); zout=zipfile.ZipFile(tmp,'w',zipfile.ZIP_DEFLATED)\n"
        "n=0\n"
        "for i in zin.infolist():\n"
        "  d=zin.read(i.filename)\n"
        "  if i.filename.startswith('xl/worksheets/'):\n"
        "    d,n=re.subn(rb'(<f>A1\\+A2</f>\\s*<v>)5(</v>)',rb'\\g<1>99\\g<2>',d)\n"
        "  zout.writestr(i,d)\n"
        "zout.close(); shutil.move(tmp,src)\n"
        "sys.exit(0 if n==1 else 3)\n");
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file});
    return py.waitForFinished(60000) && py.exitCode() == 0;
}

double value(const QJsonObject& cells, const QString& ref)
{
    const QJsonValue v = cells.value(ref);
    if (v.isDouble())
        return v.toDouble();
    bool ok = false;
    const double d = v.toString().toDouble(&ok);
    return ok ? d : std::nan("");
}

// The text a figure is named by in words, as the document names its total.
QString wordsFor(TInWord w, double v)
{
    w.setValue(numtext::roundTo(v, 2));
    return w.text();
}

// The invoice as printed, found by its labels: the service lines above "Итого:", the VAT row
// under it, "Всего к оплате:" and the words.
struct InvoiceFigures {
    int itogoRow = 0;
    QVector<double> lines;
    double itogo = 0, vat = 0, toPay = 0;
    QString words;
};

InvoiceFigures invoiceFigures(const QJsonObject& cells)
{
    InvoiceFigures f;
    for (int r = 22; r < 60 && !f.itogoRow; ++r)
        if (cells.value(QStringLiteral("T%1").arg(r)).toString() == QStringLiteral("Итого:"))
            f.itogoRow = r;
    if (!f.itogoRow)
        return f;
    for (int r = 22; r <= f.itogoRow - 2; ++r)
        if (cells.contains(QStringLiteral("AH%1").arg(r)))
            f.lines << value(cells, QStringLiteral("AH%1").arg(r));
    f.itogo = value(cells, QStringLiteral("AH%1").arg(f.itogoRow));
    f.vat = value(cells, QStringLiteral("AH%1").arg(f.itogoRow + 1));
    f.toPay = value(cells, QStringLiteral("AH%1").arg(f.itogoRow + 2));
    f.words = cells.value(QStringLiteral("B%1").arg(f.itogoRow + 5)).toString();
    return f;
}

} // namespace

TEST_F(PrintedDocuments, EveryPrintedFigureIsTheWindowsAsLibreOfficeComputesIt)
{
    Rng rng(20260317);
    std::vector<Printed> docs;
    for (int layout = 0; layout < 4; ++layout)
        for (int i = 0; i < kDocsPerLayout; ++i) {
            Printed p;
            makeDocument(rng, layout, i, p);
            if (HasFatalFailure())
                return;
            docs.push_back(std::move(p));
        }
    ASSERT_TRUE(plantWrongResult(QDir(flat).filePath(QStringLiteral("planted.xlsx"))))
        << "the planted result could not be written";

    QString err;
    const QString out = home.file(QStringLiteral("recalculated"));
    QDir().mkpath(out);
    const QString work = home.file(QStringLiteral("lo"));
    QDir().mkpath(work);
    const QJsonObject before = readAll(flat, err, QStringLiteral("planted.xlsx"));
    ASSERT_FALSE(before.isEmpty()) << err.toStdString();
    ASSERT_EQ(value(before.value(QStringLiteral("planted.xlsx")).toObject(), QStringLiteral("A3")), 99);
    ASSERT_TRUE(recalculateAll(flat, out, work, err)) << err.toStdString();
    const QJsonObject all = readAll(out, err);

    ASSERT_FALSE(all.isEmpty()) << err.toStdString();
    // LibreOffice computed the formulas anew instead of keeping the results the files carry.
    ASSERT_EQ(value(all.value(QStringLiteral("planted.xlsx")).toObject(), QStringLiteral("A3")), 5)
        << "LibreOffice kept the cached result: the documents below would not be recalculated";

    auto near = [](double printed, long double window) { return std::fabs(printed - double(window)) < 0.005; };
    int checked = 0;
    for (const Printed& p : docs) {
        SCOPED_TRACE(p.name.toStdString());
        ASSERT_TRUE(all.contains(p.estimate) && all.contains(p.ks2) && all.contains(p.ks3) && all.contains(p.invoice))
            << "LibreOffice did not write every document";
        const long double vatShown = numtext::roundTo(p.vat, 2);

        // The estimate: its total, the head's figure and the VAT row.
        const QJsonObject e = all.value(p.estimate).toObject();
        EXPECT_PRED2(near, value(e, p.estimateTotal), p.Edit5) << "estimate total " << p.estimateTotal.toStdString();
        if (p.layout == 0) {
            EXPECT_PRED2(near, value(e, p.estimateHead), p.Edit5) << "Сметная стоимость " << p.estimateHead.toStdString();
            EXPECT_PRED2(near, value(e, p.estimateTable), p.Edit6) << "Итого " << p.estimateTable.toStdString();
        }
        for (const QString& c : p.estimateVat)
            EXPECT_PRED2(near, value(e, c), vatShown) << "estimate VAT " << c.toStdString();

        // The KS-2: "ВСЕГО", its words, the table's "Итого" and the VAT.
        const QJsonObject k2 = all.value(p.ks2).toObject();
        const double ks2Total = value(k2, p.ks2Total);
        EXPECT_PRED2(near, ks2Total, p.Edit5) << "KS-2 ВСЕГО " << p.ks2Total.toStdString();
        // The contract value line: the figure, then the same in words.
        EXPECT_PRED2(near, value(k2, QStringLiteral("L27")), p.Edit5) << "KS-2 Сметная (договорная) стоимость";
        EXPECT_EQ(k2.value(QStringLiteral("P27")).toString(),
                  QStringLiteral("(") + wordsFor(p.words, ks2Total) + QStringLiteral(")"))
            << "KS-2 words";
        // The numbering: works 1, 2, 3, … "по порядку" (A) with their estimate positions (C);
        // headings and totals carry none.
        ASSERT_GT(p.ks2FirstRow, 0);
        for (int k = 0; k < p.ks2Numbers.size(); ++k) {
            const int row = p.ks2FirstRow + k;
            const auto [order, position] = p.ks2Numbers[k];
            for (const auto& [col, want] : {std::pair{QStringLiteral("A"), order}, std::pair{QStringLiteral("C"), position}}) {
                const QString ref = col + QString::number(row);
                if (want)
                    EXPECT_EQ(value(k2, ref), want) << "KS-2 " << ref.toStdString();
                else
                    EXPECT_FALSE(k2.contains(ref)) << "KS-2 " << ref.toStdString() << " "
                                                   << k2.value(ref).toVariant().toString().toStdString();
            }
        }
        EXPECT_PRED2(near, value(k2, p.ks2Table), p.Edit6) << "KS-2 Итого " << p.ks2Table.toStdString();
        EXPECT_EQ(p.ks2Vat.size(), p.hasVat ? 1 : 0);
        for (const QString& c : p.ks2Vat)
            EXPECT_PRED2(near, value(k2, c), vatShown) << "KS-2 VAT " << c.toStdString();

        // The KS-3: the total with VAT, the VAT, and section lines that add up to the works' total.
        const QJsonObject k3 = all.value(p.ks3).toObject();
        const int totalRow = p.ks3Total.mid(2).toInt();
        EXPECT_PRED2(near, value(k3, p.ks3Total), p.Edit5) << "Всего с учетом НДС";
        EXPECT_PRED2(near, value(k3, QStringLiteral("AT%1").arg(totalRow - 1)), vatShown) << "Сумма НДС";
        const double works = value(k3, QStringLiteral("AT28"));
        EXPECT_PRED2(near, works + value(k3, QStringLiteral("AT%1").arg(totalRow - 1)), p.Edit5);
        double lines = 0;
        for (int k = 1; k <= p.sections; ++k) {
            const double line = value(k3, QStringLiteral("AT%1").arg(30 + k));
            EXPECT_GE(line, 0) << "section " << k;
            lines += line;
        }
        EXPECT_PRED2(near, lines, works) << "section lines against Всего работ и затрат";

        // The invoice: "Итого:" the sum of its lines, the VAT within the sum to pay, the words.
        const InvoiceFigures f = invoiceFigures(all.value(p.invoice).toObject());
        ASSERT_GT(f.itogoRow, 0) << "no \"Итого:\" on the invoice";
        double sum = 0;
        for (const double line : f.lines) {
            EXPECT_GE(line, -0.005) << "invoice line";
            sum += line;
        }
        EXPECT_PRED2(near, f.itogo, sum) << "Итого:";
        EXPECT_LE(f.vat, f.toPay + 0.005) << "В том числе НДС against Всего к оплате:";
        EXPECT_GE(f.vat, -0.005);
        EXPECT_EQ(f.words, wordsFor(p.invoiceWords, f.toPay)) << "invoice words";
        // Without typed lines the invoice bills the document's total with the document's VAT.
        if (!p.typedLines) {
            EXPECT_PRED2(near, f.itogo, p.Edit5) << "invoice without typed lines: Итого: against the total";
            if (!p.ownVat) {
                EXPECT_PRED2(near, f.vat, vatShown) << "invoice without typed lines: its VAT";
                EXPECT_PRED2(near, f.toPay, p.Edit5) << "invoice without typed lines: Всего к оплате:";
                EXPECT_EQ(f.words, wordsFor(p.words, p.Edit5)) << "invoice words against the document's";
            }
        }
        // Every line bills something unless typed so; a document without materials has no line for
        // them; the count names the lines printed; the date reads as a date in a sentence.
        const QJsonObject invCells = all.value(p.invoice).toObject();
        const int invoiceLines = f.itogoRow - 23;
        for (int r = 22; r < 22 + invoiceLines; ++r) {
            const QString name = invCells.value(QStringLiteral("C%1").arg(r)).toString();
            EXPECT_FALSE(name.isEmpty()) << "invoice line " << r;
            if (!p.typedLines)
                EXPECT_GE(std::fabs(value(invCells, QStringLiteral("AH%1").arg(r))), 0.005) << name.toStdString();
            if (!p.typedLines && numtext::roundTo(p.Edit4, 2) == 0)
                EXPECT_NE(name, QStringLiteral("Стоимость материалов"));
        }
        EXPECT_EQ(invCells.value(QStringLiteral("B%1").arg(f.itogoRow + 3)).toString(),
                  QStringLiteral("Всего наименований %1, на сумму").arg(invoiceLines));
        EXPECT_TRUE(invCells.value(QStringLiteral("B11")).toString().endsWith(QStringLiteral(" от 14 марта 2026 г.")))
            << invCells.value(QStringLiteral("B11")).toString().toStdString();
        ++checked;
    }
    EXPECT_EQ(checked, 4 * kDocsPerLayout);
}

// Layout 3 prices each row with its materials, so the works' figure holds them too; with VAT 20 %
// included and a 2 % discount on the whole object, the invoice made without typed lines still
// bills the total, split between works and materials as the document splits it.
TEST_F(PrintedDocuments, InvoiceOfARowsWithMaterialsDocumentUnderADiscountBillsItsTotal)
{
    const QString dir = home.file(QStringLiteral("fixed"));
    QDir().mkpath(dir);
    TestDoc d(dir);
    d.setLayout(3);
    d.header.ComboBoxZakaz = QStringLiteral("ООО \"Ромашка\"");
    d.header.ComboBoxObject = QStringLiteral("Квартира");
    for (int k = 1; k <= 2; ++k) {
        const QString t = QStringLiteral("%1. Помещение %1").arg(k);
        d.section(t);
        for (int n = 0; n < 7; ++n) {
            const long double price = 850 + 137.35L * (n + 7 * k);
            d.work(QStringLiteral("Работа"), num(1.5L + n * 2.25L, 3), num(price, 2), num(price * (15 + 5 * n) / 100, 2));
        }
        d.sectionTotal(t);
    }
    d.koef(QStringLiteral("Скидка на объект, %"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("dec"),
           QStringLiteral("proc"));
    d.koef(QStringLiteral("НДС, %"), QStringLiteral("20"), QStringLiteral("1"), QStringLiteral("inc"),
           QStringLiteral("proc"), QStringLiteral("1"));
    d.working.exec(QStringLiteral("UPDATE koef SET EditComment='RadioButton' WHERE title='НДС, %'"));
    d.setKind(0);
    d.recompute();
    ASSERT_GT(d.st.materialsTotal, 0);
    ASSERT_GT(d.st.worksTotal + d.st.materialsTotal, d.st.documentTotal) << "the case needs the figures to exceed the total";

    TMainState state;
    state.setHome(home.path());
    ScriptedMessages msgs;
    RecordingShell shell;
    TInvoiceSource src;
    src.date = QDate(2026, 3, 14);
    src.number = QStringLiteral("7");
    src.objectText = d.header.ComboBoxObject;
    takeDocumentFigures(src, d.st);
    TAccountInvoice inv(invoiceEnv(d, dir, src, state, msgs, shell));
    inv.FrameEnter();
    ASSERT_EQ(inv.Uslugi[0].name, QStringLiteral("Стоимость работ"));
    ASSERT_EQ(inv.Uslugi[1].name, QStringLiteral("Стоимость материалов"));
    EXPECT_TRUE(inv.Uslugi[2].name.isEmpty()) << "a discount adds no \"Проценты\"";
    // The materials' share of the lines is their share of the document's works and materials.
    const long double works = numtext::toNum(inv.Uslugi[0].price), mats = numtext::toNum(inv.Uslugi[1].price);
    const long double ownWorks = d.st.worksTotal - d.st.MatBase;
    EXPECT_NEAR(double(mats / (works + mats)), double(d.st.materialsTotal / (ownWorks + d.st.materialsTotal)), 1e-4);
    const QString file = inv.exportWorkbook();
    ASSERT_FALSE(file.isEmpty()) << msgs.lastText().toStdString();
    const QString name = keep(file, QStringLiteral("fixed_invoice"));

    QString err;
    const QString out = home.file(QStringLiteral("recalculated"));
    QDir().mkpath(out);
    const QString work = home.file(QStringLiteral("lo"));
    QDir().mkpath(work);
    ASSERT_TRUE(recalculateAll(flat, out, work, err)) << err.toStdString();
    const QJsonObject all = readAll(out, err);
    ASSERT_TRUE(all.contains(name)) << err.toStdString();
    const InvoiceFigures f = invoiceFigures(all.value(name).toObject());
    ASSERT_GT(f.itogoRow, 0);
    const double total = double(d.st.documentTotal);
    EXPECT_NEAR(f.itogo, total, 0.005) << "Итого:";
    EXPECT_NEAR(f.toPay, total, 0.005) << "Всего к оплате:";
    EXPECT_NEAR(f.vat, double(numtext::roundTo(d.st.SummaNDS, 2)), 0.005) << "В том числе НДС:";
    EXPECT_EQ(f.words, wordsFor(d.words, total));
}
