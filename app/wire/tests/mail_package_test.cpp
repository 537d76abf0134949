// "Отправить документы": the estimate, invoice and contract of a saved estimate attached to a new
// message, the compose window being a stand-in that records what it gets.
#include "online/mail/AttachmentPackage.h"
#include "dbstore/Settings.h"
#include "online/mail/ui/ComposeApi.h"
#include "parties/contract/Contract.h"
#include "estimate/ui/DocGridModel.h"
#include "estimate/ui/DocGridView.h"
#include "estimate/files/DocModelWindow.h"
#include "online/mail/ui/EmailAttachment_frame.h"
#include "online/mail/ui/EmailNew_frame.h"
#include "estimate/ui/EstimatePage.h"
#include "sheetdocs/writers/ExportPipeline.h"
#include "sheetdocs/writers/ui/ExportCommands.h"
#include "workbook/ui/FCustomPreview_f.h"
#include "platform/FileUtil.h"
#include "app/Form1_f.h"
#include "online/mail/ui/MailPackageWiring.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/NumText.h"
#include "parties/journal/ui/Package_frame.h"
#include "platform/richtext/RichText.h"
#include "platform/Services.h"
#include "app/wire/tests/StartedWindow.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"
#include "app/wire/Workspace.h"
#include "estimate/files/ui/DocFilesWiring.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using namespace vort::mail;

namespace {

using vort::test::waitFor;

// Enters a value through the model with Qt::EditRole. The callers count rows as the grid does, and
// viewRow turns that number into the model's row before the index is made.
void edit(TEstimatePage* page, int col, int gridRow, const QString& text) {
    auto* m = page->StringGridDoc->docModel();
    m->setData(m->index(TDocGridModel::viewRow(gridRow), col), text, Qt::EditRole);
}

using vort::test::pdfText;

// The compose window as the package sees it. Closing it deletes its widget, as the real window
// goes; whatever arrives afterwards is kept apart.
struct StubCompose : IComposeFrame {
    std::unique_ptr<QWidget> w = std::make_unique<QWidget>();
    // A single list would hide a file delivered after closing, so the two are kept separate and
    // clearAttachments leaves late alone.
    QStringList attachments, late;
    int cleared = 0;
    QWidget* widget() override { return w.get(); }
    void setRecipient(const QString&, const QString&) override {}
    // The widget pointer doubles as the "message is open" flag: once the opener has reset w, a
    // path goes to late instead of attachments.
    void addAttachment(const QString& path) override { (w ? attachments : late) << path; }
    // The same StubCompose serves every send of a Window, and the opener does not empty the list
    // itself. A second send therefore shows only its own files because the package calls this at
    // the start; cleared counts those calls.
    void clearAttachments() override {
        attachments.clear();
        ++cleared;
    }
};

// Drives one package run from end to end. composeAndSave makes the saved estimate, send fills in
// the frame and calls mail->open, and the opener hands over compose and then waits inside the
// call. When send returns, the message has been closed and its results can be read from request,
// compose and messages.
struct Window : TStartedWindow {
    TMailPackageWiring* mail = nullptr;

    // What the compose opener was asked and got.
    int composeOpened = 0;
    TComposeRequest request;
    StubCompose compose;
    // The message window stays open until this holds (default: the run has ended).
    std::function<bool()> closeWhen;

