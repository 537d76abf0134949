// The document package: numbers, file names, journal rows and the run over its steps.
#include "parties/journal/MyDocJournal.h"
#include "parties/journal/Package.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vort::journal;
using vort::SqlDb;

TEST(Package, DateNumberAndNames) {
    TPackageSettings s;
    s.date = QDate(2024, 3, 7);
    // One call fills three fields: 07.03.2024 gives the act prefix 07032024, and the contract and
    // invoice numbers 07032024-1. The second call, with the other format, overwrites them.
    applyDateNumber(s, true);
    EXPECT_EQ(s.numContract, "07032024-1");
    EXPECT_EQ(s.numAccount, "07032024-1");
    EXPECT_EQ(s.actPrefix, "07032024");
    EXPECT_EQ(numAct(s.actPrefix, "3"), "07032024-3");
    // Without a prefix there is no leading dash.
    EXPECT_EQ(numAct("", "3"), "3");
    applyDateNumber(s, false);
    EXPECT_EQ(s.actPrefix, "20240307");

    // The slash in "12/3" becomes a backtick in the file name, as it would otherwise be read as a
    // folder separator.
    EXPECT_EQ(contractFile("/p", "12/3", false), "/p/Договор № 12`3.docx");
    // With no number, the "№" goes too instead of standing alone in the name.
    EXPECT_EQ(contractFile("/p", "", true), "/p/Договор.pdf");
    EXPECT_EQ(invoicePdfFile("/p", "5", s.date), "/p/Счет на оплату № 5 от 07.03.2024.pdf");
    EXPECT_EQ(invoicePdfFile("/p", "", s.date), "/p/Счет на оплату 07.03.2024.pdf");
    // Two spaces separate the date from the name of the work; with an empty name, as in the next
    // check, they are dropped along with it.
    EXPECT_EQ(actFile("/p", StepKind::Ks2, "3", s.date, "Кухня", true), "/p/Акт КС-2 № 3 от 07.03.2024  Кухня.pdf");
    EXPECT_EQ(actFile("/p", StepKind::Act, "3", s.date, "", false), "/p/Акт № 3 от 07.03.2024.xlsx");
}

