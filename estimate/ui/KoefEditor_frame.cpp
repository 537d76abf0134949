/*
 * Builds two nested Qt dialogs for coefficients: an editor that hosts a panel made by the
 * context's AddNewKoef callback, and an add form opened from it. In the add form the widgets are
 * read into a KoefForm, changed by rules kept outside the widgets, and written back by showForm,
 * with updating_ keeping the name field from reacting to its own refresh. Each widget holds a copy
 * of TKoefEditorContext, so the database and message service it points to must outlive the
 * dialogs. The hosted panel is never patched in place: it is deleted and, where rows remain to be
 * shown, built again.
 */
#include "estimate/ui/KoefEditor_frame.h"

#include "platform/Errors.h"
#include "platform/NumText.h"
#include "platform/Services.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLocale>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace vort::koef;

namespace {

// Each button's id is its index in items, so checkedId() later gives the choice directly: 1 means
// the second item. Nothing is ticked here, so checkedId() stays -1 until a choice is made.
QGroupBox* radioGroup(const QString& title, const QStringList& items, QButtonGroup* g)
{
    auto* box = new QGroupBox(title);
    auto* l = new QVBoxLayout(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* r = new QRadioButton(items[i]);
        g->addButton(r, i);
        l->addWidget(r);
    }
    return box;
}

// A negative id clears the group. An exclusive QButtonGroup won't let its checked button be
// unticked, so exclusivity is lifted for the loop and put back afterwards. An id that has no
// button changes nothing.
void setChecked(QButtonGroup* g, int id)
{
    if (id < 0) {
        g->setExclusive(false);
        for (auto* b : g->buttons())
            b->setChecked(false);
        g->setExclusive(true);
    } else if (auto* b = g->button(id)) {
        b->setChecked(true);
    }
}

} // namespace

TKoefAddNew::TKoefAddNew(TKoefEditorContext ctx, QWidget* parent) : QWidget(parent), ctx_(std::move(ctx))
{
    setObjectName(QStringLiteral("KoefAddNew"));
    auto* v = new QVBoxLayout(this);
    tabs_ = new QTabWidget;
    v->addWidget(tabs_);

    auto* user = new QWidget;
    user->setObjectName(QStringLiteral("TabSheet1"));
    auto* ul = new QVBoxLayout(user);
    ul->addWidget(new QLabel(QStringLiteral("Наименование коэффициента")));
    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    ul->addWidget(Edit1);
    auto* kind = new QHBoxLayout;
    RadioButton1 = new QRadioButton(QStringLiteral("Число"));
    RadioButton2 = new QRadioButton(QStringLiteral("Процент, %"));
    RadioButton1->setChecked(true);
    NumberBox1 = new QDoubleSpinBox;
    NumberBox1->setObjectName(QStringLiteral("NumberBox1"));
    NumberBox1->setRange(-1e9, 1e9);
    NumberBox1->setDecimals(2);
    NumberBox1->setLocale(QLocale(QLocale::Russian, QLocale::Russia));  // decimal comma, whatever the system's
    NumberBox1->setValue(1.10);
    kind->addWidget(RadioButton1);
    kind->addWidget(RadioButton2);
    kind->addWidget(NumberBox1);
    ul->addLayout(kind);
    auto* groups = new QHBoxLayout;
    group_ = new QButtonGroup(this);
    relation_ = new QButtonGroup(this);
    groups->addWidget(radioGroup(QStringLiteral("Группа"),
                                 {QStringLiteral("Работа"), QStringLiteral("Материалы"), QStringLiteral("Общий")}, group_));
    groups->addWidget(radioGroup(QStringLiteral("Отношение к сумме"),
                                 {QStringLiteral("Удорожание"), QStringLiteral("Скидка"), QStringLiteral("В том числе")},
                                 relation_));
    ul->addLayout(groups);
    auto* Button2 = new QPushButton(QStringLiteral("Добавить коэффициент пользователя"));
    ul->addWidget(Button2);
    tabs_->addTab(user, QStringLiteral("Пользователь"));

    auto* ready = new QWidget;
    ready->setObjectName(QStringLiteral("TabSheet2"));
    auto* rl = new QVBoxLayout(ready);
    rl->addWidget(new QLabel(QStringLiteral("Список коэффициентов")));
    ListBox1 = new QListWidget;
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    rl->addWidget(ListBox1);
    auto* Button1 = new QPushButton(QStringLiteral("Добавить готовый коэффициент"));
    rl->addWidget(Button1);
    tabs_->addTab(ready, QStringLiteral("Готовый"));

    auto* close = new QPushButton(QStringLiteral("Закрыть"));
    v->addWidget(close, 0, Qt::AlignRight);

    // showForm sets the text itself, which emits textChanged; without the updating_ check that
    // refresh would come back in here before it had finished.
    connect(Edit1, &QLineEdit::textChanged, this, [this] {
        if (updating_)
            return;
        KoefForm f = form();
        Edit1Change(f);
        showForm(f);
    });
    connect(Edit1, &QLineEdit::editingFinished, this, [this] {
        KoefForm f = form();
        Edit1Exit(f);
        showForm(f);
    });
    // clicked is emitted for the user's click and not by setChecked, so showForm can tick these
    // buttons without running the handlers again.
    connect(RadioButton1, &QRadioButton::clicked, this, [this] {
        KoefForm f = form();
        chooseNumber(f);
        showForm(f);
    });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] {
        KoefForm f = form();
        choosePercent(f);
        showForm(f);
    });
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) {
        // The ready list is filled on the first visit to its tab and then kept. Its order must
        // stay that of readyKoefTitles(), because Button1Click passes the row number on as the
        // coefficient's index.
        if (i == 1 && ListBox1->count() == 0)
            ListBox1->addItems(readyKoefTitles());
        if (i == 0)
            Edit1->setFocus();
    });
    // Button1 is the context object too, so the connection ends together with the button its
    // lambda captures.
    connect(ListBox1, &QListWidget::itemClicked, Button1, [Button1] { Button1->setFocus(); });
    connect(Button2, &QPushButton::clicked, this, &TKoefAddNew::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &TKoefAddNew::Button1Click);
    connect(close, &QPushButton::clicked, this, &TKoefAddNew::closeRequested);
}

