// Document files worked as a user works them, in the whole window: rows added, "Сохранить",
// "Сохранить как..." through the real file dialog (its own proposal, or names typed into it:
// dotted, long, case variants, into a folder that does not exist), "Создать документ" and
// "Создать черновик", documents opened from "Мои документы", from "Последние" and from the file
// manager, journal entries deleted, workbooks exported, autosave ticks. After every step Python's
// sqlite3 reads every document file and the journal, and both are judged against an exact model:
// no document replaced without a Yes, no edit dropped without a question, every journal entry
// names an existing file, no file listed twice. The open document's owner is judged too: its file,
// base name, draft and loading state agree with the model, the title bar and the grid's cursor.
#include "app/AccountKeyStore.h"
#include "app/Form1_f.h"
#include "app/wire/Workspace.h"
#include "dbstore/ModuleSQL_m.h"
#include "dbstore/OpenDocument.h"
#include "sheetdocs/writers/ui/ExportCommands.h"
#include "estimate/DocGrid.h"
#include "estimate/files/DocFiles.h"
#include "estimate/files/ui/DocFilesWiring.h"
#include "estimate/ui/DocGridModel.h"
#include "estimate/ui/DocGridView.h"
#include "estimate/ui/EstimatePage.h"
#include "parties/journal/ui/JournalWiring.h"
#include "parties/journal/ui/MyDocuments_frame.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"
#include "app/wire/tests/WalkFixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QProcess>
#include <QSet>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>

namespace {

using vort::Answer;
using vort::test::waitFor;

// Answers every box the program shows by what it asks, and records it.
struct WalkMessages : vort::IMessageService {
    struct Shown {
        QString caption, text;
    };
    QList<Shown> shown;
    Answer saveAnswer = Answer::No;     // "Сохранить файл?"
    Answer replaceAnswer = Answer::No;  // "… уже существует. Заменить его?"
    Answer show(const QString& caption, const QString& text, vort::Icon, vort::Buttons buttons) override {
        shown.push_back({caption, text});
        if (caption == QStringLiteral("Данные изменялись"))
            return saveAnswer;
        if (text.contains(QStringLiteral("уже существует")))
            return replaceAnswer;
        if (buttons == vort::Buttons::YesNo)
            return Answer::Yes;  // "Удалить запись от …?"
        return Answer::Ok;
    }
    int count(const QString& part) const {
        int n = 0;
        for (const Shown& s : shown)
            n += (s.caption + QLatin1Char('|') + s.text).contains(part) ? 1 : 0;
        return n;
    }
};

using vort::test::DialogAnswer;
using vort::test::DialogDriver;

// Python's sqlite3 as a second reader, kept running for the whole walk.
const char* kReaderScript = R"PY(
import json, os, sqlite3, sys, urllib.parse
def ro(p):
    return sqlite3.connect("file:" + urllib.parse.quote(p) + "?mode=ro", uri=True)
for line in sys.stdin:
    q = json.loads(line)
    out = {"files": {}, "journal": [], "disk": []}
    for p in q["files"]:
        try:
            c = ro(p)
            out["files"][p] = sorted(r[0] for r in c.execute("SELECT nameras FROM smeta ORDER BY rowid") if r[0])
            c.close()
        except Exception as e:
            out["files"][p] = "unreadable: %s" % e
    if os.path.exists(q["mydoc"]):
        c = ro(q["mydoc"])
        for t in ("documents", "drafts"):
            try:
                out["journal"] += [r[0] for r in c.execute("SELECT filename FROM %s ORDER BY id" % t)]
            except sqlite3.OperationalError:
                pass
        c.close()
    for d, dirs, files in os.walk(q["docs"]):
        dirs[:] = [x for x in dirs if x != "Autosave"]
        out["disk"] += [os.path.join(d, f) for f in files]
    print(json.dumps(out, ensure_ascii=False), flush=True)
)PY";

struct Reader : vort::test::PythonReader {
    Reader() : PythonReader(kReaderScript) {}
    QJsonObject ask(const QStringList& files, const QString& mydoc, const QString& docs) {
        return PythonReader::ask(QJsonObject{{"files", QJsonArray::fromStringList(files)}, {"mydoc", mydoc}, {"docs", docs}});
    }
};

QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

// The name a save writes: the suffix added unless the name has it in any case.
QString settled(const QString& offered) {
    return offered.endsWith(QStringLiteral(".sim"), Qt::CaseInsensitive) ? offered : offered + QStringLiteral(".sim");
}

// The save writes a temporary ".<name>.<13 characters>.tmp" and its "-journal" beside the file.
bool tooLong(const QString& path) {
    return QFileInfo(path).fileName().toUtf8().size() + 27 > 255;
}

struct Model {
    QMap<QString, QStringList> files;  // document file -> its rows (sorted)
    QMap<QString, bool> drafts;        // document file -> saved as a draft
    QSet<QString> entries;             // files the journal lists
    QSet<QString> workbooks;           // workbooks exported
    QStringList rows;                  // the window's rows (sorted)
    QString file;                      // the window's file; empty: never saved
    QString base;                      // base name of the outputs
    bool draft = false;
    bool dirty = false;
};

// The outputs of a document file are named after it, beside it.
QString baseOf(const QString& file) {
    const QFileInfo fi(file);
    return fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".xlsx");
}

struct Walk {
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL module{home.path()};
    WalkMessages messages;
    vort::RecordingShell shell;
    FixedAccountKey keys;
    TForm1 form{state, module, messages, keys, TStartArgs{home.path(), {}}};
    TWorkspace ws{form, messages, shell};
    DialogDriver dialogs;
    Reader reader;
    Model m;
    std::mt19937 rnd;
    int rowNo = 0;

