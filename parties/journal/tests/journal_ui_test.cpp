// The journal frame: opening entries, filters as the controls drive them, edits and moves.
#include "parties/journal/DocMove.h"
#include "parties/journal/ui/MyDocuments_frame.h"
#include "dbstore/Schema.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace vort::journal;
using vort::Answer;
using vort::SqlDb;

namespace {

// Builds the journal frame with its surroundings replaced by recorders. The callbacks given to the
// frame hold a pointer to this object, so it must stay where it was constructed. The frame is the
// last member and is therefore destroyed first, while the databases, messages and shell it points
// to still exist.
struct Frame {
    vort::test::TempDir dir;
    SqlDb mydoc, people;
    vort::ScriptedMessages msg;
    vort::RecordingShell shell;
    // The path the main window is taken to have open; empty means no document. The frame reads it
    // through a callback, so a test can change it at any time.
    QString openFile;
    bool refuseOpen = false;  // the main window keeps its document (Cancel at its save question)
    // What the frame asked of the main window, in call order. Flags are written as 0 or 1, so
    // "open Кухня.sim 0" is a request to open a document that is not a draft.
    QStringList calls;
    std::unique_ptr<TMyDocuments> f;

    Frame() {
        mydoc.open(dir.file("mydoc.db"));
        for (const QString& sql : schema::myDoc())
            mydoc.exec(sql);
        people.open(dir.file("peoplebase.db"));
        for (const QString& sql : schema::people())
            people.exec(sql);
        people.exec("INSERT INTO customer (fio) VALUES ('Иванов'), ('ООО `Мир`')");
        // Creates Sm as well as Drafts; add() puts its files there, and a database cannot be
        // opened in a folder that does not exist.
        QDir().mkpath(dir.file("Sm/Drafts"));
    }
    // Adds an entry and, unless withFile is false, a document file linked to it. Drafts go to
    // Sm/Drafts and documents straight into Sm, so one name can exist in both. The sum is 100 in
    // each row, and status is not written, so the entries start as unfinished.
    qint64 add(Table t, const QString& date, const QString& client, const QString& name, bool withFile = true) {
        const QString file = dir.file(t == Table::Drafts ? "Sm/Drafts/" + name + ".sim" : "Sm/" + name + ".sim");
        const QDate d = QDate::fromString(date, "dd.MM.yyyy");
        mydoc.exec("INSERT INTO " + tableName(t) +
                       " (data, date_compare, name, filename, client, allsum, month, year) VALUES (?,?,?,?,?,?,?,?)",
                   {date, dateCompare(d).toLongLong(), name, file, client, "100", QString::number(d.month()),
                    QString::number(d.year())});
        const qint64 id = mydoc.lastInsertId();
        if (withFile) {
            SqlDb doc;
            doc.open(file);
            for (const QString& sql : schema::smeta())
                doc.exec(sql);
            doc.exec("INSERT INTO mydoc (iddoc, note) VALUES (?, ?)",
                     {id, t == Table::Drafts ? QString("draft") : QString("doc")});
        }
        return id;
    }
    // Kept apart from the constructor because FrameEnter loads the listing: rows, the open file
    // and the remembered month and year have to be in place before this call.
    void make(bool drafts = true, const QString& mainCustomer = {}) {
        TJournalEnv e;
        e.mydoc = &mydoc;
        e.people = &people;
        e.msg = &msg;
        e.shell = &shell;
        e.documentsDir = dir.file("Sm");
        e.showDrafts = drafts;
        e.mainCustomer = mainCustomer;
        // A fixed day, so that an entry finished in a test gets the end date 20.03.2024 whenever
        // the test is run.
        e.today = [] { return QDate(2024, 3, 20); };
        e.openFile = [this] { return openFile; };
        // The request is logged before it is refused, so a refused opening still appears in calls;
        // openFile changes only when the opening succeeds.
        e.open = [this](const QString& p, bool draft) {
            calls << QString("open %1 %2").arg(QFileInfo(p).fileName()).arg(draft);
            if (refuseOpen)
                return false;
            openFile = p;
            return true;
        };
        // Separate from open: it has no result, so the window cannot refuse, and it receives the
        // new row id because a move gives the entry another one.
        e.openMoved = [this](const QString& p, bool draft, qint64 id) {
            calls << QString("moved %1 %2 %3").arg(QFileInfo(p).fileName()).arg(draft).arg(id);
            openFile = p;
        };
        e.documentFolder = [this](const QString& c, const QString&) { return dir.file("Sm/" + c); };
        e.output = [this](int c) { calls << QString("output %1").arg(c); };
        // Acts as a dialog closed with OK: it logs the values it was offered, then replaces them
        // with fixed ones. The log shows what the frame filled in, the database what it took back.
        e.editDialog = [this](TJournalEnv::TEditValues& v) {
            calls << QString("edit %1 %2 %3").arg(v.date.toString("dd.MM.yyyy"), v.name).arg(v.draft);
            v.name = "Новое";
            v.date = QDate(2023, 1, 2);
            v.finished = true;
            return true;
        };
        f = std::make_unique<TMyDocuments>(e);
        f->FrameEnter();
    }
    // Goes through the page control, so the frame has to react to the change of page by itself, as
    // when a user clicks the tab.
    void showPage(bool drafts) { f->PageControl1->setCurrentWidget(drafts ? f->TabSheetDraft : f->TabSheetDoc); }
    QStringList names() const {
        QStringList r;
        for (const TEntry& e : f->rows())
            r << e.name;
        return r;
    }
};

} // namespace

