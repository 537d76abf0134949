// The journal and the document package over a saved estimate of the main window.
#include "parties/contract/Contract.h"
#include "dbstore/Settings.h"
#include "estimate/files/ui/DocFilesWiring.h"
#include "estimate/ui/DocGridModel.h"
#include "estimate/ui/DocGridView.h"
#include "estimate/files/DocModelWindow.h"
#include "sheetdocs/writers/ui/ExportCommands.h"
#include "workbook/ui/FCustomPreview_f.h"
#include "platform/FileUtil.h"
#include "dbstore/IniFile.h"
#include "estimate/ui/EstimatePage.h"
#include "app/Form1_f.h"
#include "parties/journal/ui/JournalWiring.h"
#include "dbstore/ModuleSQL_m.h"
#include "parties/journal/ui/MyDocuments_frame.h"
#include "parties/journal/ui/Package_frame.h"
#include "platform/Services.h"
#include "app/wire/tests/StartedWindow.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"
#include "app/wire/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vort::journal;

namespace {

using vort::test::waitFor;

// gridRow counts as the grid does (lastRow), and viewRow maps it to the model's row. Values are
// passed as typed text, with a decimal comma where there is one.
void edit(TEstimatePage* page, int col, int gridRow, const QString& text) {
    auto* m = page->StringGridDoc->docModel();
    m->setData(m->index(TDocGridModel::viewRow(gridRow), col), text, Qt::EditRole);
}

using vort::test::pdfText;

// A started main window on a home of its own, with the steps the tests share: compose and save one
// estimate, reach the base of documents, and work in the open journal. The home is new for each
// Window, so counts of rows in the base start from zero.
struct Window : TStartedWindow {

    Window() : TStartedWindow(QSize(1400, 900)) {
        EXPECT_TRUE(started);
        // The save dialog takes the name and folder the program proposes.
        ws.docWindow().saveDialog = [](const QString& folder, const QString& name, const QString&) {
            return folder + QLatin1Char('/') + name;
        };
    }
    // An estimate of one row, saved as a document.
    void composeAndSave(const QString& customer = QStringLiteral("Иванов")) {
        form.ComboBoxZakaz->setEditText(customer);
        form.ComboBoxObject->setEditText(QStringLiteral("Кухня"));
        TEstimatePage* page = ws.estimatePage();
        page->ToolAddRowDocClick();
        const int row = ws.grid().lastRow();
        edit(page, TDocGrid::ColName, row, QStringLiteral("Укладка плитки"));
        edit(page, TDocGrid::ColPrice, row, QStringLiteral("500"));
        edit(page, TDocGrid::ColQty, row, QStringLiteral("2"));
        ASSERT_TRUE(ws.documentFiles().spdSaveKakClick());
        ASSERT_FALSE(state.document().fileName().isEmpty());
    }
    vort::SqlDb& mydoc() { return module.FDConnectionMyDoc.db(); }
    // Shows the journal; body runs while it is open, then it is closed.
    void inJournal(const std::function<void(TMyDocuments&)>& body) {
        // Stays false when the journal did not open, so that a body that never ran cannot pass for
        // a success.
        bool ran = false;
        // The timer is set before the trigger because trigger() returns only once the journal is
        // closed; the lambda runs in the event loop inside it. An ASSERT that fails in body leaves
        // body alone, so the window is still closed and the test goes on.
        QTimer::singleShot(0, &form, [&] {
            TMyDocuments* j = ws.journal()->journal;
            ASSERT_TRUE(j);
            body(*j);
            ran = true;
            j->window()->close();
        });
        ws.journal()->spdMyDoc->trigger();
        EXPECT_TRUE(ran);
    }
};

} // namespace

