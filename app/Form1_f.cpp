#include "app/Form1_f.h"
#include "platform/Failure.h"

#include "dbstore/MainState.h"
#include "dbstore/SettingKeys.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"
#include "platform/AfterFirstPaint.h"
#include "platform/ui/AfterFirstExposure.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/CommandBoundary.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <utility>

namespace {

QWidget* panel(const QString& name, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    return w;
}

// The theme's style sheet from the home folder, or the one built into the program.
bool loadThemeSheet(const QString& homeDir, const QString& theme) {
    if (theme == QLatin1String("Windows")) {
        qApp->setStyleSheet(QString());
        return true;
    }
    QString file = theme;
    file.remove(QLatin1Char(' '));
    for (const QString& path : {homeDir + QStringLiteral("/Themes/") + file + QStringLiteral(".qss"),
                                QStringLiteral(":/themes/") + file + QStringLiteral(".qss")}) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            qApp->setStyleSheet(QString::fromUtf8(f.readAll()));
            return true;
        }
    }
    return false;
}

} // namespace

TForm1::TForm1(TMainState& state, TModuleSQL& module, vort::IMessageService& messages,
               const IAccountKeyStore& keys, const TStartArgs& args, QWidget* parent)
    : QMainWindow(parent), State(state), ModuleSQL(module), messages_(messages),
      startup_(std::make_unique<TStartup>(state, module, messages, keys)) {
    setObjectName(QStringLiteral("Form1"));
    // Every dialog of the program reads its title whole and stays on the screen.
    vort::ui::installDialogFit();
    // An error that stops a command is said in this window's boxes.
    vort::ui::setBoundaryMessages(&messages_);
    buildLayout();

    TStartupHooks& h = startup_->hooks;
    h.showContractors = [this](const QStringList& names) {
        const QString text = ComboBoxPodryad->currentText();
        ComboBoxPodryad->clear();
        ComboBoxPodryad->addItems(names);
        ComboBoxPodryad->setEditText(text);
    };
    h.showCustomersAndObjects = [this](const TCustomerAndObject& lists) {
        const QString zakaz = ComboBoxZakaz->currentText();
        const QString object = ComboBoxObject->currentText();
        ComboBoxZakaz->clear();
        ComboBoxObject->clear();
        ComboBoxZakaz->addItems(lists.customers);
        ComboBoxObject->addItems(lists.objects);
        ComboBoxZakaz->setEditText(zakaz);
        ComboBoxObject->setEditText(object);
    };
    h.restoreWindow = [this] { restoreWindow(); };
    h.documentName = [this] { return documentName_; };
    applyTheme = [this](const QString& theme) { return loadThemeSheet(State.home().dir(), theme); };

    FormCreate(args);
    // A document opened from the file manager appears as soon as the window is painted, not
    // when the start-up timer completes the rest.
    new vort::ui::AfterFirstExposure(this, [this] { startup_->OpenStartDocument(); });
}

TForm1::~TForm1() {
    Q_EMIT destroying();
    if (vort::ui::boundaryMessages() == &messages_)
        vort::ui::setBoundaryMessages(nullptr);
}

void TForm1::buildLayout() {
    setWindowTitle(QStringLiteral("[*]Ворт-Смета"));

    buildFileMenu();
    buildToolBar();

    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    AdvSplitter3 = new QSplitter(Qt::Vertical, central);
    AdvSplitter3->setObjectName(QStringLiteral("AdvSplitter3"));
    centralLayout->addWidget(AdvSplitter3, 1);

    buildDocumentPart();

    buildRatesPart();

    PanelErrorServer = new QLabel(QStringLiteral("Сервер недоступен"), central);
    PanelErrorServer->setObjectName(QStringLiteral("PanelErrorServer"));
    PanelErrorServer->setAlignment(Qt::AlignCenter);
    PanelErrorServer->hide();
    centralLayout->addWidget(PanelErrorServer);
    setCentralWidget(central);
    statusBar();

    TimerPrice = new QTimer(this);
    TimerPrice->setSingleShot(true);
    TimerPrice->setInterval(1500);
    connect(TimerPrice, &QTimer::timeout, this, &TForm1::TimerPriceTimer);
    TimerAutosave = new QTimer(this);
    TimerAutosave->setInterval(180000);
    connect(TimerAutosave, &QTimer::timeout, this, [this] {
        if (autosaveTick)
            autosaveTick();
    });
}

