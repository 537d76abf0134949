/*
 * Divides the main window between its upper and lower parts, switches pages, themes and font
 * sizes, and runs the help, support and plugin commands. View modes set their height through
 * setPanel6Height, and corrections that need a finished layout are queued with a zero timer. The
 * current mode is shared state: only in the user mode is a dragged height stored or the grid given
 * extra rows. When settings cannot be read, the layout goes on with defaults.
 */
#include "app/frames/MainViews.h"

#include "platform/Errors.h"
#include "dbstore/SettingKeys.h"
#include "dbstore/MainState.h"
#include "app/frames/PluginCheck.h"
#include "platform/Services.h"
#include "platform/ui/ScreenFit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QSplitter>
#include <QPointer>
#include <QTimer>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>

using namespace vort::frames;

namespace {

// Runs f on the settings and swallows a failure. What f would have set then keeps its earlier
// value, so callers must initialise it first: applyMode starts from 0, FormResize from a share of
// the client height.
template <class F>
void withIni(const TMainState& state, F&& f) {
    try {
        const auto iniStore = settingsOf(state);
        f(*iniStore);
    } catch (const std::exception&) {
        // a setting that cannot be read gives its default; the view still changes
    }
}

void setFontSize(QWidget* w, int s) {
    if (!w || s <= 0)
        return;
    QFont f = w->font();
    f.setPointSize(s);
    w->setFont(f);
}

} // namespace

TMainViews::TMainViews(TMainViewParts parts, TMainViewHooks hooks, TMainState& state, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), hooks_(std::move(hooks)), state_(state) {
    if (parts_.PageControl1) {
        // currentChanged comes after the switch, so both steps already see the new page. The
        // loading flag is set first, before the page's fields are filled.
        connect(parts_.PageControl1, &QTabWidget::currentChanged, this, [this] {
            PageControl1Changing();
            PageControl1Change();
        });
    }
    if (QSplitter* s = parts_.AdvSplitter3) {
        connect(s, &QSplitter::splitterMoved, this, &TMainViews::AdvSplitter3Moved);
        // "Смета максимум" leaves the rates part only a strip and "Расценки максимум" the document
        // part 64 pixels; the parts' size hints must not veto that.
        for (int i = 0; i < s->count(); ++i)
            if (s->widget(i)->minimumHeight() == 0)
                s->widget(i)->setMinimumHeight(1);
    }
    // triggered is not emitted by setChecked, so checkModeItem can mark an item without starting
    // the mode change again.
    auto hook = [this](QAction* a, void (TMainViews::*slot)()) {
        if (a) {
            a->setCheckable(true);
            connect(a, &QAction::triggered, this, slot);
        }
    };
    hook(parts_.PopViewUser, &TMainViews::PopViewUserClick);
    hook(parts_.PopViewSmeta, &TMainViews::PopViewSmetaClick);
    hook(parts_.PopViewPrice, &TMainViews::PopViewPriceClick);
    if (parts_.PopViewUser || parts_.PopViewSmeta || parts_.PopViewPrice) {
        // The group makes the items exclusive: checkModeItem checks one and the others clear
        // themselves.
        auto* g = new QActionGroup(this);
        for (QAction* a : {parts_.PopViewUser, parts_.PopViewSmeta, parts_.PopViewPrice})
            if (a)
                g->addAction(a);
    }
}


// The height that both parts share, from the best source present: the central widget, which leaves
// out menus and toolbars, then the splitter, then the window. Without any of them it is 0.
int TMainViews::clientHeight() const {
    if (parts_.window && parts_.window->centralWidget())
        return parts_.window->centralWidget()->height();
    if (parts_.AdvSplitter3)
        return parts_.AdvSplitter3->height();
    return parts_.window ? parts_.window->height() : 0;
}

int TMainViews::panel6Height() const {
    if (parts_.AdvSplitter3 && !parts_.AdvSplitter3->sizes().isEmpty())
        return parts_.AdvSplitter3->sizes().first();
    return parts_.Panel6 ? parts_.Panel6->height() : 0;
}

