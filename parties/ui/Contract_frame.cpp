/*
 * Lets the user load a contract template, fill it from the estimate's data, edit the text and
 * save, export or print it. The editor works directly on the composer's QTextDocument, so loading,
 * filling, typing and output all act on one shared text. FrameEnter() sets the template path and
 * percentage first and then loads, because loading reads the path from the box. The flag loading_
 * separates text changes made by the program from typed ones, and IgnoreChanges does the same for
 * the font and size boxes. Files, colours, printing and the preview go through the callbacks in
 * env_.dialogs, and failures caught from the composer or the settings are reported through
 * env_.msgs.
 */
#include "parties/ui/Contract_frame.h"
#include "platform/richtext/RichModel.h"
#include "parties/ui/Contract_Preview_frame.h"
#include "platform/ui/Dynamic_Form_f.h"
#include "platform/ui/Icons.h"
#include "estimate/InWord.h"
#include "dbstore/MainState.h"
#include "dbstore/Settings.h"
#include "parties/ui/PartyEnv.h"
#include "platform/richtext/RichText.h"
#include "platform/Errors.h"
#include "platform/NumText.h"
#include "platform/Services.h"

#include <QAction>
#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vort::contract;
using vort::parties::named;

namespace {
const QString kWordFilter = QStringLiteral("Файлы Word (*.doc *.docx *.rtf *.txt)");
const QString kPdfFilter = QStringLiteral("Файлы PDF (*.pdf)");
} // namespace

// Builds the set of callbacks on real Qt dialogs. Cancelling is part of each contract: an empty
// string for files, nullopt for colours, false for printing.
TContractDialogs TContractDialogs::qt()
{
    TContractDialogs d;
    d.openFile = [](QWidget* w, const QString& caption, const QString& start, const QString& filter) {
        return QFileDialog::getOpenFileName(w, caption, start, filter);
    };
    d.saveFile = [](QWidget* w, const QString& caption, const QString& start, const QString& filter,
                    const QString& suffix) {
        // A dialog object is used instead of the static helper because a default suffix can be set
        // on it. The suffix is added only when the typed name has none: "Договор" becomes
        // "Договор.docx" for the suffix docx. selectFile() offers the proposed name.
        QFileDialog dlg(w, caption, start, filter);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(suffix);
        dlg.selectFile(start);
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first()
                                                                                  : QString();
    };
    d.color = [](QWidget* w, const QColor& initial) -> std::optional<QColor> {
        const QColor c = QColorDialog::getColor(initial, w);
        // QColorDialog returns an invalid colour on cancel, which must not be applied as if it
        // were a choice.
        return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
    };
    d.print = [](QWidget* w, QPrinter& p, int pages) {
        QPrintDialog dlg(&p, w);
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
        // The upper bound is kept at 1 or more, so that an empty document does not give the
        // reversed range 1 to 0.
        dlg.setMinMax(1, std::max(1, pages));
        return dlg.exec() == QDialog::Accepted;
    };
    d.showPreview = [](TContract_Preview& p) {
        TDynamic_Form host(p.parentWidget());
        host.setObjectName(QStringLiteral("FormСontract_Preview"));  // with the Cyrillic С
        host.setWindowTitle(QStringLiteral("Предварительный просмотр"));
        auto* lay = new QVBoxLayout(&host);
        lay->setContentsMargins(0, 0, 0, 0);
        QWidget* oldParent = p.parentWidget();
        // The preview belongs to the caller, which may keep it on its stack, and is only lent to
        // the host window while exec() runs.
        p.setParent(&host);
        lay->addWidget(&p);
        QObject::connect(&p, &TContract_Preview::closeRequested, &host, [&host] { host.done(QDialog::Rejected); });
        host.setWindowState(Qt::WindowMaximized);
        p.setFocus();
        host.exec();
        lay->removeWidget(&p);
        // The preview must leave the host before the host is destroyed at the end of this
        // function: a QWidget deletes its children, and the caller still owns this one.
        p.setParent(oldParent);
        p.hide();
    };
    return d;
}

// The composer is built from env_ and not from the env parameter, which has been moved from by
// then. This relies on env_ being declared before composer_, since members are initialised in
// declaration order.
TContract::TContract(TContractEnv env, QWidget* parent)
    : QWidget(parent), env_(std::move(env)),
      composer_(std::make_unique<TContractComposer>(env_.m, env_.words))
{
    setObjectName(QStringLiteral("Contract"));
    vort::icons::install();  // the program's own icon theme, also when the frame is made first
    buildUi();
}