TEST(MyDocumentsFrame, OpeningAnEntry) {
    struct Case {
        const char* what;
        bool alreadyOpen, sameNameElsewhere, fileMissing, refused;
        QStringList calls;
        QString message;
    };
    // The question about unsaved changes is the main window's own (its open asks it).
    const QList<Case> cases = {
        {"already open: nothing asked", true, false, false, false, {}, ""},
        {"same name in another folder is another file", false, true, false, false, {"open Кухня.sim 0"}, ""},
        {"missing file", false, false, true, false, {}, "Файл не найден"},
        {"the window keeps its document", false, false, false, true, {"open Кухня.sim 0"}, ""},
        {"opened", false, false, false, false, {"open Кухня.sim 0"}, ""},
    };
    for (const Case& c : cases) {
        Frame x;
        // This flag is static and outlives the frame; without the reset a failure in one case
        // would carry over into the next.
        TMyDocuments::JournalOpenFailed = false;
        x.add(Table::Documents, "05.03.2024", "Иванов", "Кухня", !c.fileMissing);
        if (c.alreadyOpen)
            x.openFile = x.dir.file("Sm/Кухня.sim");
        if (c.sameNameElsewhere)
            x.openFile = x.dir.file("Sm/Drafts/Кухня.sim");
        x.refuseOpen = c.refused;
        // No row is selected by the test, so the frame has to choose the only entry on entering.
        x.make(false);
        EXPECT_EQ(x.f->ToolOpenClick(), !c.fileMissing && !c.refused) << c.what;
        EXPECT_EQ(x.calls, c.calls) << c.what;
        EXPECT_EQ(x.msg.lastText(), c.message) << c.what;
        EXPECT_EQ(TMyDocuments::JournalOpenFailed, c.fileMissing || c.refused) << c.what;
        // An output command runs only on an entry that is open.
        x.calls.clear();
        // The log is cleared first, so the check concerns this command alone. It looks for the
        // output request among the calls instead of comparing the whole list, which leaves room
        // for another attempt at opening the entry.
        x.f->ToolPDF->trigger();
        EXPECT_EQ(x.calls.contains("output 2"), !c.fileMissing && !c.refused) << c.what;
    }
}

