// A laptop's 1366 x 768 screen (the test runs on such an offscreen screen): the main window with
// each of its pages, views and panels, every window its commands open and the KS pages fit the
// work area, squeeze no control below its minimum and show every caption whole.
#include "app/AccountKeyStore.h"
#include "estimate/ui/DocGridModel.h"
#include "estimate/ui/DocGridView.h"
#include "estimate/ui/EstimatePage.h"
#include "app/Form1_f.h"
#include "app/frames/Form1Frames.h"
#include "sheetdocs/ks/ui/KsWiring.h"
#include "app/frames/MainViews.h"
#include "app/frames/ViewState.h"
#include "rates/ui/RatesPanel_frame.h"
#include "sheetdocs/ks/ui/FormKS2_frame.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"
#include "app/wire/Workspace.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QMouseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QRegularExpression>
#include <QStyleOptionComboBox>
#include <QToolBar>
#include <cmath>
#include <QFile>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QStyleOptionFrame>
#include <QLayout>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QHeaderView>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using vort::test::waitFor;

QString describe(QWidget* w)
{
    QString n = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        n += u' ' + w->objectName();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        n += QStringLiteral(" \"") + b->text() + u'"';
    if (auto* l = qobject_cast<QLabel*>(w))
        n += QStringLiteral(" \"") + l->text().left(40) + u'"';
    QWidget* p = w->parentWidget();
    while (p && p->objectName().isEmpty())
        p = p->parentWidget();
    if (p)
        n += QStringLiteral(" in ") + p->objectName();
    return n;
}

bool inside(QWidget* w, QWidget* pane)
{
    return pane && (w == pane || pane->isAncestorOf(w));
}

