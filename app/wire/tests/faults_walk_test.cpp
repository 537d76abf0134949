// The machine failing under the program, worked as a user works: a seeded random walk of the
// whole window over rows added, "Сохранить", "Сохранить как...", autosave ticks, the workbook,
// PDF and preview commands, the cash book and the journal, while at random steps the home's disk,
// the documents folder's disk or the private folder fills up, goes read-only or is renamed away,
// and later comes back. Each seed runs in a child process of its own, in a mount namespace of its
// own (unshare -m, as root) where the three places are small tmpfs mounts. Judged from outside:
// the program never dies; no file under a final name is torn (Python's sqlite3, zipfile, the PDF's
// own marks and pdftotext); no row typed leaves the window unsaid; once the fault is lifted every
// base passes integrity_check, the sealed cash base opens with an independent AES-GCM reader, and
// one "Сохранить" writes every row the user typed.
#include "app/AccountKeyStore.h"
#include "app/Form1_f.h"
#include "app/wire/Workspace.h"
#include "app/wire/tests/WalkFixture.h"
#include "dbstore/ModuleSQL_m.h"
#include "estimate/DocGrid.h"
#include "estimate/files/DocFiles.h"
#include "estimate/ui/DocGridModel.h"
#include "estimate/ui/DocGridView.h"
#include "estimate/ui/EstimatePage.h"
#include "parties/journal/ui/JournalWiring.h"
#include "parties/journal/ui/MyDocuments_frame.h"
#include "platform/ui/Dynamic_Form_f.h"
#include "dbstore/Settings.h"
#include "dbstore/SettingKeys.h"
#include "platform/RuntimeDir.h"
#include "platform/Services.h"
#include "platform/tests/KillRun.h"
#include "platform/tests/TestSupport.h"
#include "stock/cash/ui/KassaWiring.h"
#include "workbook/ui/FCustomPreview_f.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/mount.h>
#include <unistd.h>

