/*
 * Adds the view, service and help menus, two toolbar buttons, the link toolbar and the find form
 * to the main window. The constructor does the wiring once: it creates the helpers, then fills the
 * form's start-up hooks, the menu commands and the hooks of the settings dialog. These mostly run
 * later and reach the helpers through this object, so it must still exist when they are called.
 */
#include "app/frames/Form1Frames.h"

#include "platform/AfterFirstPaint.h"
#include "platform/Errors.h"

#include "platform/ui/FindForm_f.h"
#include "app/Form1_f.h"
#include "dbstore/Settings.h"
#include "app/frames/LinkToolbar.h"
#include "dbstore/ModuleSQL_m.h"
#include "app/frames/PictureView_frame.h"
#include "platform/Services.h"
#include "app/frames/ViewState.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

// The form is the QObject parent and deletes this object. The references are kept, so the two
// services must outlive it.
TForm1Frames::TForm1Frames(TForm1& form, vort::IMessageService& messages, vort::IShellService& shell)
    : QObject(&form), form_(form), messages_(messages), shell_(shell) {
    // The theme files are copies of built-in ones: a first start writes them once it is painted.
    vort::firstpaint::whenShown([home = form.State.home().dir()] { vort::frames::installThemes(home); });

    TMainViewParts parts;
    parts.window = &form;
    parts.Panel6 = form.Panel6;
    parts.AdvSplitter3 = form.AdvSplitter3;
    parts.PageControl1 = form.PageControl1;
    parts.PanelTop = form.PanelTop;

    MView = form.menuBar()->addMenu(QStringLiteral("Вид"));
    parts.PopViewUser = MView->addAction(QStringLiteral("Пользовательский"));
    parts.PopViewSmeta = MView->addAction(QStringLiteral("Смета максимум"));
    parts.PopViewPrice = MView->addAction(QStringLiteral("Расценки максимум"));
    MView->addSeparator();
    MThemes = MView->addMenu(QStringLiteral("Темы"));

    // The parts must be complete by now, the three view actions included, which is why the menu is
    // built first.
    views_ = std::make_unique<TMainViews>(parts, TMainViewHooks{}, form.State);
    views_->buildThemeMenu(MThemes);
    // Installed after views_ is set, because the filter uses it on each resize of the form.
    form.installEventFilter(this);

    links_ = new TLinkToolbar(&form, shell);
    find_ = new TFindForm(&form, messages);

    // Start-up: the stored theme (first activation), the font size and the link toolbar.
    form.applyTheme = [this](const QString& theme) { return views_->applyStartupTheme(theme); };
    // SetFontSizeTable is given no size, so the new one is put into the state before the call.
    form.hooks().applyTableFontSize = [this](int size) {
        form_.State.viewOptions().setTableFontSize(size);
        views_->SetFontSizeTable();
    };
    // The people base and the settings are looked up when the hook runs, not here; both must be
    // available by then.
    form.hooks().buildLinkToolbar = [this] {
        links_->ReadSQlToolBarLink(form_.ModuleSQL.FDConnectionPeople.db(), *settingsOf(form_.State));
    };

    commands_.mainWindow = &form;
    commands_.state = &form.State;
    commands_.messages = &messages;
    commands_.shell = &shell;
    // Points into the object held by views_, so views_ must not be replaced while commands_ is in
    // use.
    commands_.parts = &views_->parts();
    commands_.application = qApp;
    // The text is both the initial value and the result. Cancel returns false and leaves it
    // unchanged; an empty text confirmed with OK counts as an answer.
    commands_.queryBox = [this](const QString& caption, const QString& prompt, QString& text) {
        bool ok = false;
        const QString t = QInputDialog::getText(&form_, caption, prompt, QLineEdit::Normal, text, &ok);
        if (ok)
            text = t;
        return ok;
    };

    SettingsHooks& h = settingsHooks_;
    // The form's function is looked up at each call, so it may be set after this constructor.
    // While it is unset, saving a key throws instead of passing silently as saved.
    h.writeAccountKey = [this](const QString& key) {
        if (!form_.writeAccountKey)
            throw vort::AppError(QStringLiteral("Ключ учётной записи не может быть сохранён."));
        form_.writeAccountKey(key);
    };
    // A caption with no matching item reads as unchecked, and the setter below ignores it.
    h.menuChecked = [this](const QString& caption) {
        const QAction* a = menuItem(caption);
        return a && a->isChecked();
    };
    h.setMenuChecked = [this](const QString& caption, bool on) {
        if (QAction* a = menuItem(caption))
            a->setChecked(on);
    };
    h.setAutosaveInterval = [this](int ms) { form_.TimerAutosave->setInterval(ms); };
    h.changeTheme = [this](const QString& theme) { views_->MAmethystKamriClick(theme); };
    h.applyFontSize = [this] { views_->SetFontSizeTable(); };
    // Cancel gives an empty string, here and in chooseFile.
    h.chooseFolder = [this](const QString& caption, const QString& start) {
        return QFileDialog::getExistingDirectory(&form_, caption, start);
    };
    h.chooseFile = [this](const QString& caption, const QString& filter) {
        return QFileDialog::getOpenFileName(&form_, caption, QString(), filter);
    };
    // Copies the pointer, so the link toolbar has to be created before this.
    h.links = links_;

    MService = form.menuBar()->addMenu(QStringLiteral("Сервис"));
    connect(MService->addAction(QStringLiteral("Установки")), &QAction::triggered, this, &TForm1Frames::MSettingsClick);
    connect(MService->addAction(QStringLiteral("Открыть папку с изображениями")), &QAction::triggered, this,
            &TForm1Frames::spdOpenPictureClick);
    connect(MService->addAction(QStringLiteral("Площади фигур")), &QAction::triggered, this,
            [this] { commands_.NSfigureClick(); });

    MHelp = form.menuBar()->addMenu(QStringLiteral("Помощь"));
    connect(MHelp->addAction(QStringLiteral("Помощь")), &QAction::triggered, this, [this] { commands_.spdHelpClick(); });
    QMenu* contacts = MHelp->addMenu(QStringLiteral("Контакты"));
    contacts->setToolTip(QStringLiteral("Письмо автору программы"));
    connect(contacts->addAction(QStringLiteral("Отправить письмо")), &QAction::triggered, this,
            [this] { commands_.MEmailClick(); });
    connect(contacts->addAction(QStringLiteral("Номер телефона")), &QAction::triggered, this,
            [this] { commands_.MPhoneClick(); });
    connect(contacts->addAction(QStringLiteral("Web страница")), &QAction::triggered, this,
            [this] { commands_.MWebClick(); });

    QAction* settings = form.ToolBar1->addAction(QStringLiteral("Установки"));
    settings->setObjectName(QStringLiteral("spdSettengs"));
    // The button opens the settings at once, while the menu item above goes through the delay in
    // MSettingsClick.
    connect(settings, &QAction::triggered, this, &TForm1Frames::spdSettengsClick);
    QAction* picture = form.ToolBar1->addAction(QStringLiteral("Изображения"));
    picture->setObjectName(QStringLiteral("spdOpenPicture"));
    picture->setToolTip(QStringLiteral("Открыть папку с изображениями"));
    connect(picture, &QAction::triggered, this, &TForm1Frames::spdOpenPictureClick);
}

