// Several schemes in one window driven at random: tab switches and edits of sizes, openings,
// names and switches, each followed in a model of every scheme. After every step the tab shown
// must show its own scheme, and the scheme file saved then must hold every scheme as the model
// has it, read back by Python's sqlite3. At the end the last file is opened in another window
// and every tab, and what the link panel would push into the estimate, are checked again.
#include "dbstore/ModuleSQL_m.h"
#include "platform/FileUtil.h"
#include "platform/NumText.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"
#include "schemes/ElectroCalc.h"
#include "schemes/LinkValues.h"
#include "schemes/SchemeCalc.h"
#include "schemes/SchemeStore.h"
#include "schemes/ui/FormShem_f.h"
#include "schemes/ui/FrameEL_frame.h"
#include "schemes/ui/FrameL_frame.h"
#include "schemes/ui/ShemaFrame_frame.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vort::schemes;
using namespace vort::schemes::ui;

namespace {

// Sizes in hundredths of a metre, as the store keeps them (two decimals).
using Cents = int;

// Rounding to the nearest hundredth matters because a fraction such as 2.35 has no exact binary
// form: a plain cast could give 234, while llround gives 235. Comparing whole hundredths also
// makes "2,5" and "2,50" equal.
Cents cents(const QString& text) { return int(std::llround(vort::numtext::toNum(text, 0.0L) * 100)); }
// Turns 250 into two-decimal text. typed() below counts on both decimals being there and on a
// comma between them.
QString sizeText(Cents c) { return vort::numtext::fmt(c / 100.0L, 2); }

// One row for a door or a window. A 0 by 0 row is one nobody has sized yet; sill is compared and
// passed on for windows only.
struct MOpening {
    Cents w = 0, h = 0;
    bool otkos = false, sill = false;
};

// The row vectors keep at least one element even when the count is 0, as the table keeps a D1 and
// a W1 row for a wall without openings. So a count of 0 goes with one row, and a count of 3 with
// three.
struct MWall {
    Cents len = 0, hgt = 0;
    QVector<MOpening> doors{MOpening{}};                 // the stored rows D1, D2, ...
    QVector<MOpening> wins{MOpening{0, 0, true, true}};  // W1, W2, ...
    int doorCount = 0, winCount = 0;                     // as the wall editor counts them
};

struct MBox {
    Cents a = 0, b = 0;  // a ceiling box has its width in a
    bool on = false;
};

struct MScheme {
    QString name;
    QVector<MWall> walls = QVector<MWall>(4);
    std::array<QString, CorrCount> sign;
    std::array<Cents, CorrCount> corr{};
    // Kept apart from the boxes' values: a row can exist while its box is off and has no size, and
    // the table check needs to know which rows to expect.
    std::array<bool, 4> boxRow{}, ceilRow{};  // which K and PK rows exist
    std::array<MBox, 4> boxes{}, ceil{};
    // Not part of the saved rows, so reopened() puts it back to 0.
    int page = 0;  // the frame's page left open on this scheme

    explicit MScheme(QString n = {}) : name(std::move(n)) {
        sign.fill(QStringLiteral("+"));
        // Only the count is 1, the door row itself is still 0 by 0. After a save and a reopening
        // with no size typed, reopened() therefore expects 0 doors here.
        walls[0].doorCount = 1;  // a new scheme's wall 1 has its door
    }