TContract::~TContract() = default;

// Creates the widgets and connects them. Several handlers use widgets made further down, such as
// RichViewEdit1; they look them up through this when they run, so nothing before that point may
// trigger them.
void TContract::buildUi()
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Шаблон:"), this));
    cmbFileContract = named(new QComboBox(this), "cmbFileContract");
    cmbFileContract->setEditable(true);
    // The box is editable so that setEditText() can show a path that is not in its list, and
    // templatePathNow() reads that text back. The read-only line edit keeps the user from typing
    // into it.
    cmbFileContract->lineEdit()->setReadOnly(true);  // changed only by choosing another file
    top->addWidget(cmbFileContract, 1);
    SpeedButton1 = named(new QPushButton(QStringLiteral("Редактировать список шаблонов"), this), "SpeedButton1");
    connect(SpeedButton1, &QPushButton::clicked, this, &TContract::SpeedButton1Click);
    top->addWidget(SpeedButton1);
    top->addWidget(new QLabel(QStringLiteral("Заказчик:"), this));
    ComboBoxZakaz = named(new QComboBox(this), "ComboBoxZakaz");
    ComboBoxZakaz->setEditable(true);
    ComboBoxZakaz->setMinimumWidth(220);
    connect(ComboBoxZakaz, &QComboBox::activated, this, [this] { RichViewEdit1->setFocus(); });
    top->addWidget(ComboBoxZakaz);
    v->addLayout(top);

    auto* sums = new QHBoxLayout;
    sums->addWidget(new QLabel(QStringLiteral("Сметная стоимость"), this));
    Edit6 = named(new QLineEdit(this), "Edit6");
    Edit6->setMaximumWidth(140);
    // Start of the sums chain: a change of Edit6 rewrites EditAvans, whose change rewrites
    // EditOstatok. EditOstatok has no handler, so the chain ends there and cannot loop.
    connect(Edit6, &QLineEdit::textChanged, this, &TContract::Edit6Change);
    sums->addWidget(Edit6);
    SpinEditAvans = named(new QDoubleSpinBox(this), "SpinEditAvans");
    SpinEditAvans->setRange(0, 100);
    SpinEditAvans->setSingleStep(0.1);
    SpinEditAvans->setDecimals(1);
    // Set before the signal is connected, because Edit6Change() writes to EditAvans, which does
    // not exist yet. FrameEnter() replaces 35 with the stored percentage.
    SpinEditAvans->setValue(35);
    connect(SpinEditAvans, &QDoubleSpinBox::valueChanged, this, &TContract::Edit6Change);
    sums->addWidget(SpinEditAvans);
    sums->addWidget(new QLabel(QStringLiteral("%   Аванс = "), this));
    EditAvans = named(new QLineEdit(this), "EditAvans");
    EditAvans->setMaximumWidth(120);
    connect(EditAvans, &QLineEdit::textChanged, this, &TContract::EditAvansChange);
    sums->addWidget(EditAvans);
    sums->addWidget(new QLabel(QStringLiteral("Остаток"), this));
    EditOstatok = named(new QLineEdit(this), "EditOstatok");
    EditOstatok->setMaximumWidth(140);
    sums->addWidget(EditOstatok);
    sums->addStretch();
    v->addLayout(sums);

    buildToolBar();
    v->addWidget(ToolBar);

    auto* middle = new QHBoxLayout;
    RichViewEdit1 = named(new QTextEdit(this), "RichViewEdit1");
    // The editor shares the composer's document instead of holding a copy, so what the user types
    // is what save(), savePdf() and the preview get, with no step to copy it back.
    RichViewEdit1->setDocument(&composer_->document());
    RichViewEdit1->setAcceptRichText(true);
    RichViewEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    // In a scroll area the mouse events go to the viewport, not to the QTextEdit itself, so the
    // filter for Ctrl+click on links is installed there.
    RichViewEdit1->viewport()->installEventFilter(this);
    connect(RichViewEdit1, &QTextEdit::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu m(this);
        m.addAction(QStringLiteral("Вырезать"), RichViewEdit1, &QTextEdit::cut);
        m.addAction(QStringLiteral("Копировать"), RichViewEdit1, &QTextEdit::copy);
        m.addAction(QStringLiteral("Вставить"), RichViewEdit1, &QTextEdit::paste);
        m.addAction(QStringLiteral("Выделить всё"), RichViewEdit1, &QTextEdit::selectAll);
        m.addAction(QStringLiteral("Удалить"), this, [this] { RichViewEdit1->textCursor().removeSelectedText(); });
        QMenu* sym = m.addMenu(QStringLiteral("Вставить символ"));
        for (const QString& s : {QStringLiteral("№"), QStringLiteral("«"), QStringLiteral("»"), QStringLiteral("—"),
                                 QStringLiteral("§"), QStringLiteral("°"), QStringLiteral("±"), QStringLiteral("×")})
            sym->addAction(s, this, [this, s] { RichViewEdit1->textCursor().insertText(s); });
        // The position comes in viewport coordinates, so the viewport has to map it. exec() blocks
        // until the menu closes, which lets the menu live on the stack.
        m.exec(RichViewEdit1->viewport()->mapToGlobal(at));
    });
    // Two signals are needed: the caret can move without a change of format, and the format can
    // change with the caret in place, for example through mergeCurrentCharFormat().
    connect(RichViewEdit1, &QTextEdit::cursorPositionChanged, this, &TContract::followCaret);
    connect(RichViewEdit1, &QTextEdit::currentCharFormatChanged, this, &TContract::followCaret);
    connect(RichViewEdit1, &QTextEdit::textChanged, this, [this] {
        // A typed change is a template edit only while the template itself is in the editor.
        if (!loading_ && composer_->LoadedTemplatePath == templatePathNow())
            setTemplateSavable(true);
    });
    middle->addWidget(RichViewEdit1, 1);

    auto* legendPanel = new QWidget(this);
    legendPanel->setObjectName(QStringLiteral("PanelLegend"));
    legendPanel->setMinimumWidth(420);
    auto* lv = new QVBoxLayout(legendPanel);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addWidget(new QLabel(QStringLiteral("   УСЛОВНЫЕ ОБОЗНАЧЕНИЯ В ШАБЛОНЕ ДОГОВОРА:"), legendPanel));
    auto* groups = new QHBoxLayout;
    // A QButtonGroup is exclusive by default, so checking one legend button unchecks the previous
    // one.
    auto* group = new QButtonGroup(this);
    auto groupButton = [&](const char* name, const QString& caption, LegendGroup g) {
        auto* b = named(new QToolButton(legendPanel), name);
        b->setText(caption);
        b->setCheckable(true);
        group->addButton(b);
        connect(b, &QToolButton::clicked, this, [this, g] { showLegend(g); });
        groups->addWidget(b);
        return b;
    };
    btnAll = groupButton("btnAll", QStringLiteral("Общие"), LegendGroup::General);
    btnPodryad = groupButton("btnPodryad", QStringLiteral("Подрядчик"), LegendGroup::Contractor);
    btnZakaz = groupButton("btnZakaz", QStringLiteral("Заказчик"), LegendGroup::Customer);
    // setChecked() does not emit clicked, so this does not fill the table; the showLegend() call
    // at the end of this method does.
    btnAll->setChecked(true);
    groups->addStretch();
    lv->addLayout(groups);
    Legend = named(new QTableWidget(legendPanel), "Legend");
    Legend->setColumnCount(3);
    Legend->horizontalHeader()->hide();
    Legend->verticalHeader()->hide();
    Legend->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Legend->setSelectionMode(QAbstractItemView::NoSelection);
    Legend->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    lv->addWidget(Legend, 1);
    middle->addWidget(legendPanel);
    v->addLayout(middle, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();  // the bar stays centred under the editor
    auto push = [&](const char* name, const QString& caption, void (TContract::*slot)(), const char* icon = nullptr) {
        auto* b = named(new QPushButton(caption, this), name);
        if (icon)
            b->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
        connect(b, &QPushButton::clicked, this, slot);
        bottom->addWidget(b);
        return b;
    };
    btnEdit = push("btnEdit", QStringLiteral("Составить договор"), &TContract::btnEditClick);
    btnEdit->setToolTip(QStringLiteral("Составить договор по шаблону"));
    btnLoadShablon = push("btnLoadShablon", QStringLiteral(" Загрузить шаблон"), &TContract::btnLoadShablonClick,
                          "document-open");
    btnSaveShablon = push("btnSaveShablon", QStringLiteral(" Сохранить шаблон"), &TContract::btnSaveShablonClick,
                          "document-save-as");
    btnSave = push("btnSave", QStringLiteral(" Сохранить"), &TContract::btnSaveClick, "document-save");
    btnPDF = push("btnPDF", QStringLiteral(" PDF"), &TContract::btnPDFClick, "application-pdf");
    btnPDF->setToolTip(QStringLiteral("Экспорт в PDF"));
    btnPrint = push("btnPrint", QStringLiteral(" Печать"), &TContract::btnPrintClick, "document-print");
    btnClose = push("btnClose", QStringLiteral("Закрыть"), &TContract::btnCloseClick);
    bottom->addStretch();
    v->addLayout(bottom);
    // There is no composed contract to save until btnEditClick() has run.
    btnSave->setEnabled(false);
    setTemplateSavable(false);
    showLegend(LegendGroup::General);
}