// Judged by the screen's work area, not by the window, so shrinking the window on a large monitor
// does not count as small. Without a window the answer is false.
bool TMainViews::smallScreen() const {
    return parts_.window && vort::ui::workArea(parts_.window).height() < 900;
}

// Gives the upper part h pixels and the lower part the rest of the current total: of 700 pixels,
// 575 above leave 125 below. keepLowerPart is for pages with a fixed upper height; some of that
// height may then go back to the lower part. A negative h counts as 0.
void TMainViews::setPanel6Height(int h, bool keepLowerPart) {
    h = qMax(0, h);
    if (QSplitter* s = parts_.AdvSplitter3) {
        QList<int> sizes = s->sizes();
        // On a laptop's screen the user view has already given the upper part all the lower part
        // can spare: a page with a height of its own (the act, the extras) scrolls in it, and the
        // lower part stays where it is rather than jump at each switch.
        if (keepLowerPart && mode_ == ViewMode::User && smallScreen() && sizes.size() >= 2 && s->widget(1)
            && sizes[0] > 0 && sizes[1] >= s->widget(1)->minimumSizeHint().height())
            return;
        int total = 0;
        for (int v : sizes)
            total += v;
        if (total <= 0)
            total = s->height();
        if (sizes.size() < 2)
            sizes = {0, 0};
        sizes[0] = qMin(h, qMax(total, h));
        sizes[1] = qMax(0, total - h);
        // setSizes does not emit splitterMoved, so a height set by code is not stored as one the
        // user dragged.
        s->setSizes(sizes);
        if (keepLowerPart) {
            keepLowerPartMinimum();
            // Panels of the lower part may grow once the new page has been laid out.
            QTimer::singleShot(0, this, [this] { keepLowerPartMinimum(); });
        }
        return;
    }
    if (parts_.Panel6)
        parts_.Panel6->setFixedHeight(h);
}

void TMainViews::keepLowerPartMinimum() {
    // On a small screen a page's fixed upper height would squeeze the rates part below what its
    // controls need: the upper part gives way (its pages scroll).
    QSplitter* s = parts_.AdvSplitter3;
    if (!s || s->count() < 2 || !s->widget(1))
        return;
    QList<int> sizes = s->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    const int lowerMin = s->widget(1)->minimumSizeHint().height();
    // If the lower part has 125 of 700 pixels and needs 200, the parts become 500 and 200. A lower
    // part of size 0 is collapsed and stays so, and nothing moves when the total is no more than
    // the lower part needs.
    if (sizes.value(1) > 0 && sizes.value(1) < lowerMin && total > lowerMin) {
        sizes[0] = total - lowerMin;
        sizes[1] = lowerMin;
        s->setSizes(sizes);
    }
}

void TMainViews::giveGridRoom() {
    // A laptop's screen (768 lines) split in halves left the estimate grid three or four rows: the
    // upper part takes what the grid needs for kGridRows rows from the lower part, down to what the
    // lower part's controls need. Larger screens keep the heights as stored.
    constexpr int kGridRows = 12;
    QSplitter* s = parts_.AdvSplitter3;
    // The grid of the page shown: the estimate's, or the brigade's with the same coefficients beside it.
    QTableView* g = s ? s->findChild<QTableView*>(QStringLiteral("StringGridDoc")) : nullptr;
    if (QTableView* brig = s ? s->findChild<QTableView*>(QStringLiteral("StringGridBrig")) : nullptr;
        g && !g->isVisible() && brig && brig->isVisible())
        g = brig;
    if (mode_ != ViewMode::User || !s || s->count() < 2 || !s->widget(1) || !g || !g->isVisible() || !smallScreen())
        return;
    // With font size 9 a row has 23 pixels, so twelve need 276. A viewport of 180 lacks 96, but if
    // the lower part can spare only 60, then 60 are moved.
    const int missing = kGridRows * g->verticalHeader()->defaultSectionSize() - g->viewport()->height();
    QList<int> sizes = s->sizes();
    const int give = std::min(missing, sizes.value(1) - s->widget(1)->minimumSizeHint().height());
    if (give <= 0)
        return;
    sizes[0] += give;
    sizes[1] -= give;
    s->setSizes(sizes);
    // The lower part now has little more than it needs: a panel shown there later (the resources)
    // takes back what it needs from the upper part.
    if (!watchingLowerPart_) {
        watchingLowerPart_ = true;
        s->widget(1)->installEventFilter(this);
    }
}