    // The store's rules: in a four-wall room walls 3 and 4 follow 1 and 2; a height holds for the
    // walls from its own to the last.
    void setLength(int wall, Cents v) {
        // The walls count from 1 and the vector from 0, so walls[wall + 1] is the opposite wall:
        // wall 1 writes index 2, which is wall 3, and wall 2 writes index 3, wall 4. An edit of
        // wall 3 or 4 changes that wall alone.
        walls[wall - 1].len = v;
        if (walls.size() == 4 && wall <= 2)
            walls[wall + 1].len = v;
    }
    // A box stored: the first one makes the rows of all four, later ones only their own.
    static void storeBox(std::array<bool, 4>& rows, int n) {
        // Tests for no rows at all, not for row n missing. After a change from four walls to three
        // and back, rows 1 to 3 remain and row 4 is gone; storing box 1 then leaves row 4 missing
        // until box 4 itself is stored.
        if (rows == std::array<bool, 4>{})
            rows.fill(true);
        rows[n] = true;
    }
    void setHeight(int wall, Cents v) {
        // A height typed on wall 2 of four reaches walls 2, 3 and 4 and overwrites what they had;
        // wall 1 keeps its own.
        for (int a = wall; a <= walls.size(); ++a)
            walls[a - 1].hgt = v;
    }
    void setDoorCount(int wall, int n) {
        // Rows are added or dropped at the end, so the openings that stay keep their sizes and
        // numbers. Going from 3 doors to 1 loses D2 and D3, and raising the count again brings
        // them back blank.
        MWall& w = walls[wall - 1];
        while (w.doors.size() < n)
            w.doors << MOpening{};
        while (w.doors.size() > std::max(n, 1))
            w.doors.removeLast();
        // The last row is blanked instead of removed, so a door switched on again starts from 0 by
        // 0 with its switch off.
        if (n == 0)
            w.doors[0] = MOpening{};
        w.doorCount = n;
    }
    void setWindowCount(int wall, int n) {
        MWall& w = walls[wall - 1];
        // Has to be taken before winCount is overwritten at the end, since it compares the old
        // count with the new one.
        const bool switchedOn = w.winCount == 0 && n > 0;
        while (w.wins.size() < n)
            w.wins << MOpening{0, 0, true, true};
        while (w.wins.size() > std::max(n, 1))
            w.wins.removeLast();
        // Here the switches go off too, unlike a newly added window row, which starts with both
        // on.
        if (n == 0)
            w.wins[0] = MOpening{};
        // Puts the switches back on for W1 when windows return. Going from 0 to 2, W1 gets them
        // here and W2 from the row appended above.
        if (switchedOn)
            w.wins[0].otkos = w.wins[0].sill = true;
        w.winCount = n;
    }
    void setWallCount(int n) {
        // Added walls come with no sizes, counts of 0 and one blank door and window row each. Four
        // walls raised to five keep the lengths of the first four.
        walls.resize(n);
        // The rows of a removed wall go, its boxes' rows among them.
        for (int k = n; k < 4; ++k) {
            boxRow[k] = ceilRow[k] = false;
            boxes[k] = ceil[k] = MBox{};
        }
        // Leaving four walls clears the values of the wall boxes but keeps the rows of the walls
        // that remain. With 3 walls, K1 to K3 stay as rows that are off and unsized, while ceiling
        // boxes 1 to 3 keep their widths.
        if (n != 4) {
            for (MBox& b : boxes)
                b = MBox{};
            // Page 1 is shown only in a four-wall room, so a scheme left on it falls back to the
            // first page.
            if (page == 1)
                page = 0;
        }
    }

