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
#include "app/Translations.h"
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
#include "platform/ui/QtServices.h"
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
using vort::test::asUser;
using vort::test::waitFor;

const QString kKey = QStringLiteral("ключ-обхода-7");

// Every box the program shows goes through here (recorded) to a real modal box, which the
// walk's driver answers with the box's own default button, as a user pressing Return does.
struct FaultMessages : vort::IMessageService {
    vort::QtMessageService real;
    QStringList shown;   // caption | text
    QStringList errors;  // the texts of error and warning boxes
    Answer show(const QString& caption, const QString& text, vort::Icon icon, vort::Buttons buttons) override {
        shown << caption + QLatin1Char('|') + text;
        if (icon == vort::Icon::Error || icon == vort::Icon::Warning)
            errors << text;
        return real.show(caption, text, icon, buttons);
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
            out["rows"] = [r[0] for r in c.execute("SELECT nameras FROM smeta ORDER BY rowid") if r[0] and r[0].startswith("Строка ")]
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
    unsigned seed;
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
    vort::test::StepBound bound{std::chrono::seconds(
        qEnvironmentVariableIsSet("VORT_FAULTS_STEP_SECONDS") ? qEnvironmentVariableIntValue("VORT_FAULTS_STEP_SECONDS") : 60)};
    vort::test::DialogDriver dialogs;
    vort::test::PythonReader judge{kJudgeScript};
    std::mt19937 rnd;
    int rowNo = 0, editNo = 0, cashNo = 0;
    QStringList rows;        // the document's typed rows as the user left them, in order
    QStringList cashStored;  // every incoming amount the cash book took without a word
    std::optional<Fault> fault;
    QString privateFolder;

    explicit Walk(unsigned s) : seed(s), rnd(s) {
        dialogs.acceptUnplanned = true;  // every save dialog takes the program's own proposal
        dialogs.replaceFiles = true;
        // Qt's own boxes and dialogs in Russian, as the program has them.
        EXPECT_TRUE(installRussianLocale(*qApp)) << "qtbase_ru.qm (qt6-translations-l10n) is missing";
        dialogs.onTop = [this](const QString& w) { bound.onTop(w); };
        dialogs.other = [this](QWidget* w) { return answerWindow(w); };
        bound.begin(QStringLiteral("seed %1 start").arg(seed));
        QDir().mkpath(docs);
        // The documents folder on a disk of its own, as the settings name it.
        {
            QDir().mkpath(home);
            TAppSettings::of(home)->set(setting::documentsFolder, docs);
        }
        ws = std::make_unique<TWorkspace>(form, messages, shell);
        messages.real.setParent(&form);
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
        bound.end();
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
    void click(const char* name) {
        QAction* a = action(name);
        ASSERT_TRUE(a) << name;
        asUser([a] { a->trigger(); });
    }

    // The typed rows the window shows, in order.
    QStringList windowRows() {
        QStringList out;
        const TDocGrid& g = ws->grid();
        for (int r = 0; r < g.rowCount(); ++r)
            if (g.cell(TDocGrid::ColName, r).startsWith(QStringLiteral("Строка ")))
                out << g.cell(TDocGrid::ColName, r);
        return out;
    }
    int gridRowOf(const QString& name) {
        const TDocGrid& g = ws->grid();
        for (int r = 0; r < g.rowCount(); ++r)
            if (g.cell(TDocGrid::ColName, r) == name)
                return r;
        return -1;
    }
    // The user types a name into a row's cell, as the grid's editor commits it.
    void type(int gridRow, const QString& text) {
        TEstimatePage* page = ws->estimatePage();
        asUser([page, gridRow, text] {
            auto* gm = page->StringGridDoc->docModel();
            gm->setData(gm->index(TDocGridModel::viewRow(gridRow), TDocGrid::ColName), text, Qt::EditRole);
        });
    }

    // ---- the user's steps

    void addRow() {
        click("ToolAddRowDoc");
        const QString name = QStringLiteral("Строка %1").arg(++rowNo);
        type(ws->grid().lastRow(), name);
        if (windowRows().contains(name))
            rows << name;
        else
            EXPECT_FALSE(messages.shown.isEmpty()) << "a typed row was dropped without a word";
    }
    // A row typed before is typed over.
    void editRow() {
        if (rows.isEmpty())
            return addRow();
        const int i = pick(int(rows.size()));
        const int r = gridRowOf(rows[i]);
        ASSERT_GE(r, 0) << rows[i].toStdString() << " is not in the window";
        const QString name = QStringLiteral("Строка %1 (правка %2)").arg(rows[i].section(u' ', 1, 1)).arg(++editNo);
        type(r, name);
        if (ws->grid().cell(TDocGrid::ColName, r) == name)
            rows[i] = name;
        else
            EXPECT_FALSE(messages.shown.isEmpty()) << "a typed change was dropped without a word";
    }
    void save() { click("spdSave"); }
    void saveAs() { click("spdSaveKak"); }
    void autosave() {
        // The autosave timer's tick, delivered as the timer delivers it.
        asUser([this] {
            if (form.autosaveTick)
                form.autosaveTick();
        });
        ws->docFiles().waitAutosave();
        QCoreApplication::processEvents();
    }
    void excel() { click("spdExcel"); }
    void pdf() {
        vort::sheet::TFCustomPreview* p = ws->preview();
        const int before = p->pdfJobsStarted();
        bool ended = false;
        auto c = QObject::connect(p, &vort::sheet::TFCustomPreview::pdfJobFinished,
                                  [&](int job, bool, const QString&) { ended = ended || job > before; });
        click("spdPDF");
        if (p->pdfJobsStarted() > before)
            waitFor([&] { return ended; }, 3600000);  // bounded by the step's time
        QCoreApplication::processEvents();
        QObject::disconnect(c);
    }
    void preview() { click("spdPreView"); }
    void cashBook() { click("spdKassaBook"); }
    void journal() { click("spdMyDoc"); }

    // A window a command opened modally: the cash book gets one receipt typed, the preview, the
    // journal and any other host are looked at and closed, as a user closes them.
    bool answerWindow(QWidget* w) {
        if (auto* p = qobject_cast<vort::sheet::TFCustomPreview*>(w)) {
            QMetaObject::invokeMethod(p, "reject", Qt::QueuedConnection);
            return true;
        }
        auto* host = qobject_cast<TDynamic_Form*>(w);
        if (!host)
            return false;
        QPointer<TDynamic_Form> h(host);
        QMetaObject::invokeMethod(
            qApp,
            [this, h] {
                // Closed after the typing, also when the typing fails.
                struct CloseAfter {
                    QPointer<TDynamic_Form> h;
                    ~CloseAfter() {
                        if (h)
                            QMetaObject::invokeMethod(h, "close", Qt::QueuedConnection);
                    }
                } closeAfter{h};
                if (h && h->objectName() == QStringLiteral("FormKassaBook") && ws->kassa()->ActiveFrame)
                    bookIncoming(*ws->kassa()->ActiveFrame);
            },
            Qt::QueuedConnection);
        return true;
    }
    void bookIncoming(::TKassaBook& f) {
        vort::stock::cash::TCashBook& b = f.book();
        if (b.ListBox1.isEmpty())
            return;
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

    // The fault is lifted: one "Сохранить" writes every row as the user left it, and the bases
    // are whole.
    void liftAndSave() {
        QString why;
        const bool lifted = liftFault(*fault, &why);
        EXPECT_TRUE(why.isEmpty()) << why.toStdString();
        ASSERT_TRUE(lifted) << "the fault could not be lifted";
        fault.reset();
        messages.shown.clear();
        EXPECT_EQ(windowRows(), rows) << "rows typed are no longer in the window as typed";
        if (form.spdSave->isEnabled())
            save();
        EXPECT_TRUE(messages.shown.isEmpty()) << "after the fault: " << messages.shown.join(" / ").toStdString();
        EXPECT_FALSE(form.spdSave->isEnabled()) << "the save after the fault did not happen";
        if (!state.document().fileName().isEmpty()) {
            QJsonObject q{{"roots", QJsonArray()}, {"rows", state.document().fileName()}, {"key", kKey}};
            const QJsonObject r = judge.ask(q);
            QStringList got;
            for (const QJsonValue& v : r.value("rows").toArray())
                got << v.toString();
            EXPECT_EQ(got, rows) << "the document file " << state.document().fileName().toStdString() << " "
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
        messages.errors.clear();
        dialogs.boxes.clear();
        dialogs.newCommand();
        const std::optional<Fault> during = fault;
        QString what;
        const int k = pick(100);
        struct Command {
            int upTo;
            const char* what;
            void (Walk::*run)();
        };
        static const Command commands[] = {
            {22, "row", &Walk::addRow},           {30, "edit", &Walk::editRow},
            {39, "Сохранить", &Walk::save},       {44, "Сохранить как", &Walk::saveAs},
            {51, "autosave", &Walk::autosave},    {57, "Excel", &Walk::excel},
            {63, "PDF", &Walk::pdf},              {67, "preview", &Walk::preview},
            {73, "cash book", &Walk::cashBook},   {77, "journal", &Walk::journal},
        };
        const Command* c = nullptr;
        for (const Command& x : commands)
            if (!c && k < x.upTo)
                c = &x;
        std::optional<Fault> coming;
        if (c) {
            what = QString::fromUtf8(c->what);
        } else if (!fault) {
            const Fault f = *(coming = choose());
            what = QStringLiteral("fault %1 %2").arg(QString::fromUtf8(placeName(f.place)), QString::fromUtf8(kindName(f.kind)));
        } else {
            what = QStringLiteral("lift %1 %2 and save").arg(QString::fromUtf8(placeName(fault->place)),
                                                             QString::fromUtf8(kindName(fault->kind)));
        }
        const QString label = QStringLiteral("%1:%2").arg(no).arg(what);
        vort::test::announceStep(qPrintable(QString(label).replace(u' ', u'_')));
        SCOPED_TRACE(QStringLiteral("seed %1 step %2").arg(seed).arg(label).toStdString());
        bound.begin(QStringLiteral("seed %1 step %2").arg(seed).arg(label));
        if (c) {
            (this->*c->run)();
        } else if (coming) {
            QString why;
            if (makeFault(*coming, &why))
                fault = coming;
            else
                ADD_FAILURE() << what.toStdString() << ": " << why.toStdString();
        } else {
            liftAndSave();
        }
        // In the output of a seed that fails, what each step said.
        for (const QString& box : std::as_const(dialogs.boxes))
            std::printf("@@box %s\n", qPrintable(QString(box).replace(u'\n', u' ')));
        for (const QString& box : std::as_const(dialogs.boxes)) {
            EXPECT_FALSE(rawText(box)) << "a library's text in a box: " << box.toStdString();
            EXPECT_FALSE(box.contains(QStringLiteral("изменён другой программой"))) << box.toStdString();
        }
        // An error names the place that failed: nothing fails on a sound machine, and a box about
        // another folder or base sends the user to the wrong place.
        for (const QString& e : std::as_const(messages.errors)) {
            if (!during) {
                ADD_FAILURE() << "an error with no fault: " << e.toStdString();
                continue;
            }
            const QString place = during->kind == Kind::Gone ? during->folder : during->mount;
            EXPECT_TRUE(e.contains(place + QLatin1Char('/')) || e.contains(place + QStringLiteral("»")) ||
                        e.contains(place + QLatin1Char('"')))
                << placeName(during->place) << " " << kindName(during->kind) << ", but the box names another place: "
                << e.toStdString();
        }
        QCoreApplication::processEvents();
        if (QWidget* left = QApplication::activeModalWidget())
            ADD_FAILURE() << "a modal window is left up after the command: " << left->metaObject()->className() << " "
                          << left->objectName().toStdString();
        EXPECT_TRUE(dialogs.unknown.isEmpty()) << "windows nobody answered: " << dialogs.unknown.join(" / ").toStdString();
        dialogs.unknown.clear();
        EXPECT_EQ(windowRows(), rows) << "rows typed are no longer in the window as typed";
        judgeFiles(false, false);
        bound.end();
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
    for (int i = 0; i < steps && !::testing::Test::HasFailure(); ++i)
        w.step(i);
    w.bound.begin(QStringLiteral("seed %1 end").arg(seed));
    if (w.fault && !::testing::Test::HasFailure())
        w.liftAndSave();
    w.judgeFiles(true, true);
    w.bound.end();
    vort::test::announceStep("done");
}

// VORT_FAULTS_SEEDS runs more seeds (VORT_FAULTS_FIRST_SEED from another one, VORT_FAULTS_STEPS
// more steps each, VORT_FAULTS_STEP_SECONDS another bound on a step's time).
TEST(FaultWalk, TheProgramOutlivesFailingDisksAndLosesNothing) {
    const int seeds = qEnvironmentVariableIsSet("VORT_FAULTS_SEEDS") ? qEnvironmentVariableIntValue("VORT_FAULTS_SEEDS") : 20;
    const unsigned first = qEnvironmentVariableIsSet("VORT_FAULTS_FIRST_SEED")
                               ? unsigned(qEnvironmentVariableIntValue("VORT_FAULTS_FIRST_SEED"))
                               : 71000u;
    // A few seeds at a time, each a process of its own in a namespace of its own.
    const int parallel = 3;
    struct Run {
        unsigned seed;
        std::unique_ptr<vort::test::TempDir> root;
        std::unique_ptr<QProcess> child;
    };
    std::vector<Run> running;
    int next = 0;
    auto start = [&](unsigned seed) {
        Run r{seed, std::make_unique<vort::test::TempDir>(), std::make_unique<QProcess>()};
        const QString script = QStringLiteral(
                                   "cd '%1' || exit 96\n"
                                   "mkdir -p homedisk docsdisk rundisk || exit 96\n"
                                   "mount -t tmpfs -o size=48m tmpfs homedisk || exit 97\n"
                                   "mount -t tmpfs -o size=16m tmpfs docsdisk || exit 97\n"
                                   "mount -t tmpfs -o size=8m,mode=0700 tmpfs rundisk || exit 97\n")
                                   .arg(r.root->path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VORT_FAULTS_ROOT"), r.root->path());
        env.insert(QStringLiteral("VORT_FAULTS_SEED"), QString::number(seed));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), r.root->file(QStringLiteral("rundisk")));
        r.child->setProcessEnvironment(env);
        r.child->setProcessChannelMode(QProcess::MergedChannels);
        const QStringList wrapper = vort::test::inMountNamespace(script);
        r.child->start(wrapper[0], wrapper.mid(1) + QStringList{QCoreApplication::applicationFilePath(),
                                                                QStringLiteral("--gtest_filter=FaultWalk.ChildOneSeed")});
        EXPECT_TRUE(r.child->waitForStarted(10000)) << "seed " << seed;
        running.push_back(std::move(r));
    };
    while (next < seeds || !running.empty()) {
        while (next < seeds && int(running.size()) < parallel)
            start(first + unsigned(next++));
        for (auto it = running.begin(); it != running.end();) {
            // Each child bounds its own steps; this only catches one that cannot even say so.
            if (it->child->state() != QProcess::NotRunning && !it->child->waitForFinished(50)) {
                ++it;
                continue;
            }
            QString out = QString::fromUtf8(it->child->readAll());
            out.remove(QRegularExpression(QStringLiteral("This plugin does not support [^\n]*\n")));
            const bool ok = it->child->exitStatus() == QProcess::NormalExit && it->child->exitCode() == 0 &&
                            out.contains("@@step done");
            EXPECT_TRUE(ok) << "seed " << it->seed << " exit " << it->child->exitCode() << "\n"
                            << out.right(8000).toStdString();
            it = running.erase(it);
        }
    }
}