TEST(JournalWorkspace, PackageOfFivePdfsRegistersThemAndLeavesTheWindowAsItWas) {
    Window w;
    w.composeAndSave();
    // Stands in for the user at the package dialog: it gets the dialog already filled in, changes
    // what the case needs, and returns true to go ahead.
    w.ws.journal()->packageDialog = [](TPackage& p) {
        EXPECT_TRUE(p.CheckBoxContract->isEnabled());
        p.EditNumContract->setText(QStringLiteral("7"));
        p.btnSelectAll->click();
        return true;
    };
    // The package prints documents of other kinds from the same window, so the kind, number, page
    // and save state are noted here and compared once it has ended.
    const int kindBefore = w.ws.ComboBox3->currentIndex();
    const QString numberBefore = w.ws.NumericSmeta->text();
    const int pageBefore = w.form.PageControl1->currentIndex();
    const bool saveBefore = w.ws.docWindow().saveEnabled();

    w.inJournal([&](TMyDocuments& j) {
        ASSERT_EQ(j.listing().rows.size(), 1);
        EXPECT_EQ(j.listing().rows[0].filename, w.state.document().fileName());
        EXPECT_EQ(j.EditAllSmet->text(), QStringLiteral("1 000,00"));
        j.selectRow(0);
        // The entry is open already: nothing is asked, the package starts.
        j.ToolPackage->trigger();
        // The package goes on after trigger() returns. It must end before body does, since
        // inJournal then closes the journal. The limit is two minutes.
        ASSERT_TRUE(waitFor([] { return !TPackageRun::running(); }, 120000));
        // Third act row, second column: the plain act, made after KS-2 and KS-3. The open journal
        // shows it without being reopened.
        EXPECT_EQ(j.GridAct->item(2, 1)->text(), QStringLiteral("№ 1"));
    });
    // A package that succeeds shows no message, so each one shown is reported as a failure with
    // its text.
    for (const auto& m : w.messages.shown)
        ADD_FAILURE() << m.caption.toStdString() << ": " << m.text.toStdString();

    vort::SqlDb& db = w.mydoc();
    const QString folder = QFileInfo(w.state.document().fileName()).path();
    // The sum is stored without a thousands space, "1000,00", while the journal's total above
    // shows "1 000,00".
    EXPECT_EQ(db.rows(QStringLiteral("SELECT name, ext, allsum FROM contract")),
              QVector<QStringList>({{QStringLiteral("№ 7"), QStringLiteral("pdf"), QStringLiteral("1000,00")}}));
    const QString contract = db.scalar(QStringLiteral("SELECT filename FROM contract")).toString();
    EXPECT_EQ(QFileInfo(contract).fileName(), QStringLiteral("Договор № 7.pdf"));
    EXPECT_TRUE(pdfText(contract).contains(QStringLiteral("№ 7"))) << pdfText(contract).left(300).toStdString();
    EXPECT_EQ(db.rows(QStringLiteral("SELECT ext FROM account")), QVector<QStringList>({{QStringLiteral("pdf")}}));
    // Ordered by id, the rows come in the order they were added: KS-2 (status 2), KS-3 (status 3),
    // then the plain act (status 1). mid(0, 2) leaves the file name out of the comparison.
    const auto acts = db.rows(QStringLiteral("SELECT status, name, filename FROM act ORDER BY id"));
    ASSERT_EQ(acts.size(), 3);
    EXPECT_EQ(acts[0].mid(0, 2), QStringList({QStringLiteral("2"), QStringLiteral("КС-2 № 1")}));
    EXPECT_EQ(acts[1].mid(0, 2), QStringList({QStringLiteral("3"), QStringLiteral("КС-3 № 1")}));
    EXPECT_EQ(acts[2].mid(0, 2), QStringList({QStringLiteral("1"), QStringLiteral("№ 1")}));
    for (const QStringList& a : acts)
        EXPECT_EQ(QFileInfo(a[2]).path(), folder);
    // KS-2 and the act list the work; KS-3 gives the sums only.
    EXPECT_TRUE(pdfText(acts[0][2]).contains(QStringLiteral("Укладка плитки")));
    EXPECT_TRUE(pdfText(acts[2][2]).contains(QStringLiteral("Укладка плитки")));
    const QString ks3 = pdfText(acts[1][2]);
    // The sum may be printed with or without a thousands space, so either form is accepted.
    EXPECT_TRUE(ks3.contains(QStringLiteral("1000")) || ks3.contains(QStringLiteral("1 000"))) << ks3.toStdString();
    const QString invoice = db.scalar(QStringLiteral("SELECT filename FROM account")).toString();
    EXPECT_FALSE(pdfText(invoice).isEmpty());
    // The shell only records what it is asked to open. After a package of PDFs the first thing
    // opened is the folder of the estimate.
    EXPECT_EQ(w.shell.opened.value(0), folder);

    EXPECT_EQ(w.ws.ComboBox3->currentIndex(), kindBefore);
    // The index in the kind box and the value of DocKind are the same number, so the box and the
    // state are checked against one another.
    EXPECT_EQ(w.ws.docState().kind, DocKind(kindBefore));
    EXPECT_EQ(w.ws.NumericSmeta->text(), numberBefore);
    EXPECT_EQ(w.form.PageControl1->currentIndex(), pageBefore);
    EXPECT_EQ(w.ws.docWindow().saveEnabled(), saveBefore);

    // Again with workbooks: rows of the other file type beside the PDF ones; the workbooks open.
    w.ws.journal()->packageDialog = [](TPackage&) { return true; };
    w.inJournal([&](TMyDocuments& j) {
        j.ToolPackage->trigger();
        ASSERT_TRUE(waitFor([] { return !TPackageRun::running(); }, 120000));
    });
    // Rows are added and the earlier ones kept: 3 PDF acts + 3 workbook acts = 6, and 1 + 1 = 2
    // invoices.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM act")).toInt(), 6);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM account")).toInt(), 2);
    // ext holds the kind of file chosen, not the suffix: 'xls' rows name files that openpyxl can
    // read, which means the xlsx format.
    const auto books = db.rows(QStringLiteral("SELECT filename FROM act WHERE ext = 'xls' UNION ALL "
                                              "SELECT filename FROM account WHERE ext = 'xls'"));
    // Three acts and one invoice. The contract is not a workbook and is not counted.
    ASSERT_EQ(books.size(), 4);
    for (const QStringList& b : books) {
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import openpyxl,sys; openpyxl.load_workbook(sys.argv[1])"), b[0]});
        ASSERT_TRUE(py.waitForFinished(60000));
        // openpyxl raises an exception on a file it cannot read, and Python then ends with a code
        // other than 0.
        EXPECT_EQ(py.exitCode(), 0) << b[0].toStdString() << py.readAllStandardError().toStdString();
    }
    EXPECT_EQ(w.ws.NumericSmeta->text(), numberBefore);

    // The KS-2 workbook also opens in LibreOffice.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    ASSERT_FALSE(soffice.isEmpty()) << "LibreOffice (soffice) is needed (scripts/deps.sh)";
    // Takes both the converted file and a LibreOffice profile of its own, so that the run neither
    // depends on the user's profile nor meets an instance already using it.
    vort::test::TempDir out;
    QProcess lo;
    // The filter's numbers are character codes and an encoding: 44 is the comma between fields, 34
    // the double quote around text, 76 UTF-8, which is how the result is read below.
    lo.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + out.file(QStringLiteral("profile")),
                       QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                       QStringLiteral("--outdir"), out.path(), books[0][0]});
    ASSERT_TRUE(lo.waitForFinished(180000));
    // LibreOffice names the result after the source with its last suffix replaced, and
    // completeBaseName also cuts only the last one: "a.b.xlsx" gives "a.b.csv".
    const QString csv = out.file(QFileInfo(books[0][0]).completeBaseName() + QStringLiteral(".csv"));
    ASSERT_TRUE(QFileInfo::exists(csv)) << lo.readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromUtf8(vort::fileutil::readAll(csv)).contains(QStringLiteral("Укладка плитки")));
}