    // What the store's reader makes of it.
    TScheme toScheme() const {
        // Feeds the same calculation as the window, so the totals checks prove that the window
        // calculates from the right data, not that the arithmetic itself is right.
        TScheme s;
        s.name = name;
        s.wallCount = int(walls.size());
        for (const MWall& m : walls) {
            TWall w;
            w.length = sizeText(m.len);
            w.height = sizeText(m.hgt);
            // Goes by the stored rows and not by the counts, so a wall with no doors still passes
            // on one 0 by 0 door.
            for (const MOpening& d : m.doors)
                w.doors << TDoor{sizeText(d.w), sizeText(d.h), d.otkos, false};
            for (const MOpening& x : m.wins)
                w.windows << TWindow{sizeText(x.w), sizeText(x.h), x.otkos, x.sill, false};
            s.walls << w;
        }
        for (int k = 0; k < CorrCount; ++k)
            s.corr[k] = {sign[k], sizeText(corr[k])};
        for (int n = 0; n < 4; ++n) {
            s.wallBoxRow[n] = boxRow[n];
            s.boxes[n] = {sizeText(boxes[n].a), sizeText(boxes[n].b), 0, 0, boxes[n].on};
            s.ceilBoxRow[n] = ceilRow[n];
            s.ceil[n] = {sizeText(ceil[n].a), ceil[n].on};
        }
        return s;
    }
    // As a window that opens the scheme's file shows it: counts from the stored rows, first page.
    MScheme reopened() const {
        MScheme m = *this;
        m.page = 0;
        for (MWall& w : m.walls) {
            // Only a single unsized row counts as no door. Two rows that are both 0 by 0 still
            // give a count of 2, because the size of the list is looked at first.
            w.doorCount = w.doors.size() <= 1 && w.doors[0].w == 0 && w.doors[0].h == 0 ? 0 : int(w.doors.size());
            w.winCount = w.wins.size() <= 1 && w.wins[0].w == 0 && w.wins[0].h == 0 ? 0 : int(w.wins.size());
        }
        return m;
    }
};

using Rows = QVector<QStringList>;  // number, name, stena, type, width, height, otkos, sill, bblock

// Switches are stored as -1 for on; other text, an empty one included, reads as off.
bool on(const QString& s) { return s == QLatin1String("-1"); }

// Every scheme of the model, and nothing else, in the rows of a store or scheme file in table order.
void expectRowsHold(const Rows& rows, const QVector<MScheme>& model, const QString& where) {
    SCOPED_TRACE(where.toStdString());
    int counted = 0;
    QMap<int, Rows> byNumber;
    for (const QStringList& r : rows) {
        ASSERT_EQ(r.size(), 9);
        // This row belongs to no scheme and holds the number of schemes in its width column. It is
        // taken out before the check of the scheme number, and exactly one must be found.
        if (r[2] == QLatin1String("count")) {
            EXPECT_EQ(r[4].toInt(), model.size());
            ++counted;
            continue;
        }
        const int number = r[0].toInt();
        // The assertions here leave only this function, not the test; the walk looks for failures
        // itself after each step.
        ASSERT_TRUE(number >= 1 && number <= model.size()) << r.join('|').toStdString();
        byNumber[number] << r;
    }
    EXPECT_EQ(counted, 1);
    for (int i = 0; i < model.size(); ++i) {
        const MScheme& m = model[i];
        const Rows& rs = byNumber.value(i + 1);
        SCOPED_TRACE(m.name.toStdString());
        // The exact number of rows catches leftovers that the lookups by key below would never ask
        // for. A new four-wall scheme without box rows has one header, CorrCount corrections and 4
        // x 3 wall, door and window rows, so 13 + CorrCount.
        int expected = 1 + CorrCount + int(std::count(m.boxRow.begin(), m.boxRow.end(), true) +
                                           std::count(m.ceilRow.begin(), m.ceilRow.end(), true));
        for (const MWall& w : m.walls)
            expected += 1 + int(w.doors.size() + w.wins.size());
        ASSERT_EQ(rs.size(), expected);
        Rows corr;
        QMap<QString, QStringList> byKey;  // stena + type -> row
        QMap<int, QStringList> doorTypes, winTypes;
        for (const QStringList& r : rs) {
            EXPECT_EQ(r[1], m.name);
            // Corrections have their sign in the type column, so several of them would share one
            // key in byKey. They are kept as a list instead, which also preserves their order.
            if (r[2] == QLatin1String("correct")) {
                corr << r;
                continue;
            }
            // Checked before the insert, because inserting a repeated key would silently replace
            // the first row.
            EXPECT_FALSE(byKey.contains(r[2] + '/' + r[3])) << r.join('|').toStdString();
            byKey.insert(r[2] + '/' + r[3], r);
            // The caption up to and including the L is 7 characters long, so the rest is the wall
            // number. Rows of other kinds get 0 and stay out of the walls' lists.
            const int wall = r[2].startsWith(QStringLiteral("Стена L")) ? r[2].mid(7).toInt() : 0;
            if (r[3].startsWith('D'))
                doorTypes[wall] << r[3];
            else if (r[3].startsWith('W'))
                winTypes[wall] << r[3];
        }
        // The header has the number of walls as its stena, so for four walls the key is
        // "4/countL". A header still holding an old wall count is not found.
        const QStringList head = byKey.value(QString::number(m.walls.size()) + "/countL");
        EXPECT_FALSE(head.isEmpty()) << "header with " << m.walls.size() << " walls";
        for (int j = 1; j <= m.walls.size(); ++j) {
            const MWall& w = m.walls[j - 1];
            const QString st = wallCaption(j);
            const QStringList l = byKey.value(st + "/L" + QString::number(j));
            // Stops before an empty list is indexed; the door and window lookups below do the
            // same.
            ASSERT_FALSE(l.isEmpty()) << "wall " << j;
            EXPECT_EQ(cents(l[4]), w.len) << "length of wall " << j;
            EXPECT_EQ(cents(l[5]), w.hgt) << "height of wall " << j;
            QStringList dt, wt;
            for (int k = 1; k <= w.doors.size(); ++k) {
                dt << "D" + QString::number(k);
                const QStringList d = byKey.value(st + "/D" + QString::number(k));
                ASSERT_FALSE(d.isEmpty());
                EXPECT_EQ(cents(d[4]), w.doors[k - 1].w) << "wall " << j << " door " << k;
                EXPECT_EQ(cents(d[5]), w.doors[k - 1].h) << "wall " << j << " door " << k;
                EXPECT_EQ(on(d[6]), w.doors[k - 1].otkos) << "wall " << j << " door " << k;
            }
            for (int k = 1; k <= w.wins.size(); ++k) {
                wt << "W" + QString::number(k);
                const QStringList x = byKey.value(st + "/W" + QString::number(k));
                ASSERT_FALSE(x.isEmpty());
                EXPECT_EQ(cents(x[4]), w.wins[k - 1].w) << "wall " << j << " window " << k;
                EXPECT_EQ(cents(x[5]), w.wins[k - 1].h) << "wall " << j << " window " << k;
                EXPECT_EQ(on(x[6]), w.wins[k - 1].otkos) << "wall " << j << " window " << k;
                EXPECT_EQ(on(x[7]), w.wins[k - 1].sill) << "wall " << j << " window " << k;
            }
            // Openings in their order: the readers take them as the table holds them.
            EXPECT_EQ(doorTypes.value(j), dt);
            EXPECT_EQ(winTypes.value(j), wt);
        }
        ASSERT_EQ(corr.size(), CorrCount);
        for (int k = 0; k < CorrCount; ++k) {
            // The corrections are matched by position: row k must carry key k in its height
            // column, so a changed order fails even when the values are right.
            EXPECT_EQ(corr[k][5], correctionKeys()[k]);
            EXPECT_EQ(corr[k][3], m.sign[k]) << "sign of " << k;
            EXPECT_EQ(cents(corr[k][4]), m.corr[k]) << "correction " << k;
        }
        // Goes through all four boxes whatever the number of walls, so that a room cut down to
        // three walls fails if its K4 or PK4 row is still there.
        for (int n = 1; n <= 4; ++n) {
            const QStringList b = byKey.value(wallCaption(n) + "/K" + QString::number(n));
            EXPECT_EQ(!b.isEmpty(), m.boxRow[n - 1]) << "box " << n;
            if (!b.isEmpty()) {
                EXPECT_EQ(cents(b[4]), m.boxes[n - 1].a) << "box " << n;
                EXPECT_EQ(cents(b[5]), m.boxes[n - 1].b) << "box " << n;
                EXPECT_EQ(on(b[8]), m.boxes[n - 1].on) << "box " << n;
            }
            const QStringList c = byKey.value(wallCaption(n) + "/PK" + QString::number(n));
            EXPECT_EQ(!c.isEmpty(), m.ceilRow[n - 1]) << "ceiling box " << n;
            if (!c.isEmpty()) {
                // A ceiling box has a width only, so its height column is not compared.
                EXPECT_EQ(cents(c[4]), m.ceil[n - 1].a) << "ceiling box " << n;
                EXPECT_EQ(on(c[8]), m.ceil[n - 1].on) << "ceiling box " << n;
            }
        }
    }
}

// The window shows tab `tab` with the model's scheme in every editor made so far.
void expectShows(TFormShem& form, const MScheme& m, int tab, const QString& where) {
    SCOPED_TRACE(where.toStdString());
    // Asserted first, since comparing the editors of another tab would only bury this failure
    // under many others.
    ASSERT_EQ(form.TabControl1->currentIndex(), tab);
    EXPECT_EQ(form.TabControl1->tabText(tab), m.name);
    TShemaFrame* f = form.frame(tab);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->schemeName(), m.name);
    EXPECT_EQ(f->labNameShem->text(), m.name);
    EXPECT_EQ(f->CountSten->value(), m.walls.size());
    EXPECT_EQ(f->PageControl1->currentIndex(), m.page);
    EXPECT_EQ(f->PageControl1->isTabVisible(1), m.walls.size() == 4);
    // Asks for one wall too many: after the wall count goes down, the editor of a removed wall
    // must no longer be handed out.
    EXPECT_EQ(f->wallEditor(int(m.walls.size()) + 1), nullptr);
    for (int j = 1; j <= m.walls.size(); ++j) {
        const MWall& w = m.walls[j - 1];
        TFrameL* e = f->wallEditor(j);
        ASSERT_NE(e, nullptr) << "wall " << j;
        EXPECT_EQ(cents(e->LW->text()), w.len) << "wall " << j;
        EXPECT_EQ(cents(e->LH->text()), w.hgt) << "wall " << j;
        EXPECT_EQ(e->CountDoor->value(), w.doorCount) << "wall " << j;
        EXPECT_EQ(e->CheckDoor->isChecked(), w.doorCount > 0) << "wall " << j;
        EXPECT_EQ(e->CountWin->value(), w.winCount) << "wall " << j;
        // The editor keeps one row of controls even at a count of 0. Its contents are compared
        // only for counted openings, so what stands in that spare row is not checked.
        ASSERT_EQ(e->doorRows().size(), std::max(1, w.doorCount)) << "wall " << j;
        ASSERT_EQ(e->winRows().size(), std::max(1, w.winCount)) << "wall " << j;
        for (int k = 0; k < w.doorCount; ++k) {
            EXPECT_EQ(cents(e->doorRows()[k].DW->text()), w.doors[k].w) << "wall " << j << " door " << k + 1;
            EXPECT_EQ(cents(e->doorRows()[k].DH->text()), w.doors[k].h) << "wall " << j << " door " << k + 1;
            EXPECT_EQ(e->doorRows()[k].DT->isChecked(), w.doors[k].otkos) << "wall " << j << " door " << k + 1;
        }
        for (int k = 0; k < w.winCount; ++k) {
            EXPECT_EQ(cents(e->winRows()[k].WW->text()), w.wins[k].w) << "wall " << j << " window " << k + 1;
            EXPECT_EQ(cents(e->winRows()[k].WH->text()), w.wins[k].h) << "wall " << j << " window " << k + 1;
            EXPECT_EQ(e->winRows()[k].WT->isChecked(), w.wins[k].otkos) << "wall " << j << " window " << k + 1;
            EXPECT_EQ(e->winRows()[k].WS->isChecked(), w.wins[k].sill) << "wall " << j << " window " << k + 1;
        }
        // Null until the electrics editor of this wall has been made; once it exists it has to
        // follow the sizes typed in the wall editor.
        if (TFrameEL* el = f->electroEditor(j)) {
            EXPECT_EQ(cents(el->LW->text()), w.len) << "electrics of wall " << j;
            EXPECT_EQ(cents(el->LH->text()), w.hgt) << "electrics of wall " << j;
        }
    }
    const TSchemeTotals t = calcScheme(m.toScheme());
    for (int k = 0; k < CorrCount; ++k) {
        // Compared as two-decimal text, so differences in the last bits of the floating point
        // values do not count.
        EXPECT_EQ(vort::numtext::fmt(f->totals().value(k), 2), vort::numtext::fmt(t.value(k), 2)) << "total " << k;
        if (f->btn[k]) {
            EXPECT_EQ(f->btn[k]->text(), m.sign[k]) << "sign " << k;
            EXPECT_EQ(cents(f->edPop[k]->text()), m.corr[k]) << "correction " << k;
            EXPECT_EQ(f->ed[k]->text(), vort::numtext::fmt(t.value(k), 2)) << "total " << k;
        }
    }
    // The first check box stands for the whole group of box controls. In rooms without four walls
    // their page is hidden and its contents are not compared.
    if (f->CheckBox[0] && m.walls.size() == 4)
        for (int n = 0; n < 4; ++n) {
            EXPECT_EQ(f->CheckBox[n]->isChecked(), m.boxes[n].on) << "box " << n + 1;
            EXPECT_EQ(cents(f->KW[n]->text()), m.boxes[n].a) << "box " << n + 1;
            EXPECT_EQ(cents(f->KH[n]->text()), m.boxes[n].b) << "box " << n + 1;
            EXPECT_EQ(f->PCheckBox[n]->isChecked(), m.ceil[n].on) << "ceiling box " << n + 1;
            EXPECT_EQ(cents(f->WPK[n]->text()), m.ceil[n].a) << "ceiling box " << n + 1;
        }
}