// A snapshot of the widgets. The number travels as text, formatted with the box's current
// decimals, and group and relation are -1 while nothing is chosen.
KoefForm TKoefAddNew::form() const
{
    KoefForm f;
    f.name = Edit1->text();
    f.percent = RadioButton2->isChecked();
    f.decimals = NumberBox1->decimals();
    f.number = vort::numtext::fmt(NumberBox1->value(), f.decimals);
    f.group = group_->checkedId();
    f.relation = relation_->checkedId();
    return f;
}

void TKoefAddNew::showForm(const KoefForm& f)
{
    updating_ = true;
    // The text is set only when it differs, since setText moves the cursor to the end and would
    // disturb typing in the middle of a name.
    if (Edit1->text() != f.name)
        Edit1->setText(f.name);
    (f.percent ? RadioButton2 : RadioButton1)->setChecked(true);
    // Decimals go first because setValue rounds to the decimals in force: with 0 still set, 1.25
    // would become 1, and raising the decimals afterwards would not bring the fraction back.
    NumberBox1->setDecimals(f.decimals);
    NumberBox1->setValue(double(vort::numtext::toNum(f.number)));
    setChecked(group_, f.group);
    setChecked(relation_, f.relation);
    updating_ = false;
}

// The refusal check runs before the insert, and a refusal leaves the form filled in for
// correction. An AppError from either step ends in a message and returns before markChanged, so a
// failed addition does not mark the document.
void TKoefAddNew::Button2Click()
{
    const KoefForm f = form();
    try {
        const Refusal r = userKoefRefusal(*ctx_.koefDb, f);
        if (!r.text.isEmpty()) {
            ctx_.msg->warning(r.text);
            if (r.focusName)
                Edit1->setFocus();
            return;
        }
        // Without a panelRowCount callback the count passed on is 0.
        addUserKoef(*ctx_.koefDb, f, ctx_.panelRowCount ? ctx_.panelRowCount() : 0);
    } catch (const vort::AppError& e) {
        ctx_.msg->show(e.caption(), e.message(), vort::Icon::Warning, vort::Buttons::Ok);
        return;
    }
    if (ctx_.markChanged)
        ctx_.markChanged();
    Edit1->setFocus();
    ctx_.msg->info(QStringLiteral("Добавлено             "), f.name);
}

void TKoefAddNew::Button1Click()
{
    // currentRow() is -1 while no row is current, which includes a list that is still empty.
    const int i = ListBox1->currentRow();
    if (i < 0) {
        ctx_.msg->warning(QStringLiteral("Выберите коэффициент"));
        return;
    }
    try {
        addReadyKoef(*ctx_.koefDb, i, ctx_.panelRowCount ? ctx_.panelRowCount() : 0);
    } catch (const vort::AppError& e) {
        ctx_.msg->show(e.caption(), e.message(), vort::Icon::Warning, vort::Buttons::Ok);
        return;
    }
    ctx_.msg->message(QStringLiteral("Добавлено"));
    if (ctx_.markChanged)
        ctx_.markChanged();
}