TEST(JournalWorkspace, RefusedExportWritesNoFileAndNoRow) {
    Window w;
    w.composeAndSave();
    // A section opened and never closed: the output commands refuse the document.
    w.ws.estimatePage()->ToolAddRazdelClick();
    // Leaves the contract and KS-2 ticked. KS-2 is the only act asked for, so a single row in act
    // would mean the refused export was registered.
    w.ws.journal()->packageDialog = [](TPackage& p) {
        p.CheckBoxAccount->setChecked(false);
        p.CheckBoxKS3->setChecked(false);
        p.CheckBoxAct->setChecked(false);
        return true;
    };
    w.inJournal([&](TMyDocuments& j) {
        j.ToolPackage->trigger();
        ASSERT_TRUE(waitFor([] { return !TPackageRun::running(); }, 120000));
    });
    EXPECT_EQ(w.mydoc().scalar(QStringLiteral("SELECT count(*) FROM act")).toInt(), 0);
    QStringList texts;
    for (const auto& m : w.messages.shown)
        texts << m.text;
    // The refusal is told to the user by the name of the document that was not made; other
    // messages may stand beside it.
    EXPECT_TRUE(texts.contains(QStringLiteral("Акт КС-2 не создан"))) << texts.join('|').toStdString();
    const QString folder = QFileInfo(w.state.document().fileName()).path();
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("Акт*")}, QDir::Files).isEmpty());
    // The kind of document is back at the first one although the export failed midway through the
    // package.
    EXPECT_EQ(w.ws.ComboBox3->currentIndex(), 0);
}