// What a user cannot reach or read in `top`: a control squeezed below its minimum size by its
// layout, a caption cut in its button or label, a tab whose text does not fit. A pane the view
// gives up (`given`, shrunk to a strip or hidden by the user's choice of view) is not judged.
QStringList faults(QWidget* top, QWidget* given = nullptr)
{
    QStringList out;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (w->window() != top || !w->isVisibleTo(top) || w->width() <= 0 || w->height() <= 0 || inside(w, given))
            continue;
        const QSize min = w->minimumSizeHint().expandedTo(w->minimumSize());
        // A grid or text area scrolls: a header and a row are enough.
        const bool scrolls = qobject_cast<QAbstractScrollArea*>(w) && w->width() >= 36 && w->height() >= 36;
        if (!scrolls && w->parentWidget() && w->parentWidget()->layout() && min.isValid()
            && (w->width() < min.width() || w->height() < min.height()))
            out << QStringLiteral("squeezed %1: %2x%3 < %4x%5")
                       .arg(describe(w))
                       .arg(w->width())
                       .arg(w->height())
                       .arg(min.width())
                       .arg(min.height());
        // A caption needs its button's or label's full size hint; a tool button its text and
        // icon only (a fixed narrow button with one glyph reads whole).
        int need = 0;
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty())
            need = w->sizeHint().width();
        if (auto* t = qobject_cast<QToolButton*>(w); t && !t->text().isEmpty()) {
            need = t->fontMetrics().horizontalAdvance(t->text()) + 4;
            if (t->toolButtonStyle() == Qt::ToolButtonIconOnly)
                need = 0;
            else if (t->toolButtonStyle() == Qt::ToolButtonTextBesideIcon && !t->icon().isNull())
                need += t->iconSize().width() + 4;
        }
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap() && !l->text().isEmpty())
            need = w->sizeHint().width();
        if (need > 0 && w->width() < need)
            out << QStringLiteral("cut caption %1: %2 < %3").arg(describe(w)).arg(w->width()).arg(need);
        // What a scroll area holds is never smaller than its contents need: the area scrolls.
        if (auto* sa = qobject_cast<QScrollArea*>(w); sa && sa->widget() && sa->widget()->isVisibleTo(top)) {
            QWidget* c = sa->widget();
            const QSize need = c->minimumSizeHint().expandedTo(c->minimumSize());
            // ...and lets the user scroll to all of it.
            if ((c->height() > sa->viewport()->height() && !sa->verticalScrollBar()->isVisible())
                || (c->width() > sa->viewport()->width() && !sa->horizontalScrollBar()->isVisible()))
                out << QStringLiteral("cannot scroll to all of %1").arg(describe(c));
            if (c->width() < need.width() || c->height() < need.height())
                out << QStringLiteral("squeezed in its scroll area %1: %2x%3 < %4x%5")
                           .arg(describe(c))
                           .arg(c->width())
                           .arg(c->height())
                           .arg(need.width())
                           .arg(need.height());
        }
        // A column's header reads whole; so does every number a grid shows in the rows in view
        // (names may be cut: the user widens their column or reads the tool tip).
        if (auto* h = qobject_cast<QHeaderView*>(w); h && h->orientation() == Qt::Horizontal && h->model()) {
            const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
            for (int s = 0; s < h->count(); ++s) {
                if (h->isSectionHidden(s) || h->sectionSize(s) <= 0)
                    continue;
                const QString text = h->model()->headerData(s, Qt::Horizontal, Qt::DisplayRole).toString();
                QFont f = h->font();
                if (const QVariant hf = h->model()->headerData(s, Qt::Horizontal, Qt::FontRole); hf.canConvert<QFont>())
                    f = hf.value<QFont>().resolve(f);
                int need = 0;
                for (const QString& line : text.split(u'\n'))
                    need = std::max(need, QFontMetrics(f).horizontalAdvance(line) + 2 * margin);
                if (!text.isEmpty() && h->sectionSize(s) < need)
                    out << QStringLiteral("cut header %1 \"%2\": %3 < %4")
                               .arg(describe(w), text)
                               .arg(h->sectionSize(s))
                               .arg(need);
            }
        }
        if (auto* t = qobject_cast<QTableView*>(w); t && t->model()) {
            const QAbstractItemModel* m = t->model();
            static const QRegularExpression number(QStringLiteral("^-?[0-9][0-9 ]*(,[0-9]+)?$"));
            const int last = std::min(m->rowCount() - 1, std::max(0, t->rowAt(t->viewport()->height() - 1)));
            for (int r = std::max(0, t->rowAt(0)); r <= last && r < 40; ++r)
                for (int c = 0; c < m->columnCount(); ++c) {
                    if (t->isColumnHidden(c) || t->columnWidth(c) <= 0)
                        continue;
                    const QModelIndex i = m->index(r, c);
                    const QString text = i.data(Qt::DisplayRole).toString();
                    if (!number.match(text).hasMatch())
                        continue;
                    QFont f = t->font();
                    if (const QVariant cf = i.data(Qt::FontRole); cf.canConvert<QFont>())
                        f = cf.value<QFont>().resolve(f);
                    // The item's text margins on both sides.
                    const int pad = 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1);
                    const int need = QFontMetrics(f).horizontalAdvance(text) + pad;
                    if (t->columnWidth(c) < need)
                        out << QStringLiteral("cut number %1 row %2 col %3 \"%4\": %5 < %6")
                                   .arg(describe(w))
                                   .arg(r)
                                   .arg(c)
                                   .arg(text)
                                   .arg(t->columnWidth(c))
                                   .arg(need);
                }
        }
        // A box that shows a sum shows all of it.
        if (auto* e = qobject_cast<QLineEdit*>(w); e && e->isReadOnly() && !e->text().isEmpty()) {
            static const QRegularExpression number(QStringLiteral("^-?[0-9][0-9 ]*(,[0-9]+)?$"));
            QStyleOptionFrame opt;
            opt.initFrom(e);
            const QRect field = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
            const int need = e->fontMetrics().horizontalAdvance(e->text()) + 4;
            if (number.match(e->text()).hasMatch() && field.width() < need)
                out << QStringLiteral("cut sum %1 \"%2\": %3 < %4").arg(describe(w), e->text()).arg(field.width()).arg(need);
        }
        // A tool bar of a window shows all of its commands (no overflow menu to hunt them in).
        if (auto* bar = qobject_cast<QToolBar*>(w); bar && !qobject_cast<QMainWindow*>(bar->parentWidget())) {
            for (QAction* a : bar->actions()) {
                QWidget* b = bar->widgetForAction(a);
                if (a->isVisible() && !a->isSeparator() && (!b || !b->isVisibleTo(bar)))
                    out << QStringLiteral("tool bar %1 hides \"%2\"").arg(describe(w), a->text());
            }
        }
        if (auto* tb = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tb->count(); ++i) {
                const int need = tb->fontMetrics().horizontalAdvance(tb->tabText(i));
                if (tb->isTabVisible(i) && tb->tabRect(i).width() < need)
                    out << QStringLiteral("cut tab %1 \"%2\": %3 < %4")
                               .arg(describe(w), tb->tabText(i))
                               .arg(tb->tabRect(i).width())
                               .arg(need);
            }
        }
    }
    return out;
}

// The window manager's frame (openbox: a title bar and a thin border). The offscreen screen draws
// none; a manager keeps a window's client area where the program put it and adds its frame around
// it, except for a maximized window, whose frame it fits into the work area itself.
const QMargins kWmFrame(1, 21, 1, 1);

QRect framed(const QWidget* window)
{
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return window->frameGeometry();
    return window->geometry().marginsAdded(kWmFrame);
}

// A top-level window on the screen: its frame within the work area, its minimum size within it,
// every control reachable and readable.
void expectFits(QWidget* window, const std::string& what, QWidget* given = nullptr)
{
    SCOPED_TRACE(what);
    // Scroll bars show and hide, and panels shown in the lower part take back their room, through
    // queued calls.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    const QRect area = window->screen()->availableGeometry();
    const QRect frame = framed(window);
    EXPECT_TRUE(area.contains(frame)) << what << " frame " << frame.width() << 'x' << frame.height() << '+'
                                      << frame.x() << '+' << frame.y();
    // The title bar shows the whole title beside the window manager's icon and buttons.
    QFont bold = window->font();
    bold.setBold(true);
    EXPECT_GE(window->width(), QFontMetrics(bold).horizontalAdvance(window->windowTitle()) + 96)
        << what << " title \"" << window->windowTitle().toStdString() << '"';
    const QSize min = window->minimumSizeHint().expandedTo(window->minimumSize());
    QStringList wide;  // what asks for the room, when the window cannot have it
    if (min.width() > area.width() || min.height() > area.height())
        for (QWidget* c : window->findChildren<QWidget*>()) {
            const QSize m = c->minimumSizeHint().expandedTo(c->minimumSize());
            if (c->isVisibleTo(window) && (m.width() > area.width() * 2 / 3 || m.height() > area.height() * 2 / 3))
                wide << QStringLiteral("%1 needs %2x%3").arg(describe(c)).arg(m.width()).arg(m.height());
        }
    EXPECT_LE(min.width(), area.width()) << what << '\n' << wide.join(u'\n').toStdString();
    EXPECT_LE(min.height(), area.height()) << what << '\n' << wide.join(u'\n').toStdString();
    // Qt's own file dialog lays itself out.
    const QStringList f = window->inherits("QFileDialog") ? QStringList() : faults(window, given);
    EXPECT_TRUE(f.isEmpty()) << what << ":\n" << f.join(u'\n').toStdString();
}