void TContract::buildToolBar()
{
    ToolBar = named(new QToolBar(this), "ToolBarEdit");
    // Handlers are connected to triggered, which setChecked() does not emit. That is why
    // followCaret() can update the check marks without applying the format to the text again.
    auto act = [&](const char* name, const QString& hint, const char* icon, bool checkable = false) {
        QAction* a = ToolBar->addAction(QIcon::fromTheme(QString::fromLatin1(icon)), hint);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        a->setCheckable(checkable);
        return a;
    };
    actLoadDefault = act("actLoadDefault", QStringLiteral("Загрузить шаблон по умолчанию"), "document-open");
    connect(actLoadDefault, &QAction::triggered, this, &TContract::btnLoadShablonClick);
    actSaveDefault = act("actSaveDefault", QStringLiteral("Сохранить шаблон по умолчанию"), "document-save-as");
    connect(actSaveDefault, &QAction::triggered, this, &TContract::btnSaveShablonClick);
    ToolBar->addSeparator();
    actUndo = act("actUndo", QStringLiteral("Отменить"), "edit-undo");
    connect(actUndo, &QAction::triggered, this, [this] { RichViewEdit1->undo(); });
    actRedo = act("actRedo", QStringLiteral("Вернуть"), "edit-redo");
    connect(actRedo, &QAction::triggered, this, [this] { RichViewEdit1->redo(); });
    ToolBar->addSeparator();
    actLeft = act("actLeft", QStringLiteral("Выравнять по левому краю"), "format-justify-left", true);
    actCenter = act("actCenter", QStringLiteral("Выравнять по центру"), "format-justify-center", true);
    actRight = act("actRight", QStringLiteral("Выравнять по правому краю"), "format-justify-right", true);
    actJustify = act("actJustify", QStringLiteral("Выравнять по ширине"), "format-justify-fill", true);
    // The four alignment actions are not in an exclusive group. setAlignment() ends with
    // followCaret(), which sets all four marks from the text, so clicking the active one does not
    // leave it unchecked.
    connect(actLeft, &QAction::triggered, this, [this] { setAlignment(Qt::AlignLeft); });
    connect(actCenter, &QAction::triggered, this, [this] { setAlignment(Qt::AlignHCenter); });
    connect(actRight, &QAction::triggered, this, [this] { setAlignment(Qt::AlignRight); });
    connect(actJustify, &QAction::triggered, this, [this] { setAlignment(Qt::AlignJustify); });
    actIndent = act("actIndent", QStringLiteral("Увеличить отступ"), "format-indent-more");
    actOutdent = act("actOutdent", QStringLiteral("Уменьшить отступ"), "format-indent-less");
    connect(actIndent, &QAction::triggered, this, [this] { changeIndent(20); });
    connect(actOutdent, &QAction::triggered, this, [this] { changeIndent(-20); });
    ToolBar->addSeparator();
    actBold = act("actBold", QStringLiteral("Жирный шрифт"), "format-text-bold", true);
    actItalic = act("actItalic", QStringLiteral("Наклонный шрифт"), "format-text-italic", true);
    actUnderline = act("actUnderline", QStringLiteral("Подчёркнутый шрифт"), "format-text-underline", true);
    connect(actBold, &QAction::triggered, this,
            [this](bool on) { mergeFormat([on](QTextCharFormat& f) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); }); });
    connect(actItalic, &QAction::triggered, this,
            [this](bool on) { mergeFormat([on](QTextCharFormat& f) { f.setFontItalic(on); }); });
    connect(actUnderline, &QAction::triggered, this,
            [this](bool on) { mergeFormat([on](QTextCharFormat& f) { f.setFontUnderline(on); }); });
    actColor = act("actColor", QStringLiteral("Цвет текста"), "format-text-color");
    actBackColor = act("actBackColor", QStringLiteral("Цвет фона текста"), "format-fill-color");
    connect(actColor, &QAction::triggered, this, [this] { pickColor(false); });
    connect(actBackColor, &QAction::triggered, this, [this] { pickColor(true); });
    ToolBar->addSeparator();
    FontBox = named(new QFontComboBox(ToolBar), "FontBox");
    FontBox->setToolTip(QStringLiteral("  Шрифт "));
    ToolBar->addWidget(FontBox);
    // Unlike triggered, currentFontChanged is also emitted when followCaret() sets the box.
    // Without the IgnoreChanges test, merely moving the caret would write the font into the text.
    connect(FontBox, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
        if (!IgnoreChanges)
            mergeFormat([&f](QTextCharFormat& c) { c.setFontFamilies({f.family()}); });
    });
    SizeBox = named(new QComboBox(ToolBar), "SizeBox");
    SizeBox->setEditable(true);
    SizeBox->setToolTip(QStringLiteral("  Размер шрифта "));
    for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        SizeBox->addItem(QString::number(s));
    ToolBar->addWidget(SizeBox);
    // activated covers a size picked from the list, editingFinished one typed in and confirmed
    // with Enter or by leaving the box.
    connect(SizeBox, &QComboBox::activated, this, [this] { applySize(); });
    connect(SizeBox->lineEdit(), &QLineEdit::editingFinished, this, [this] { applySize(); });
    actPage = act("actPage", QStringLiteral("Параметры страницы"), "document-properties");  // does nothing
}

