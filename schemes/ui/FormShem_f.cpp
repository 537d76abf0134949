/*
 * Shows the schemes of a store as tabs over one shared frame and handles adding, deleting, loading
 * and saving them. Selecting a tab leads to showTab, which keeps the view of the tab being left
 * and loads the new scheme into the frame. tabs_ runs parallel to the tab bar, shown_ is the index
 * the frame really holds or -1, and opened_ caches schemes by name until a write. Code that alters
 * the tab bar blocks its signals until these agree again, then calls frame() to load the selected
 * tab. The owner learns of changes through optional hooks.
 */
#include "schemes/ui/FormShem_f.h"
#include "platform/ui/ScreenFit.h"

#include "schemes/ElectroCalc.h"
#include "platform/FileUtil.h"
#include "schemes/SchemeCalc.h"
#include "schemes/ui/ShemaFrame_frame.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "dbstore/SqlConnection.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace vort::schemes::ui {

TFormShem::TFormShem(TSqlConnection& shema, const QString& homeDir, IMessageService& messages, TFormShemHooks hooks,
                     QWidget* parent)
    : QDialog(parent), conn_(shema), store_(shema), messages_(messages), hooks_(std::move(hooks)),
      lastFile_(homeDir + QStringLiteral("/Sp/Схема.schm")) {
    setObjectName(QStringLiteral("FormShem"));
    setWindowTitle(QStringLiteral("Схемы помещений"));
    if (QScreen* s = QApplication::primaryScreen())
        resize(s->availableGeometry().size());
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(2, 2, 2, 2);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    spdOpenShem = ToolBar1->addAction(QStringLiteral("Открыть"));
    spdOpenShem->setObjectName(QStringLiteral("spdOpenShem"));
    spdOpenShem->setToolTip(QStringLiteral("Открыть схему"));
    spdSaveShem = ToolBar1->addAction(QStringLiteral("Сохранить"));
    spdSaveShem->setObjectName(QStringLiteral("spdSaveShem"));
    spdSaveShem->setToolTip(QStringLiteral("Сохранить схему"));
    // Enabled only while there are schemes; spdOpenShemClick also reads this state to decide
    // whether loading would replace something.
    spdSaveShem->setEnabled(false);
    ToolBar1->addSeparator();
    spdDelShem = ToolBar1->addAction(QStringLiteral("Удалить"));
    spdDelShem->setObjectName(QStringLiteral("spdDelShem"));
    spdDelShem->setToolTip(QStringLiteral("Удалить схему"));
    spdNewShem = ToolBar1->addAction(QStringLiteral("Добавить"));
    spdNewShem->setObjectName(QStringLiteral("spdNewShem"));
    spdNewShem->setToolTip(QStringLiteral("Добавить схему"));
    Label1 = new QLabel(QStringLiteral("   Все размеры задаются в метрах"), ToolBar1);
    Label1->setObjectName(QStringLiteral("Label1"));
    ToolBar1->addWidget(Label1);
    l->addWidget(ToolBar1);
    TabControl1 = new QTabBar(this);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    TabControl1->setExpanding(false);
    TabControl1->setUsesScrollButtons(true);  // fifty captions must not widen the window
    l->addWidget(TabControl1);
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("TabBody"));
    auto* bl = new QVBoxLayout(body_);
    bl->setContentsMargins(0, 0, 0, 0);
    l->addWidget(body_, 1);

    connect(spdOpenShem, &QAction::triggered, this, &TFormShem::spdOpenShemClick);
    connect(spdSaveShem, &QAction::triggered, this, &TFormShem::spdSaveShemClick);
    connect(spdDelShem, &QAction::triggered, this, &TFormShem::spdDelShemClick);
    connect(spdNewShem, &QAction::triggered, this, &TFormShem::spdNewShemClick);
    // The index is -1 once the bar is empty. The hook counts tabs from 1 and is called only while
    // the window is visible; hiding the window reports the current tab through listChanged.
    connect(TabControl1, &QTabBar::currentChanged, this, [this](int i) {
        if (i < 0)
            return;
        showTab(i);
        if (isVisible() && hooks_.activeChanged)
            hooks_.activeChanged(i + 1);
    });
}