struct Program {
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL module{home.path()};
    vort::ScriptedMessages messages;
    vort::RecordingShell shell;
    FixedAccountKey keys;
    TForm1 form{state, module, messages, keys, TStartArgs{home.path(), {}}};
    TForm1Frames frames{form, messages, shell};
    std::unique_ptr<TWorkspace> ws = std::make_unique<TWorkspace>(form, &frames, messages, shell);
};

// A test with the program on a fresh home; a window started is closed at the end without saving.
class ProgramTest : public ::testing::Test {
protected:
    Program p;
    TForm1& form = p.form;

    // The window shown and its start-up done.
    bool start()
    {
        form.showAtStart();
        started_ = true;
        return waitFor([&] { return p.state.StartupDone; });
    }
    // The act page of the KS-2 (2) or KS-3 (3) kind in front.
    bool showKsPage(int kind)
    {
        p.ws->ComboBox3->setCurrentIndex(kind);
        Q_EMIT p.ws->ComboBox3->activated(kind);
        EXPECT_EQ(form.PageControl1->count(), 4);
        if (form.PageControl1->count() != 4)
            return false;
        form.PageControl1->setCurrentIndex(3);
        return true;
    }
    // A row with a sum in the estimate.
    void addRowWithSum()
    {
        TEstimatePage* page = p.ws->estimatePage();
        page->ToolAddRowDocClick();
        auto* m = page->StringGridDoc->docModel();
        const int row = TDocGridModel::viewRow(p.ws->grid().lastRow());
        m->setData(m->index(row, TDocGrid::ColName), QStringLiteral("Уборка"), Qt::EditRole);
        m->setData(m->index(row, TDocGrid::ColPrice), QStringLiteral("500"), Qt::EditRole);
        m->setData(m->index(row, TDocGrid::ColQty), QStringLiteral("2"), Qt::EditRole);
    }
    void TearDown() override
    {
        if (!started_)
            return;
        p.messages.answers = {vort::Answer::No};
        EXPECT_TRUE(form.close());
    }

private:
    bool started_ = false;
};

class ScreenFit : public ProgramTest {};
class ThemeContrast : public ProgramTest {};

} // namespace

TEST(ScreenSize, TheScreenIsALaptops)
{
    EXPECT_EQ(QGuiApplication::primaryScreen()->size(), QSize(1366, 768));
}

TEST_F(ScreenFit, MainWindowWithEachPageViewAndPanel)
{
    ASSERT_TRUE(start());
    // The first start shows the materials list in the lower right panel.
    ASSERT_FALSE(form.spdListMat->isVisible());
    expectFits(&form, "first start");

    for (int page = 0; page < form.PageControl1->count(); ++page) {
        form.PageControl1->setCurrentIndex(page);
        expectFits(&form, "page " + form.PageControl1->tabText(page).toStdString());
    }
    form.PageControl1->setCurrentIndex(0);
    // "Смета максимум" gives up the rates part, "Расценки максимум" the document part.
    TMainViews& views = p.frames.views();
    views.PopViewSmetaClick();
    expectFits(&form, "Смета максимум", form.AdvSplitter3->widget(1));
    views.PopViewPriceClick();
    expectFits(&form, "Расценки максимум", form.Panel6);
    views.PopViewUserClick();
    expectFits(&form, "user view");
    for (const char* tab : {"tabPrice2", "tabMaterial", "tabMyPrice", "ToolResurse"}) {
        auto* b = form.findChild<QAbstractButton*>(QString::fromLatin1(tab));
        ASSERT_TRUE(b) << tab;
        b->click();
        expectFits(&form, tab);
    }
    // The KS-2 and KS-3 pages in the default view.
    for (int kind : {2, 3}) {
        ASSERT_TRUE(showKsPage(kind));
        expectFits(&form, "KS kind " + std::to_string(kind));
    }
}