TEST(JournalWorkspace, ContractStepTakesTheStoredAdvanceAndFailsWithoutTemplate) {
    Window w;
    w.composeAndSave();
    // Stored in the settings of this home before the package runs: 50 percent of 1000 gives the
    // advance of 500 expected in avans.
    vort::contract::storePercent(*TAppSettings::of(w.home.path()), 50);
    w.ws.journal()->packageDialog = [](TPackage& p) {
        // Only the contract stays ticked, so the messages and rows checked below come from that
        // step.
        for (QCheckBox* c : {p.CheckBoxAccount, p.CheckBoxKS2, p.CheckBoxKS3, p.CheckBoxAct})
            c->setChecked(false);
        return true;
    };
    // Used twice, with the default template and then with one that is not there; packageDialog
    // stays the same for both.
    auto run = [&] {
        w.inJournal([&](TMyDocuments& j) {
            j.ToolPackage->trigger();
            ASSERT_TRUE(waitFor([] { return !TPackageRun::running(); }, 120000));
        });
    };
    run();
    // ext is 'doc' for the Word format, while the file itself ends in .docx.
    EXPECT_EQ(w.mydoc().rows(QStringLiteral("SELECT avans, allsum, ext FROM contract")),
              QVector<QStringList>({{QStringLiteral("500"), QStringLiteral("1000,00"), QStringLiteral("doc")}}));
    const QString docx = w.mydoc().scalar(QStringLiteral("SELECT filename FROM contract")).toString();
    EXPECT_EQ(QFileInfo(docx).fileName(), QStringLiteral("Договор.docx"));

    // A template that cannot be read: the step fails and nothing is registered or written.
    vort::contract::setTemplatePath(*TAppSettings::of(w.home.path()), w.home.file(QStringLiteral("нет.docx")));
    // The first run left a file and a row that the second would have under the same name. Both are
    // removed, and the messages cleared, so that what is found afterwards can only come from the
    // second run.
    QFile::remove(docx);
    w.mydoc().exec(QStringLiteral("DELETE FROM contract"));
    w.messages.shown.clear();
    run();
    EXPECT_EQ(w.mydoc().scalar(QStringLiteral("SELECT count(*) FROM contract")).toInt(), 0);
    EXPECT_FALSE(QFile::exists(docx));
    ASSERT_FALSE(w.messages.shown.isEmpty());
    // Only the beginning is compared, which leaves room for a reason after it.
    EXPECT_TRUE(w.messages.shown.last().text.startsWith(QStringLiteral("Договор не создан")));
}