void TForm1::buildFileMenu() {
    MFile = menuBar()->addMenu(QStringLiteral("Файл"));
    MSave = MFile->addAction(QStringLiteral("Сохранить"));
    MSave->setObjectName(QStringLiteral("MSave"));
    MSave->setShortcut(QKeySequence::Save);
    MSave->setEnabled(false);
    MFile->addSeparator();
    CheckBossDir = MFile->addAction(QStringLiteral("Создавать папки для каждого заказчика"));
    CheckBossDir->setCheckable(true);
    CheckBossDir->setChecked(true);
    MAutosave = MFile->addAction(QStringLiteral("Автосохранение документа"));
    MAutosave->setCheckable(true);
    MAutosaveServer = MFile->addAction(QStringLiteral("Автосохранение на сервер"));
    MAutosaveServer->setCheckable(true);
    MLoadLastDoc = MFile->addAction(QStringLiteral("Загружать последний документ при запуске"));
    MLoadLastDoc->setCheckable(true);
    // The choices are kept for the next start as soon as they are clicked.
    const struct {
        QAction* item;
        const TSwitchKey& key;
    } stored[] = {{CheckBossDir, setting::folderPerCustomer},
                  {MAutosave, setting::autosave},
                  {MAutosaveServer, setting::autosaveToServer},
                  {MLoadLastDoc, setting::loadLastDocument}};
    for (const auto& m : stored) {
        QAction* item = m.item;
        const TSwitchKey* key = &m.key;
        const QString name = QString::fromLatin1(key->key);
        item->setObjectName(name == QLatin1String("CheckBossDir") ? name : QStringLiteral("M") + name.mid(8));
        connect(item, &QAction::triggered, this, [this, item, key] {
            try {
                settingsOf(State)->set(*key, item->isChecked());
            } catch (const vort::AppError& e) {
                messages_.error(e.message(), e.caption());
            }
        });
    }
    MFile->addSeparator();
    MExit = MFile->addAction(QStringLiteral("Выход"));
    MExit->setObjectName(QStringLiteral("MExit"));
    connect(MExit, &QAction::triggered, this, &TForm1::MExitClick);
}

void TForm1::buildToolBar() {
    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    spdSave = ToolBar1->addAction(QStringLiteral("Сохранить"));
    spdSave->setObjectName(QStringLiteral("spdSave"));
    spdSave->setEnabled(false);
    // The title bar marks unsaved changes as the desktop does ("[*]" in the title).
    connect(spdSave, &QAction::changed, this, [this] { setWindowModified(spdSave->isEnabled()); });
    spdListMat = ToolBar1->addAction(QStringLiteral("Список материалов"));
    spdListMat->setObjectName(QStringLiteral("spdListMat"));
    connect(spdListMat, &QAction::triggered, this, [this] {
        if (!startup_->hooks.openListMat)
            return;
        try {
            startup_->hooks.openListMat();
            spdListMat->setVisible(false);
        } catch (...) {
            // The list stays closed and the button visible.
        }
    });
}

void TForm1::buildDocumentPart() {
    // Upper part: document header, pages, right document panel.
    Panel6 = panel(QStringLiteral("Panel6"), AdvSplitter3);
    auto* p6 = new QVBoxLayout(Panel6);
    p6->setContentsMargins(0, 0, 0, 0);
    SplitterDoc = new QSplitter(Qt::Horizontal, Panel6);
    p6->addWidget(SplitterDoc);

    buildDocumentLeft();

    PanelDocClient = panel(QStringLiteral("PanelDocClient"), SplitterDoc);
    auto* client = new QVBoxLayout(PanelDocClient);
    client->setContentsMargins(0, 0, 0, 0);
    PanelTop = panel(QStringLiteral("PanelTop"), PanelDocClient);
    client->addWidget(PanelTop);
    PageControl1 = new QTabWidget(PanelDocClient);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = panel(QStringLiteral("TabSheet1"), PageControl1);
    new QVBoxLayout(TabSheet1);
    TabSheet1->layout()->setContentsMargins(0, 0, 0, 0);
    PageControl1->addTab(TabSheet1, QStringLiteral("Новый документ"));
    client->addWidget(PageControl1, 1);

    PanelDocRight = panel(QStringLiteral("PanelDocRight"), SplitterDoc);
    new QVBoxLayout(PanelDocRight);
    SplitterDoc->setStretchFactor(1, 1);
}