// Every window the main window's commands open on a fresh home.
TEST_F(ScreenFit, EveryCommandsWindow)
{
    {
        // The version notice the history window shows.
        QFile notice(p.home.file(QStringLiteral("version8.txt")));
        ASSERT_TRUE(notice.open(QIODevice::WriteOnly));
        notice.write("8.0.1\r\n");
    }
    ASSERT_TRUE(start());
    // A row with a sum, for the sum fitting.
    addRowWithSum();
    const QStringList commands = {"spdSettengs", "spdAccount", "spdContract", "spdEditorKoef", "spdDopOptions",
                                  "spdSummaFit", "spdEditAktSmeta", "spdZakazAndObject", "spdPodryad", "spdMyDoc",
                                  "spdKassaBook", "ToolRasSklad", "spdMail", "MHistoryVer", "MExpenseMix",
                                  "ToolCalcRas", "ToolCopyRas", "ToolEditPrimRas", "spdActRequest", "spdShema",
                                  "spdFind", "MServerFiles", "spdOpenPicture", "spdPreView"};
    const QHash<QString, QString> nested = {{"spdZakazAndObject", "spdAddCustomer"}};
    for (const QString& c : commands) {
        SCOPED_TRACE(c.toStdString());
        QString seen;
        bool done = false;
        QTimer::singleShot(400, &form, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w)
                for (QWidget* t : QApplication::topLevelWidgets())
                    if (t != &form && t->isVisible() && !t->inherits("QMenu"))
                        w = t;
            if (w) {
                seen = w->windowTitle();
                expectFits(w, c.toStdString() + " (" + seen.toStdString() + ")");
                // A host opens centred on the work area (by the frame it assumes before the
                // manager has drawn one, a few pixels off the manager's).
                if (w->inherits("TDynamic_Form")) {
                    const QPoint off = framed(w).center() - w->screen()->availableGeometry().center();
                    EXPECT_LE(off.manhattanLength(), 8) << c.toStdString();
                }
                // A dialog opened from this window.
                if (auto* inner = nested.contains(c) ? w->findChild<QAbstractButton*>(nested.value(c)) : nullptr) {
                    bool innerSeen = false;
                    QTimer::singleShot(300, w, [&, w] {
                        if (QWidget* d = QApplication::activeModalWidget(); d && d != w) {
                            innerSeen = true;
                            expectFits(d, c.toStdString() + " > " + d->windowTitle().toStdString());
                            d->close();
                        }
                    });
                    inner->click();
                    waitFor([&] { return innerSeen; }, 1000);
                    EXPECT_TRUE(innerSeen) << c.toStdString() << " > " << nested.value(c).toStdString();
                }
                w->close();
            }
            done = true;
        });
        if (QAction* a = form.findChild<QAction*>(c))
            a->trigger();
        else if (auto* b = form.findChild<QAbstractButton*>(c))
            b->click();
        else
            ADD_FAILURE() << "no command " << c.toStdString();
        ASSERT_TRUE(waitFor([&] { return done; }));
        EXPECT_FALSE(seen.isNull()) << "no window for " << c.toStdString() << ": "
                                    << p.messages.lastText().toStdString();
        p.messages.shown.clear();
    }
    // The materials list's price recalculation opens its own small window.
    auto* calc = form.findChild<QAbstractButton*>(QStringLiteral("toolCalc"));
    ASSERT_TRUE(calc);
    calc->click();
    QWidget* calcWindow = nullptr;
    ASSERT_TRUE(waitFor([&] {
        calcWindow = form.findChild<QWidget*>(QStringLiteral("FormCalcMat"));
        return calcWindow && calcWindow->isVisible();
    }));
    expectFits(calcWindow, "FormCalcMat");
    calcWindow->close();
}

namespace {

// The window a command of the main window opens, handed to `look` while it is shown, then closed.
bool withWindowOf(TForm1& form, const QString& command, const std::function<void(QWidget*)>& look)
{
    bool done = false, seen = false;
    QTimer::singleShot(400, &form, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t != &form && t->isVisible() && !t->inherits("QMenu"))
                    w = t;
        if (w) {
            seen = true;
            look(w);
            w->close();
        }
        done = true;
    });
    if (QAction* a = form.findChild<QAction*>(command))
        a->trigger();
    else if (auto* b = form.findChild<QAbstractButton*>(command))
        b->click();
    else
        return false;
    return waitFor([&] { return done; }) && seen;
}

} // namespace