// A LayoutRequest of the lower part means that its needs may have changed. The event is only
// observed and still reaches the part itself.
bool TMainViews::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::LayoutRequest && parts_.AdvSplitter3 && o == parts_.AdvSplitter3->widget(1))
        keepLowerPartMinimum();
    return QObject::eventFilter(o, e);
}

void TMainViews::checkModeItem(ViewMode m) {
    QAction* a = m == ViewMode::User ? parts_.PopViewUser : m == ViewMode::SmetaMax ? parts_.PopViewSmeta : parts_.PopViewPrice;
    if (a)
        a->setChecked(true);
}

void TMainViews::applyMode(ViewMode m) {
    mode_ = m;
    checkModeItem(m);
    int h = 0;
    const int client = clientHeight();
    withIni(state_, [&](const TAppSettings& ini) { h = panel6HeightFor(m, ini, client); });
    // A height of 0, as when the settings cannot be read, gives the user view half the client
    // height less 50: 350 of 800.
    if (m == ViewMode::User && h == 0)
        h = client / 2 - 50;
    setPanel6Height(h);
    // Measured once the new heights are laid out.
    QTimer::singleShot(0, this, [this] { giveGridRoom(); });
}

void TMainViews::PopViewUserClick() { applyMode(ViewMode::User); }
void TMainViews::PopViewSmetaClick() { applyMode(ViewMode::SmetaMax); }
void TMainViews::PopViewPriceClick() { applyMode(ViewMode::PriceMax); }

// Only a drag in the user view is remembered, so the two maximum views cannot overwrite that
// height. A failed write is dropped and dragging goes on.
void TMainViews::AdvSplitter3Moved() {
    if (mode_ != ViewMode::User)
        return;
    const int h = panel6Height();
    try {
        storeUserViewHeight(*settingsOf(state_), h);
    } catch (const std::exception&) {
    }
}

// A resize leads back to the user view whatever mode was shown. The height computed first applies
// when the settings fail: for a client height of 800 it is 452 once Activated is set and 350
// before.
void TMainViews::FormResize() {
    mode_ = ViewMode::User;
    checkModeItem(mode_);
    const int client = clientHeight();
    int h = state_.Activated ? client / 2 + 52 : client / 2 - 50;
    withIni(state_, [&](const TAppSettings& ini) { h = panel6HeightOnResize(state_.Activated, ini, client); });
    setPanel6Height(h);
    QTimer::singleShot(0, this, [this] { giveGridRoom(); });
    if (hooks_.refitNameColumns)
        hooks_.refitNameColumns();
}

void TMainViews::PageControl1Changing() { state_.document().setLoading(true); }