namespace {

using vort::Answer;
using vort::test::waitFor;

const QString kKey = QStringLiteral("ключ-обхода-7");

// Every box the program shows, answered as a user answers: Yes to replacing a file the user
// chose, Ok to the rest; any other question is a fault of the walk's model and recorded.
struct FaultMessages : vort::IMessageService {
    QStringList shown;  // caption | text
    Answer show(const QString& caption, const QString& text, vort::Icon, vort::Buttons buttons) override {
        shown << caption + QLatin1Char('|') + text;
        if (text.contains(QStringLiteral("уже существует")))
            return Answer::Yes;
        if (buttons == vort::Buttons::YesNoCancel)
            return Answer::No;
        if (buttons == vort::Buttons::YesNo)
            return Answer::No;
        return Answer::Ok;
    }
};

// The judge: Python reading what the program wrote.
const char* kJudgeScript = R"PY(
import hashlib, json, os, re, sqlite3, subprocess, sys, tempfile, urllib.parse, zipfile
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
TEMP = re.compile(r"\.~[1-9][0-9]*-[0-9a-z]{13}\.tmp(-journal|-wal|-shm)?$")
def ro(p):
    c = sqlite3.connect("file:" + urllib.parse.quote(p) + "?mode=ro", uri=True)
    # The settings store's own collation, as the program registers it.
    c.create_collation("systemnocase", lambda a, b: (a.lower() > b.lower()) - (a.lower() < b.lower()))
    return c
def base_ok(p):
    c = ro(p)
    try:
        return c.execute("PRAGMA integrity_check").fetchone()[0]
    finally:
        c.close()
def unseal(p, key):
    data = open(p, "rb").read()
    if not data.startswith(b"VORTENC1"):
        return None
    head, salt, nonce = data[:36], data[8:24], data[24:36]
    k = hashlib.pbkdf2_hmac("sha256", key.encode(), salt, 100000, 32)
    plain = AESGCM(k).decrypt(nonce, data[36:], head)
    fd, tmp = tempfile.mkstemp(suffix=".db")
    os.write(fd, plain)
    os.close(fd)
    return tmp
def judge(p, q):
    name = os.path.basename(p)
    low = name.lower()
    if TEMP.search(name) or low.endswith(("-journal", "-wal", "-shm")) or name == ".filler":
        return None
    with open(p, "rb") as f:
        head = f.read(16)
    if low.endswith(".pdf"):
        with open(p, "rb") as f:
            data = f.read()
        if not data.startswith(b"%PDF-") or not data.rstrip().endswith(b"%%EOF"):
            return "torn PDF (%d bytes)" % len(data)
        if q.get("pdftotext"):
            r = subprocess.run(["pdftotext", p, "-"], capture_output=True)
            if r.returncode != 0:
                return "pdftotext: " + r.stderr.decode(errors="replace")[:200]
        return None
    if low.endswith(".xlsx"):
        try:
            z = zipfile.ZipFile(p)
            bad = z.testzip()
            if bad is not None or "[Content_Types].xml" not in z.namelist():
                return "torn workbook"
        except Exception as e:
            return "torn workbook: %s" % e
        return None
    if head.startswith(b"VORTENC1"):
        try:
            tmp = unseal(p, q["key"])
        except Exception as e:
            return "sealed base does not open: %s" % e
        try:
            r = base_ok(tmp)
        finally:
            os.remove(tmp)
        return None if r == "ok" else "sealed base: " + r
    if head.startswith(b"SQLite format 3"):
        if not q.get("bases") and not low.endswith(".sim"):
            return None
        try:
            r = base_ok(p)
        except Exception as e:
            return "base does not open: %s" % e
        return None if r == "ok" else r
    if low.endswith((".sim", ".db")) and q.get("bases"):
        return "not a base (%d bytes)" % os.path.getsize(p)
    return None
for line in sys.stdin:
    q = json.loads(line)
    out = {"bad": {}, "rows": None, "cash": None}
    for root in q["roots"]:
        for d, dirs, files in os.walk(root):
            for f in files:
                p = os.path.join(d, f)
                try:
                    why = judge(p, q)
                except Exception as e:
                    why = "unreadable: %s" % e
                if why:
                    out["bad"][p] = why
    if q.get("rows"):
        try:
            c = ro(q["rows"])
            out["rows"] = sorted(r[0] for r in c.execute("SELECT nameras FROM smeta ORDER BY rowid") if r[0] and r[0].startswith("Строка "))
            c.close()
        except Exception as e:
            out["rows"] = "unreadable: %s" % e
    if q.get("cash"):
        try:
            tmp = unseal(q["cash"], q["key"])
            c = ro(tmp) if tmp else ro(q["cash"])
            out["cash"] = sorted(r[0] for r in c.execute("SELECT incoming FROM cash ORDER BY rowid") if r[0])
            c.close()
            if tmp:
                os.remove(tmp)
        except Exception as e:
            out["cash"] = "unreadable: %s" % e
    print(json.dumps(out, ensure_ascii=False), flush=True)
)PY";

enum class Place { Home, Docs, Private };
enum class Kind { Full, ReadOnly, Gone };

const char* placeName(Place p) {
    return p == Place::Home ? "home" : p == Place::Docs ? "docs" : "private";
}
const char* kindName(Kind k) {
    return k == Kind::Full ? "full" : k == Kind::ReadOnly ? "readonly" : "gone";
}

// One fault at a time on one of the three places, made and lifted as the machine would.
struct Fault {
    Place place;
    Kind kind;
    QString mount, folder;  // the place's disk and the folder a rename takes away
};