// "Создавать папки для каждого заказчика" ticked (the default): a draft moved to the documents
// lands in the folder a save of that document chooses, not in the documents root.
TEST(JournalWorkspace, DraftMovedToDocumentsLandsInTheFolderASaveChooses) {
    Window w;
    ASSERT_TRUE(w.form.CheckBossDir->isChecked());
    // The switch is written to the home's settings base before createDraft, which must find it
    // there. The object is a temporary, gone at the end of the line, so this connection is not
    // held open during the rest of the test.
    TSQLiteIniFile(w.state.home().dir() + QStringLiteral("/IniFile.db")).WriteBool("Param", "CheckBoxDraft", true);
    ASSERT_TRUE(w.ws.docFiles().createDraft());
    w.composeAndSave();
    const QString draft = w.state.document().fileName();
    // Makes sure the save went to the drafts: without it the move below could pass on a document
    // that was never a draft.
    ASSERT_TRUE(draft.contains(QStringLiteral("/Drafts/"))) << draft.toStdString();
    // The folder is named by the object, "Кухня", not by the customer "Иванов", and the file keeps
    // its name.
    const QString expected = w.state.DocumentsDir + QStringLiteral("/Кухня/") + QFileInfo(draft).fileName();

    w.inJournal([&](TMyDocuments& j) {
        // The listing follows the page shown, so the drafts' page has to be in front before the
        // rows are counted and selected.
        j.PageControl1->setCurrentWidget(j.TabSheetDraft);
        ASSERT_EQ(j.listing().rows.size(), 1);
        j.selectRow(0);
        // The move asks first. The answer is set before the command, as the question is answered
        // from this list at once.
        w.messages.answers = {vort::Answer::Yes};
        j.MMoveToDocClick();
    });
    // Two messages belong to a good move: the question, known by its caption "Перемещение", and
    // the note of success. Others are failures.
    for (const auto& m : w.messages.shown)
        if (m.text != QStringLiteral("Операция прошла успешно") && m.caption != QStringLiteral("Перемещение"))
            ADD_FAILURE() << m.caption.toStdString() << ": " << m.text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(draft));
    EXPECT_TRUE(QFileInfo::exists(expected)) << expected.toStdString();
    // The journal's entry must point to the new place as well, or it would name a file that no
    // longer exists.
    EXPECT_EQ(w.mydoc().scalar(QStringLiteral("SELECT filename FROM documents")).toString().toStdString(),
              expected.toStdString());
    // The open document follows its file.
    EXPECT_EQ(w.state.document().fileName().toStdString(), expected.toStdString());
}

namespace {

// The text of a package file as another program reads it: pdftotext, python-docx (paragraphs,
// tables, headers and footers) or openpyxl (cached values); blanks removed, so that "1 000,00"
// and "1000,00" compare alike.
QString outsideText(const QString& file) {
    QString text;
    const QString ext = QFileInfo(file).suffix().toLower();
    if (ext == QLatin1String("pdf")) {
        text = pdfText(file);
    } else {
        // python-docx leaves the text of tables out of d.paragraphs, so the cells are added
        // separately; a total that stands in a table would be missed otherwise.
        const char* docx =
            "import sys, docx\n"
            "d = docx.Document(sys.argv[1])\n"
            "out = [p.text for p in d.paragraphs]\n"
            "for t in d.tables:\n"
            "    for r in t.rows:\n"
            "        out += [c.text for c in r.cells]\n"
            "print('\\n'.join(out))\n";
        // data_only gives the stored result of a formula instead of the formula; a cell with no
        // stored result reads as None and is skipped. Numbers are printed as the documents write
        // them: 21340.8 becomes "21340,80" and 1000 becomes "1000,00".
        const char* xlsx =
            "import sys, openpyxl\n"
            "wb = openpyxl.load_workbook(sys.argv[1], data_only=True)\n"
            "for ws in wb.worksheets:\n"
            "    for row in ws.iter_rows(values_only=True):\n"
            "        for v in row:\n"
            "            if v is not None:\n"
            "                print(('%.2f' % v).replace('.', ',') if isinstance(v, float) or isinstance(v, int) else v)\n";
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(ext == QLatin1String("docx") ? docx : xlsx), file});
        EXPECT_TRUE(py.waitForFinished(60000));
        EXPECT_EQ(py.exitCode(), 0) << file.toStdString() << py.readAllStandardError().toStdString();
        text = QString::fromUtf8(py.readAllStandardOutput());
    }
    text.remove(QLatin1Char(' '));
    // Thousands may be parted by a no-break space (00A0) or a narrow no-break space (202F), which
    // removing the plain space does not touch.
    text.remove(QChar(0x00A0));
    text.remove(QChar(0x202F));
    return text;
}

} // namespace