QStringList TFormShem::captions() const {
    QStringList out;
    for (int i = 0; i < TabControl1->count(); ++i)
        out << TabControl1->tabText(i);
    return out;
}

bool TFormShem::hasSchemes() const { return TabControl1->count() > 0; }

TShemaFrame* TFormShem::frame(int tab) {
    if (tab < 0 || tab >= TabControl1->count())
        return nullptr;
    if (TabControl1->currentIndex() != tab)
        TabControl1->setCurrentIndex(tab);  // shows it through the tab's signal
    // Does nothing if the signal above has already loaded the tab. It is needed when the tab was
    // current before the call, because then no signal comes.
    showTab(tab);
    return frame_;
}

void TFormShem::makeFrame() {
    TShemaHooks h;
    // Every write from the frame ends here: the schemes read at opening may be out of date after it.
    h.EnableSave = [this] {
        opened_.clear();
        if (hooks_.EnableSave)
            hooks_.EnableSave();
    };
    h.askText = hooks_.askText;
    h.electroOutput = hooks_.electroOutput;
    // The cache is keyed by name, so a rename makes it stale. The tab text has to change before
    // listChanged, which collects the names from the tab bar.
    h.renamed = [this](const QString& name) {
        opened_.clear();
        if (shown_ >= 0)
            TabControl1->setTabText(shown_, name);
        listChanged();
    };
    frame_ = new TShemaFrame(store_, messages_, h, body_);
    body_->layout()->addWidget(frame_);
}

void TFormShem::showTab(int i) {
    if (i == shown_ || i < 0 || i >= tabs_.size())
        return;
    if (!frame_)
        makeFrame();
    // The frame is about to be refilled, so the view of the tab being left is saved first for the
    // return to it.
    if (shown_ >= 0)
        tabs_[shown_].view = frame_->view();
    const QString name = TabControl1->tabText(i);
    // Holds a copy of the cached scheme, which a write that clears opened_ meanwhile cannot touch.
    // If the name is not cached it stays empty and the frame reads the scheme itself.
    std::optional<TScheme> read;
    if (auto it = opened_.constFind(name); it != opened_.constEnd())
        read = *it;
    const int was = shown_;
    // No tab counts as shown during the load. If the load fails this stays -1, so selecting either
    // tab again, even the previous one, makes a new attempt instead of returning early.
    shown_ = -1;
    try {
        frame_->showScheme(name, tabs_[i].fresh, tabs_[i].view, std::move(read));
    } catch (const AppError&) {
        // The frame still holds the scheme it showed: out of sight, so nothing is typed into it.
        frame_->hide();
        if (was >= 0)
            tabs_[was].view.reset();
        throw;
    }
    shown_ = i;
    frame_->setObjectName(QStringLiteral("ShemaFrame") + QString::number(tabs_[i].tag));
    frame_->show();
}

int TFormShem::addTab(const QString& name, int tag, bool fresh) {
    // Adding the first tab to an empty QTabBar makes it current and emits currentChanged, which
    // would arrive before tabs_ has its entry.
    const QSignalBlocker quiet(TabControl1);  // the frame takes the scheme once the tab is selected
    const int i = TabControl1->addTab(name);
    tabs_.insert(i, TSchemeTab{tag, fresh, std::nullopt});
    return i;
}

void TFormShem::clearTabs() {
    opened_.clear();
    {
        // Removing the current tab selects another, and without the blocker each such step could
        // load a scheme that is about to go.
        const QSignalBlocker quiet(TabControl1);
        while (TabControl1->count() > 0)
            TabControl1->removeTab(TabControl1->count() - 1);
    }
    tabs_.clear();
    shown_ = -1;
    if (frame_)
        frame_->hide();
    spdSaveShem->setEnabled(false);
}