// ---------------------------------------------------------------- entering, loading, filling

QString TContract::templatePathNow() const { return cmbFileContract->currentText(); }

// Asks the main window again at each call, so the figure follows the estimate; without an inputs
// callback the total is 0.
long double TContract::totalNow() const { return env_.inputs ? env_.inputs().total : 0; }

// A document with a base name gives the folder of that name: "/work/a/Смета" gives "/work/a". With
// an empty base name the general documents folder is used.
QString TContract::saveFolder() const
{
    const QString base = env_.state.document().baseName();
    return base.isEmpty() ? env_.state.DocumentsDir : QFileInfo(base).absolutePath();
}

// Brings the frame to its starting state each time it is entered. The template path has to be in
// the box before btnLoadShablonClick(), and the modified flag is cleared after it, because loading
// changes the document too.
void TContract::FrameEnter()
{
    cmbFileContract->setEditText(templatePath(*settingsOf(env_.state), env_.state.home().dir()));
    SpinEditAvans->setValue(double(storedPercent(*settingsOf(env_.state))));
    showLegend(LegendGroup::General);
    btnLoadShablonClick();
    Edit6->setText(vort::numtext::fmt(totalNow(), 2));
    const QString folder = saveFolder();
    // The folder is created in advance so that the save and PDF dialogs have somewhere to open; an
    // empty path is skipped.
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    lastFolder_ = folder;
    btnSave->setEnabled(false);
    composer_->document().setModified(false);
    RichViewEdit1->setFocus();
}