TEST(MyDocumentsFrame, FiltersAsTheControlsDriveThem) {
    Frame x;
    x.add(Table::Documents, "05.03.2024", "Иванов", "a");
    x.add(Table::Documents, "20.03.2024", "ООО `Мир`", "b");
    x.add(Table::Documents, "05.01.2023", "Иванов", "c");
    x.add(Table::Drafts, "05.03.2022", "Иванов", "d");
    // The chosen month and year are static and survive from frame to frame, so they are cleared
    // before the frame is made.
    TMyDocuments::JournalMonth = 0;
    TMyDocuments::JournalYear.clear();
    x.make(true, "Иванов");
    // The main window's customer is chosen and filtered on; the year box offers the years.
    EXPECT_EQ(x.f->ListBoxZakaz->currentItem()->text(), "Иванов");
    EXPECT_EQ(x.names(), QStringList({"a", "c"}));
    EXPECT_EQ(x.f->yearItems(false), QStringList({"Год", "2024", "2023"}));
    // The heading of column 2 shows which customer is filtered on, and changes to "Все заказчики"
    // when the filter is cleared.
    EXPECT_EQ(x.f->GridDoc->model()->headerData(2, Qt::Horizontal).toString(), "Иванов");

    // Month buttons move the box only; the filter runs on "Фильтровать по периоду".
    x.f->ButtonPrevMonClick();
    // From no month, one step back lands on December; the three steps forward then go 12, 1, 2, 3.
    // The listing stays as it was until the filter button is pressed.
    EXPECT_EQ(x.f->MonthDoc->currentIndex(), 12);
    EXPECT_EQ(x.names(), QStringList({"a", "c"}));
    x.f->ButtonNextMonClick();
    x.f->ButtonNextMonClick();
    x.f->ButtonNextMonClick();
    EXPECT_EQ(x.f->MonthDoc->currentIndex(), 3);
    x.f->ButtonFilterClick();
    // March and Иванов together leave "a": "c" is his too, but from January 2023.
    EXPECT_EQ(x.names(), QStringList({"a"}));
    // The filtered listing holds only 2024, yet the box still offers both years. If it followed
    // the filter, the user could not get from one year to another.
    EXPECT_EQ(x.f->yearItems(false), QStringList({"Год", "2024", "2023"}));

    x.f->ButtonClearZakazClick();
    // Clearing the customer lifts the period as well, otherwise "c" from January would still be
    // missing with the month box at March.
    EXPECT_EQ(x.names(), QStringList({"a", "b", "c"}));
    EXPECT_EQ(x.f->GridDoc->model()->headerData(2, Qt::Horizontal).toString(), "Все заказчики");
    // Three entries of 100 each.
    EXPECT_EQ(x.f->EditAllSmet->text(), "300,00");
    // Category 2 is the closed entries, and add() finishes none, so the listing becomes empty.
    x.f->FiltrCategory->button(2)->click();
    EXPECT_TRUE(x.names().isEmpty());
    // The grid keeps a blank row when nothing is listed, so its row count is not the number of
    // entries; rows() is. A command such as finishing has to notice that no entry stands behind
    // that row.
    EXPECT_EQ(x.f->GridDoc->model()->rowCount(), 1);  // one empty row
    EXPECT_EQ(x.f->EditAllSmet->text(), "0,00");
    x.f->NFinishClick();
    EXPECT_EQ(x.msg.lastText(), "Операция невозможна");

    // The launcher's date set does nothing; a date the user picks lists that day only.
    x.f->RzCalendar1->setSelectedDate(QDate(2024, 3, 20));
    EXPECT_TRUE(x.names().isEmpty());
    // QCalendarWidget emits clicked for a mouse click and not for setSelectedDate, so the signal
    // is sent by hand to act as the user. It is the difference between the two signals that keeps
    // a date set by the program from filtering.
    Q_EMIT x.f->RzCalendar1->clicked(QDate(2024, 3, 5));
    EXPECT_EQ(x.names(), QStringList({"a"}));
    // Picking a day also puts the category back to 0. It had been on closed, and the listing of a
    // day ignores the category anyway.
    EXPECT_EQ(x.f->FiltrCategory->checkedId(), 0);

    // The drafts page lists its own table with its own years.
    x.showPage(true);
    EXPECT_EQ(x.names(), QStringList({"d"}));
    EXPECT_EQ(x.f->yearItems(true), QStringList({"Год", "2022"}));
}