    // The save dialog is replaced by a function that accepts the proposed folder and name, so
    // saving needs no user. The checks here are EXPECT_ because a fatal gtest assertion returns
    // from its function with a value, which a constructor cannot do.
    Window() : TStartedWindow(QSize(1400, 900)) {
        EXPECT_TRUE(started);
        ws.docWindow().saveDialog = [](const QString& folder, const QString& name, const QString&) {
            return folder + QLatin1Char('/') + name;
        };
        mail = ws.findChild<TMailPackageWiring*>(QStringLiteral("MailPackageWiring"));
        EXPECT_TRUE(mail);
    }
    // Makes an estimate with one row, 2 at a price of 500, so the total that the mail frame shows
    // later is 1 000,00. A failed ASSERT_ here leaves only this helper, and the test that called
    // it goes on.
    void composeAndSave() {
        form.ComboBoxZakaz->setEditText(QStringLiteral("Иванов"));
        form.ComboBoxObject->setEditText(QStringLiteral("Кухня"));
        TEstimatePage* page = ws.estimatePage();
        page->ToolAddRowDocClick();
        // Asked for after the row is added, so that the edits land in the new row.
        const int row = ws.grid().lastRow();
        edit(page, TDocGrid::ColName, row, QStringLiteral("Укладка плитки"));
        edit(page, TDocGrid::ColPrice, row, QStringLiteral("500"));
        edit(page, TDocGrid::ColQty, row, QStringLiteral("2"));
        // Saving comes last and is required: estimatePdf and folder are both derived from the
        // document's base name, which is checked to be set by now.
        ASSERT_TRUE(ws.documentFiles().spdSaveKakClick());
        ASSERT_FALSE(state.document().baseName().isEmpty());
    }
    bool silent() { return ws.exportCommands().context().silentPdf; }
    // The returned function keeps a pointer to this Window, so the Window has to outlive it. Each
    // call makes a fresh widget first, because the previous call ended by deleting its own and the
    // stub would otherwise count as closed.
    ComposeOpener opener() {
        return [this](const TComposeRequest& r, const ComposeStarted& started) {
            ++composeOpened;
            request = r;
            compose.w = std::make_unique<QWidget>();
            started(compose);
            // The wait has to be in here, between handing over the message and closing it, because
            // the steps of the run go on while the message is open. A run that does not end fails
            // the expectation after 120 seconds instead of hanging the test.
            EXPECT_TRUE(waitFor(closeWhen ? closeWhen : [this] { return !mail->running(); }, 120000));
            compose.w.reset();
        };
    }
    // "Отправить документы" with the frame set up by `choose` and "Создать" pressed.
    void send(const std::function<void(TEmailAttachment&)>& choose, const QString& chosenCustomer = {}) {
        // Returning true stands for the pressed button. The function stays in mail after send
        // returns, so choose is captured by copy; it may be empty, as in send({}), and then the
        // frame keeps its defaults.
        mail->dialog = [choose](TEmailAttachment& f) {
            if (choose)
                choose(f);
            return true;
        };
        mail->open(chosenCustomer, opener());
    }
    QString estimatePdf() { return vort::writers::outputPath(state.document().baseName(), QStringLiteral("pdf")); }
    QString folder() { return QFileInfo(state.document().baseName()).path(); }
    QStringList texts() {
        QStringList t;
        // Caption and text are joined so that a failed expectation prints the whole message.
        for (const auto& m : messages.shown)
            t << m.caption + QStringLiteral(": ") + m.text;
        return t;
    }
};

} // namespace