void TContract::btnLoadShablonClick()
{
    Edit6->setText(vort::numtext::fmt(totalNow(), 2));
    // Loading emits textChanged just as typing does. The flag keeps that handler from marking the
    // fresh template as edited.
    loading_ = true;
    composer_->loadTemplate(templatePathNow(), &env_.msgs);
    loading_ = false;
    // The editor now holds the template as loaded: there is no composed contract to save and no
    // template change to write back.
    btnSave->setEnabled(false);
    setTemplateSavable(false);
    RichViewEdit1->moveCursor(QTextCursor::Start);
}

// Takes the main window's data but lets the frame's own customer and percentage win. The total is
// not read from Edit6: a figure typed there does not reach the contract, and the box is set back
// to in.total below.
void TContract::btnEditClick()
{
    TContractInputs in = env_.inputs ? env_.inputs() : TContractInputs{};
    in.customerBox = ComboBoxZakaz->currentText();
    in.percent = SpinEditAvans->value();
    loading_ = true;
    try {
        composer_->createContract(in, env_.state.document().baseName());
    } catch (const std::exception& e) {
        loading_ = false;
        vort::parties::reportError(env_.msgs, e);
    }
    loading_ = false;
    Edit6->setText(vort::numtext::fmt(in.total, 2));
    RichViewEdit1->moveCursor(QTextCursor::Start);
    btnSave->setEnabled(true);
    // The editor now holds a filled contract, in which the template's tokens have been replaced,
    // so it is not offered as a template.
    setTemplateSavable(false);
    lastFolder_ = saveFolder();
}