// The active tab is reported counting from 1, so 0 means there is none.
void TFormShem::listChanged() {
    if (hooks_.schemesChanged)
        hooks_.schemesChanged(captions(), TabControl1->currentIndex() + 1);
}

void TFormShem::OpenShem() {
    clearTabs();
    if (store_.count() <= 0)
        return;
    // Comes before the schemes are read, so that the cache filled below already includes what this
    // adds.
    store_.addMissingCorrections();
    const QStringList names = store_.names();
    for (int i = 0; i < names.size(); ++i)
        addTab(names[i], i + 1, false);
    // One pass over the store for every scheme, kept for the tab switches until the next write;
    // reading one scheme passes over the whole store.
    try {
        opened_ = store_.readEach(names);
    } catch (const AppError&) {
        opened_.clear();  // the frame reads each scheme itself and meets the fault there
    }
    if (TabControl1->count() == 0)
        return;
    {
        // The last scheme is selected silently and loaded by the explicit frame() call;
        // listChanged then reports the names and the active tab together.
        const QSignalBlocker quiet(TabControl1);
        TabControl1->setCurrentIndex(TabControl1->count() - 1);
    }
    frame(TabControl1->count() - 1);
    spdSaveShem->setEnabled(true);
    listChanged();
}

bool TFormShem::mayReplace(const QString& caption) {
    return messages_.ask(caption, QStringLiteral("Данные всех схем будут заменены. Продолжить?")) == Answer::Yes;
}

void TFormShem::spdNewShemClick() {
    // The question is asked only if the owner says it keeps rows, and rowsReplaced follows only
    // once the store has accepted the new scheme. A refusal or a failed addScheme leaves the tabs
    // unchanged.
    const bool kept = hooks_.keepsRows && hooks_.keepsRows();
    if (kept && !mayReplace(QStringLiteral("Добавить схему")))
        return;
    TNewScheme s;
    try {
        s = store_.addScheme(captions());
    } catch (const AppError& e) {
        messages_.show(e.caption(), e.message(), Icon::Warning, Buttons::Ok);
        return;
    }
    opened_.clear();
    if (kept && hooks_.rowsReplaced)
        hooks_.rowsReplaced();
    const int i = addTab(s.name, s.tag, true);
    // When this is the first scheme, addTab has already made it current without a signal, so it is
    // the frame() call that loads it.
    TabControl1->setCurrentIndex(i);
    frame(i);
    if (hooks_.EnableSave)
        hooks_.EnableSave();
    spdSaveShem->setEnabled(true);
    listChanged();
}

void TFormShem::spdDelShemClick() {
    const int i = TabControl1->currentIndex();
    if (i < 0)
        return;
    const QString name = TabControl1->tabText(i);
    if (messages_.ask(QStringLiteral("Удаление"), QStringLiteral("Удалить схему ") + name + QStringLiteral("?")) !=
        Answer::Yes)
        return;
    // Dropped before the attempt, so a deletion that fails leaves no cached schemes behind either.
    opened_.clear();
    try {
        store_.deleteScheme(name);
    } catch (const AppError& e) {
        messages_.error(e.message(), e.caption());
        return;
    }
    {
        // The bar picks a new current tab by itself on removal; that choice must not load anything
        // while the indexes are being shifted.
        const QSignalBlocker quiet(TabControl1);
        TabControl1->removeTab(i);
        tabs_.removeAt(i);
        // Keeps shown_ on the same scheme: if 3 is shown and 1 goes, it becomes 2. If the shown
        // tab itself goes it becomes -1, which forces the next load.
        shown_ = shown_ == i ? -1 : shown_ > i ? shown_ - 1 : shown_;
    }
    if (TabControl1->count() == 0) {
        if (frame_)
            frame_->hide();
        spdSaveShem->setEnabled(false);
    } else {
        // Selects the left neighbour: deleting tab 2 leads to tab 1, deleting tab 0 to the new tab
        // 0.
        TabControl1->setCurrentIndex(std::max(0, i - 1));
        frame(TabControl1->currentIndex());
    }
    if (hooks_.EnableSave)
        hooks_.EnableSave();
    listChanged();
}