void TForm1::buildDocumentLeft() {
    PanelDocLeft = panel(QStringLiteral("PanelDocLeft"), SplitterDoc);
    auto* leftOuter = new QVBoxLayout(PanelDocLeft);
    leftOuter->setContentsMargins(0, 0, 0, 0);
    // "Расценки максимум" leaves the upper part 64 pixels high: the left column is cut off
    // (and can be scrolled) rather than squeezed into overlapping controls.
    auto* leftScroll = new QScrollArea(PanelDocLeft);
    leftScroll->setObjectName(QStringLiteral("ScrollDocLeft"));
    leftScroll->setFrameShape(QFrame::NoFrame);
    leftScroll->setWidgetResizable(true);
    leftScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    leftOuter->addWidget(leftScroll);
    auto* leftInner = new QWidget;
    leftInner->setObjectName(QStringLiteral("PanelDocLeftInner"));
    auto* left = new QVBoxLayout(leftInner);
    left->setContentsMargins(4, 4, 4, 4);
    PanelDocLeftTop = panel(QStringLiteral("PanelDocLeftTop"), leftInner);
    auto* form = new QFormLayout(PanelDocLeftTop);
    form->setContentsMargins(0, 0, 0, 0);
    auto combo = [this](const QString& name, bool editable) {
        auto* c = new QComboBox(PanelDocLeftTop);
        c->setObjectName(name);
        c->setEditable(editable);
        c->setInsertPolicy(QComboBox::NoInsert);
        // The column's width is the panel's, not that of the longest name (a style change would
        // otherwise make a box as wide as its longest item and push the panel's edge out of sight).
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(12);
        return c;
    };
    ComboBoxShablon = combo(QStringLiteral("ComboBoxShablon"), false);
    ComboBoxZakaz = combo(QStringLiteral("ComboBoxZakaz"), true);
    ComboBoxObject = combo(QStringLiteral("ComboBoxObject"), true);
    ComboBoxPodryad = combo(QStringLiteral("ComboBoxPodryad"), true);
    form->addRow(ComboBoxShablon);
    form->addRow(QStringLiteral("Заказчик"), ComboBoxZakaz);
    form->addRow(QStringLiteral("Объект"), ComboBoxObject);
    form->addRow(QStringLiteral("Подрядчик"), ComboBoxPodryad);
    left->addWidget(PanelDocLeftTop);
    docLeftExtra_ = new QVBoxLayout();
    left->addLayout(docLeftExtra_, 1);
    leftScroll->setWidget(leftInner);
}

void TForm1::buildRatesPart() {
    // Lower part: section tree, rates, right rates panel.
    auto* lower = panel(QStringLiteral("PanelRas"), AdvSplitter3);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    SplitterRas = new QSplitter(Qt::Horizontal, lower);
    lowerLayout->addWidget(SplitterRas);
    PanelRasLeft = panel(QStringLiteral("PanelRasLeft"), SplitterRas);
    PanelCenter = panel(QStringLiteral("PanelCenter"), SplitterRas);
    PanelRasRight = panel(QStringLiteral("PanelRasRight"), SplitterRas);
    for (QWidget* w : {PanelRasLeft, PanelCenter, PanelRasRight}) {
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
    }
    SplitterRas->setStretchFactor(1, 1);
}

void TForm1::FormCreate(const TStartArgs& args) {
    startup_->FormCreate(args);
    // The window takes the screen's work area.
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        // The frame, title bar included, stays within the area when the window is restored.
        setGeometry(area.marginsRemoved(vort::ui::windowFrame(this)));
        if (area.width() > 1366)
            ToolBar1->setIconSize(QSize(22, 22));
    }
}

void TForm1::putInto(QWidget* place, QWidget* w) {
    if (!w)
        return;
    w->setParent(place);
    place->layout()->addWidget(w);
}