// Runs for both the total and the percentage. A sum typed into EditAvans by hand is therefore
// overwritten at the next change of either.
void TContract::Edit6Change()
{
    const long double total = vort::numtext::toNum(Edit6->text(), 0);
    EditAvans->setText(advanceText(advanceFor(total, SpinEditAvans->value()).advance));
}

// With a total of 1000 and an advance of 350 the remainder is 650. Typing an advance does not
// change the percentage, and the contract is composed from the percentage.
void TContract::EditAvansChange()
{
    const long double total = vort::numtext::toNum(Edit6->text(), 0);
    EditOstatok->setText(vort::numtext::fmt(total - vort::numtext::toNum(EditAvans->text(), 0), 2));
}

// ---------------------------------------------------------------- template and outputs

void TContract::setTemplateSavable(bool on)
{
    // The button and the tool bar action run the same slot, so they are switched together.
    btnSaveShablon->setEnabled(on);
    if (actSaveDefault)
        actSaveDefault->setEnabled(on);
}

void TContract::btnSaveShablonClick()
{
    const QString path = templatePathNow();
    // What the editor could not take from the user's file would be gone from it after the save.
    if (composer_->document().property(vort::richtext::model::kLossyProperty).toBool() &&
        env_.msgs.ask(QStringLiteral("Сохранить шаблон"),
                      QStringLiteral("В файле шаблона есть элементы, которые программа не переносит (сноски, надписи, "
                                     "особые колонтитулы первой или чётных страниц, внедрённые объекты). "
                                     "Сохранить шаблон без них поверх файла ") +
                          QFileInfo(path).fileName() + QStringLiteral("?")) != vort::Answer::Yes)
        return;
    try {
        // save() returns the path it really wrote, which may differ from the one asked for. The
        // setting, the box and the composer's path then all have to move to the new file.
        const QString written = composer_->save(path);
        if (written != path) {
            // An old .doc cannot be written: the template moves to the .docx beside it.
            setTemplatePath(*settingsOf(env_.state), written);
            cmbFileContract->setEditText(written);
            // The textChanged handler compares this path with the one in the box. If they
            // differed, later typing would no longer enable saving the template.
            composer_->LoadedTemplatePath = written;
        }
    } catch (const std::exception& e) {
        vort::parties::reportError(env_.msgs, e);
        // Saving stays enabled after a failure, so the user can try again.
        return;
    }
    setTemplateSavable(false);
    env_.state.document().markBasesChanged();  // the template travels in the archive of the bases
}

void TContract::SpeedButton1Click()
{
    if (!env_.dialogs.openFile)
        return;
    const QString chosen = env_.dialogs.openFile(this, QStringLiteral("Шаблон договора"),
                                                 QFileInfo(templatePathNow()).absolutePath(), kWordFilter);
    if (chosen.isEmpty())
        return;
    cmbFileContract->setEditText(chosen);
    try {
        // If the setting cannot be stored, the error is shown but the chosen file is still loaded;
        // the box already holds its path.
        setTemplatePath(*settingsOf(env_.state), chosen);
    } catch (const std::exception& e) {
        vort::parties::reportError(env_.msgs, e);
    }
    btnLoadShablonClick();
}