TEST(MailPackage, OnlyTheEstimateAsPdfAttachesOneCompleteFileAndLeavesTheWindowAsItWas) {
    Window w;
    w.composeAndSave();
    // The customer has the name typed into the main window by composeAndSave, which lets the
    // address be looked up by name.
    w.module.FDConnectionPeople.db().exec(QStringLiteral("INSERT INTO customer (fio, email) VALUES (?, ?)"),
                                          {QStringLiteral("Иванов"), QStringLiteral("ivanov@example.ru")});
    // Taken after saving and before the run, to be compared with the same values once the message
    // is closed.
    const QString baseBefore = w.state.document().baseName();
    const bool saveBefore = w.ws.docWindow().saveEnabled();
    // Silent mode is checked at three moments: off before the run, already on while the frame is
    // shown, and off again when the run is over.
    ASSERT_FALSE(w.silent());
    bool silentInFrame = false;
    w.send([&](TEmailAttachment& f) {
        silentInFrame = w.silent();
        EXPECT_TRUE(f.CheckBoxSmeta->isChecked());
        EXPECT_TRUE(f.rbtnSmetaPDF->isChecked());
        EXPECT_FALSE(f.CheckBoxAccount->isChecked());
        EXPECT_FALSE(f.CheckBoxContract->isChecked());
        // Both sums come from the single row: 2 × 500 = 1000.
        EXPECT_EQ(f.Edit5->text(), QStringLiteral("1 000,00"));
        EXPECT_EQ(f.edSummaAccount->text(), QStringLiteral("1 000,00"));
        EXPECT_EQ(f.DateContractEnd->date(), QDate::currentDate());
    });
    EXPECT_TRUE(silentInFrame);
    EXPECT_TRUE(w.texts().isEmpty()) << w.texts().join('|').toStdString();
    ASSERT_EQ(w.composeOpened, 1);
    // No tree choice: the main window's customer is looked up.
    EXPECT_EQ(w.request.toEmail, QStringLiteral("ivanov@example.ru"));
    EXPECT_EQ(w.request.toName, QStringLiteral("Иванов"));
    EXPECT_EQ(w.compose.cleared, 1);
    ASSERT_EQ(w.compose.attachments, QStringList{w.estimatePdf()});
    EXPECT_EQ(QFileInfo(w.estimatePdf()).completeBaseName(), QFileInfo(baseBefore).completeBaseName());
    EXPECT_TRUE(completeFile(w.estimatePdf()));
    EXPECT_TRUE(pdfText(w.estimatePdf()).contains(QStringLiteral("Укладка плитки")));
    // Nothing else made, nothing registered, nothing opened, the window as it was.
    EXPECT_EQ(QDir(w.folder()).entryList({QStringLiteral("*.pdf")}, QDir::Files).size(), 1);
    // Neither count can be negative, so a sum of zero proves that both tables are empty.
    EXPECT_EQ(w.module.FDConnectionMyDoc.db().scalar(QStringLiteral("SELECT count(*) FROM contract")).toInt() +
                  w.module.FDConnectionMyDoc.db().scalar(QStringLiteral("SELECT count(*) FROM account")).toInt(),
              0);
    EXPECT_TRUE(w.shell.opened.isEmpty());
    EXPECT_FALSE(w.silent());
    EXPECT_EQ(w.ws.docWindow().saveEnabled(), saveBefore);
    EXPECT_EQ(w.state.document().baseName(), baseBefore);
    // The wait window may outlast the call to open by a moment, so its end is waited for and not
    // tested at once.
    EXPECT_TRUE(waitFor([&] { return !w.mail->progress; }, 5000)) << "the wait window stays open";
}