void TMainViews::PageControl1Change() {
    const int page = parts_.PageControl1 ? parts_.PageControl1->currentIndex() : 0;
    if (hooks_.refitNameColumns)
        hooks_.refitNameColumns();
    if (parts_.EditSumBrig && parts_.Edit6)
        parts_.EditSumBrig->setText(parts_.Edit6->text());

    // On a laptop's screen the user view's heights stay as they are between the estimate and the
    // brigade page: both show the same coefficients beside a grid.
    const bool keepHeights = smallScreen() && mode_ == ViewMode::User;
    switch (page) {
    case PageEstimate: {
        // Brings back the user view's height after a page with a fixed one. Skipping it works on a
        // small screen because setPanel6Height refuses the fixed heights there while the lower
        // part has the room it needs.
        if (!keepHeights)
            PopViewUserClick();
        if (parts_.LabelEdit6)
            parts_.LabelEdit6->setText(QStringLiteral("Стоимость работ"));
        if (QTableView* doc = parts_.StringGridDoc) {
            doc->setFocus();
            const int brigRow = parts_.StringGridBrig ? parts_.StringGridBrig->currentIndex().row() : -1;
            // The grids are offset by one row: row 3 of the brigade grid selects row 4 here, which
            // takes at least 5 rows. With no brigade row chosen (-1) the selection stays as it
            // was.
            if (doc->model() && brigRow >= 0 && doc->model()->rowCount() >= brigRow + 2)
                doc->setCurrentIndex(doc->model()->index(brigRow + 1, 2));
        }
        for (QAction* a : parts_.rowTools)
            a->setEnabled(true);
        if (hooks_.setSchemeSectionButtonEnabled)
            hooks_.setSchemeSectionButtonEnabled(true);
        if (hooks_.recalcTotals)
            hooks_.recalcTotals();
        break;
    }
    case PageBrigade:
        if (!keepHeights)
            PopViewUserClick();
        if (parts_.LabelEdit6)
            parts_.LabelEdit6->setText(QStringLiteral("Стоимость для заказчика"));
        // The row tools are off on this page, and the estimate page switches them on again. The
        // extras and KS2 pages leave them in the state they find.
        for (QAction* a : parts_.rowTools)
            a->setEnabled(false);
        if (hooks_.setSchemeSectionButtonEnabled)
            hooks_.setSchemeSectionButtonEnabled(false);
        if (hooks_.fillBrigadePage)
            hooks_.fillBrigadePage();
        break;
    case PageExtras:
        setPanel6Height(575, true);
        if (hooks_.ensureExtrasFrame) {
            if (QWidget* f = hooks_.ensureExtrasFrame())
                f->setFocus();
        }
        break;
    case PageKS2:
        setPanel6Height(505, true);
        if (hooks_.writeWorkingBase)
            hooks_.writeWorkingBase();
        if (hooks_.ks2Frame) {
            if (QWidget* f = hooks_.ks2Frame())
                f->setFocus();
        }
        break;
    default:
        break;
    }
}

// Themes -----------------------------------------------------------------------------------------

void TMainViews::applyColours(bool firstActivation) {
    const ThemeColors c = themeColors(active_);
    // An invalid colour means that the theme names none of its own, and the palette's window
    // colour is used instead.
    auto colour = [](const QColor& col) {
        return col.isValid() ? QStringLiteral("rgb(%1, %2, %3)").arg(col.red()).arg(col.green()).arg(col.blue())
                             : QStringLiteral("palette(window)");
    };
    if (parts_.RadioGroupNDS)
        parts_.RadioGroupNDS->setStyleSheet(QStringLiteral("color: %1;").arg(colour(c.ndsText)));
    if (parts_.LabelHelpRazdel)
        parts_.LabelHelpRazdel->setStyleSheet(QStringLiteral("color: %1;").arg(colour(c.helpLabelText)));
    // At start-up the edits keep the colours they have; they take the theme's from the first theme
    // chosen in the menu.
    if (firstActivation)
        return;
    coloursTakenOver_ = true;
    const QString bg = c.editBackground.isValid() ? colour(c.editBackground) : QStringLiteral("palette(base)");
    for (QLineEdit* e : {parts_.Edit4, parts_.Edit5, parts_.Edit6}) {
        if (e)
            e->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; color: %2; }").arg(bg, colour(c.editText)));
    }
}