void TContract::btnSaveClick()
{
    if (!env_.dialogs.saveFile)
        return;
    // The proposed name takes the template's extension: a .rtf template suggests "Договор.rtf".
    // Without an extension the bare name is offered and the dialog's docx suffix applies.
    const QString ext = QFileInfo(templatePathNow()).suffix();
    const QString start = lastFolder_ + QStringLiteral("/Договор") + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
    const QString chosen =
        env_.dialogs.saveFile(this, QStringLiteral("Сохранить договор"), start, kWordFilter, QStringLiteral("docx"));
    if (chosen.isEmpty())
        return;
    try {
        composer_->save(chosen);
    } catch (const std::exception& e) {
        vort::parties::reportError(env_.msgs, e);
        return;
    }
    // The next save or PDF dialog opens in the folder just used. Saving is then switched off until
    // btnEditClick() composes a contract again.
    lastFolder_ = QFileInfo(chosen).absolutePath();
    btnSave->setEnabled(false);
}

void TContract::btnPDFClick()
{
    if (!env_.dialogs.saveFile)
        return;
    const QString chosen = env_.dialogs.saveFile(this, QStringLiteral("Экспорт в PDF"),
                                                 lastFolder_ + QStringLiteral("/Договор.pdf"), kPdfFilter,
                                                 QStringLiteral("pdf"));
    if (chosen.isEmpty())
        return;
    try {
        composer_->savePdf(chosen);
    } catch (const std::exception& e) {
        vort::parties::reportError(env_.msgs, e);
        return;
    }
    // Reached only when the export did not throw, so a failed PDF is not opened.
    env_.shell.open(chosen);
}

void TContract::btnPrintClick()
{
    // The preview reads the live document, so it shows unsaved edits too. It lives on the stack,
    // which requires showPreview to finish with it before returning.
    TContract_Preview p(composer_->document(), env_.msgs, this);
    p.printDialog = env_.dialogs.print;
    if (env_.dialogs.showPreview)
        env_.dialogs.showPreview(p);
    RichViewEdit1->setFocus();
}

void TContract::btnCloseClick()
{
    try {
        // The percentage is remembered for the next FrameEnter(). A failure to store it is
        // reported but does not stop the closing.
        storePercent(*settingsOf(env_.state), SpinEditAvans->value());
    } catch (const std::exception& e) {
        vort::parties::reportError(env_.msgs, e);
    }
    Q_EMIT closeRequested();
}

// ---------------------------------------------------------------- legend

void TContract::showLegend(LegendGroup g)
{
    // insertToken() gets only a row number, which means something only together with the group on
    // display, so the group is remembered here.
    legend_ = g;
    const QList<TLegendLine>& lines = legend(g);
    Legend->clearContents();
    Legend->setRowCount(int(lines.size()));
    for (int i = 0; i < lines.size(); ++i) {
        auto* b = new QToolButton(Legend);
        b->setText(QStringLiteral("←"));
        b->setToolTip(QStringLiteral("Вставить в текст"));
        connect(b, &QToolButton::clicked, this, [this, i] { insertToken(i); });
        // The table takes ownership of the button and drops the one a previous group left in this
        // cell.
        Legend->setCellWidget(i, 0, b);
        Legend->setItem(i, 1, new QTableWidgetItem(lines[i].tokens));
        Legend->setItem(i, 2, new QTableWidgetItem(lines[i].description));
    }
    Legend->resizeColumnsToContents();
    // Needed when the group is chosen by code, not by a click. The exclusive group ignores
    // unchecking its current button and releases it when another is checked, so the order of these
    // calls does not matter.
    btnAll->setChecked(g == LegendGroup::General);
    btnPodryad->setChecked(g == LegendGroup::Contractor);
    btnZakaz->setChecked(g == LegendGroup::Customer);
}

void TContract::insertToken(int line)
{
    const QList<TLegendLine>& lines = legend(legend_);
    // The row may come from outside the table, so one that does not fit the current group is
    // ignored.
    if (line < 0 || line >= lines.size())
        return;
    RichViewEdit1->textCursor().insertText(lines[line].tokens);
    RichViewEdit1->setFocus();
}

// ---------------------------------------------------------------- formatting