void TForm1::setDocumentWidget(QWidget* w) { putInto(TabSheet1, w); }
void TForm1::setRatesPanel(QWidget* w) { putInto(PanelCenter, w); }
void TForm1::setRasLeftWidget(QWidget* w) { putInto(PanelRasLeft, w); }
void TForm1::setRasRightWidget(QWidget* w) { putInto(PanelRasRight, w); }
void TForm1::setDocRightWidget(QWidget* w) { putInto(PanelDocRight, w); }
void TForm1::setDocLeftWidget(QWidget* w) {
    if (w)
        docLeftExtra_->addWidget(w);
}

void TForm1::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    FormShow();
}

void TForm1::FormShow() {
    if (startup_->showDone() || State.Activated)
        return;
    const bool read = startup_->FormShow();
    setWindowTitle(title());
    if (read)
        applyStartupSettings();
    TimerPrice->start();
}

void TForm1::applyStartupSettings() {
    const TStartupSettings& s = startup_->settings();
    CheckBossDir->setChecked(s.CheckBossDir);
    ComboBoxZakaz->setEditText(s.Customer);
    ComboBoxPodryad->setEditText(s.Contractor);
    TimerAutosave->setInterval(std::max(1, s.SpinAutosave) * 60000);
    MAutosave->setChecked(s.CheckBoxAutosave);
    MAutosaveServer->setChecked(s.CheckBoxAutosaveServer);
    MLoadLastDoc->setChecked(s.CheckBoxLoadLastDoc);
    spdListMat->setVisible(s.ListMat);
    const int docWidth = std::max(200, width() - s.PanelDocLeft - s.PanelDocRight);
    SplitterDoc->setSizes({s.PanelDocLeft, docWidth, s.PanelDocRight});
    const int rasWidth = std::max(200, width() - s.PanelRasLeft - s.PanelRasRight);
    SplitterRas->setSizes({s.PanelRasLeft, rasWidth, s.PanelRasRight});
    ComboBoxShablon->clear();
    ComboBoxShablon->addItems(s.templateItems);
    ComboBoxShablon->setCurrentIndex(s.ComboBoxShablon >= 0 && s.ComboBoxShablon < s.templateItems.size()
                                         ? s.ComboBoxShablon
                                         : 0);
}

void TForm1::TimerPriceTimer() {
    TimerPrice->stop();
    startup_->TimerPriceTimer();
    const auto handed = std::exchange(handed_, {});
    for (const auto& [document, notices] : handed)
        showHandedDocument(document, notices);
}

QString TForm1::title() const {
    // The mark of unsaved changes stands before the document's name.
    return QStringLiteral("[*]")
           + (documentName_.isEmpty() ? startup_->caption() : documentName_ + QStringLiteral(" — ") + startup_->caption());
}

void TForm1::showDocumentName(const QString& caption) {
    QString name = caption.trimmed();
    if (name.endsWith(QStringLiteral(".sim"), Qt::CaseInsensitive))
        name.chop(4);
    documentName_ = name;
    setWindowTitle(title());
}

void TForm1::syncChanged() {
    // Unsaved changes are what the save button says.
    if (spdSave->isEnabled())
        startup_->EnableSave();
    else
        startup_->DocumentSaved();
}

void TForm1::showHandedDocument(const QString& document, const QStringList& notices) {
    if (!State.StartupDone) {
        handed_.append({document, notices});
        return;
    }
    // Not under a dialog the user is answering: after it.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(500, this, [this, document, notices] { showHandedDocument(document, notices); });
        return;
    }
    restoreWindow();
    if (!document.isEmpty() && startup_->hooks.openDocument) {
        // The open route asks about the open document's unsaved changes itself (Cancel keeps it).
        try {
            startup_->hooks.openDocument(document);
        } catch (const vort::AppError& e) {
            messages_.error(e.message(), e.caption());
        } catch (const std::exception& e) {
            messages_.error(vort::failureText(e));
        }
    }
    for (const QString& n : notices)
        messages_.warning(n);
}

void TForm1::showAtStart() {
    // Maximized: the window manager fits the frame, title bar included, into the work area.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    show();
}