// Two estimates of one customer and object, packaged with the dialog's defaults (no contract
// number, act number 1, one date): each journal entry's five rows name files of their own, and
// each file carries its own estimate's total.
TEST(JournalWorkspace, PackagesOfTwoEstimatesOfOneCustomerKeepEachOthersFiles) {
    Window w;
    w.composeAndSave();
    const QString first = w.state.document().fileName();
    // The second estimate: another price and quantity, saved beside the first.
    ASSERT_TRUE(w.ws.docFiles().createDocument());
    w.form.ComboBoxZakaz->setEditText(QStringLiteral("Иванов"));
    w.form.ComboBoxObject->setEditText(QStringLiteral("Кухня"));
    w.ws.NumericSmeta->setText(QStringLiteral("2"));
    TEstimatePage* page = w.ws.estimatePage();
    page->ToolAddRowDocClick();
    const int row = w.ws.grid().lastRow();
    edit(page, TDocGrid::ColName, row, QStringLiteral("Укладка плитки"));
    // 1067,04 × 20 = 21340,80, far from the first estimate's 1000,00, so a file overwritten by the
    // other package is told by its total.
    edit(page, TDocGrid::ColPrice, row, QStringLiteral("1067,04"));
    edit(page, TDocGrid::ColQty, row, QStringLiteral("20"));
    ASSERT_TRUE(w.ws.documentFiles().spdSaveKakClick());
    const QString second = w.state.document().fileName();
    ASSERT_NE(first.toStdString(), second.toStdString());
    // Both packages write into one folder. This is what puts their file names in each other's way,
    // so the test means nothing without it.
    ASSERT_EQ(QFileInfo(first).path(), QFileInfo(second).path());
    // Written without a thousands space, as outsideText returns the text with blanks removed.
    const QMap<QString, QString> totals{{first, QStringLiteral("1000,00")}, {second, QStringLiteral("21340,80")}};

    // Two rounds over both estimates: the dialog's default file types first, then PDF for the
    // contract, invoice and acts. The files of the first round must outlive the second.
    for (const bool pdf : {false, true}) {
        SCOPED_TRACE(pdf ? "pdf" : "doc/xls");
        w.ws.journal()->packageDialog = [pdf](TPackage& p) {
            if (pdf) {
                p.rbtnContractPDF->setChecked(true);
                p.rbtnAccountPDF->setChecked(true);
                p.rbtnActPDF->setChecked(true);
            }
            return true;
        };
        for (const QString& file : {first, second}) {
            w.inJournal([&](TMyDocuments& j) {
                // The entry is looked up by its file, since the test does not rely on the order in
                // which the journal lists the two estimates. It stays -1 when the file is not
                // listed.
                int at = -1;
                for (int i = 0; i < j.listing().rows.size(); ++i)
                    if (j.listing().rows[i].filename == file)
                        at = i;
                ASSERT_GE(at, 0);
                j.selectRow(at);
                j.ToolPackage->trigger();
                ASSERT_TRUE(waitFor([] { return !TPackageRun::running(); }, 120000));
            });
        }
    }
    for (const auto& m : w.messages.shown)
        ADD_FAILURE() << m.caption.toStdString() << ": " << m.text.toStdString();

    QSet<QString> seen;
    for (const QString& file : {first, second}) {
        const qint64 id =
            w.mydoc().scalar(QStringLiteral("SELECT id FROM documents WHERE filename = ?"), {file}).toLongLong();
        // The three tables refer to the estimate by iddoc. ?1 stands in all three parts and is
        // bound once.
        const auto rows = w.mydoc().rows(
            QStringLiteral("SELECT filename FROM contract WHERE iddoc = ?1 UNION ALL SELECT filename FROM account "
                           "WHERE iddoc = ?1 UNION ALL SELECT filename FROM act WHERE iddoc = ?1"),
            {QString::number(id)});
        // A contract, an invoice and three acts make 5 rows, and two rounds make 10 for each
        // estimate.
        EXPECT_EQ(rows.size(), 10) << file.toStdString();
        for (const QStringList& r : rows) {
            SCOPED_TRACE(r[0].toStdString());
            // seen is shared by both estimates, so the 20 file names must all differ, across
            // rounds as well as across estimates.
            EXPECT_FALSE(seen.contains(r[0]));
            seen.insert(r[0]);
            ASSERT_TRUE(QFileInfo::exists(r[0]));
            const QString text = outsideText(r[0]);
            EXPECT_TRUE(text.contains(totals[file])) << text.left(400).toStdString();
        }
    }
}