// Gives the live store the same shape as pythonRows(), so that one function can check both.
Rows storeRows(TSchemeStore& s) {
    Rows out;
    for (const TShemaRow& r : s.rows())
        out << r.toList();
    return out;
}

// The rows of each scheme file as Python's sqlite3 reads them, in table order.
QVector<Rows> pythonRows(const QStringList& files) {
    QProcess p;
    // A reader outside the program, so a mistake shared by the program's own writing and reading
    // cannot hide. One process takes all the files; NULL becomes an empty text and numbers become
    // text, and ordering by rowid keeps the table order the checks depend on.
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{"-c",
                        "import json,sqlite3,sys\n"
                        "out=[]\n"
                        "for f in sys.argv[1:]:\n"
                        "  c=sqlite3.connect(f)\n"
                        "  out.append([['' if v is None else str(v) for v in r] for r in c.execute("
                        "'SELECT number,name,stena,type,width,height,otkos,sill,bblock FROM shema ORDER BY rowid')])\n"
                        "  c.close()\n"
                        "print(json.dumps(out))\n"} +
                files);
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QVector<Rows> out;
    // Output that cannot be parsed gives an empty array here, which the caller notices by
    // comparing the number of results with the number of files.
    for (const QJsonValue& file : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        Rows rows;
        for (const QJsonValue& r : file.toArray()) {
            QStringList l;
            for (const QJsonValue& v : r.toArray())
                l << v.toString();
            rows << l;
        }
        out << rows;
    }
    return out;
}