void TForm1::restoreWindow() {
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void TForm1::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
    // A new theme changes what the panels' controls need: they are laid out again once every
    // widget has taken the new style.
    if (e->type() == QEvent::StyleChange && isVisible() && !relayQueued_) {
        relayQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            relayQueued_ = false;
            relayPanels();
        });
    }
}

void TForm1::relayPanels() {
    for (QWidget* w : findChildren<QWidget*>())
        if (w->layout())
            w->layout()->activate();
    // A side panel of a splitter is at least as wide as what it holds needs (its contents do not
    // scroll sideways); the document and rates parts in the middle give the room.
    for (QSplitter* s : {SplitterDoc, SplitterRas}) {
        QList<int> sizes = s->sizes();
        if (sizes.size() != 3)
            continue;
        for (int i : {0, 2}) {
            if (sizes[i] <= 0)
                continue;  // a panel the user or the view closed
            int need = s->widget(i)->minimumSizeHint().width();
            for (auto* sa : s->widget(i)->findChildren<QScrollArea*>(Qt::FindDirectChildrenOnly))
                if (sa->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff && sa->widget())
                    need = std::max(need, sa->widget()->minimumSizeHint().width() + sa->frameWidth() * 2
                                              + sa->verticalScrollBar()->sizeHint().width());
            const int grow = std::min(need - sizes[i], std::max(0, sizes[1] - 200));
            if (grow > 0) {
                sizes[i] += grow;
                sizes[1] -= grow;
            }
        }
        s->setSizes(sizes);
    }
}

void TForm1::FormActivate() {
    const auto a = startup_->FormActivate();
    if (!a)
        return;
    // A stored theme reads its file from the home: a first start's copies are made now if they
    // still wait for the first paint.
    if (a->Theme != QLatin1String("Windows"))
        vort::firstpaint::runWaiting();
    // A theme that cannot be loaded leaves the plain look.
    if (applyTheme)
        applyTheme(a->Theme);
    if (onFirstActivation)
        onFirstActivation(*a);
}

void TForm1::EnableSave() {
    spdSave->setEnabled(true);
    MSave->setEnabled(true);
    startup_->EnableSave();
    if (MAutosave->isChecked() && !TimerAutosave->isActive())
        TimerAutosave->start();
}

void TForm1::DisableSave() {
    spdSave->setEnabled(false);
    MSave->setEnabled(false);
    startup_->DocumentSaved();
}

TExitSettings TForm1::exitSettings() {
    const TStartupSettings& s = startup_->settings();
    TExitSettings x;
    x.Smeta = State.DocumentsDir;
    x.LastDir = State.LastDir;
    x.Currency = s.Currency;
    const QList<int> doc = SplitterDoc->sizes();
    const QList<int> ras = SplitterRas->sizes();
    // Side panels that stay hidden (no frame open in them) keep their stored widths.
    x.PanelRasLeft = PanelRasLeft->isHidden() ? s.PanelRasLeft : ras.value(0);
    x.PanelDocLeft = doc.value(0);
    x.PanelDocRight = PanelDocRight->isHidden() ? s.PanelDocRight : doc.value(2);
    x.ListMat = spdListMat->isVisible();
    x.PanelRasRight = PanelRasRight->isHidden() ? s.PanelRasRight : spdListMat->isVisible() ? ras.value(2) : 170;
    x.spdRasBrig = s.spdRasBrig;
    // The brigade page's controls fill these through collectExitSettings; until then the stored
    // values go back unchanged.
    const TActivationSettings a = startup_->activationSettings();
    x.RadioButtonKoefBrig = a.RadioButtonKoefBrig;
    x.EditKoefBrig = a.EditKoefBrig;
    x.Contractor = ComboBoxPodryad->currentText();
    x.ComboBoxShablon = std::max(0, ComboBoxShablon->currentIndex());
    x.ToolCheckRow = s.ToolCheckRow;
    if (collectExitSettings)
        collectExitSettings(x);
    return x;
}

void TForm1::MExitClick() { close(); }

void TForm1::closeEvent(QCloseEvent* e) {
    if (closing_) {
        e->accept();
        return;
    }
    syncChanged();
    if (!startup_->FormCloseQuery(exitSettings())) {
        e->ignore();
        return;
    }
    closing_ = true;
    TimerPrice->stop();
    TimerAutosave->stop();
    e->accept();
}