TEST(MyDocumentsFrame, EditFinishDeleteAndFiles) {
    Frame x;
    const qint64 a = x.add(Table::Documents, "05.03.2024", "Иванов", "a");
    x.add(Table::Documents, "06.03.2024", "Иванов", "b");
    // The act points to a path with no file, for the missing-file message. The invoice row below
    // uses the estimate's own file, since opening it needs only a path that exists.
    x.mydoc.exec("INSERT INTO act (iddoc, data, name, ext, filename) VALUES (?, '07.03.2024', '№ 1', 'pdf', ?)",
                 {QString::number(a), x.dir.file("нет.pdf")});
    x.mydoc.exec("INSERT INTO account (iddoc, data, name, ext, filename) VALUES (?, '07.03.2024', '№ 2', 'xls', ?)",
                 {QString::number(a), x.dir.file("Sm/a.sim")});
    x.make(false);
    x.f->selectRow(0);
    EXPECT_EQ(x.f->statusText(), x.dir.file("Sm/a.sim"));
    // One act is registered but the grid has four rows, so a row index may lie beyond the entries.
    EXPECT_EQ(x.f->GridAct->rowCount(), 4);
    EXPECT_EQ(x.f->GridAct->item(0, 1)->text(), "№ 1");
    x.f->GridFileDblClick(x.f->GridAct, 0);
    EXPECT_EQ(x.msg.lastText(), "Отсутствует файл " + x.dir.file("нет.pdf"));
    x.f->GridFileDblClick(x.f->GridAccount, 0);
    // One path in the list proves two things: the invoice was handed to the shell, and the missing
    // act before it was not.
    EXPECT_EQ(x.shell.opened, QStringList({x.dir.file("Sm/a.sim")}));

    x.f->NEditClick();
    EXPECT_EQ(x.calls, QStringList({"edit 05.03.2024 a 0"}));
    // The date, name and state come from the dialog, while the end date is the frame's own
    // "today", 20.03.2024, not the entry's new date.
    EXPECT_EQ(x.mydoc.rows("SELECT data, date_compare, name, status, dataend FROM documents WHERE id = ?", {a}),
              QVector<QStringList>({{"02.01.2023", "20230102000000", "Новое", "1", "20.03.2024"}}));
    EXPECT_EQ(x.f->selected()->statusText(), "Завершено");
    // A finished entry cannot be finished again, so the command is switched off as soon as the
    // edit closes it.
    EXPECT_FALSE(x.f->ToolFinish->isEnabled());

    // The question quotes the date as edited, 02.01.2023, so the listing was reloaded after the
    // edit. Answering No keeps both entries.
    x.msg.answers = {Answer::No};
    x.f->NDeleteClick();
    EXPECT_EQ(x.msg.shown.last().text, "Удалить запись от 02.01.2023?");
    EXPECT_EQ(x.f->rows().size(), 2);
    x.msg.answers = {Answer::Yes};
    x.f->NDeleteClick();
    EXPECT_EQ(x.mydoc.scalar("SELECT count(*) FROM documents").toInt(), 1);
    // The selection passes to the remaining entry instead of being lost with the deleted one.
    EXPECT_EQ(x.f->selected()->name, "b");
    // The first column is a running number, not the id: "b" was inserted second, yet shows 1 once
    // it is alone.
    EXPECT_EQ(x.f->GridDoc->model()->index(0, 0).data().toString(), "1");
    // The package rows stay.
    EXPECT_EQ(x.mydoc.scalar("SELECT count(*) FROM act").toInt(), 1);
}

TEST(MyDocumentsFrame, MovingTheOpenDocumentTakesTheWindowAlong) {
    Frame x;
    x.add(Table::Drafts, "05.03.2024", "Иванов", "Кухня");
    // The entry's own file is the one open in the main window, so the window has to follow the
    // move or it would go on with a path that no longer exists.
    x.openFile = x.dir.file("Sm/Drafts/Кухня.sim");
    x.make(true);
    x.showPage(true);
    x.f->selectRow(0);
    x.msg.answers = {Answer::Yes};
    x.f->MMoveToDocClick();
    EXPECT_EQ(x.msg.lastText(), "Операция прошла успешно");
    const qint64 docId = x.mydoc.scalar("SELECT id FROM documents").toLongLong();
    // The window is told once, with the new path and new row id, and there is no "open" call that
    // could raise the question about unsaved changes. The 0 says the document is no longer a
    // draft.
    EXPECT_EQ(x.calls, QStringList({QString("moved Кухня.sim 0 %1").arg(docId)}));
    EXPECT_EQ(x.openFile, x.dir.file("Sm/Иванов/Кухня.sim"));
    // The frame changes to the documents page, where the moved entry now is.
    EXPECT_FALSE(x.f->onDrafts());
    EXPECT_EQ(x.names(), QStringList({"Кухня"}));

    x.calls.clear();
    x.f->selectRow(0);
    x.msg.answers = {Answer::Yes};
    x.f->ToolSetDraftsClick();
    EXPECT_EQ(x.msg.shown.last().text, "Переместить Кухня в черновики?");
    const qint64 draftId = x.mydoc.scalar("SELECT id FROM drafts").toLongLong();
    EXPECT_EQ(x.calls, QStringList({QString("moved Кухня.sim 1 %1").arg(draftId)}));
    EXPECT_TRUE(QFile::exists(x.dir.file("Sm/Drafts/Кухня.sim")));
    EXPECT_FALSE(QFile::exists(x.dir.file("Sm/Иванов/Кухня.sim")));
    // The drafts table holds the entry again, so an empty listing means the frame stayed on the
    // documents page this time.
    EXPECT_TRUE(x.names().isEmpty());
}