// QLineEdit emits textEdited only for typing by the user, not for setText(), so the signal is sent
// by hand; without it a handler connected to it would not see the edit.
void type(QLineEdit* e, const QString& text) {
    e->setFocus();
    e->setText(text);
    Q_EMIT e->textEdited(text);
}

// A form with its own home folder and database module, and scripted answers in place of dialogs.
// The hooks capture this, so an object of this type must stay where it was made.
struct Window {
    vort::test::TempDir home;
    TModuleSQL module{home.path()};
    vort::ScriptedMessages messages;
    // Has to be set before a name is asked for: calling an empty std::function throws.
    std::function<std::optional<QString>(const QString&)> answerName;
    QString openFile;
    TFormShem* form = nullptr;

    Window() {
        QDir().mkpath(home.file("Sp"));
        TFormShemHooks h;
        h.askOpenFile = [this](const QString&) { return openFile; };
        h.askSaveFile = [](const QString& proposed) { return proposed; };
        h.askText = [this](const QString&, const QString&, const QString& current) { return answerName(current); };
        form = new TFormShem(module.FDConnectionShema, home.path(), messages, h);
        form->resize(1366, 768);
        form->show();
    }
    // Runs before the members are destroyed, so the form goes while the connection, the messages
    // and the folder it was given still exist.
    ~Window() { delete form; }
};