TForm1Frames::~TForm1Frames() = default;

// Compares the caption without its "&" marks, so "&Тема" matches "Тема"; case and spacing must
// agree. Items that are not checkable are passed over, the first match wins, and null means none
// was found. The search runs anew each time, so items added later are found too.
QAction* TForm1Frames::menuItem(const QString& caption) const {
    for (QAction* a : form_.findChildren<QAction*>())
        if (a->isCheckable() && QString(a->text()).remove(QLatin1Char('&')) == caption)
            return a;
    return nullptr;
}

// The views are adjusted before the form handles the resize itself; the event is then passed on,
// not swallowed.
bool TForm1Frames::eventFilter(QObject* o, QEvent* e) {
    if (o == &form_ && e->type() == QEvent::Resize)
        views_->FormResize();
    return QObject::eventFilter(o, e);
}

void TForm1Frames::spdSettengsClick() {
    showSettings(&form_, form_.State, &form_.ModuleSQL, messages_, shell_, settingsHooks_);
}

// The click handler returns to the event loop before the dialog opens 100 ms later. With this as
// the timer's context, the pending call is dropped if the object is destroyed first.
void TForm1Frames::MSettingsClick() { QTimer::singleShot(100, this, &TForm1Frames::spdSettengsClick); }

void TForm1Frames::spdOpenPictureClick() {
    // The document's save folder (the documents folder until the save folders are wired).
    const QString folder = form_.State.DocumentsDir;
    // The viewer gets file choosing as a function, so the dialog has the main window as its
    // parent; Cancel returns an empty name.
    openPictureViewer(&form_, folder, messages_, [this](const QString& start, const QString& filter) {
        return QFileDialog::getOpenFileName(&form_, QStringLiteral("Открыть"), start, filter);
    });
}