TEST(MailPackage, ThreeDocumentsInEitherFormatAttachCompleteFilesUnderTheirNames) {
    Window w;
    w.composeAndSave();
    // With the word number 12 the invoice and the contract are both numbered 12-1, which the file
    // name and the contract text below rely on.
    w.ws.NumericSmetaWord->setText(QStringLiteral("12"));
    // A customer chosen in the mail window's tree wins over the main window's; a typed double
    // quote is stored as a backquote.
    w.module.FDConnectionPeople.db().exec(QStringLiteral("INSERT INTO customer (fio, email) VALUES (?, ?)"),
                                          {QStringLiteral("ООО `Ромашка`"), QStringLiteral("office@example.ru")});
    const QString date = vort::numtext::shortDate(w.ws.DateEdit->date());
    w.send(
        [](TEmailAttachment& f) {
            f.CheckBoxAccount->setChecked(true);
            f.CheckBoxContract->setChecked(true);
        },
        QStringLiteral("ООО \"Ромашка\""));
    EXPECT_TRUE(w.texts().isEmpty()) << w.texts().join('|').toStdString();
    EXPECT_EQ(w.request.toEmail, QStringLiteral("office@example.ru"));
    const QDir dir(w.folder());
    // Whole lists are compared, so the order counts as well: estimate, invoice, contract.
    const QStringList pdfs{w.estimatePdf(),
                           dir.filePath(QStringLiteral("Счет на оплату №12-1 от ") + date + QStringLiteral(".pdf")),
                           dir.filePath(QStringLiteral("Договор.pdf"))};
    ASSERT_EQ(w.compose.attachments, pdfs) << w.compose.attachments.join('|').toStdString() << "\n" << pdfs.join('|').toStdString();
    for (const QString& f : pdfs)
        EXPECT_TRUE(completeFile(f)) << f.toStdString();
    EXPECT_TRUE(pdfText(pdfs[2]).contains(QStringLiteral("№ 12-1"))) << pdfText(pdfs[2]).left(300).toStdString();
    EXPECT_FALSE(w.silent());

    // The editable forms; the contract template is RTF, the file is DOCX and named so.
    const QString rtf = w.home.file(QStringLiteral("Договор шаблон.rtf"));
    {
        // The RTF template is made from the default one by loading it into a document and writing
        // that out again, so the contract's content stays the same and only the template's format
        // differs.
        QTextDocument doc;
        vort::richtext::loadFile(vort::contract::defaultTemplatePath(w.home.path()), doc);
        vort::fileutil::writeAtomic(rtf, vort::richtext::writeRtf(doc));
    }
    vort::contract::setTemplatePath(*TAppSettings::of(w.home.path()), rtf);
    w.send([](TEmailAttachment& f) {
        f.rbtnSmetaXLS->setChecked(true);
        f.CheckBoxAccount->setChecked(true);
        f.rbtnAccountXLS->setChecked(true);
        f.EditNumAccount->clear();
        f.CheckBoxContract->setChecked(true);
        f.rbtnContractDOC->setChecked(true);
    });
    EXPECT_TRUE(w.texts().isEmpty()) << w.texts().join('|').toStdString();
    ASSERT_EQ(w.compose.attachments.size(), 3);
    EXPECT_EQ(w.compose.attachments[0], vort::writers::outputPath(w.state.document().baseName(), QStringLiteral("xlsx")));
    // Without a number the invoice names itself by the time of writing.
    EXPECT_TRUE(QFileInfo(w.compose.attachments[1]).fileName().startsWith(QStringLiteral("Счет на оплату ")));
    EXPECT_FALSE(QFileInfo(w.compose.attachments[1]).fileName().contains(QStringLiteral("№")));
    EXPECT_EQ(QFileInfo(w.compose.attachments[1]).path(), w.folder());
    EXPECT_EQ(w.compose.attachments[2], dir.filePath(QStringLiteral("Договор.docx")));
    // The name alone would not show a wrong format, so the content is examined: RTF bytes under a
    // .docx name would fail here.
    EXPECT_EQ(vort::richtext::sniff(vort::fileutil::readAll(w.compose.attachments[2])), vort::richtext::Format::Docx);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Договор.rtf"))));
    for (const QString& f : w.compose.attachments) {
        EXPECT_TRUE(completeFile(f)) << f.toStdString();
        if (!f.endsWith(QStringLiteral(".xlsx")))
            continue;
        // Only the .xlsx file gets this far. It is opened by an independent reader, openpyxl,
        // which makes Python exit with a non-zero code if the workbook cannot be loaded. The
        // machine needs python3 with that module.
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import openpyxl,sys; openpyxl.load_workbook(sys.argv[1])"), f});
        ASSERT_TRUE(py.waitForFinished(60000));
        EXPECT_EQ(py.exitCode(), 0) << f.toStdString() << py.readAllStandardError().toStdString();
    }
    EXPECT_TRUE(w.shell.opened.isEmpty()) << w.shell.opened.join('|').toStdString();
    EXPECT_FALSE(w.silent());
}