TEditorKoef::TEditorKoef(TKoefEditorContext ctx, QWidget* parent) : QWidget(parent), ctx_(std::move(ctx))
{
    setObjectName(QStringLiteral("EditorKoef"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Порядок следования коэффициентов изменяется перемещением строк внутри групп")));
    ScrollBox1 = new QScrollArea;
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setWidgetResizable(true);
    v->addWidget(ScrollBox1, 1);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("Добавить коэффициент"));
    auto* del = new QPushButton(QStringLiteral("Удалить все коэффициенты"));
    auto* restore = new QPushButton(QStringLiteral("Восстановить набор готовых коэффициентов"));
    auto* close = new QPushButton(QStringLiteral("Закрыть"));
    for (auto* b : {add, del, restore})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(close);
    v->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, &TEditorKoef::btnAddUserKoefClick);
    connect(del, &QPushButton::clicked, this, &TEditorKoef::btnDelKoefClick);
    connect(restore, &QPushButton::clicked, this, &TEditorKoef::btnAddVortKoefClick);
    connect(close, &QPushButton::clicked, this, &TEditorKoef::btnCloseClick);
    // This comes last because it needs ScrollBox1 to exist already.
    rebuildPanel();
}

// takeWidget hands ownership of the old panel to the caller, so it has to be deleted here; on the
// first call it returns null and the delete does nothing. setWidget then gives the new panel to
// the scroll area. With no AddNewKoef callback the area stays empty.
void TEditorKoef::rebuildPanel()
{
    delete ScrollBox1->takeWidget();
    if (ctx_.AddNewKoef)
        ScrollBox1->setWidget(ctx_.AddNewKoef(ScrollBox1));
}

void TEditorKoef::btnAddUserKoefClick()
{
    QDialog host(this);
    host.setObjectName(QStringLiteral("FormKoefAddNew"));
    host.setWindowTitle(QStringLiteral("Добавить коэффициент"));
    auto* l = new QVBoxLayout(&host);
    auto* frame = new TKoefAddNew(ctx_, &host);
    l->addWidget(frame);
    connect(frame, &TKoefAddNew::closeRequested, &host, &QDialog::accept);
    host.exec();
    // Runs however the dialog was closed, because several coefficients may have been added while
    // it was open and exec() gives no sign of that.
    rebuildPanel();
}

// The optional callbacks are copied into the command object, which does the work; afterDeleteAll
// is passed here and not for the restore command.
void TEditorKoef::btnDelKoefClick()
{
    TKoefEditorCommands cmd(*ctx_.koefDb, *ctx_.msg);
    cmd.recalcTotals = ctx_.recalcTotals;
    cmd.markChanged = ctx_.markChanged;
    cmd.afterDeleteAll = ctx_.afterDeleteAll;
    try {
        // Once everything is deleted there is nothing to list, so the panel is removed without
        // building another. A false result leaves it as it was.
        if (cmd.deleteAll())
            delete ScrollBox1->takeWidget();
    } catch (const vort::AppError& e) {
        ctx_.msg->error(e.message(), e.caption());
    }
}

void TEditorKoef::btnAddVortKoefClick()
{
    TKoefEditorCommands cmd(*ctx_.koefDb, *ctx_.msg);
    cmd.recalcTotals = ctx_.recalcTotals;
    cmd.markChanged = ctx_.markChanged;
    try {
        if (cmd.restoreReadySet())
            rebuildPanel();
    } catch (const vort::AppError& e) {
        ctx_.msg->error(e.message(), e.caption());
    }
}

void TEditorKoef::btnCloseClick()
{
    // The panel goes before the signal, so it no longer exists when the host dialog reacts and
    // closes.
    delete ScrollBox1->takeWidget();
    Q_EMIT closeRequested();
}

// Blocks until the editor is closed. The frame is a child of the stack-allocated host and is
// destroyed with it, on an exception as well. msg may be null, in which case a failure passes
// silently.
void showKoefEditor(QWidget* owner, const TKoefEditorContext& ctx)
{
    try {
        QDialog host(owner);
        host.setObjectName(QStringLiteral("FormEditKoef"));
        host.setWindowTitle(QStringLiteral("Коэффициенты"));
        // Set before exec() shows the window, since changing the flags of a visible widget hides
        // it.
        host.setWindowFlags(Qt::Tool);
        host.resize(640, 360);
        auto* l = new QVBoxLayout(&host);
        l->setContentsMargins(0, 0, 0, 0);
        auto* frame = new TEditorKoef(ctx, &host);
        l->addWidget(frame);
        QObject::connect(frame, &TEditorKoef::closeRequested, &host, &QDialog::accept);
        host.exec();
    } catch (const std::exception&) {
        if (ctx.msg)
            ctx.msg->error(QStringLiteral("Невозможно редактировать коэффициенты"));
    }
}