// Parties whose names hold double quotes (stored with back-quotes): every printed document shows
// them with the double quotes.
TEST(JournalWorkspace, PrintedDocumentsNameThePartiesWithDoubleQuotes) {
    Window w;
    // The name goes in as a bound value because it holds an apostrophe, which would end a string
    // written into the SQL.
    w.module.FDConnectionPeople.db().exec(QStringLiteral("INSERT INTO Customer (fio) VALUES (?1)"),
                                          {QStringLiteral("ООО `Д'Арт-Ремонт`")});
    w.module.FDConnectionPeople.db().exec(QStringLiteral("INSERT INTO Contractor (shotname) VALUES (?1)"),
                                          {QStringLiteral("ООО `Мастер`")});
    // The contractor box lists the stored names.
    w.form.ComboBoxPodryad->addItem(QStringLiteral("ООО `Мастер`"));
    w.form.ComboBoxPodryad->setCurrentIndex(w.form.ComboBoxPodryad->count() - 1);
    // The customer is typed with double quotes, while the base holds the same name with
    // back-quotes: the two sides of the conversion under test.
    w.composeAndSave(QStringLiteral("ООО \"Д'Арт-Ремонт\""));
    const QString estimate = w.home.file(QStringLiteral("estimate.pdf"));
    w.ws.preview()->PdfDialogHook = [&](const QString&, const QString&) { return estimate; };
    w.ws.exportCommands().spdPDFClick();
    // The size is 0 while the file is missing or still empty, so this waits for content and not
    // just for the file to appear.
    ASSERT_TRUE(waitFor([&] { return QFileInfo(estimate).size() > 0; }, 20000)) << w.messages.lastText().toStdString();

    w.ws.journal()->packageDialog = [](TPackage& p) {
        // Without the contract the package gives one invoice and three acts; with the estimate's
        // own PDF that makes the 5 files counted below.
        p.CheckBoxContract->setChecked(false);
        p.rbtnAccountPDF->setChecked(true);
        p.rbtnActPDF->setChecked(true);
        return true;
    };
    w.inJournal([&](TMyDocuments& j) {
        j.ToolPackage->trigger();
        ASSERT_TRUE(waitFor([] { return !TPackageRun::running(); }, 120000));
    });
    for (const auto& m : w.messages.shown)
        ADD_FAILURE() << m.caption.toStdString() << ": " << m.text.toStdString();
    QStringList files{estimate};
    for (const QStringList& r : w.mydoc().rows(
             QStringLiteral("SELECT filename FROM account UNION ALL SELECT filename FROM act ORDER BY 1")))
        files << r[0];
    ASSERT_EQ(files.size(), 5);
    for (const QString& f : files) {
        const QString text = pdfText(f);
        EXPECT_TRUE(text.contains(QStringLiteral("ООО \"Мастер\""))) << f.toStdString() << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("ООО \"Д'Арт-Ремонт\""))) << f.toStdString();
        // Covers the whole text, so a back-quote left in some other place than the two names is
        // caught as well.
        EXPECT_FALSE(text.contains(QLatin1Char('`'))) << f.toStdString();
    }
}