void TFormShem::spdOpenShemClick() {
    if (!hooks_.askOpenFile)
        return;
    const QString file = hooks_.askOpenFile(lastFile_);
    if (file.isEmpty())
        return;
    // Remembered even if the user then declines the replacement, so the next file dialog starts
    // from this file.
    lastFile_ = file;
    const bool kept = hooks_.keepsRows && hooks_.keepsRows();
    if ((spdSaveShem->isEnabled() || kept) && !mayReplace(QStringLiteral("Загрузить схемы")))
        return;
    TCheckedRows read;
    try {
        // The file is read completely before the tabs and the store are touched, so an unreadable
        // one changes nothing in the store. The connection is then closed before its own file is
        // written over.
        read = readSchemeFile(file);
        clearTabs();
        conn_.close();
        writeStoreFile(conn_.fileName(), read.rows);
    } catch (const AppError& e) {
        messages_.error(e.message(), e.caption());
        // OpenShem clears the tabs itself, so it rebuilds the window whether the fault came before
        // or after clearTabs. The last scheme becomes the active one.
        OpenShem();  // the store kept its content
        return;
    }
    if (kept && hooks_.rowsReplaced)
        hooks_.rowsReplaced();
    OpenShem();
    if (read.capped)
        messages_.warning(cappedText(), QStringLiteral("Предупреждение"));
    // The document's schemes were replaced: a change to save, not a load.
    if (hooks_.EnableSave)
        hooks_.EnableSave();
}

void TFormShem::spdSaveShemClick() {
    if (!hooks_.askSaveFile)
        return;
    const QString file = hooks_.askSaveFile(lastFile_);
    if (file.isEmpty())
        return;
    const QString tmp = fileutil::tempPathFor(file);
    try {
        // The backup goes to a temporary file, cleared of leftovers first, and the chosen file is
        // touched only by the final commit. If the backup fails, an existing file there keeps its
        // content.
        QFile::remove(tmp);
        conn_.db().backupTo(tmp);
        fileutil::commitAtomic(tmp, file);
    } catch (const AppError& e) {
        QFile::remove(tmp);
        messages_.error(e.message(), e.caption());
    }
}

// item counts from 1, so 2 reads the second tab; 0 or less adds up all schemes, and a number
// beyond the last tab gives zeros. Values come from the store by tab name, not from the cache. The
// free function needs its full qualification because this method hides it.
TLinkValues TFormShem::linkValues(int item) {
    TLinkValues v{};
    try {
        if (item >= 1) {
            if (item <= TabControl1->count()) {
                const TScheme s = store_.read(TabControl1->tabText(item - 1));
                v = vort::schemes::linkValues(calcScheme(s), ElectroCalc(s));
            }
            return v;
        }
        for (const TScheme& s : store_.readAll())
            addLinkValues(v, vort::schemes::linkValues(calcScheme(s), ElectroCalc(s)));
    } catch (const AppError&) {
        // An unreadable store shows zeros; the window reports the store's faults itself.
    }
    return v;
}

void TFormShem::showEvent(QShowEvent* e) {
    // The hint stands out on dark themes in yellow, maroon on light ones.
    QPalette p = Label1->palette();
    // Judged by the window's own background: lightness runs from 0 to 255, and below 128 counts as
    // dark.
    p.setColor(QPalette::WindowText, palette().color(QPalette::Window).lightness() < 128 ? QColor(Qt::yellow)
                                                                                         : QColor(0x80, 0, 0));
    Label1->setPalette(p);
    QDialog::showEvent(e);
    // The work area holds the window's frame too.
    vort::ui::fitToWorkArea(this, true);
}

void TFormShem::hideEvent(QHideEvent* e) {
    // Gives the owner the current names and active tab when the window goes away.
    listChanged();
    QDialog::hideEvent(e);
}

} // namespace vort::schemes::ui