void TContract::mergeFormat(const std::function<void(QTextCharFormat&)>& f)
{
    // The format starts empty and f sets only what should change. Merging therefore keeps the
    // other attributes: making a red word bold leaves it red.
    QTextCharFormat fmt;
    f(fmt);
    QTextCursor c = RichViewEdit1->textCursor();
    if (!c.hasSelection())
        c.select(QTextCursor::WordUnderCursor);
    c.mergeCharFormat(fmt);
    // Also sets the format for text typed next at the caret.
    RichViewEdit1->mergeCurrentCharFormat(fmt);
    setTemplateSavable(true);
}

void TContract::setAlignment(Qt::Alignment a)
{
    RichViewEdit1->setAlignment(a);
    setTemplateSavable(true);
    // A new alignment does not move the caret, so the buttons are refreshed explicitly.
    followCaret();
}

void TContract::changeIndent(int delta)
{
    QTextCursor c = RichViewEdit1->textCursor();
    QTextBlockFormat f = c.blockFormat();
    // The margin stays between 0 and 200: 190 + 20 gives 200, and 10 - 20 gives 0.
    f.setLeftMargin(std::clamp(f.leftMargin() + delta, 0.0, 200.0));
    c.setBlockFormat(f);
    setTemplateSavable(true);
}

void TContract::pickColor(bool background)
{
    if (!env_.dialogs.color)
        return;
    const QTextCharFormat cur = RichViewEdit1->currentCharFormat();
    // An unset background has no brush, and its colour would read as black, so the dialog starts
    // from white instead.
    QColor start = background ? (cur.background().style() == Qt::NoBrush ? QColor(Qt::white) : cur.background().color())
                              : cur.foreground().color();
    const auto chosen = env_.dialogs.color(this, start);
    if (!chosen)
        return;
    mergeFormat([&](QTextCharFormat& f) {
        if (background)
            f.setBackground(*chosen);
        else
            f.setForeground(*chosen);
    });
}

void TContract::applySize()
{
    if (IgnoreChanges)
        return;
    const long double v = vort::numtext::toNum(SizeBox->currentText(), 10);
    // A size must be above 0 and at most 1638, otherwise 10 is used: "14" gives 14, while "0" and
    // "2000" both give 10.
    const double size = v > 0 && v <= 1638 ? double(v) : 10;
    mergeFormat([size](QTextCharFormat& f) { f.setFontPointSize(size); });
}

// Copies the format at the caret into the tool bar. IgnoreChanges is up for the whole update so
// that setting the boxes does not format the text.
void TContract::followCaret()
{
    IgnoreChanges = true;
    const QTextCharFormat f = RichViewEdit1->currentCharFormat();
    const QFont font = f.font();
    FontBox->setCurrentFont(font);
    // A format without its own size reports 0, so the size shown is that of the document's default
    // font.
    const double pt = f.fontPointSize() > 0 ? f.fontPointSize() : composer_->document().defaultFont().pointSizeF();
    SizeBox->setEditText(vort::numtext::fmtShort(pt, 1));
    actBold->setChecked(font.bold());
    actItalic->setChecked(font.italic());
    actUnderline->setChecked(font.underline());
    const Qt::Alignment a = RichViewEdit1->alignment() & Qt::AlignHorizontal_Mask;
    actCenter->setChecked(a & Qt::AlignHCenter);
    actRight->setChecked((a & Qt::AlignRight) && !(a & Qt::AlignHCenter));
    actJustify->setChecked(a & Qt::AlignJustify);
    // Left is what remains when no other alignment applies, which also covers text with no
    // horizontal flag set.
    actLeft->setChecked(!actCenter->isChecked() && !actRight->isChecked() && !actJustify->isChecked());
    IgnoreChanges = false;
}

// A link that fails the check is dropped without a message.
void TContract::openLink(const QString& href)
{
    // Only web and mail links: a template from anywhere must not start programs or open files.
    if (vort::richtext::isSafeLink(href))
        env_.shell.open(href);
}

bool TContract::eventFilter(QObject* o, QEvent* e)
{
    if (o == RichViewEdit1->viewport() && e->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        // A plain click must go on placing the caret in this editable text, so following a link
        // takes Ctrl with the left button.
        if (me->button() == Qt::LeftButton && (me->modifiers() & Qt::ControlModifier)) {
            const QString href = RichViewEdit1->anchorAt(me->position().toPoint());
            if (!href.isEmpty())
                openLink(href);
        }
    }
    // The filter only watches: the event goes on to the editor even when a link was opened.
    return QWidget::eventFilter(o, e);
}