    explicit Walk(unsigned seed) : rnd(seed) {
        form.resize(1400, 900);
        form.show();
        EXPECT_TRUE(waitFor([&] { return state.StartupDone; }));
        EXPECT_TRUE(reader.ok) << "/usr/bin/python3 is needed to read the bases";
    }
    ~Walk() {
        messages.saveAnswer = Answer::No;
        form.close();
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rnd); }
    QString docs() const { return state.DocumentsDir; }
    TDocFilesWiring* wiring() { return ws.findChild<TDocFilesWiring*>(); }

    QStringList windowRows() {
        QStringList out;
        const TDocGrid& g = ws.grid();
        for (int r = 0; r < g.rowCount(); ++r)
            if (g.cell(TDocGrid::ColName, r).startsWith(QStringLiteral("Строка ")))
                out << g.cell(TDocGrid::ColName, r);
        return sorted(out);
    }

    // ---- steps and what each must do to the model

    void addRow() {
        TEstimatePage* page = ws.estimatePage();
        page->ToolAddRowDocClick();
        const QString name = QStringLiteral("Строка %1").arg(++rowNo);
        auto* gm = page->StringGridDoc->docModel();
        gm->setData(gm->index(TDocGridModel::viewRow(ws.grid().lastRow()), TDocGrid::ColName), name, Qt::EditRole);
        m.rows = sorted(m.rows << name);
        m.dirty = true;
    }

    DialogAnswer plannedDialog() {
        static const QStringList typed{
            QStringLiteral("v1.2"),
            QStringLiteral("Объект"),
            QStringLiteral("объект"),
            QStringLiteral("ОБЪЕКТ.SIM"),
            QStringLiteral("Смета №1 от 17.12.2026"),
            QStringLiteral("a.sim.sim"),
            QString(100, QChar(0x0416)),  // long, still fits with the temporary
            QString(120, QChar(0x0416)),  // the temporary would not fit
            QStringLiteral("sub/inner"),  // no such folder
        };
        const int k = pick(10);
        if (k < 4)
            return {DialogAnswer::Proposal, {}};
        if (k == 4)
            return {DialogAnswer::Cancel, {}};
        return {DialogAnswer::Typed, typed[pick(int(typed.size()))]};
    }

    // The save-as the program runs now: what the dialog returned decides it. True when saved.
    bool modelSaveAs() {
        ++dialogsExpected_;
        // The dialog's proposal comes from the customer's and object's folders, and so do the
        // outputs' names until a file is written.
        const QString baseBefore = m.base;
        if (state.viewOptions().suggestsDocFolder())
            m.base = folderBase();
        if (plan_.kind == DialogAnswer::Cancel)
            return false;
        if (dialogs.offered.isEmpty())
            return false;  // judged: the dialog did not come
        const QString path = settled(dialogs.offered.first());
        if (tooLong(path)) {
            expect(QStringLiteral("Слишком длинное имя файла"));
            return false;
        }
        if (m.files.contains(path)) {
            expect(QStringLiteral("уже существует"));
            if (messages.replaceAnswer != Answer::Yes)
                return false;
        }
        if (!QFileInfo(QFileInfo(path).absolutePath()).isDir()) {
            expect(QStringLiteral("Не удалось сохранить документ"));
            m.base = baseBefore;  // the failed write puts the names back as they were before the dialog
            return false;
        }
        m.files[path] = m.rows;
        m.drafts[path] = m.draft;
        m.entries.insert(path);
        m.file = path;
        m.base = baseOf(path);
        m.dirty = false;
        return true;
    }
    bool modelSave() {
        if (m.file.isEmpty())
            return modelSaveAs();
        m.files[m.file] = m.rows;
        m.drafts[m.file] = m.draft;
        m.entries.insert(m.file);
        m.dirty = false;
        return true;
    }
    // The name the customer's and object's folders give the outputs: a rule of its own, asked of
    // the wiring that applies it.
    QString folderBase() { return wiring()->docBaseName(docs() + QStringLiteral("/Документ.xlsx")); }
    // The question before the document is replaced: asked exactly while there are edits.
    bool modelReplaceAllowed(const QString& text) {
        if (!m.dirty)
            return true;
        expect(QStringLiteral("Данные изменялись|") + text);
        if (messages.saveAnswer == Answer::Cancel)
            return false;
        if (messages.saveAnswer == Answer::Yes)
            return modelSave();
        return true;
    }
    void modelOpen(const QString& path) {
        m.rows = m.files.value(path);
        m.file = path;
        m.base = baseOf(path);
        m.draft = m.drafts.value(path);
        m.dirty = false;
    }

    // ---- what one step expects
    DialogAnswer plan_;
    int dialogsExpected_ = 0;
    QStringList expected_;
    void expect(const QString& part) { expected_ << part; }

    // A step begins: how the boxes and the one save dialog a step may bring will be answered.
    void begin(const DialogAnswer& plan, Answer save, Answer replace) {
        messages.shown.clear();
        dialogs.offered.clear();
        dialogs.planned = {plan};
        dialogs.seen = 0;
        dialogsExpected_ = 0;
        expected_.clear();
        messages.saveAnswer = save;
        messages.replaceAnswer = replace;
        plan_ = plan;
    }

    void save() {
        ws.documentFiles().spdSaveClick();
        modelSave();
    }
    void saveAs() {
        ws.documentFiles().spdSaveKakClick();
        modelSaveAs();
    }
    void create(bool draft) {
        if (draft)
            ws.documentFiles().spdNewDdaftClick();
        else
            ws.documentFiles().spdCreateClick();
        if (modelReplaceAllowed(QStringLiteral("                 Сохранить файл?"))) {
            m.rows.clear();
            m.file.clear();
            m.base.clear();
            m.draft = draft;
            m.dirty = false;
        }
    }
    void exportWorkbook() {
        shell.opened.clear();
        m.base = folderBase();
        const QString book = m.base;  // an estimate's workbook is named after the base itself
        const bool existed = QFileInfo::exists(book);
        ws.exportCommands().spdExcelClick();
        // The export writes the document into the working base, and that lists a saved file in
        // the journal again.
        if (m.files.contains(m.file))
            m.entries.insert(m.file);
        if (existed) {
            expect(QStringLiteral("Экспорт в формат Excel|Файл «") + QFileInfo(book).fileName());
            if (messages.replaceAnswer != Answer::Yes)
                return;
        }
        EXPECT_EQ(shell.opened, QStringList{book}) << "the workbook written and shown";
        if (book.startsWith(docs() + QLatin1Char('/')))
            m.workbooks.insert(book);
    }
    void openFromFileManager(const QString& path) {
        wiring()->openDocument(path);
        if (modelReplaceAllowed(QStringLiteral("Сохранить файл?")))
            modelOpen(path);
    }
    void autosave() {
        if (form.autosaveTick)
            form.autosaveTick();
        ws.docFiles().waitAutosave();
        QCoreApplication::processEvents();
    }
    QString anyFile() { return m.files.isEmpty() ? QString() : m.files.keys().value(pick(int(m.files.size()))); }
    // An entry "Мои документы" lists on its documents page (drafts have a page of their own).
    QString anyEntry() {
        QStringList listed;
        for (const QString& e : m.entries)
            if (!m.drafts.value(e))
                listed << e;
        return listed.isEmpty() ? QString() : sorted(listed).value(pick(int(listed.size())));
    }

    void step(int stepNo) {
        const Answer answers[] = {Answer::Yes, Answer::No, Answer::Cancel};
        const Answer save = answers[pick(3)];
        const Answer replace = pick(2) ? Answer::Yes : Answer::No;
        begin(plannedDialog(), save, replace);
        QString what;
        const int k = pick(100);
        if (k < 30) {
            what = QStringLiteral("add a row");
            addRow();
        } else if (k < 40) {
            what = QStringLiteral("Сохранить");
            this->save();
        } else if (k < 55) {
            what = QStringLiteral("Сохранить как");
            saveAs();
        } else if (k < 60) {
            what = QStringLiteral("Создать документ");
            create(false);
        } else if (k < 63) {
            what = QStringLiteral("Создать черновик");
            create(true);
        } else if (k < 68) {
            what = QStringLiteral("Экспорт в формат Excel");
            exportWorkbook();
        } else if (k < 78) {
            what = QStringLiteral("Мои документы: Открыть документ");
            if (const QString path = anyEntry(); !path.isEmpty())
                openFromJournal(path);
        } else if (k < 84) {
            what = QStringLiteral("Последние");
            openFromRecent(-1);
        } else if (k < 90) {
            what = QStringLiteral("file manager");
            if (const QString path = anyFile(); !path.isEmpty())
                openFromFileManager(path);
        } else if (k < 94) {
            what = QStringLiteral("Мои документы: Удалить запись");
            if (const QString path = anyEntry(); !path.isEmpty())
                deleteFromJournal(path);
        } else {
            what = QStringLiteral("autosave");
            autosave();
        }
        SCOPED_TRACE(QStringLiteral("step %1: %2").arg(stepNo).arg(what).toStdString());
        judge();
    }

    void inJournal(const std::function<void(vort::journal::TMyDocuments&)>& body) {
        bool ran = false;
        QTimer::singleShot(0, &form, [&] {
            vort::journal::TMyDocuments* j = ws.journal()->journal;
            if (j) {
                body(*j);
                ran = true;
                if (ws.journal()->journal)
                    j->window()->close();
            }
        });
        ws.journal()->spdMyDoc->trigger();
        EXPECT_TRUE(ran);
    }
    int rowOf(vort::journal::TMyDocuments& j, const QString& path) {
        for (int i = 0; i < j.listing().rows.size(); ++i)
            if (j.listing().rows[i].filename == path)
                return i;
        return -1;
    }

    void openFromJournal(const QString& path) {
        bool found = false;
        inJournal([&](vort::journal::TMyDocuments& j) {
            const int at = rowOf(j, path);
            if (at < 0)
                return;
            found = true;
            j.selectRow(at);
            j.ToolOpenClick();
        });
        EXPECT_TRUE(found) << "no entry for " << path.toStdString();
        // The entry that is open already is neither asked about nor read again.
        if (found && path != m.file && modelReplaceAllowed(QStringLiteral("Сохранить файл?")))
            modelOpen(path);
    }

    // An item of "Последние": the one naming path, or any (empty path).
    void openFromRecent(const QString& path) {
        QMenu* recent = form.findChild<QMenu*>(QStringLiteral("MLastDoc"));
        ASSERT_TRUE(recent);
        QAction* item = nullptr;
        QString itemPath;
        const QList<QAction*> items = recent->actions();
        for (int i = 0; i < items.size(); ++i) {
            const QString p = QString(items[i]->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
            if (p == path || (path.isEmpty() && i == pickedRecent_ % items.size())) {
                item = items[i];
                itemPath = p;
            }
        }
        if (!item) {
            EXPECT_TRUE(path.isEmpty()) << "not in the recent list: " << path.toStdString();
            return;
        }
        ASSERT_TRUE(m.files.contains(itemPath)) << itemPath.toStdString();
        item->trigger();
        if (modelReplaceAllowed(QStringLiteral("Сохранить файл?")))
            modelOpen(itemPath);
    }
    void openFromRecent(int) {
        pickedRecent_ = pick(10);
        openFromRecent(QString());
    }
    int pickedRecent_ = 0;

    void deleteFromJournal(const QString& path) {
        inJournal([&](vort::journal::TMyDocuments& j) {
            const int at = rowOf(j, path);
            if (at < 0)
                return;
            j.selectRow(at);
            j.NDeleteClick();
        });
        expect(QStringLiteral("Удаление|Удалить запись от "));
        m.entries.remove(path);
    }

    // ---- the judge

    void judge() {
        // The boxes shown are the ones the model expects, in order.
        QStringList shown;
        for (const auto& s : messages.shown)
            shown << s.caption + QLatin1Char('|') + s.text;
        bool same = shown.size() == expected_.size();
        for (int i = 0; same && i < shown.size(); ++i)
            same = shown[i].contains(expected_[i]);
        EXPECT_TRUE(same) << "shown: " << shown.join(QStringLiteral(" / ")).toStdString()
                          << "\nexpected: " << expected_.join(QStringLiteral(" / ")).toStdString();
        EXPECT_EQ(dialogs.unplanned, 0);
        EXPECT_EQ(dialogs.seen, dialogsExpected_) << "save dialogs shown";

        // The window and the open document's owner.
        const TOpenDocument& doc = state.document();
        EXPECT_EQ(doc.fileName().toStdString(), m.file.toStdString());
        EXPECT_EQ(doc.baseName().toStdString(), m.base.toStdString());
        EXPECT_EQ(doc.isDraft(), m.draft);
        EXPECT_FALSE(doc.isLoading()) << "loading after the command ended";
        EXPECT_FALSE(doc.isAutosavePaused());
        EXPECT_EQ(form.spdSave->isEnabled(), m.dirty) << "unsaved edits shown by the save button";
        EXPECT_EQ(windowRows(), m.rows);
        QString name = m.file.isEmpty() ? (m.draft ? QStringLiteral("Новый черновик") : QStringLiteral("Новый документ"))
                                        : QFileInfo(m.file).fileName().trimmed();
        if (name.endsWith(QStringLiteral(".sim"), Qt::CaseInsensitive))
            name.chop(4);
        EXPECT_EQ(form.windowHandle()->title().toStdString(),
                  ((m.dirty ? QStringLiteral("*") : QString()) + name + QStringLiteral(" — Ворт-Смета " VORT_VERSION))
                      .toStdString());
        const QModelIndex current = ws.estimatePage()->StringGridDoc->currentIndex();
        if (current.isValid())
            EXPECT_EQ(ws.docState().CurDocRow, TDocGridModel::gridRow(current.row())) << "the cursor the commands use";

        // Every file and the journal, read from outside.
        const QJsonObject r = reader.ask(m.files.keys(), module.FDConnectionMyDoc.fileName(), docs());
        ASSERT_FALSE(r.isEmpty()) << "the reader did not answer";
        const QJsonObject files = r.value("files").toObject();
        for (auto it = m.files.cbegin(); it != m.files.cend(); ++it) {
            QStringList got;
            for (const QJsonValue& v : files.value(it.key()).toArray())
                got << v.toString();
            EXPECT_EQ(sorted(got), it.value()) << it.key().toStdString() << " "
                                               << files.value(it.key()).toString().toStdString();
        }
        QStringList disk;
        for (const QJsonValue& v : r.value("disk").toArray())
            disk << v.toString();
        QStringList expectedDisk = m.files.keys();
        for (const QString& book : m.workbooks)
            expectedDisk << book;
        EXPECT_EQ(sorted(disk).join(QLatin1Char('\n')).toStdString(), sorted(expectedDisk).join(QLatin1Char('\n')).toStdString())
            << "files in the documents folder";
        QStringList journal;
        for (const QJsonValue& v : r.value("journal").toArray())
            journal << v.toString();
        EXPECT_EQ(QSet<QString>(journal.cbegin(), journal.cend()).size(), journal.size())
            << "a file listed twice: " << journal.join(QStringLiteral(" / ")).toStdString();
        const QList<QString> entries = m.entries.values();
        EXPECT_EQ(sorted(journal).join(QLatin1Char('\n')).toStdString(), sorted(entries).join(QLatin1Char('\n')).toStdString());
        for (const QString& f : journal)
            EXPECT_TRUE(QFileInfo::exists(f)) << "entry of a missing file " << f.toStdString();
    }
};