// Money reads one way in every window, as the total boxes write it (groups of thousands, two
// decimals), and whole: the estimate grid beside its total, the journal with its sum and all of
// its headers.
TEST_F(ScreenFit, MoneyReadsOneWayAndWholeInEveryWindow)
{
    ASSERT_TRUE(start());
    TEstimatePage* page = p.ws->estimatePage();
    page->ToolAddRowDocClick();
    auto* m = page->StringGridDoc->docModel();
    const int row = TDocGridModel::viewRow(p.ws->grid().lastRow());
    m->setData(m->index(row, TDocGrid::ColName), QStringLiteral("Кладка"), Qt::EditRole);
    m->setData(m->index(row, TDocGrid::ColPrice), QStringLiteral("1055475"), Qt::EditRole);
    m->setData(m->index(row, TDocGrid::ColQty), QStringLiteral("1"), Qt::EditRole);
    waitFor([] { return false; }, 100);
    EXPECT_EQ(m->index(row, TDocGrid::ColSum).data().toString(), QStringLiteral("1 055 475,00"));
    EXPECT_EQ(m->index(row, TDocGrid::ColPrice).data().toString(), QStringLiteral("1 055 475,00"));
    EXPECT_EQ(p.ws->Edit5->text(), QStringLiteral("1 055 475,00"));
    expectFits(&form, "a sum of a million");

    p.module.FDConnectionMyDoc.db().exec(
        QStringLiteral("INSERT INTO documents (data, date_compare, dataend, name, filename, client, summat, sumrab, "
                       "allsum, month, year, status) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
        {QStringLiteral("01.03.2026"), 20260301, QStringLiteral("30.04.2026"), QStringLiteral("Ремонт квартиры"),
         p.home.file(QStringLiteral("Sm/Ремонт.sim")), QString(), QStringLiteral("12000,5"),
         QStringLiteral("2049037,3"), QStringLiteral("2061037,8"), QStringLiteral("3"), QStringLiteral("2026"),
         QString()});
    bool judged = false;
    ASSERT_TRUE(withWindowOf(form, QStringLiteral("spdMyDoc"), [&](QWidget* w) {
        auto* docs = w->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        auto* grid = w->findChild<QTableView*>(QStringLiteral("GridDoc"));
        ASSERT_TRUE(docs && grid);
        docs->setCurrentWidget(grid->parentWidget());
        waitFor([] { return false; }, 100);
        QStringList shown;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            shown << grid->model()->index(0, c).data().toString();
        EXPECT_TRUE(shown.contains(QStringLiteral("2 061 037,80"))) << shown.join(u'|').toStdString();
        expectFits(w, "journal");
        judged = true;
    }));
    EXPECT_TRUE(judged);
}

// Switching pages and kinds moves nothing that stays on the screen: the brigade page keeps the
// coefficient list whole, the KS-2 and KS-3 kinds leave the lower part where it was (at once and
// after the page has been laid out), and the KS-3 page opens at its head, wherever the act page was
// scrolled before.
TEST_F(ScreenFit, PageAndKindSwitchesMoveNothing)
{
    ASSERT_TRUE(start());
    auto* koef = form.findChild<QScrollArea*>(QStringLiteral("ScrollKoef"));
    ASSERT_TRUE(koef && koef->widget());
    QWidget* lower = form.AdvSplitter3->widget(1);
    const auto settle = [] {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    };
    const auto lowerTop = [&] { return lower->mapTo(&form, QPoint(0, 0)).y(); };
    settle();
    waitFor([] { return false; }, 200);
    const int top = lowerTop();
    const int koefRows = koef->viewport()->height();
    ASSERT_GE(koefRows, koef->widget()->minimumSizeHint().height());

    form.PageControl1->setCurrentIndex(1);
    settle();
    waitFor([] { return false; }, 200);
    EXPECT_GE(koef->viewport()->height(), koef->widget()->minimumSizeHint().height()) << "brigade page";
    EXPECT_EQ(lowerTop(), top) << "brigade page";
    form.PageControl1->setCurrentIndex(0);
    settle();
    EXPECT_EQ(lowerTop(), top) << "estimate page again";

    ASSERT_TRUE(showKsPage(2));
    settle();
    EXPECT_EQ(lowerTop(), top) << "KS-2 at once";
    waitFor([] { return false; }, 300);
    EXPECT_EQ(lowerTop(), top) << "KS-2 laid out";
    auto* area = form.findChild<QScrollArea*>(QStringLiteral("ScrollBoxKS2"));
    ASSERT_TRUE(area);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    ASSERT_GT(area->verticalScrollBar()->value(), 0);
    ASSERT_TRUE(showKsPage(3));
    settle();
    waitFor([] { return false; }, 100);
    EXPECT_EQ(lowerTop(), top) << "KS-3";
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
    for (const char* field : {"ComboBoxZakaz", "ComboBoxPodryad"}) {
        auto* w = area->widget()->findChild<QWidget*>(QString::fromLatin1(field));
        ASSERT_TRUE(w) << field;
        const QRect inView(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(area->viewport()->rect().contains(inView)) << field;
    }
    p.ws->ComboBox3->setCurrentIndex(0);
    Q_EMIT p.ws->ComboBox3->activated(0);
    settle();
    waitFor([] { return false; }, 100);
    EXPECT_EQ(lowerTop(), top) << "estimate kind again";
}

// A date's calendar opens inside the work area, also from a field at the window's right edge
// (the KS-2 page's "Дата договора подряда").
TEST_F(ScreenFit, CalendarsOpenInsideTheWorkArea)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(showKsPage(2));
    QCoreApplication::processEvents();
    const QRect area = form.screen()->availableGeometry();
    QStringList fields;
    auto open = [&](QDateEdit* d) {
        SCOPED_TRACE(d->objectName().toStdString());
        // A click on the field's arrow, as the user opens it.
        const QPoint at(d->width() - 6, d->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, d->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(d, &press);
        QWidget* popup = nullptr;
        ASSERT_TRUE(waitFor([&] { return (popup = QApplication::activePopupWidget()) != nullptr; }, 2000));
        EXPECT_TRUE(area.contains(popup->geometry()))
            << popup->geometry().x() << '+' << popup->geometry().width() << " right of " << area.right();
        popup->close();
        fields << d->objectName();
    };
    // The field nearest the right edge, moved to the very edge of a window at the screen's edge.
    auto* contract = form.findChild<QDateEdit*>(QStringLiteral("DateEditContract"));
    ASSERT_TRUE(contract && contract->isVisible() && contract->calendarPopup());
    open(contract);
    QWidget edge;
    edge.setWindowTitle(QStringLiteral("Дата"));
    auto* d = new QDateEdit(&edge);
    d->setObjectName(QStringLiteral("EdgeDate"));
    d->setCalendarPopup(true);
    d->setGeometry(0, 0, 110, 24);
    edge.setGeometry(area.right() + 1 - 110, area.bottom() + 1 - 24, 110, 24);
    edge.show();
    ASSERT_TRUE(waitFor([&] { return edge.isVisible(); }));
    open(d);
    EXPECT_EQ(fields.size(), 2);
}

// A dark theme and back to "Windows": the panels are laid out for the theme in use, and after the
// round trip as at start.
TEST_F(ScreenFit, ThemeRoundTripRelaysThePanels)
{
    ASSERT_TRUE(start());
    auto* left = form.findChild<QScrollArea*>(QStringLiteral("ScrollDocLeft"));
    ASSERT_TRUE(left && left->widget());
    const int need = left->widget()->minimumSizeHint().width();
    expectFits(&form, "at start");
    // A left panel narrower than its contents (a splitter moved by hand) is given its room again.
    QList<int> sizes = form.SplitterDoc->sizes();
    sizes[1] += sizes[0] - need / 2;
    sizes[0] = need / 2;
    form.SplitterDoc->setSizes(sizes);
    TMainViews& views = p.frames.views();
    for (const char* theme : {"Charcoal Dark Slate", "Windows10 SlateGray", "Windows"}) {
        views.MAmethystKamriClick(QString::fromUtf8(theme));
        waitFor([] { return false; }, 50);
        expectFits(&form, theme);
        EXPECT_GE(left->viewport()->width(), left->widget()->minimumSizeHint().width()) << theme;
    }
    EXPECT_EQ(left->widget()->minimumSizeHint().width(), need);
}


// The first start on a laptop's screen leaves room to work: twelve rows of the estimate grid, the
// whole coefficient panel and three rows of the materials list (its tools on one line); the lower
// part keeps what its controls need.
TEST_F(ScreenFit, FirstStartLeavesRoomToWork)
{
    ASSERT_TRUE(start());
    QTableView* grid = p.ws->estimatePage()->StringGridDoc;
    auto* koef = form.findChild<QScrollArea*>(QStringLiteral("ScrollKoef"));
    auto* list = form.findChild<QTableView*>(QStringLiteral("StringGridListMat"));
    ASSERT_TRUE(koef && koef->widget() && list);
    // The heights settle after the start-up's queued layout steps.
    const auto rows = [](QTableView* t) { return t->viewport()->height() / t->verticalHeader()->defaultSectionSize(); };
    waitFor([&] { return rows(grid) >= 12; }, 2000);
    EXPECT_GE(rows(grid), 12) << grid->viewport()->height();
    EXPECT_GE(koef->viewport()->height(), koef->widget()->minimumSizeHint().height())
        << koef->viewport()->height() << " of " << koef->widget()->minimumSizeHint().height();
    EXPECT_GE(rows(list), 3) << list->viewport()->height();
    expectFits(&form, "first start");
}

// The KS pages hold only the act's data: a line under the fields says which commands of the tool
// bar print and save the act, and each of them is there.
TEST_F(ScreenFit, KsPageSaysWhichCommandsPrintAndSaveTheAct)
{
    ASSERT_TRUE(start());
    for (int kind : {2, 3}) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(showKsPage(kind));
        QCoreApplication::processEvents();
        auto* hint = form.PageControl1->widget(3)->findChild<QLabel*>(QStringLiteral("LabelOutputHint"));
        ASSERT_TRUE(hint);
        EXPECT_TRUE(hint->isVisible());
        QStringList named;
        static const QRegularExpression quoted(QStringLiteral("«([^»]+)»"));
        for (auto it = quoted.globalMatch(hint->text()); it.hasNext();)
            named << it.next().captured(1);
        EXPECT_EQ(named, (QStringList{QStringLiteral("Просмотр"), QStringLiteral("PDF"), QStringLiteral("Excel")}));
        for (const QString& n : named) {
            bool found = false;
            for (QToolBar* bar : form.findChildren<QToolBar*>())
                for (QAction* a : bar->actions())
                    found = found || (a->text() == n && a->isVisible() && bar->isVisible());
            EXPECT_TRUE(found) << n.toStdString();
        }
    }
}

// The PDF command of the main window asks for the file in a dialog centred on the main window (the
// print preview that writes the PDF is not on the screen).
TEST_F(ScreenFit, PdfSaveDialogOpensCentredOnTheMainWindow)
{
    ASSERT_TRUE(start());
    addRowWithSum();
    QAction* pdf = nullptr;
    for (QToolBar* bar : form.findChildren<QToolBar*>())
        for (QAction* a : bar->actions())
            if (a->objectName() == QStringLiteral("spdPDF"))
                pdf = a;
    ASSERT_TRUE(pdf);
    QPoint off(9999, 9999);
    bool seen = false;
    std::function<void()> look = [&] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(t); d && d->isVisible()) {
                seen = true;
                // Client areas: the maximized window's frame is the manager's, the dialog's modelled.
                off = d->geometry().center() - form.geometry().center();
                EXPECT_TRUE(form.screen()->availableGeometry().contains(framed(d)));
                d->reject();
                return;
            }
        if (QWidget* w = QApplication::activeModalWidget())
            if (!qobject_cast<QFileDialog*>(w)) {
                ADD_FAILURE() << "another window first: " << w->windowTitle().toStdString();
                w->close();
                return;
            }
        QTimer::singleShot(50, &form, look);
    };
    QTimer::singleShot(50, &form, look);
    pdf->trigger();
    ASSERT_TRUE(waitFor([&] { return seen; }, 10000)) << p.messages.lastText().toStdString();
    EXPECT_LE(off.manhattanLength(), 4) << off.x() << ',' << off.y();
}