bool fillUp(const QString& mount) {
    const int fd = ::open(QFile::encodeName(mount + QStringLiteral("/.filler")).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(1 << 16, '\0');
    for (;;) {
        const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    // The last few bytes too.
    while (::write(fd, block.constData(), 1) == 1) {
    }
    ::close(fd);
    return true;
}

bool makeFault(const Fault& f, QString* why) {
    const QByteArray m = QFile::encodeName(f.mount);
    switch (f.kind) {
    case Kind::Full:
        return fillUp(f.mount);
    case Kind::ReadOnly:
        // A read-only mount over the disk: what is opened from now on cannot be written.
        if (::mount(m.constData(), m.constData(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, m.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            *why = QString::fromUtf8(strerror(errno));
            return false;
        }
        return true;
    case Kind::Gone:
        if (::rename(QFile::encodeName(f.folder).constData(), QFile::encodeName(f.folder + QStringLiteral(".away")).constData()) != 0) {
            *why = QString::fromUtf8(strerror(errno));
            return false;
        }
        return true;
    }
    return false;
}

// Lifts the fault; what the program put in place of a folder that was gone is reported.
bool liftFault(const Fault& f, QString* why) {
    switch (f.kind) {
    case Kind::Full:
        return ::unlink(QFile::encodeName(f.mount + QStringLiteral("/.filler")).constData()) == 0;
    case Kind::ReadOnly:
        return ::umount2(QFile::encodeName(f.mount).constData(), MNT_DETACH) == 0;
    case Kind::Gone: {
        if (QFileInfo::exists(f.folder)) {
            QStringList made;
            QDirIterator it(f.folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (it.hasNext())
                made << it.next().mid(f.folder.size());
            *why = QStringLiteral("the program made \"%1\" again while it was gone: %2").arg(f.folder, made.join(u' '));
            ::rename(QFile::encodeName(f.folder).constData(),
                     QFile::encodeName(f.folder + QStringLiteral(".made-again")).constData());
        }
        return ::rename(QFile::encodeName(f.folder + QStringLiteral(".away")).constData(),
                        QFile::encodeName(f.folder).constData()) == 0;
    }
    }
    return false;
}

// Words of a library or SQL that must not reach the user (paths taken out first).
bool rawText(const QString& box) {
    QString text = box;
    text.remove(QRegularExpression(QStringLiteral("[\"«]?/[^\"»\\n]*[\"»]?")));
    static const QRegularExpression raw(
        QStringLiteral("\\b(database|disk|unable|malformed|SQL|INSERT|SELECT|UPDATE|DELETE|error|file|No such|"
                       "Permission|Read-only|space)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return raw.match(text).hasMatch();
}

QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

struct Walk {
    QString root = qEnvironmentVariable("VORT_FAULTS_ROOT");
    QString homeMount = root + QStringLiteral("/homedisk"), docsMount = root + QStringLiteral("/docsdisk"),
            runMount = root + QStringLiteral("/rundisk");
    QString home = homeMount + QStringLiteral("/Ворт-Смета"), docs = docsMount + QStringLiteral("/Сметы");
    TMainState state;
    TModuleSQL module{home};
    FaultMessages messages;
    vort::RecordingShell shell;
    FixedAccountKey keys{kKey};
    TForm1 form{state, module, messages, keys, TStartArgs{home, {}}};
    std::unique_ptr<TWorkspace> ws;
    vort::test::DialogDriver dialogs;
    vort::test::PythonReader judge{kJudgeScript};
    std::mt19937 rnd;
    int rowNo = 0, cashNo = 0;
    QStringList rows;        // every row the user typed that the window kept
    QStringList cashStored;  // every incoming amount the cash book took without a word
    std::optional<Fault> fault;
    QString privateFolder;

    explicit Walk(unsigned seed) : rnd(seed) {
        dialogs.acceptUnplanned = true;  // every save dialog takes the program's own proposal
        QDir().mkpath(docs);
        // The documents folder on a disk of its own, as the settings name it.
        {
            QDir().mkpath(home);
            TAppSettings::of(home)->set(setting::documentsFolder, docs);
        }
        ws = std::make_unique<TWorkspace>(form, messages, shell);
        form.resize(1366, 768);
        form.show();
        EXPECT_TRUE(waitFor([&] { return state.StartupDone; }));
        EXPECT_TRUE(judge.ok) << "/usr/bin/python3 is needed to judge the files";
        EXPECT_EQ(state.DocumentsDir, docs);
        privateFolder = vort::runtimedir::path();
        EXPECT_TRUE(privateFolder.startsWith(runMount)) << privateFolder.toStdString();
        // A customer and an object of the cash book to book against.
        vort::SqlDb& cash = module.FDConnectionCash.db();
        cash.exec(QStringLiteral("INSERT INTO customer (fio) VALUES ('Иванов И. И.')"));
        cash.exec(QStringLiteral("INSERT INTO Object (fio, object) VALUES ('Иванов И. И.', 'Квартира')"));
        ws->preview()->PdfDialogHook = [](const QString& initial, const QString& name) {
            return QDir(initial).filePath(name);
        };
        ws->kassa()->shown = [this](::TKassaBook* f) { bookIncoming(*f); };
    }
    ~Walk() {
        if (fault) {
            QString why;
            liftFault(*fault, &why);
        }
        form.close();
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rnd); }
    QAction* action(const char* name) { return form.findChild<QAction*>(QString::fromUtf8(name)); }

    QStringList windowRows() {
        QStringList out;
        const TDocGrid& g = ws->grid();
        for (int r = 0; r < g.rowCount(); ++r)
            if (g.cell(TDocGrid::ColName, r).startsWith(QStringLiteral("Строка ")))
                out << g.cell(TDocGrid::ColName, r);
        return sorted(out);
    }

    // ---- the user's steps

    void addRow() {
        TEstimatePage* page = ws->estimatePage();
        page->ToolAddRowDoc->trigger();
        const QString name = QStringLiteral("Строка %1").arg(++rowNo);
        auto* gm = page->StringGridDoc->docModel();
        gm->setData(gm->index(TDocGridModel::viewRow(ws->grid().lastRow()), TDocGrid::ColName), name, Qt::EditRole);
        if (windowRows().contains(name))
            rows = sorted(rows << name);
        else
            EXPECT_FALSE(messages.shown.isEmpty()) << "a typed row was dropped without a word";
    }
    void save() { action("spdSave")->trigger(); }
    void saveAs() { action("spdSaveKak")->trigger(); }
    void autosave() {
        if (form.autosaveTick)
            form.autosaveTick();
        ws->docFiles().waitAutosave();
        QCoreApplication::processEvents();
    }
    void excel() { action("spdExcel")->trigger(); }
    void pdf() {
        vort::sheet::TFCustomPreview* p = ws->preview();
        const int before = p->pdfJobsStarted();
        bool ended = false;
        auto c = QObject::connect(p, &vort::sheet::TFCustomPreview::pdfJobFinished,
                                  [&](int job, bool, const QString&) { ended = ended || job > before; });
        action("spdPDF")->trigger();
        if (p->pdfJobsStarted() > before)
            EXPECT_TRUE(waitFor([&] { return ended; })) << "the PDF job did not end";
        QCoreApplication::processEvents();
        QObject::disconnect(c);
    }
    void preview() {
        vort::sheet::TFCustomPreview* p = ws->preview();
        QTimer closer;
        closer.setInterval(10);
        QObject::connect(&closer, &QTimer::timeout, [p] {
            if (p->isVisible())
                p->reject();
        });
        closer.start();
        action("spdPreView")->trigger();
    }
    void bookIncoming(::TKassaBook& f) {
        vort::stock::cash::TCashBook& b = f.book();
        if (!b.ListBox1.isEmpty()) {
            b.chooseCustomer(0);
            if (!b.ListBox2.isEmpty())
                b.chooseObject(0);
            const qsizetype boxes = messages.shown.size();
            b.addEntry();
            const QString amount = QStringLiteral("%1,00").arg(1000 + ++cashNo);
            b.GridRashodEditCellDone(b.Row, vort::stock::cash::ColIncoming, amount);
            if (messages.shown.size() == boxes)
                cashStored = sorted(cashStored << amount);
        }
        QTimer::singleShot(0, ws->kassa(), [k = ws->kassa()] {
            if (k->ActiveHost)
                k->ActiveHost->close();
        });
    }
    void cashBook() { ws->kassa()->spdKassaBook->trigger(); }
    void journal() {
        QTimer::singleShot(0, &form, [this] {
            if (vort::journal::TMyDocuments* j = ws->journal()->journal)
                j->window()->close();
        });
        ws->journal()->spdMyDoc->trigger();
    }

    // ---- faults

    Fault choose() {
        const Place place = Place(pick(3));
        const Kind kind = Kind(pick(3));
        Fault f{place, kind, {}, {}};
        switch (place) {
        case Place::Home:
            f.mount = homeMount;
            f.folder = home;
            break;
        case Place::Docs:
            f.mount = docsMount;
            f.folder = docs;
            break;
        case Place::Private:
            f.mount = runMount;
            f.folder = privateFolder;
            break;
        }
        return f;
    }

    // Where the files are now (a folder renamed away is read where it went).
    QStringList roots() const {
        QStringList out;
        for (const QString& folder : {home, docs, privateFolder}) {
            const QString away = folder + QStringLiteral(".away");
            out << (fault && fault->kind == Kind::Gone && fault->folder == folder ? away : folder);
        }
        return out;
    }

    // No file under a final name is torn, at any step.
    void judgeFiles(bool bases, bool pdftotext) {
        QJsonObject q{{"roots", QJsonArray::fromStringList(roots())}, {"key", kKey}, {"bases", bases},
                      {"pdftotext", pdftotext}};
        const QJsonObject r = judge.ask(q, 120000);
        ASSERT_FALSE(r.isEmpty()) << "the judge did not answer";
        const QJsonObject bad = r.value("bad").toObject();
        for (auto it = bad.begin(); it != bad.end(); ++it)
            ADD_FAILURE() << it.key().toStdString() << ": " << it.value().toString().toStdString();
    }

    // The fault is lifted: one "Сохранить" writes every row typed, and the bases are whole.
    void liftAndSave() {
        QString why;
        const bool lifted = liftFault(*fault, &why);
        EXPECT_TRUE(why.isEmpty()) << why.toStdString();
        ASSERT_TRUE(lifted) << "the fault could not be lifted";
        fault.reset();
        messages.shown.clear();
        EXPECT_EQ(windowRows(), rows) << "rows typed are no longer in the window";
        if (form.spdSave->isEnabled())
            save();
        EXPECT_TRUE(messages.shown.isEmpty()) << "after the fault: " << messages.shown.join(" / ").toStdString();
        EXPECT_FALSE(form.spdSave->isEnabled()) << "the save after the fault did not happen";
        if (!state.DocFileName.isEmpty()) {
            QJsonObject q{{"roots", QJsonArray()}, {"rows", state.DocFileName}, {"key", kKey}};
            const QJsonObject r = judge.ask(q);
            QStringList got;
            for (const QJsonValue& v : r.value("rows").toArray())
                got << v.toString();
            EXPECT_EQ(got, rows) << "the document file " << state.DocFileName.toStdString() << " "
                                 << r.value("rows").toString().toStdString();
        }
        judgeFiles(true, false);
        judgeCash();
    }

    // The movements the cash book took are in its base (the plain working copy while connected).
    void judgeCash() {
        const QString work = module.FDConnectionCash.fileName();
        QJsonObject q{{"roots", QJsonArray()}, {"cash", work}, {"key", kKey}};
        const QJsonObject r = judge.ask(q);
        QStringList got;
        for (const QJsonValue& v : r.value("cash").toArray())
            got << v.toString();
        for (const QString& a : std::as_const(cashStored))
            EXPECT_TRUE(got.contains(a)) << "movement " << a.toStdString() << " lost; "
                                         << r.value("cash").toString().toStdString();
    }

    void step(int no) {
        messages.shown.clear();
        QString what;
        const int k = pick(100);
        if (k < 28) {
            what = QStringLiteral("row");
            addRow();
        } else if (k < 38) {
            what = QStringLiteral("Сохранить");
            save();
        } else if (k < 43) {
            what = QStringLiteral("Сохранить как");
            saveAs();
        } else if (k < 50) {
            what = QStringLiteral("autosave");
            autosave();
        } else if (k < 57) {
            what = QStringLiteral("Excel");
            excel();
        } else if (k < 64) {
            what = QStringLiteral("PDF");
            pdf();
        } else if (k < 68) {
            what = QStringLiteral("preview");
            preview();
        } else if (k < 74) {
            what = QStringLiteral("cash book");
            cashBook();
        } else if (k < 78) {
            what = QStringLiteral("journal");
            journal();
        } else if (!fault) {
            const Fault f = choose();
            what = QStringLiteral("fault %1 %2").arg(QString::fromUtf8(placeName(f.place)), QString::fromUtf8(kindName(f.kind)));
            QString why;
            if (makeFault(f, &why))
                fault = f;
            else
                ADD_FAILURE() << what.toStdString() << ": " << why.toStdString();
        } else {
            what = QStringLiteral("lift %1 %2 and save").arg(QString::fromUtf8(placeName(fault->place)),
                                                             QString::fromUtf8(kindName(fault->kind)));
            vort::test::announceStep(qPrintable(QStringLiteral("%1:%2").arg(no).arg(what).replace(u' ', u'_')));
            liftAndSave();
            return;
        }
        vort::test::announceStep(qPrintable(QStringLiteral("%1:%2").arg(no).arg(what).replace(u' ', u'_')));
        SCOPED_TRACE(QStringLiteral("step %1: %2").arg(no).arg(what).toStdString());
        for (const QString& box : std::as_const(messages.shown)) {
            EXPECT_FALSE(rawText(box)) << "a library's text in a box: " << box.toStdString();
            EXPECT_FALSE(box.contains(QStringLiteral("изменён другой программой"))) << box.toStdString();
        }
        const QStringList shown = windowRows();
        for (const QString& r : std::as_const(rows))
            EXPECT_TRUE(shown.contains(r)) << r.toStdString() << " typed is no longer in the window";
        judgeFiles(false, false);
    }
};

} // namespace

// Run by the test below in a mount namespace of its own.
TEST(FaultWalk, ChildOneSeed) {
    if (qEnvironmentVariable("VORT_FAULTS_ROOT").isEmpty())
        GTEST_SKIP() << "run by TheProgramOutlivesFailingDisksAndLosesNothing";
    const unsigned seed = qEnvironmentVariableIntValue("VORT_FAULTS_SEED");
    const int steps = qEnvironmentVariableIsSet("VORT_FAULTS_STEPS") ? qEnvironmentVariableIntValue("VORT_FAULTS_STEPS") : 40;
    Walk w(seed);
    for (int i = 0; i < steps && !::testing::Test::HasFailure(); ++i) {
        SCOPED_TRACE(i);
        w.step(i);
    }
    if (w.fault)
        w.liftAndSave();
    w.judgeFiles(true, true);
    vort::test::announceStep("done");
}

// VORT_FAULTS_SEEDS runs more seeds (and VORT_FAULTS_STEPS more steps each).
TEST(FaultWalk, TheProgramOutlivesFailingDisksAndLosesNothing) {
    const int seeds = qEnvironmentVariableIsSet("VORT_FAULTS_SEEDS") ? qEnvironmentVariableIntValue("VORT_FAULTS_SEEDS") : 20;
    for (int s = 0; s < seeds; ++s) {
        const unsigned seed = 71000u + unsigned(s);
        SCOPED_TRACE(seed);
        vort::test::TempDir root;
        const QString script = QStringLiteral(
                                   "cd '%1' || exit 96\n"
                                   "mkdir -p homedisk docsdisk rundisk || exit 96\n"
                                   "mount -t tmpfs -o size=48m tmpfs homedisk || exit 97\n"
                                   "mount -t tmpfs -o size=16m tmpfs docsdisk || exit 97\n"
                                   "mount -t tmpfs -o size=8m,mode=0700 tmpfs rundisk || exit 97\n")
                                   .arg(root.path());
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VORT_FAULTS_ROOT"), root.path());
        env.insert(QStringLiteral("VORT_FAULTS_SEED"), QString::number(seed));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.file(QStringLiteral("rundisk")));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList wrapper = vort::test::inMountNamespace(script);
        child.start(wrapper[0], wrapper.mid(1) + QStringList{QCoreApplication::applicationFilePath(),
                                                             QStringLiteral("--gtest_filter=FaultWalk.ChildOneSeed")});
        ASSERT_TRUE(child.waitForStarted(10000));
        child.waitForFinished(600000);
        const QString out = QString::fromUtf8(child.readAll());
        const bool ok = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && out.contains("@@step done");
        EXPECT_TRUE(ok) << "seed " << seed << " exit " << child.exitCode() << "\n" << out.right(6000).toStdString();
    }
}