// Stores the choice, loads its sheet once and applies it to the whole application. False means
// that the sheet could not be loaded and the previous one stays in force; the colours and the
// hooks are still run in that case.
bool TMainViews::MAmethystKamriClick(const QString& itemCaption) {
    const QString name = themeFromCaption(itemCaption);
    try {
        writeTheme(*settingsOf(state_), name);
    } catch (const vort::AppError&) {
    }
    if (themeGroup_) {
        for (QAction* a : themeGroup_->actions())
            if (themeFromCaption(a->text()) == name)
                a->setChecked(true);
    }
    if (name == active_)
        return true;
    bool ok = true;
    if (name == QLatin1String(kDefaultTheme)) {
        // The default theme is an empty sheet, which makes Qt drop the earlier one, so nothing is
        // loaded for it.
        registered_.insert(name, QString());
    } else if (!registered_.contains(name)) {
        const QString sheet = loadThemeSheet(state_.home().dir(), name);
        if (sheet.isEmpty())
            ok = false;
        else
            registered_.insert(name, sheet);
    }
    // The lower part's list keeps the rows it showed: a theme with larger controls takes the room
    // from the upper part (its pages scroll), not from the list.
    QSplitter* split = parts_.AdvSplitter3;
    // Held in a QPointer because the list may be destroyed before the queued step runs, which then
    // finds it null and stops.
    QPointer<QTableView> list =
        split && split->count() > 1 && split->widget(1) ? split->widget(1)->findChild<QTableView*>(QStringLiteral("StringGridRas")) : nullptr;
    // Measured before the sheet changes. 0, for a hidden or missing list, means that there is no
    // height to keep.
    const int listHeight = list && list->isVisible() ? list->viewport()->height() : 0;
    if (ok) {
        qApp->setStyleSheet(registered_.value(name));
        active_ = name;
    }
    if (listHeight > 0)
        QTimer::singleShot(0, this, [this, list, listHeight] {
            QSplitter* s = parts_.AdvSplitter3;
            if (!list || !s || s->count() < 2 || !list->isVisible())
                return;
            QList<int> sizes = s->sizes();
            const int upperMin = s->widget(0) ? s->widget(0)->minimumSizeHint().height() : 0;
            // If the list had 200 pixels and now has 170, then 30 are moved down, or fewer when
            // the upper part has less than that above its minimum.
            const int give = std::min(listHeight - list->viewport()->height(), sizes.value(0) - upperMin);
            if (give <= 0)
                return;
            sizes[0] -= give;
            sizes[1] += give;
            s->setSizes(sizes);
        });
    applyColours(false);
    if (hooks_.rebuildKoefPanel) {
        // A failure here must not stop the header rebuild that follows.
        try {
            hooks_.rebuildKoefPanel();
        } catch (...) {
        }
    }
    if (hooks_.rebuildGridHeader)
        hooks_.rebuildGridHeader();
    return ok;
}

void TMainViews::applyStartupTheme() {
    QString name = QString::fromLatin1(kDefaultTheme);
    withIni(state_, [&](const TAppSettings& ini) { name = readTheme(ini); });
    applyStartupTheme(name);
}

// Unlike a choice from the menu, this writes no setting and calls no hook. When the sheet cannot
// be loaded, active_ keeps its value, the menu marks that theme and the result is false.
bool TMainViews::applyStartupTheme(const QString& name) {
    bool ok = true;
    if (name != QLatin1String(kDefaultTheme)) {
        const QString sheet = loadThemeSheet(state_.home().dir(), name);
        ok = !sheet.isEmpty();
        if (ok) {
            registered_.insert(name, sheet);
            qApp->setStyleSheet(sheet);
            active_ = name;
        }
    }
    if (themeGroup_) {
        for (QAction* a : themeGroup_->actions())
            a->setChecked(themeFromCaption(a->text()) == active_);
    }
    applyColours(true);
    return ok;
}

void TMainViews::buildThemeMenu(QMenu* menu) {
    themeGroup_ = new QActionGroup(this);
    for (const QString& t : themeNames()) {
        QAction* a = menu->addAction(t);
        a->setCheckable(true);
        // A menu built after the start-up theme gets its mark here, an earlier one gets it from
        // applyStartupTheme.
        a->setChecked(t == active_);
        themeGroup_->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { MAmethystKamriClick(a->text()); });
    }
}

// Font size -------------------------------------------------------------------------------------