// The cases the walk found, each in every command that puts another document in the window:
// a save as over a file of the program's proposal, a document replaced while it has edits.
TEST(DocFilesWalk, EveryCommandThatReplacesTheDocumentAsksFirst) {
    enum Command { Journal, Recent, FileManager };
    for (const Command command : {Journal, Recent, FileManager}) {
        SCOPED_TRACE(int(command));
        Walk w(1);
        ASSERT_TRUE(w.reader.ok);
        const DialogAnswer proposal{DialogAnswer::Proposal, {}};
        // X (row A) and Y (row B), both under the program's proposal: the second asks.
        w.begin(proposal, Answer::No, Answer::Yes);
        w.addRow();
        w.saveAs();
        w.judge();
        const QString proposed = w.m.file;
        w.begin(proposal, Answer::No, Answer::No);
        w.create(false);
        w.addRow();
        w.saveAs();
        w.judge();
        EXPECT_TRUE(w.state.document().fileName().isEmpty());
        w.begin({DialogAnswer::Typed, QStringLiteral("Y")}, Answer::No, Answer::No);
        w.saveAs();
        w.judge();
        const QString y = w.m.file;
        for (const Answer answer : {Answer::Cancel, Answer::No, Answer::Yes}) {
            SCOPED_TRACE(int(answer));
            // X open with a row added; then Y is asked for.
            w.begin(proposal, Answer::No, Answer::No);
            w.openFromFileManager(proposed);
            w.addRow();
            w.judge();
            w.begin(proposal, answer, Answer::No);
            switch (command) {
            case Journal:
                w.openFromJournal(y);
                break;
            case Recent:
                w.openFromRecent(y);
                break;
            case FileManager:
                w.openFromFileManager(y);
                break;
            }
            w.judge();
            EXPECT_EQ(w.messages.count(QStringLiteral("Сохранить файл?")), 1);
            EXPECT_EQ(w.state.document().fileName(), answer == Answer::Cancel ? proposed : y);
        }
    }
}

// VORT_DOCFILES_SEEDS runs more seeds (and VORT_DOCFILES_STEPS more steps each).
TEST(DocFilesWalk, SavesOpensAndTheJournalAgreeWithTheModel) {
    const int seeds = qEnvironmentVariableIsSet("VORT_DOCFILES_SEEDS") ? qEnvironmentVariableIntValue("VORT_DOCFILES_SEEDS")
                                                                      : 10;
    const int steps = qEnvironmentVariableIsSet("VORT_DOCFILES_STEPS") ? qEnvironmentVariableIntValue("VORT_DOCFILES_STEPS")
                                                                      : 100;
    for (int s = 0; s < seeds; ++s) {
        const unsigned seed = 20261217u + unsigned(s);
        SCOPED_TRACE(seed);
        Walk w(seed);
        ASSERT_TRUE(w.reader.ok);
        w.judge();
        for (int i = 0; i < steps && !::testing::Test::HasFailure(); ++i)
            w.step(i);
    }
}

} // namespace