namespace {

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor& c)
{
    const auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct SheetRule {
    QString selectors;
    QColor background, text;
};

// The rules of a theme's style sheet that name a colour, read from the sheet's text.
QList<SheetRule> sheetRules(const QString& theme)
{
    QList<SheetRule> out;
    const QString file = vort::frames::themeFileName(theme);
    if (file.isEmpty())
        return out;
    QFile f(QStringLiteral(":/themes/") + file);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QString text = QString::fromUtf8(f.readAll());
    text.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    static const QRegularExpression rule(QStringLiteral("([^{}]+)\\{([^}]*)\\}"));
    static const QRegularExpression bg(QStringLiteral("(?:^|[;\\s])background-color:\\s*(#[0-9a-fA-F]{6})"));
    static const QRegularExpression fg(QStringLiteral("(?:^|[;\\s])color:\\s*(#[0-9a-fA-F]{6})"));
    for (auto it = rule.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        SheetRule r{m.captured(1).simplified(), {}, {}};
        if (const auto b = bg.match(m.captured(2)); b.hasMatch())
            r.background = QColor(b.captured(1));
        if (const auto c = fg.match(m.captured(2)); c.hasMatch())
            r.text = QColor(c.captured(1));
        out << r;
    }
    return out;
}

// The background and text a theme gives a table (the plain look: the style's palette).
std::pair<QColor, QColor> tableColours(const QString& theme, const QWidget* view)
{
    for (const SheetRule& r : sheetRules(theme))
        if (r.selectors.split(u',').contains(QStringLiteral("QTableView"), Qt::CaseSensitive)
            || r.selectors.contains(QStringLiteral(" QTableView,")) || r.selectors.endsWith(QStringLiteral("QTableView")))
            if (r.background.isValid() && r.text.isValid())
                return {r.background, r.text};
    return {view->palette().color(QPalette::Base), view->palette().color(QPalette::Text)};
}

// A theme chosen as the user chooses it: its item in the themes menu.
bool chooseTheme(Program& p, const QString& theme)
{
    if (!p.frames.MThemes)
        return false;
    for (QAction* a : p.frames.MThemes->actions())
        if (vort::frames::themeFromCaption(a->text()) == theme) {
            a->trigger();
            waitFor([] { return false; }, 50);
            return p.frames.views().activeTheme() == theme;
        }
    return false;
}

} // namespace