void TMainViews::SetFontSizeTable() {
    const int s = state_.viewOptions().tableFontSize() > 0 ? state_.viewOptions().tableFontSize() : 9;
    setFontSize(parts_.TreeRazdel, s);
    setFontSize(parts_.ListBoxMat, s);
    struct G {
        QTableView* grid;
        int header;
        int headerRows;
    };
    for (const G& g : {G{parts_.StringGridDoc, 21, 1}, G{parts_.StringGridBrig, 21, 1}, G{parts_.StringGridRas, 23, 1}}) {
        if (!g.grid)
            continue;
        setFontSize(g.grid, s);
        g.grid->verticalHeader()->setMinimumSectionSize(0);  // header rows keep their fixed heights
        // Rows grow with the font: size 9 gives 23 pixels, size 12 gives 26. Row 0 then gets its
        // own fixed height.
        g.grid->verticalHeader()->setDefaultSectionSize(s + 14);
        if (g.grid->model() && g.grid->model()->rowCount() > 0)
            g.grid->setRowHeight(0, g.header);
        g.grid->viewport()->update();
    }
    if (QTableView* doc = parts_.StringGridDoc; doc && doc->model() && doc->model()->rowCount() > 1) {
        // Row 1 of the estimate grid is shown only while templateItem gives 3. Without the hook
        // the item counts as 0 and the row is hidden.
        const int item = hooks_.templateItem ? hooks_.templateItem() : 0;
        doc->setRowHeight(1, 21);
        doc->setRowHidden(1, item != 3);
    }
    if (hooks_.materialsListFont) {
        try {
            hooks_.materialsListFont(s);
        } catch (...) {
        }
    }
    setFontSize(parts_.MemoRazdel, s);
}

// Live search excludes the other two options: while it is on they are cleared as well as disabled.
// Once it is off they can be chosen again but do not get their former marks back.
void TMainViews::PopupMenuSmetaPopup(QAction* liveSearch, QAction* noDuplicates, QAction* sortByRate) {
    const bool live = liveSearch && liveSearch->isChecked();
    for (QAction* a : {noDuplicates, sortByRate}) {
        if (!a)
            continue;
        if (live)
            a->setChecked(false);
        a->setEnabled(!live);
    }
}

void TMainViews::spdMenuSmetaClick(QMenu* popup) {
    if (popup)
        popup->popup(QCursor::pos() + QPoint(10, -10));
}

void TMainViews::spdCalcClick(QMenu* popup) {
    if (popup)
        popup->popup(QCursor::pos());
}

void TMainViews::MPCheckBoxUridDanClick(bool checked) {
    try {
        settingsOf(state_)->set(setting::contractorLegalData, checked);
    } catch (const std::exception&) {
    }
}

// A change counts as the user's only while the field has the focus, so text set by code does not
// enable saving. Documents still captioned as new, or as a new draft, are left out too.
void TMainViews::EditNameWorkChange(bool editHasFocus, const QString& caption, const std::function<void()>& enableSave) {
    if (editHasFocus && caption != QStringLiteral("Новый документ") && caption != QStringLiteral("Новый черновик")
        && enableSave)
        enableSave();
}

// Commands ---------------------------------------------------------------------------------------

SupportContacts SupportContacts::read(const TAppSettings& ini) {
    SupportContacts c;
    // No made-up defaults: an installation without them says so instead of writing to nobody.
    c.email = ini.get(setting::supportEmail).trimmed();
    c.name = ini.get(setting::supportName);
    c.phone = ini.get(setting::supportPhone).trimmed();
    c.phoneDigits = ini.get(setting::supportPhoneDigits).trimmed();
    c.web = ini.get(setting::webPage).trimmed();
    return c;
}

namespace {
// Gives empty contacts when the settings cannot be read, and the commands then say that the value
// is not set.
SupportContacts contactsOf(const TMainState* st) {
    SupportContacts c;
    try {
        c = SupportContacts::read(*settingsOf(*st));
    } catch (...) {
    }
    return c;
}
} // namespace