TEST(MailPackage, ASlowPdfJobIsWaitedForAndAFailingOneAttachesNothing) {
    Window w;
    w.composeAndSave();
    // The job's end is reported 1.5 s late: nothing may be attached before it.
    bool heldBack = false;
    // Starts with a dummy entry so that an empty list later proves two things: the delayed
    // function ran, and nothing was attached when it did.
    QStringList whileHeld{QStringLiteral("-")};
    // The hook receives the function that reports the job's end, and the run does not go on until
    // it is called. The timer fires after the hook has returned, so report is captured by copy;
    // the locals can be captured by reference because send blocks until the run is over.
    w.mail->pdfReported = [&](std::function<void()> report) {
        heldBack = true;
        QTimer::singleShot(1500, &w.form, [&, report] {
            whileHeld = w.compose.attachments;
            report();
        });
    };
    w.send({});
    EXPECT_TRUE(heldBack);
    EXPECT_TRUE(whileHeld.isEmpty()) << whileHeld.join('|').toStdString();
    EXPECT_EQ(w.compose.attachments, QStringList{w.estimatePdf()});
    EXPECT_TRUE(completeFile(w.estimatePdf()));
    EXPECT_TRUE(w.texts().isEmpty()) << w.texts().join('|').toStdString();
    // The next runs must report at once, without the delay.
    w.mail->pdfReported = nullptr;

    // The job cannot write its file: "Документ не создан", and the old file is not sent instead.
    ASSERT_TRUE(QFile::remove(w.estimatePdf()));
    // A directory standing at the PDF's path keeps the job from writing there. The file from the
    // first run is removed beforehand, since a directory cannot be made over it.
    ASSERT_TRUE(QDir().mkpath(w.estimatePdf()));
    w.send({});
    EXPECT_TRUE(w.compose.attachments.isEmpty()) << w.compose.attachments.join('|').toStdString();
    ASSERT_FALSE(w.messages.shown.isEmpty());
    EXPECT_EQ(w.messages.shown.last().caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(w.messages.shown.last().text.startsWith(QStringLiteral("Документ не создан")))
        << w.texts().join('|').toStdString();
    EXPECT_FALSE(w.silent());

    // A contract template that cannot be read: "Договор не создан", the estimate still goes.
    QDir(w.estimatePdf()).removeRecursively();
    vort::contract::setTemplatePath(*TAppSettings::of(w.home.path()), w.home.file(QStringLiteral("нет.docx")));
    // Emptied so that the single message expected below can only come from this run.
    w.messages.shown.clear();
    // One failed step does not end the others: the estimate is attached although the contract
    // fails.
    w.send([](TEmailAttachment& f) { f.CheckBoxContract->setChecked(true); });
    EXPECT_EQ(w.compose.attachments, QStringList{w.estimatePdf()});
    ASSERT_EQ(w.messages.shown.size(), 1);
    EXPECT_TRUE(w.messages.shown[0].text.startsWith(QStringLiteral("Договор не создан")));
    EXPECT_FALSE(QFile::exists(QDir(w.folder()).filePath(QStringLiteral("Договор.pdf"))));
}

TEST(MailPackage, StopAndClosingTheMessageEndTheRemainingSteps) {
    Window w;
    w.composeAndSave();
    w.ws.NumericSmetaWord->setText(QStringLiteral("5"));
    const auto all = [](TEmailAttachment& f) {
        f.CheckBoxAccount->setChecked(true);
        f.CheckBoxContract->setChecked(true);
    };
    // "Остановить" while the estimate's PDF job works: that file still comes, nothing else is made.
    w.mail->pdfReported = [&](std::function<void()> report) {
        ASSERT_TRUE(w.mail->progress);
        EXPECT_EQ(w.mail->progress->window()->windowTitle(), QStringLiteral("Вложить файлы"));
        // Three documents are chosen, so the bar has three steps.
        EXPECT_EQ(w.mail->progress->ProgressBar1->maximum(), 3);
        // Stop is pressed before the job has reported. The report then comes from the event loop,
        // after the hook has returned, and the estimate is still attached while the invoice and
        // contract steps are skipped.
        w.mail->progress->BitBtn1->click();
        QTimer::singleShot(0, &w.form, report);
    };
    w.send(all);
    EXPECT_EQ(w.compose.attachments, QStringList{w.estimatePdf()});
    EXPECT_EQ(QDir(w.folder()).entryList({QStringLiteral("Счет*"), QStringLiteral("Договор*")}, QDir::Files),
              QStringList());
    EXPECT_TRUE(waitFor([&] { return !w.mail->progress; }, 5000));
    EXPECT_FALSE(w.silent());

    // The message closed while the job works: its file is dropped, the rest is not made, and the
    // silent mode lasts until the job has reported.
    QFile::remove(w.estimatePdf());
    // Holds the report back. Storing it also makes closeWhen true, so the opener closes the
    // message at the moment when the job is working and its end is not yet known to the run.
    std::function<void()> pending;
    w.mail->pdfReported = [&](std::function<void()> report) { pending = report; };
    w.closeWhen = [&] { return bool(pending); };
    w.send(all);
    ASSERT_TRUE(pending);
    // send has returned and the message is gone, but the run is still waiting for its job, so
    // silent mode must hold.
    EXPECT_TRUE(w.silent());
    pending();
    EXPECT_TRUE(waitFor([&] { return !w.mail->running(); }, 10000));
    // The stopped run before left one path in this list, so finding it empty also shows that the
    // list was cleared before the estimate's step. The check of late shows that the finished file
    // was not handed to the closed message.
    EXPECT_TRUE(w.compose.attachments.isEmpty());
    EXPECT_TRUE(w.compose.late.isEmpty()) << w.compose.late.join('|').toStdString();
    EXPECT_EQ(QDir(w.folder()).entryList({QStringLiteral("Счет*"), QStringLiteral("Договор*")}, QDir::Files),
              QStringList());
    EXPECT_FALSE(w.silent());
    EXPECT_TRUE(w.texts().isEmpty()) << w.texts().join('|').toStdString();
}

TEST(MailPackage, NumbersFollowTheEstimateWordNumber) {
    Window w;
    w.composeAndSave();
    // A word number of 12 gives 12-1 for both documents; an empty one gives empty numbers, not a
    // bare suffix.
    const struct {
        QString word, expected;
    } cases[] = {{QStringLiteral("12"), QStringLiteral("12-1")}, {QString(), QString()}};
    for (const auto& c : cases) {
        w.ws.NumericSmetaWord->setText(c.word);
        bool shown = false;
        // Set directly and not through send, because send always accepts the frame. Here the false
        // result must end the run before the opener is called, which leaves composeOpened at 0
        // after both cases.
        w.mail->dialog = [&](TEmailAttachment& f) {
            shown = true;
            EXPECT_EQ(f.NumericSmetaWord->text(), c.word);
            EXPECT_EQ(f.NumericSmeta->text(), w.ws.NumericSmeta->text());
            EXPECT_EQ(f.EditNumAccount->text(), c.expected);
            EXPECT_EQ(f.EditNumContract->text(), c.expected);
            return false;  // "Отмена"
        };
        w.mail->open({}, w.opener());
        EXPECT_TRUE(shown);
    }
    EXPECT_EQ(w.composeOpened, 0);
    EXPECT_FALSE(w.silent());
}

TEST(MailPackage, SectionsThatDoNotPairUpOpenNoMessage) {
    Window w;
    w.composeAndSave();
    w.ws.estimatePage()->ToolAddRazdelClick();
    // Read after the section is added, so that the comparison at the end covers only what the
    // refused run did.
    const bool saveBefore = w.ws.docWindow().saveEnabled();
    w.send({});
    EXPECT_EQ(w.composeOpened, 0);
    ASSERT_FALSE(w.messages.shown.isEmpty());
    EXPECT_EQ(w.messages.shown.last().caption, QStringLiteral("Предупреждение"));
    EXPECT_FALSE(QFile::exists(w.estimatePdf()));
    EXPECT_FALSE(w.silent());
    EXPECT_EQ(w.ws.docWindow().saveEnabled(), saveBefore);
}

// The package with the program's own compose window: the estimate lands in its attachment list
// while it is open and modal, and the window is closed by the user afterwards.
TEST(MailPackage, TheRealComposeWindowReceivesTheEstimateWhileItIsOpen) {
    Window w;
    w.composeAndSave();
    // The context points at objects owned by w, which is declared first and so outlives it. The
    // opener made from it takes the place of the stub, and w.compose is not used in this test.
    TComposeContext cc;
    cc.doc = &w.ws.documentWindow();
    cc.homeDir = w.home.path();
    cc.settings = TAppSettings::of(w.home.path());
    cc.module = &w.module;
    cc.messages = &w.messages;
    cc.shell = &w.shell;
    const ComposeOpener real = makeComposeOpener(cc);
    QStringList listed;
    bool panelShown = false;
    // The call to open blocks while the window is modal, so the window is inspected and closed
    // from a timer started beforehand.
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* f = w.form.findChild<TEmailNew*>();
        // Ticks pass without effect until the window exists and the run has ended; closing earlier
        // would cut the package short.
        if (!f || w.mail->running())
            return;
        for (int i = 0; i < f->ListBoxFiles->count(); ++i)
            listed << f->ListBoxFiles->item(i)->text();
        panelShown = f->PanelBottom->isVisible();
        // Stopped before the window is rejected, so that no later tick reads the list twice. It
        // also serves as the sign that the window was found, which is checked after open returns.
        poll.stop();
        if (auto* host = qobject_cast<QDialog*>(f->window()))
            host->reject();
    });
    poll.start();
    w.mail->dialog = [](TEmailAttachment&) { return true; };
    w.mail->open({}, real);
    EXPECT_FALSE(poll.isActive()) << "the compose window was not seen";
    EXPECT_EQ(listed, QStringList{w.estimatePdf()});
    EXPECT_TRUE(panelShown);
    EXPECT_TRUE(completeFile(w.estimatePdf()));
    EXPECT_FALSE(w.silent());
    EXPECT_TRUE(w.texts().isEmpty()) << w.texts().join('|').toStdString();
}