// In every theme of the list, text reads on its background at 4.5 : 1 or better: the sheet's own
// pairs, the estimate grid's section, subsection, total, zero-sum and marked rows, the rate list's
// kind rows and the help label.
TEST_F(ThemeContrast, TextReadsOnItsBackgroundInEveryTheme)
{
    ASSERT_TRUE(start());
    TEstimatePage* page = p.ws->estimatePage();
    TDocGridModel* m = page->StringGridDoc->docModel();
    page->ToolAddRazdelClick();
    const auto addRow = [&](const QString& name, const QString& price) {
        page->ToolAddRowDocClick();
        const int row = TDocGridModel::viewRow(p.ws->grid().lastRow());
        m->setData(m->index(row, TDocGrid::ColName), name, Qt::EditRole);
        m->setData(m->index(row, TDocGrid::ColPrice), price, Qt::EditRole);
        m->setData(m->index(row, TDocGrid::ColQty), QStringLiteral("2"), Qt::EditRole);
        return p.ws->grid().lastRow();
    };
    addRow(QStringLiteral("§ 1. Стены"), QStringLiteral("0"));
    addRow(QStringLiteral("Уборка"), QStringLiteral("0"));
    const int marked = addRow(QStringLiteral("Окраска"), QStringLiteral("100"));
    page->StringGridDoc->goToCell(TDocGrid::ColName, p.ws->grid().lastRow());
    page->ToolEndRazdelClick();
    m->setMarkedRows({marked});
    QAbstractItemModel* rates = p.ws->ratesPanel()->grid()->model();
    const QStringList themes = vort::frames::themeNames();
    ASSERT_GE(themes.size(), 9);
    for (const QString& theme : themes) {
        SCOPED_TRACE(theme.toStdString());
        ASSERT_TRUE(chooseTheme(p, theme));
        for (const SheetRule& r : sheetRules(theme))
            if (r.background.isValid() && r.text.isValid() && !r.selectors.contains(QStringLiteral(":disabled")))
                EXPECT_GE(contrast(r.text, r.background), 4.5) << r.selectors.toStdString();
        const auto [base, text] = tableColours(theme, page->StringGridDoc);
        QStringList poor;
        const auto judge = [&](QAbstractItemModel* model, const char* what) {
            for (int row = 0; row < model->rowCount(); ++row)
                for (int col = 1; col < model->columnCount(); ++col) {
                    const QModelIndex i = model->index(row, col);
                    if (model->data(i, Qt::DisplayRole).toString().trimmed().isEmpty())
                        continue;
                    const QVariant f = model->data(i, Qt::ForegroundRole), b = model->data(i, Qt::BackgroundRole);
                    const QColor fc = f.isValid() ? f.value<QBrush>().color() : text;
                    const QColor bc = b.isValid() ? b.value<QBrush>().color() : base;
                    const double c = contrast(fc, bc);
                    if (c < 4.5)
                        poor << QStringLiteral("%1 row %2 col %3 \"%4\": %5 on %6 = %7")
                                    .arg(QString::fromLatin1(what))
                                    .arg(row)
                                    .arg(col)
                                    .arg(model->data(model->index(row, 1), Qt::DisplayRole).toString(), fc.name(),
                                         bc.name())
                                    .arg(c, 0, 'f', 2);
                }
        };
        judge(m, "estimate");
        judge(rates, "rates");
        EXPECT_TRUE(poor.isEmpty()) << poor.join(u'\n').toStdString();
        const vort::frames::ThemeColors colours = vort::frames::themeColors(theme);
        QColor window = form.palette().color(QPalette::Window);
        for (const SheetRule& r : sheetRules(theme))
            if (r.selectors == QStringLiteral("QWidget") && r.background.isValid())
                window = r.background;
        EXPECT_GE(contrast(colours.helpLabelText, window), 4.5) << "help label";
    }
    chooseTheme(p, QStringLiteral("Windows"));
}