// Searches in a fixed order: the prefixes around the program, the source folder when the program
// runs from its build folder, then /usr. The first hit is kept separately for the readme and for
// the manual page, so the two may come from different places. An empty build or source folder
// leaves the middle step out.
TMainCommands::THelpPlaces TMainCommands::helpPlaces(const QString& programDir, const QString& buildDir,
                                                     const QString& sourceDir) {
    const auto exists = [](const QString& f) { return QFileInfo(f).isFile(); };
    // The man command finds a page of the system's own folders by its name, another by its path.
    const auto byPath = [](const QString& page) {
        return QStringLiteral("man -l ") + (page.contains(u' ') ? u'\'' + page + u'\'' : page);
    };
    const auto manFor = [&](const QString& page, const QString& prefix) {
        return prefix == QLatin1String("/usr") || prefix == QLatin1String("/usr/local") ? QStringLiteral("man vort_8")
                                                                                        : byPath(page);
    };
    THelpPlaces out;
    const auto take = [&](const QString& readme, const QString& page, const QString& command) {
        if (out.readme.isEmpty() && exists(readme))
            out.readme = readme;
        if (out.manual.isEmpty() && exists(page))
            out.manual = command;
    };
    const auto installed = [&](const QString& prefix) {
        const QString page = prefix + QStringLiteral("/share/man/man1/vort_8.1.gz");
        take(prefix + QStringLiteral("/share/doc/vort-8/README.md"), page, manFor(page, prefix));
    };
    // Installed beside the program, in <prefix>/libexec/vort-8 or <prefix>/bin.
    installed(QDir::cleanPath(programDir + QStringLiteral("/../..")));
    installed(QDir::cleanPath(programDir + QStringLiteral("/..")));
    // A program run from its build folder: the sources it was built from.
    const QString build = QDir::cleanPath(buildDir);
    const QString dir = QDir::cleanPath(programDir);
    // The added slash keeps a neighbour such as build-old from counting as a folder inside build.
    if (!buildDir.isEmpty() && !sourceDir.isEmpty() && (dir == build || dir.startsWith(build + u'/'))) {
        const QString page = QDir::cleanPath(sourceDir + QStringLiteral("/app/install/vort_8.1"));
        take(QDir::cleanPath(sourceDir + QStringLiteral("/README.md")), page, byPath(page));
    }
    installed(QStringLiteral("/usr"));
    return out;
}

TMainCommands::THelpPlaces TMainCommands::helpPlaces(const QString& programDir) {
    return helpPlaces(programDir, QStringLiteral(VORT_BUILD_DIR), QStringLiteral(VORT_SOURCE_DIR));
}

QString TMainCommands::installedDocFolder(const QString& programDir) {
    // Empty build and source folders limit the search to the installed places, so the readme of
    // the sources is not considered.
    const THelpPlaces p = helpPlaces(programDir, {}, {});
    return p.readme.isEmpty() ? QString() : QFileInfo(p.readme).path();
}

// A help file in the home folder goes first and is opened. Without it a message tells where the
// readme and the manual page are, or that neither is installed. helpPlacesShown, when set,
// replaces the search.
void TMainCommands::spdHelpClick() {
    const QString help = state->home().dir() + QStringLiteral("/help_vort_8");
    if (QFile::exists(help)) {
        shell->open(help);
        return;
    }
    const THelpPlaces p = helpPlacesShown ? *helpPlacesShown : helpPlaces(QCoreApplication::applicationDirPath());
    const QString readme = QDir::toNativeSeparators(p.readme);
    QString text;
    if (!p.readme.isEmpty() && !p.manual.isEmpty())
        text = QStringLiteral("Описание программы — в файле %1 и на странице руководства: в терминале наберите «%2».")
                   .arg(readme, p.manual);
    else if (!p.readme.isEmpty())
        text = QStringLiteral("Описание программы — в файле %1.").arg(readme);
    else if (!p.manual.isEmpty())
        text = QStringLiteral("Описание программы — на странице руководства: в терминале наберите «%1».").arg(p.manual);
    else
        text = QStringLiteral("Описание программы не установлено: его ставит пакет «vort-8» (файл README.md и "
                              "страница руководства «man vort_8»).");
    messages->info(text, QStringLiteral("Помощь"));
}

void TMainCommands::MWebClick() {
    const QString web = contactsOf(state).web;
    if (web.isEmpty()) {
        messages->info(QStringLiteral("Адрес web-страницы программы не задан в настройках"));
        return;
    }
    shell->open(web);
}