class SchemeWalk : public testing::TestWithParam<int> {};

TEST_P(SchemeWalk, EveryTabShowsItsSchemeAndEverySaveHoldsEveryEdit) {
    const int seed = GetParam();
    std::mt19937 rng(seed);
    // The draws come from one sequence, so a seed repeats its walk with the same standard library.
    // An added or removed draw changes everything after it, and another library may map the
    // numbers differently.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // A size as a user types it: with the comma or a point, whole or with one or two decimals.
    auto typed = [&](Cents v) {
        QString t = sizeText(v);
        switch (pick(0, 3)) {
        case 1: t.replace(',', '.'); break;
        case 2:
            // Stops at the comma at the latest, so only decimals are cut: 250 gives "2,5", and
            // 1000 goes from "10,00" to "10," and then to "10".
            while (t.endsWith('0'))
                t.chop(1);
            if (t.endsWith(','))
                t.chop(1);
            break;
        default: break;
        }
        return t;
    };

    Window w;
    QVector<MScheme> model;
    int cur = 0;
    auto addScheme = [&] {
        w.form->spdNewShemClick();
        QStringList names;
        for (const MScheme& m : model)
            names << m.name;
        // Follows the naming the window is expected to use: start one above the number of schemes
        // and skip names in use. With schemes 1 and 3 left, 3 is taken and the new one gets 4.
        int k = int(model.size()) + 1;
        while (names.contains(QStringLiteral("Схема ") + QString::number(k)))
            ++k;
        model << MScheme(QStringLiteral("Схема ") + QString::number(k));
        cur = int(model.size()) - 1;
    };
    for (int i = pick(3, 5); i > 0; --i)
        addScheme();

    const QString stepsDir = w.home.file("steps");
    QDir().mkpath(stepsDir);
    QStringList files;
    QVector<QVector<MScheme>> saved;
    const int steps = 40;
    for (int step = 0; step < steps; ++step) {
        TShemaFrame* f = w.form->frame(cur);
        ASSERT_NE(f, nullptr);
        // This reference and the one to the wall are good only until a step resizes the vectors
        // behind them, as adding, deleting or changing the wall count does. After the switch the
        // model is therefore read again through cur.
        MScheme& m = model[cur];
        const int walls = int(m.walls.size());
        const int wall = pick(1, walls);
        MWall& mw = m.walls[wall - 1];
        TFrameL* e = f->wallEditor(wall);
        ASSERT_NE(e, nullptr);
        QString what;
        // Repeated labels give an action more weight: a tab switch has 3 chances in 18, a height
        // 1. A step that cannot be done leaves with continue before changing anything, so it is
        // neither checked nor saved.
        switch (pick(0, 17)) {
        case 0:
        case 1:
        case 2: {
            cur = pick(0, int(model.size()) - 1);
            w.form->TabControl1->setCurrentIndex(cur);
            what = QStringLiteral("tab %1").arg(cur);
            break;
        }
        case 3:
        case 4: {
            const Cents v = pick(100, 900);
            type(e->LW, typed(v));
            m.setLength(wall, v);
            what = QStringLiteral("length %1 of wall %2").arg(v).arg(wall);
            break;
        }
        case 5: {
            const Cents v = pick(200, 400);
            type(e->LH, typed(v));
            m.setHeight(wall, v);
            what = QStringLiteral("height %1 of wall %2").arg(v).arg(wall);
            break;
        }
        case 6: {
            const int n = pick(0, 3);
            e->CountDoor->setValue(n);
            // QSpinBox sends no valueChanged when the value stays the same, so the model must not
            // move either.
            if (n != mw.doorCount)
                m.setDoorCount(wall, n);
            what = QStringLiteral("%1 doors on wall %2").arg(n).arg(wall);
            break;
        }
        case 7: {
            const int n = pick(0, 3);
            e->CountWin->setValue(n);
            if (n != mw.winCount)
                m.setWindowCount(wall, n);
            what = QStringLiteral("%1 windows on wall %2").arg(n).arg(wall);
            break;
        }
        case 8:
        case 9: {
            const bool door = pick(0, 1) == 0;
            const int count = door ? mw.doorCount : mw.winCount;
            // Without a counted opening there is only the spare row, which the model does not
            // follow.
            if (count == 0)
                continue;
            const int k = pick(1, count);
            const bool height = pick(0, 1) == 1;
            const Cents v = pick(40, 240);
            QLineEdit* ed = door ? (height ? e->doorRows()[k - 1].DH : e->doorRows()[k - 1].DW)
                                 : (height ? e->winRows()[k - 1].WH : e->winRows()[k - 1].WW);
            type(ed, typed(v));
            MOpening& o = door ? mw.doors[k - 1] : mw.wins[k - 1];
            (height ? o.h : o.w) = v;
            what = QStringLiteral("%1 %2 %3 of wall %4 = %5").arg(door ? QStringLiteral("door") : QStringLiteral("window")).arg(k).arg(height).arg(wall).arg(v);
            break;
        }
        case 10: {
            const bool door = pick(0, 1) == 0;
            const int count = door ? mw.doorCount : mw.winCount;
            if (count == 0)
                continue;
            const int k = pick(1, count);
            if (door) {
                e->doorRows()[k - 1].DT->click();
                mw.doors[k - 1].otkos = !mw.doors[k - 1].otkos;
            } else if (pick(0, 1)) {
                e->winRows()[k - 1].WT->click();
                mw.wins[k - 1].otkos = !mw.wins[k - 1].otkos;
            } else {
                e->winRows()[k - 1].WS->click();
                mw.wins[k - 1].sill = !mw.wins[k - 1].sill;
            }
            what = QStringLiteral("switch of %1 %2 on wall %3").arg(door ? QStringLiteral("door") : QStringLiteral("window")).arg(k).arg(wall);
            break;
        }
        case 11: {
            // The name proposed, its first letter typed small and a word added: stored capitalised.
            QString proposed;
            // Refers to the local variable above, so it serves only the click that follows.
            w.answerName = [&](const QString& current) -> std::optional<QString> {
                proposed = current;
                // At step 7 "Схема 1" is typed as "схема 1 к7" and expected back as "Схема 1 к7".
                // The step number keeps the new name different from the others.
                return current.left(1).toLower() + current.mid(1) + QStringLiteral(" к") + QString::number(step);
            };
            f->spdNameShemClick();
            ASSERT_EQ(proposed, m.name);
            m.name = m.name + QStringLiteral(" к") + QString::number(step);
            what = QStringLiteral("renamed");
            break;
        }
        case 12: {
            if (!f->btn[0])
                continue;  // the totals beside the pages are made once they show
            const int k = pick(0, CorrCount - 1);
            if (pick(0, 1)) {
                f->btn[k]->click();
                m.sign[k] = m.sign[k] == "+" ? QStringLiteral("-") : QStringLiteral("+");
            } else {
                const Cents v = pick(0, 300);
                type(f->edPop[k], typed(v));
                m.corr[k] = v;
            }
            what = QStringLiteral("correction %1").arg(k);
            break;
        }
        case 13: {
            QVector<int> pages{0, 2};
            if (walls == 4)
                pages << 1;
            m.page = pages[pick(0, int(pages.size()) - 1)];
            f->PageControl1->setCurrentIndex(m.page);
            what = QStringLiteral("page %1").arg(m.page);
            break;
        }
        case 14:
        case 15: {
            if (walls != 4)
                continue;
            // The page is opened first so that its box controls exist before they are clicked or
            // typed into.
            f->PageControl1->setCurrentIndex(1);
            m.page = 1;
            const int n = pick(0, 3);
            const bool ceiling = pick(0, 1) == 1;
            MBox& b = ceiling ? m.ceil[n] : m.boxes[n];
            // A box that is off is always switched on, as sizes are typed only into boxes that are
            // on. One that is on is switched off one time in three and resized otherwise.
            if (!b.on || pick(0, 2) == 0) {
                (ceiling ? f->PCheckBox[n] : f->CheckBox[n])->click();
                b.on = !b.on;
                // A ceiling box loses its width when switched off; a wall box keeps both sizes.
                if (ceiling && !b.on)
                    b.a = 0;
                MScheme::storeBox(ceiling ? m.ceilRow : m.boxRow, n);
                what = QStringLiteral("%1 %2 switched").arg(ceiling ? QStringLiteral("ceiling box") : QStringLiteral("box")).arg(n + 1);
            } else {
                const Cents v = pick(10, 60);
                // Never true for a ceiling box, which has no second size.
                const bool second = !ceiling && pick(0, 1);
                type(ceiling ? f->WPK[n] : second ? f->KH[n] : f->KW[n], typed(v));
                (second ? b.b : b.a) = v;
                MScheme::storeBox(ceiling ? m.ceilRow : m.boxRow, n);
                what = QStringLiteral("%1 %2 sized").arg(ceiling ? QStringLiteral("ceiling box") : QStringLiteral("box")).arg(n + 1);
            }
            break;
        }
        case 16: {
            const int n = pick(3, 5);
            f->CountSten->setValue(n);
            if (n != walls)
                m.setWallCount(n);
            what = QStringLiteral("%1 walls").arg(n);
            break;
        }
        case 17: {
            // Deletes only while more than two schemes are there and adds only below six, so the
            // walk stays between two and six schemes once it has begun.
            if (model.size() > 2 && pick(0, 1)) {
                w.messages.answers = {vort::Answer::Yes};
                w.form->spdDelShemClick();
                model.removeAt(cur);
                // The tab to the left takes over: deleting index 2 shows 1, and deleting the first
                // shows the new first.
                cur = std::max(0, cur - 1);
                what = QStringLiteral("deleted");
            } else if (model.size() < 6) {
                addScheme();
                what = QStringLiteral("added");
            } else {
                continue;
            }
            break;
        }
        }
        // Lets queued signals and delayed repaints finish, so the checks see the settled window.
        QApplication::processEvents();
        const QString where = QStringLiteral("seed %1 step %2: %3").arg(seed).arg(step).arg(what);
        QStringList names;
        for (const MScheme& s : model)
            names << s.name;
        ASSERT_EQ(w.form->captions(), names) << where.toStdString();
        expectShows(*w.form, model[cur], cur, where);
        // The store is checked before the save, which tells an edit that was lost in the window
        // from one lost while writing the file.
        expectRowsHold(storeRows(w.form->store()), model, where);
        // Failures inside the helpers do not end the test by themselves. Stopping here keeps the
        // report at the first step that went wrong.
        ASSERT_FALSE(testing::Test::HasFailure()) << where.toStdString();

        w.form->spdSaveShemClick();
        const QString file = stepsDir + QStringLiteral("/%1.schm").arg(step, 3, 10, QChar('0'));
        // The save goes to the same file each time, so it is copied aside under the step number,
        // step 7 as 007.schm. QFile::copy does not overwrite, and the numbers do not repeat.
        ASSERT_TRUE(QFile::copy(w.home.file("Sp/Схема.schm"), file)) << w.messages.lastText().toStdString();
        files << file;
        // A copy by value beside each file. Skipped steps leave gaps in the file numbers, so the
        // two lists are paired by position and not by step.
        saved << model;
    }

    const QVector<Rows> read = pythonRows(files);
    ASSERT_EQ(read.size(), files.size());
    for (int i = 0; i < read.size(); ++i)
        expectRowsHold(read[i], saved[i], QStringLiteral("seed %1, file %2").arg(seed).arg(files[i]));

    // The last file opened in another window: every tab shows its scheme as stored, and the link
    // panel's values are those of the schemes.
    Window other;
    // The model still matches this file even if the walk ended on skipped steps, since those
    // change nothing.
    other.openFile = files.last();
    other.form->spdOpenShemClick();
    ASSERT_TRUE(other.messages.shown.isEmpty()) << other.messages.lastText().toStdString();
    ASSERT_EQ(other.form->TabControl1->count(), model.size());
    EXPECT_EQ(other.form->TabControl1->currentIndex(), model.size() - 1);
    TLinkValues all{};
    // Starts from the tab the file opened on, so that one is checked as opening left it, before
    // any switch of tabs.
    for (int i = int(model.size()) - 1; i >= 0; --i) {
        other.form->TabControl1->setCurrentIndex(i);
        QApplication::processEvents();
        expectShows(*other.form, model[i].reopened(), i, QStringLiteral("seed %1, reopened tab %2").arg(seed).arg(i));
        const TScheme s = model[i].toScheme();
        const TLinkValues expected = linkValues(calcScheme(s), ElectroCalc(s));
        addLinkValues(all, expected);
        // Schemes count from 1 here; 0, used after the loop, asks for all of them together, which
        // must equal the sum gathered in all.
        const TLinkValues shown = other.form->linkValues(i + 1);
        for (int k = 0; k < LinkCount; ++k)
            EXPECT_EQ(linkText(k, shown[k]), linkText(k, expected[k])) << "scheme " << i + 1 << " value " << k;
    }
    const TLinkValues shownAll = other.form->linkValues(0);
    for (int k = 0; k < LinkCount; ++k)
        EXPECT_EQ(linkText(k, shownAll[k]), linkText(k, all[k])) << "all schemes, value " << k;
}

// The end of the range is left out, so the seeds are 1 to 20, each a test of its own that can be
// run again alone.
INSTANTIATE_TEST_SUITE_P(Seeds, SchemeWalk, testing::Range(1, 21));

} // namespace