namespace {

// Writes each requested file later, from the event loop, as a background writer would.
class FakeSteps : public IPackageSteps {
public:
    QList<StepKind> refuse;  // these steps write nothing, as a refused export
    QStringList log;
    // Plays the window's document kind, which steps change while they work. begin() saves it and
    // end() puts it back, so a run that left out either call would leave the kind of its last step
    // behind.
    int kind = 0, savedKind = -1;
    // Called inside each step before its result is due, which lets a test act in the middle of a
    // run.
    std::function<void()> during;
    void begin() override {
        savedKind = kind;
        log << "begin";
    }
    void end() override {
        kind = savedKind;
        log << "end";
    }
    void runStep(const TStepRequest& r, const TPackageSettings& s, Done done) override {
        log << stepCaption(r.kind);
        if (r.kind == StepKind::Act)
            kind = 1;
        else if (r.kind == StepKind::Ks2 || r.kind == StepKind::Ks3)
            kind = r.kind == StepKind::Ks2 ? 2 : 3;
        if (during)
            during();
        // Copied out because the callback runs after runStep has returned, when the settings
        // reference may no longer be valid.
        const qint64 entry = s.docId;
        QTimer::singleShot(5, [this, r, done, entry] {
            TStepOutcome o;
            o.allsum = "1000,00";
            o.avans = "350,00";
            // A refused step reports ok as false with no error text and no file, although the sums
            // are filled in. The run must go by ok alone and register nothing.
            if (refuse.contains(r.kind)) {
                done(o);
                return;
            }
            QString file = r.file;
            // A request without a path gets a fixed workbook name, and the outcome hands the
            // chosen path back, so that the row records the file really written.
            if (file.isEmpty())
                file = folder + "/Счет на оплату №5 от 07.03.2024.xlsx";
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            // The entry id goes into the file, so a test can tell which estimate wrote it last.
            f.write("data of " + QByteArray::number(entry));
            f.close();
            o.ok = true;
            o.file = file;
            done(o);
        });
    }
    QString folder;
};

struct Fixture {
    vort::test::TempDir dir;
    SqlDb db;
    std::unique_ptr<TMyDocJournal> j;
    vort::ScriptedMessages msg;
    FakeSteps steps;
    Fixture() {
        db.open(dir.file("mydoc.db"));
        j = std::make_unique<TMyDocJournal>(db);
        steps.folder = dir.path();
    }
    // pdf turns all three format switches at once. The invoice number is set after
    // applyDateNumber, which would otherwise replace "5" with 07032024-1; the act keeps the date
    // prefix and becomes 07032024-3.
    TPackageSettings settings(bool pdf) {
        TPackageSettings s;
        s.date = QDate(2024, 3, 7);
        s.contractEnd = s.ksEnd = QDate(2024, 4, 1);
        applyDateNumber(s, true);
        s.numAccount = "5";
        s.actNumber = "3";
        s.contractDoc = s.accountXls = s.actXls = !pdf;
        s.folder = dir.path();
        s.docId = 12;
        return s;
    }
    // Runs a package to its end inside a local event loop, which the steps need because they
    // report through timers. The run is on the heap and is not deleted here, since it deletes
    // itself after finished().
    void run(const TPackageSettings& s, std::function<void(TPackageRun*)> afterStart = {}) {
        auto* r = new TPackageRun(db, steps, msg, s);
        QEventLoop loop;
        QObject::connect(r, &TPackageRun::finished, &loop, &QEventLoop::quit);
        ASSERT_TRUE(r->start());
        if (afterStart)
            afterStart(r);
        // Keeps a run that never finishes from hanging the test: after ten seconds the loop ends
        // and the checks that follow fail. The timer is bound to the loop, so it does not fire
        // once the loop is gone.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Gives the file name without its folder, because the temporary folder differs from run to
    // run.
    QVector<QStringList> files(FileTable t, qint64 entry = 12) {
        QVector<QStringList> out;
        for (const TMadeFile& f : j->files(t, entry))
            out.push_back({f.data, f.name, f.ext, QFileInfo(f.filename).fileName()});
        return out;
    }
};

} // namespace

TEST(Package, AllFivePdfThenAgainUpdatesTheRows) {
    Fixture f;
    f.steps.kind = 0;
    f.run(f.settings(true));
    EXPECT_TRUE(f.msg.shown.isEmpty()) << f.msg.lastText().toStdString();
    EXPECT_EQ(f.steps.log, QStringList({"begin", "Создаётся... Договор", "Создаётся... Счёт", "Создаётся... Акт КС-2",
                                        "Создаётся... Акт КС-3", "Создаётся... Акт", "end"}));
    EXPECT_EQ(f.steps.kind, 0);  // the window's kind is back
    EXPECT_EQ(f.files(FileTable::Contract),
              QVector<QStringList>({{"07.03.2024", "№ 07032024-1", "pdf", "Договор № 07032024-1.pdf"}}));
    EXPECT_EQ(f.files(FileTable::Account),
              QVector<QStringList>({{"07.03.2024", "№ 5", "pdf", "Счет на оплату № 5 от 07.03.2024.pdf"}}));
    // Sorted by id, the rows show the order of the steps. Here status tells the kind of act: 2 and
    // 3 for КС-2 and КС-3, 1 for the plain act, which has no end date.
    EXPECT_EQ(f.db.rows("SELECT status, name, ext, dataend, allsum FROM act ORDER BY id"),
              QVector<QStringList>({{"2", "КС-2 № 07032024-3", "pdf", "01.04.2024", "1000,00"},
                                    {"3", "КС-3 № 07032024-3", "pdf", "01.04.2024", "1000,00"},
                                    {"1", "№ 07032024-3", "pdf", "", "1000,00"}}));
    EXPECT_EQ(f.db.rows("SELECT avans, allsum, dataend, date_compare FROM contract"),
              QVector<QStringList>({{"350,00", "1000,00", "01.04.2024", "20240307000000"}}));

    f.steps.log.clear();
    // The same settings again: the rows are found by estimate, file type and act kind and updated,
    // so the counts stay at 1, 1 and 3.
    f.run(f.settings(true));
    EXPECT_EQ(f.db.scalar("SELECT count(*) FROM contract").toInt(), 1);
    EXPECT_EQ(f.db.scalar("SELECT count(*) FROM account").toInt(), 1);
    EXPECT_EQ(f.db.scalar("SELECT count(*) FROM act").toInt(), 3);
    // Another file type adds its own rows; the invoice workbook is registered as written.
    f.run(f.settings(false));
    // The type is part of what identifies a row, so the new format stands beside the PDF rows: two
    // contracts, and three acts twice over.
    EXPECT_EQ(f.db.scalar("SELECT count(*) FROM contract").toInt(), 2);
    EXPECT_EQ(f.db.scalar("SELECT count(*) FROM act").toInt(), 6);
    EXPECT_EQ(f.files(FileTable::Account).value(1),
              QStringList({"07.03.2024", "№ 5", "xls", "Счет на оплату №5 от 07.03.2024.xlsx"}));
}

TEST(Package, RefusedStepWritesNoRowAndSaysSo) {
    Fixture f;
    f.steps.refuse = {StepKind::Ks2, StepKind::Contract};
    f.run(f.settings(true));
    EXPECT_EQ(f.db.scalar("SELECT count(*) FROM contract").toInt(), 0);
    // КС-3 and the act are still recorded, so a refused step neither ends the run nor holds back
    // those after it.
    EXPECT_EQ(f.db.rows("SELECT status FROM act ORDER BY id"), QVector<QStringList>({{"3"}, {"1"}}));
    ASSERT_EQ(f.msg.shown.size(), 2);
    // The messages come in the order of the steps, not in the order of the refuse list.
    EXPECT_EQ(f.msg.shown[0].text, "Договор не создан");
    EXPECT_EQ(f.msg.shown[1].text, "Акт КС-2 не создан");
    EXPECT_EQ(f.msg.shown[1].caption, "Ошибка");
    EXPECT_FALSE(QFile::exists(actFile(f.dir.path(), StepKind::Ks2, "07032024-3", QDate(2024, 3, 7), "", true)));
}

TEST(Package, StopEndsAfterTheCurrentStepAndOneRunAtATime) {
    Fixture f;
    // Starts as true, so the check below fails if the second run is never tried.
    bool secondStarted = true;
    TPackageRun* running = nullptr;
    // The pointer is set only after start() has returned. The expected log, with the contract
    // alone, therefore needs the first step to run later, from the event loop; run inside start(),
    // it would find null here and a second step would follow.
    f.steps.during = [&] {
        if (running) {
            running->stop();
            running = nullptr;
        }
    };
    f.run(f.settings(false), [&](TPackageRun* r) {
        running = r;
        auto* second = new TPackageRun(f.db, f.steps, f.msg, f.settings(true));
        secondStarted = second->start();
        // A run that did not start never emits finished() and so does not delete itself. Deleting
        // it must not clear the mark of the run in progress, which the next line checks.
        delete second;
        EXPECT_TRUE(TPackageRun::running());
    });
    EXPECT_FALSE(secondStarted);
    EXPECT_FALSE(TPackageRun::running());
    // Stopping lets the current step finish and be registered, and "end" is still called, so the
    // window gets its state back.
    EXPECT_EQ(f.steps.log, QStringList({"begin", "Создаётся... Договор", "end"}));
    EXPECT_EQ(f.db.scalar("SELECT count(*) FROM contract").toInt(), 1);
    EXPECT_EQ(f.db.scalar("SELECT count(*) FROM account").toInt(), 0);
}

// Two estimates of one customer packaged into one folder with the same numbers and date: each
// keeps its own five files; a file nobody registered is not written over; a second run of an
// estimate replaces its own files and takes no one else's.
TEST(Package, TwoEstimatesInOneFolderKeepTheirOwnFiles) {
    for (const bool pdf : {false, true}) {
        SCOPED_TRACE(pdf ? "pdf" : "doc/xls");
        Fixture f;
        TPackageSettings s = f.settings(pdf);
        // With these numbers empty and the act number the same, both estimates ask for identical
        // file names, which is the clash under test.
        s.numContract.clear();
        s.numAccount.clear();
        s.actPrefix.clear();
        s.actNumber = "1";
        // Takes the very name the first contract will ask for, without a journal row for it.
        const QString stranger = contractFile(f.dir.path(), "", pdf);
        {
            QFile x(stranger);
            ASSERT_TRUE(x.open(QIODevice::WriteOnly));
            x.write("user's own");
        }
        // Contract, invoice, then acts, so index 0 is the contract in both lists.
        auto paths = [&](qint64 entry) {
            QStringList out;
            for (FileTable t : {FileTable::Contract, FileTable::Account, FileTable::Act})
                for (const TMadeFile& m : f.j->files(t, entry))
                    out << m.filename;
            return out;
        };
        auto content = [](const QString& p) {
            QFile x(p);
            return x.open(QIODevice::ReadOnly) ? x.readAll() : QByteArray();
        };
        s.docId = 12;
        f.run(s);
        s.docId = 13;
        f.run(s);
        const QStringList first = paths(12), second = paths(13);
        ASSERT_EQ(first.size(), 5);
        ASSERT_EQ(second.size(), 5);
        // Comparing contents as well as paths catches a row that kept its path while the other
        // estimate wrote over the file.
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(content(first[i]), "data of 12") << first[i].toStdString();
            EXPECT_EQ(content(second[i]), "data of 13") << second[i].toStdString();
            EXPECT_FALSE(second.contains(first[i]));
        }
        EXPECT_EQ(content(stranger), "user's own");
        // The plain name belongs to the unregistered file, so estimate 12 gets "(2)" and estimate
        // 13, finding both taken, gets "(3)".
        EXPECT_EQ(QFileInfo(first[0]).fileName(), pdf ? "Договор (2).pdf" : "Договор (2).docx");
        EXPECT_EQ(QFileInfo(second[0]).fileName(), pdf ? "Договор (3).pdf" : "Договор (3).docx");

        // Again for the first estimate: its own files are replaced, nothing new is made.
        const int filesBefore = int(QDir(f.dir.path()).entryList(QDir::Files).size());
        s.docId = 12;
        // The plain contract name is still taken, so the search has to recognise "(2)" as this
        // estimate's own file and stop there. Looking only for a free name would pass "(3)" and
        // make a "(4)".
        f.run(s);
        EXPECT_EQ(paths(12), first);
        // The count includes the journal database, which lies in the same folder; only the
        // difference between the two counts matters.
        EXPECT_EQ(int(QDir(f.dir.path()).entryList(QDir::Files).size()), filesBefore);
        for (const QString& p : second)
            EXPECT_EQ(content(p), "data of 13");
    }
}