void TMainCommands::MEmailClick() {
    const SupportContacts c = contactsOf(state);
    if (c.email.isEmpty()) {
        messages->info(QStringLiteral("Адрес электронной почты поддержки не задан в настройках"));
        return;
    }
    // The subject is percent-encoded because it has a blank and Cyrillic letters, which a mailto
    // link cannot carry as they are.
    shell->open(QStringLiteral("mailto:") + c.email + QStringLiteral("?subject=")
                + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("Ворт-Смета 8"))) + QStringLiteral("&body="));
}

void TMainCommands::MPhoneClick() {
    const SupportContacts c = contactsOf(state);
    if (c.phone.isEmpty() || c.phoneDigits.isEmpty()) {
        messages->info(QStringLiteral("Номер телефона поддержки не задан в настройках"));
        return;
    }
    QString text = c.phone;
    // The box shows the readable number, while the shell gets the separate digits form, and only
    // after the box is accepted. Without queryBox nothing is opened.
    if (queryBox && queryBox(QStringLiteral("Номер телефона"), c.name, text))
        shell->open(c.phoneDigits);
}

// Loads the plugin when its file is present. Otherwise it asks the user, fetches the file and its
// signature, hands both to acceptDownloadedPlugin with the key and the target path, and loads the
// plugin only if that succeeds.
void TMainCommands::NSfigureClick() {
    const QString path = pluginPath(state->home().dir());
    auto publicKey = [&] {
        try {
            return pluginPublicKey(*settingsOf(*state));
        } catch (...) {
            // An unreadable key becomes an empty one, and the decision is left to the functions
            // that receive it.
            return QString();
        }
    };
    // Checked at every load, not only at the download: the home folder is not a trusted place.
    auto load = [&] {
        const PluginLoad r = loadAndShowPlugin(path, publicKey(), application);
        if (r == PluginLoad::LoadFailed || r == PluginLoad::NotVerified)
            messages->error(QStringLiteral("Ошибка загрузки библиотеки \"%1\"").arg(pluginFileName()));
    };
    if (QFile::exists(path)) {
        load();
        return;
    }
    if (messages->show(QStringLiteral("Плагин не установлен"), QStringLiteral("Загрузить библиотеку?"),
                       vort::Icon::Warning, vort::Buttons::YesNo)
        != vort::Answer::Yes)
        return;
    QWidget* panel = parts ? parts->PanelDownLoadDLL : nullptr;
    QProgressBar* bar = parts ? parts->ProgressBarDownLoadDLL : nullptr;
    if (bar)
        bar->setValue(0);
    if (panel) {
        panel->show();
        panel->raise();
    }
    auto hidePanel = [&] {
        if (panel)
            panel->hide();
    };
    bool ok = false;
    bool fetched = false;
    try {
        QByteArray body, signature;
        auto progress = [bar](qint64 received, qint64 total) {
            if (!bar)
                return;
            bar->setMaximum(int(qMin<qint64>(total, INT_MAX)));
            bar->setValue(int(qMin<qint64>(received, INT_MAX)));
            // Lets the bar repaint during the transfer. User input is held back so that a second
            // click cannot start the command again meanwhile.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
        const QString key = publicKey();
        // The signature is requested only after the file has arrived. fetched is kept apart from
        // ok so that a rejected signature and a failed transfer give different messages.
        fetched = httpGet && httpGet(pluginServerPath(), body, progress)
            && httpGet(pluginSignatureServerPath(), signature, nullptr);
        ok = fetched && acceptDownloadedPlugin(body, signature, key, path);
    } catch (...) {
        // a failure during the transfer ends the download silently
        if (bar)
            bar->setValue(0);
        hidePanel();
        return;
    }
    hidePanel();
    if (fetched && !ok) {
        messages->error(QStringLiteral("Не удалось загрузить библиотеку: подпись файла не прошла проверку"));
        return;
    }
    if (!ok) {
        messages->error(QStringLiteral("Не удалось загрузить библиотеку"));
        return;
    }
    load();
}