// No theme shows fewer rows of the rates list than the light one: a theme with larger controls
// takes their room from the upper part, whose pages scroll.
TEST_F(ThemeContrast, NoThemeShrinksTheRatesList)
{
    ASSERT_TRUE(start());
    QTableView* list = p.ws->ratesPanel()->grid();
    const auto rows = [&] { return list->viewport()->height() / list->verticalHeader()->defaultSectionSize(); };
    waitFor([] { return false; }, 200);
    const int light = rows();
    ASSERT_GE(light, 3);
    for (const QString& theme : vort::frames::themeNames()) {
        SCOPED_TRACE(theme.toStdString());
        ASSERT_TRUE(chooseTheme(p, theme));
        waitFor([] { return false; }, 100);
        EXPECT_GE(rows(), light) << list->viewport()->height();
        expectFits(&form, theme.toStdString());
    }
    chooseTheme(p, QStringLiteral("Windows"));
}

// In every theme a calendar's weekday names and days read on their background (the dark themes
// gave the weekday row the light system colour under light text).
TEST_F(ThemeContrast, CalendarsReadInEveryTheme)
{
    ASSERT_TRUE(start());
    const auto colour = [](const QVariant& v) {
        return v.typeId() == QMetaType::QColor ? v.value<QColor>() : v.value<QBrush>().color();
    };
    for (const QString& theme : vort::frames::themeNames()) {
        SCOPED_TRACE(theme.toStdString());
        ASSERT_TRUE(chooseTheme(p, theme));
        QCalendarWidget cal;
        cal.setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        cal.setFirstDayOfWeek(Qt::Monday);
        cal.show();
        QCoreApplication::processEvents();
        auto* view = cal.findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
        ASSERT_TRUE(view);
        const QAbstractItemModel* m = view->model();
        // Monday to Friday of the weekday row and of a week of days.
        for (int row : {0, 3})
            for (int col = 0; col < m->columnCount(); ++col) {
                const QModelIndex i = m->index(row, col);
                const QString text = i.data().toString();
                if (text.isEmpty() || col >= m->columnCount() - 2)
                    continue;
                const QColor fg = colour(i.data(Qt::ForegroundRole)), bg = colour(i.data(Qt::BackgroundRole));
                EXPECT_GE(contrast(fg, bg), 4.5)
                    << "row " << row << " \"" << text.toStdString() << "\" " << fg.name().toStdString() << " on "
                    << bg.name().toStdString();
            }
    }
    chooseTheme(p, QStringLiteral("Windows"));
}

// Every box of the main window that sizes itself by its items shows its longest item whole in
// every theme (the document kind box "АКТ КС-2" among them), and its list too.
TEST_F(ThemeContrast, BoxesFitTheirLongestItemInEveryTheme)
{
    ASSERT_TRUE(start());
    for (const QString& theme : vort::frames::themeNames()) {
        SCOPED_TRACE(theme.toStdString());
        ASSERT_TRUE(chooseTheme(p, theme));
        int judged = 0;
        for (QComboBox* box : form.findChildren<QComboBox*>()) {
            if (!box->isVisible() || box->isEditable() || box->count() == 0
                || (box->sizeAdjustPolicy() != QComboBox::AdjustToContents
                    && box->sizeAdjustPolicy() != QComboBox::AdjustToContentsOnFirstShow))
                continue;
            ++judged;
            QStyleOptionComboBox opt;
            opt.initFrom(box);
            opt.editable = false;
            opt.frame = box->hasFrame();
            opt.currentText = box->currentText();
            const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
            int longest = 0;
            QString item;
            for (int i = 0; i < box->count(); ++i)
                if (const int w = box->fontMetrics().horizontalAdvance(box->itemText(i)); w > longest) {
                    longest = w;
                    item = box->itemText(i);
                }
            // The plain style draws the text a pixel inside the field on each side; a sheet's box in it.
            const int inset = qApp->styleSheet().isEmpty() ? 2 : 0;
            EXPECT_GE(field.width() - inset, longest) << box->objectName().toStdString() << " \"" << item.toStdString() << '"';
        }
        EXPECT_GT(judged, 0);
    }
    chooseTheme(p, QStringLiteral("Windows"));
}

