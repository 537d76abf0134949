/*
 * Builds the three-page settings window, fills it from the settings store and the main state, and
 * writes most changes back as soon as they are made. The constructor only creates widgets; the
 * first show runs FrameEnter, which loads the values while entering_ keeps the e-mail and font
 * handlers quiet. Check boxes and spin boxes share slots that use the sender's object name as the
 * stored key. The account file and the mail server fields wait for OK, while toolbar links go
 * straight to the database. The signature has its own editor, opened in a second hosted window.
 */
#include "app/frames/Settings_frame.h"
#include "platform/Failure.h"

#include "online/mail/AccountFile.h"
#include "platform/ui/Dynamic_Form_f.h"
#include "platform/Errors.h"
#include "platform/FileUtil.h"
#include "dbstore/IniFile.h"
#include "dbstore/SettingKeys.h"
#include "app/frames/LinkStore.h"
#include "app/frames/LinkToolbar.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"
#include "app/frames/SettingsLogic.h"
#include "app/frames/ViewState.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace vort::frames;

namespace {

// Read-only edits and the theme box take no keys at all.
class KeySwallower : public QObject {
public:
    using QObject::QObject;
    // Returning true ends the event before the watched widget sees it. Mouse events pass on, so
    // text in the read-only edits can still be selected and the theme list can still be opened by
    // a click.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)
            return true;
        return QObject::eventFilter(o, e);
    }
};

// The name is more than an identifier here: the click slots pass objectName to the store as the
// key, so renaming a box also changes where its value is kept.
QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

// Renders the icon at 32 by 32 and encodes it as an ICO file in memory. The result is an empty
// array when the writer fails, for instance when Qt has no ICO writer at run time.
QByteArray iconFileBytes(const QIcon& icon) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, "ico");
    if (!w.write(icon.pixmap(32, 32).toImage()))
        return {};
    return bytes;
}

} // namespace

// module may be null. The buttons for the cash folder and for adding links are then disabled, the
// link grid stays empty, and the slots that need the module return at once. No setting is read
// here; that waits for the first show.
TSettings::TSettings(QWidget* parent, TMainState& state, TModuleSQL* module, vort::IMessageService& messages,
                     vort::IShellService& shell, SettingsHooks hooks)
    : QFrame(parent), state_(state), module_(module), messages_(messages), shell_(shell), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("Settings"));
    auto* lay = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    auto* pMain = new QWidget;
    auto* pBar = new QWidget;
    auto* pMail = new QWidget;
    PageControl->addTab(pMain, QStringLiteral("Основные"));
    PageControl->addTab(pBar, QStringLiteral("Панель инструментов"));
    PageControl->addTab(pMail, QStringLiteral("Почта"));
    buildMainPage(pMain);
    buildToolbarPage(pBar);
    buildMailPage(pMail);
    lay->addWidget(PageControl, 1);
    btnClose = new QPushButton(QStringLiteral("OK"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    lay->addLayout(bottom);
    connect(btnClose, &QPushButton::clicked, this, &TSettings::btnCloseClick);

    auto* swallow = new KeySwallower(this);
    // This has to follow the three build methods, which create the widgets named here. The filter
    // is a child of the frame and so lives as long as the widgets it watches.
    for (QWidget* w : {static_cast<QWidget*>(EditBoss), static_cast<QWidget*>(EditCashBook),
                       static_cast<QWidget*>(EditZipBase), static_cast<QWidget*>(ComboBoxTheme)})
        w->installEventFilter(swallow);
    resize(760, 560);
}

// Everything sits in one grid of three columns, with row as the running position. A line with
// several cells uses row unchanged until its last cell, which advances it with row++; advancing
// earlier would split the line.
void TSettings::buildMainPage(QWidget* page) {
    auto* g = new QGridLayout(page);
    int row = 0;
    // edit is a reference to the member pointer, so the call itself fills EditBoss, EditCashBook
    // or EditZipBase. The button is returned for the one caller that has to disable it.
    auto folderRow = [&](const QString& caption, QLineEdit*& edit, const char* btnName, auto slot) {
        g->addWidget(new QLabel(caption, page), row, 0);
        edit = new QLineEdit(page);
        edit->setReadOnly(true);
        g->addWidget(edit, row, 1);
        auto* b = new QToolButton(page);
        b->setObjectName(QString::fromLatin1(btnName));
        b->setText(QStringLiteral("…"));
        connect(b, &QToolButton::clicked, this, slot);
        g->addWidget(b, row, 2);
        ++row;
        return b;
    };
    folderRow(QStringLiteral("Папка для документов"), EditBoss, "spdOpenBoss", &TSettings::spdOpenBossClick);
    auto* kassa = folderRow(QStringLiteral("Папка для кассовой книги"), EditCashBook, "spdOpenFKassa",
                            &TSettings::spdOpenFKassaClick);
    // Moving the cash base closes its connection and resets its path through the module, so
    // without a module there is nothing the button could do.
    kassa->setEnabled(module_ != nullptr);
    folderRow(QStringLiteral("Папка для архивирования баз"), EditZipBase, "spdOpenZipBase",
              &TSettings::spdOpenZipBaseClick);
    auto* extract = new QPushButton(QStringLiteral("Извлечение из архива"), page);
    extract->setObjectName(QStringLiteral("spdExtractZip"));
    extract->setEnabled(bool(hooks_.openRestore));
    connect(extract, &QPushButton::clicked, this, &TSettings::spdExtractZipClick);
    g->addWidget(extract, row++, 1, Qt::AlignLeft);

    // The account key encrypts the cash and mail bases; it is kept outside the home folder.
    g->addWidget(new QLabel(QStringLiteral("Ключ учётной записи"), page), row, 0);
    EditAccountKey = new QLineEdit(page);
    EditAccountKey->setObjectName(QStringLiteral("EditAccountKey"));
    EditAccountKey->setEchoMode(QLineEdit::Password);
    g->addWidget(EditAccountKey, row, 1);
    auto* keyButton = new QPushButton(QStringLiteral("Сохранить ключ"), page);
    keyButton->setObjectName(QStringLiteral("spdAccountKey"));
    keyButton->setEnabled(bool(hooks_.writeAccountKey));
    connect(keyButton, &QPushButton::clicked, this, &TSettings::spdAccountKeyClick);
    connect(EditAccountKey, &QLineEdit::returnPressed, this, &TSettings::spdAccountKeyClick);
    g->addWidget(keyButton, row++, 2);
    LabelAccountKey = new QLabel(page);
    LabelAccountKey->setObjectName(QStringLiteral("LabelAccountKey"));
    g->addWidget(LabelAccountKey, row++, 1, 1, 2);

    CheckBoxBoss = checkBox(page, "CheckBoxBoss", QStringLiteral("Папка по умолчанию для документов"));
    CheckBossDir = checkBox(page, "CheckBossDir", QStringLiteral("Создавать папки для каждого заказчика"));
    CheckBoxDetailAddress =
        checkBox(page, "CheckBoxDetailAddress", QStringLiteral("Детализиция адреса для создания папок"));
    // The boxes are connected to clicked, not toggled. clicked comes from the user alone, so
    // FrameEnter can call setChecked without each loaded value being written back to the store.
    // The same holds for the other check boxes and the radio buttons of this frame.
    for (QCheckBox* c : {CheckBoxBoss, CheckBossDir, CheckBoxDetailAddress}) {
        g->addWidget(c, row++, 0, 1, 3);
        connect(c, &QCheckBox::clicked, this, &TSettings::CheckBossDirClick);
    }

    auto* autoRow = new QHBoxLayout;
    CheckBoxAutosave = checkBox(page, "CheckBoxAutosave", QStringLiteral("Автосохранение документа каждые "));
    SpinAutosave = new QSpinBox(page);
    SpinAutosave->setObjectName(QStringLiteral("SpinAutosave"));
    // The spin box clamps whatever is set to this range. A stored 45 would be shown as 30, and
    // since FrameEnter writes the shown value back, the store would then hold 30 too.
    SpinAutosave->setRange(1, 30);
    SpinAutosave->setValue(5);
    autoRow->addWidget(CheckBoxAutosave);
    autoRow->addWidget(SpinAutosave);
    autoRow->addWidget(new QLabel(QStringLiteral("мин."), page));
    autoRow->addStretch(1);
    g->addLayout(autoRow, row++, 0, 1, 3);
    LabelAutosave = new QLabel(page);
    g->addWidget(LabelAutosave, row++, 0, 1, 3);
    CheckBoxAutosaveServer =
        checkBox(page, "CheckBoxAutosaveServer", QStringLiteral("Автосохранение документа на сервер"));
    CheckBoxLoadLastDoc =
        checkBox(page, "CheckBoxLoadLastDoc", QStringLiteral("Загружать последний документ при запуске"));
    CheckBoxCopyZipToServer =
        checkBox(page, "CheckBoxCopyZipToServer", QStringLiteral("Сохранять копию архива на сервере"));
    for (QCheckBox* c : {CheckBoxAutosaveServer, CheckBoxLoadLastDoc, CheckBoxCopyZipToServer})
        g->addWidget(c, row++, 0, 1, 3);
    for (QCheckBox* c : {CheckBoxAutosave, CheckBoxAutosaveServer, CheckBoxLoadLastDoc, CheckBoxCopyZipToServer})
        connect(c, &QCheckBox::clicked, this, &TSettings::CheckBoxAutosaveClick);

    auto* delRow = new QHBoxLayout;
    delRow->addWidget(new QLabel(QStringLiteral("Удалять файлы автосохранения старше "), page));
    SpinDelAutoSave = new QSpinBox(page);
    SpinDelAutoSave->setObjectName(QStringLiteral("SpinDelAutoSave"));
    SpinDelAutoSave->setRange(1, 30);
    SpinDelAutoSave->setValue(3);
    delRow->addWidget(SpinDelAutoSave);
    delRow->addWidget(new QLabel(QStringLiteral("дн."), page));
    delRow->addStretch(1);
    g->addLayout(delRow, row++, 0, 1, 3);
    // Connected only after the starting values 5 and 3 are set. Connected earlier, those setValue
    // calls would overwrite the user's stored numbers with the defaults before FrameEnter had read
    // them.
    connect(SpinAutosave, &QSpinBox::valueChanged, this, &TSettings::SpinAutosaveChange);
    connect(SpinDelAutoSave, &QSpinBox::valueChanged, this, &TSettings::SpinAutosaveChange);

    auto* fmt = new QGroupBox(QStringLiteral("Номер документа"), page);
    auto* fl = new QHBoxLayout(fmt);
    RadioButtonFormat1 = new QRadioButton(QStringLiteral("день, месяц, год"), fmt);
    RadioButtonFormat1->setObjectName(QStringLiteral("RadioButtonFormat1"));
    RadioButtonFormat2 = new QRadioButton(QStringLiteral("год, месяц, день"), fmt);
    RadioButtonFormat2->setObjectName(QStringLiteral("RadioButtonFormat2"));
    fl->addWidget(RadioButtonFormat1);
    fl->addWidget(RadioButtonFormat2);
    // Both buttons share one slot, because the choice is a single switch: the slot looks at
    // RadioButtonFormat1 and takes the other button as its opposite.
    connect(RadioButtonFormat1, &QRadioButton::clicked, this, &TSettings::RadioButtonFormat1Click);
    connect(RadioButtonFormat2, &QRadioButton::clicked, this, &TSettings::RadioButtonFormat1Click);
    g->addWidget(fmt, row++, 0, 1, 3);

    auto* look = new QHBoxLayout;
    look->addWidget(new QLabel(QStringLiteral("Тема приложения"), page));
    ComboBoxTheme = new QComboBox(page);
    ComboBoxTheme->setObjectName(QStringLiteral("ComboBoxTheme"));
    ComboBoxTheme->addItems(themeNames());
    look->addWidget(ComboBoxTheme);
    look->addWidget(new QLabel(QStringLiteral("Размер шрифта в таблицах"), page));
    FontSizeTable = new QComboBox(page);
    FontSizeTable->setObjectName(QStringLiteral("FontSizeTable"));
    FontSizeTable->setEditable(true);
    // Adding the first item to the empty box makes it the current text. The connection to
    // currentTextChanged therefore comes after this loop, so that the 8 put in here is not taken
    // for the user's choice.
    for (int s = 8; s <= 14; ++s)
        FontSizeTable->addItem(QString::number(s));
    look->addWidget(FontSizeTable);
    look->addStretch(1);
    g->addLayout(look, row++, 0, 1, 3);
    connect(ComboBoxTheme, &QComboBox::activated, this, &TSettings::ComboBoxThemeSelect);
    connect(FontSizeTable, &QComboBox::currentTextChanged, this, &TSettings::FontSizeTableChange);

    CheckBoxDraft = checkBox(page, "CheckBoxDraft", QStringLiteral("Черновики"));
    connect(CheckBoxDraft, &QCheckBox::clicked, this, &TSettings::CheckBoxDraftClick);
    g->addWidget(CheckBoxDraft, row++, 0, 1, 3);
    PanelDraft = new QWidget(page);
    auto* dl = new QHBoxLayout(PanelDraft);
    dl->setContentsMargins(20, 0, 0, 0);
    LabelDraft = new QLabel(PanelDraft);
    dl->addWidget(LabelDraft);
    PanelDraft->hide();
    g->addWidget(PanelDraft, row++, 0, 1, 3);
    // row is now one past the last used row. Giving that empty row the stretch keeps the lines
    // above together at the top when the window grows.
    g->setRowStretch(row, 1);
}

void TSettings::spdAccountKeyClick() {
    const QString key = EditAccountKey->text().trimmed();
    if (!hooks_.writeAccountKey)
        return;
    if (key.isEmpty()) {
        messages_.warning(QStringLiteral("Введите ключ учётной записи."), QStringLiteral("Предупреждение"));
        return;
    }
    // The key goes to its store first. If the hook throws, the state and the module keep the old
    // key and the typed text stays in the field for another try, so the session does not run on a
    // key that was not saved.
    try {
        hooks_.writeAccountKey(key);
    } catch (const vort::AppError& e) {
        messages_.error(e.message(), e.caption());
        return;
    }
    // The bases open now stay plain until exit, when they are encrypted with the new key.
    state_.AccountKey = key;
    if (module_)
        module_->setAccountKey(key);
    // The typed key does not stay in the widget after saving; the label then tells only whether a
    // key is set.
    EditAccountKey->clear();
    showAccountKeyState();
    messages_.info(QStringLiteral("Ключ учётной записи сохранён."), QStringLiteral("Сообщение"));
}

void TSettings::showAccountKeyState() {
    LabelAccountKey->setText(accountKeyPresent(state_.AccountKey) ? QStringLiteral("Ключ задан.")
                                                                  : QStringLiteral("Ключ не задан."));
}

void TSettings::buildToolbarPage(QWidget* page) {
    auto* v = new QVBoxLayout(page);
    auto* box = new QGroupBox(QStringLiteral("Кнопки панели инструментов"), page);
    auto* bl = new QGridLayout(box);
    CheckBoxPicture = checkBox(box, "CheckBoxPicture", QStringLiteral("Папка с изображениями"));
    CheckBoxAccount = checkBox(box, "CheckBoxAccount", QStringLiteral("Счёт на оплату"));
    CheckBoxContract = checkBox(box, "CheckBoxContract", QStringLiteral("Договор"));
    CheckBoxMail = checkBox(box, "CheckBoxMail", QStringLiteral("Почта"));
    CheckBoxKassaBook = checkBox(box, "CheckBoxKassaBook", QStringLiteral("Касса"));
    CheckBoxActRequest = checkBox(box, "CheckBoxActRequest", QStringLiteral("Акт-Заявка"));
    CheckBoxCalc = checkBox(box, "CheckBoxCalc", QStringLiteral("Калькуляторы"));
    int i = 0;
    for (QCheckBox* c : {CheckBoxPicture, CheckBoxAccount, CheckBoxContract, CheckBoxMail, CheckBoxKassaBook,
                         CheckBoxActRequest, CheckBoxCalc}) {
        // Fills two columns from left to right: the box with i = 4 goes to row 2, column 0, and
        // the last one, i = 6, to row 3, column 0.
        bl->addWidget(c, i / 2, i % 2);
        ++i;
        connect(c, &QCheckBox::clicked, this, &TSettings::CheckBoxDraftClick);
    }
    v->addWidget(box);
    // The columns hold the icon, the path, the button that changes the icon, the button that
    // deletes the link and, hidden, the database id. The grid starts with one blank row and keeps
    // at least one, since btnAddLinkClick fills the last row when it is blank.
    AdvStringGrid1 = new QTableWidget(1, 5, page);
    AdvStringGrid1->setObjectName(QStringLiteral("AdvStringGrid1"));
    AdvStringGrid1->horizontalHeader()->hide();
    AdvStringGrid1->verticalHeader()->hide();
    AdvStringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AdvStringGrid1->setIconSize(QSize(24, 24));
    AdvStringGrid1->verticalHeader()->setDefaultSectionSize(34);
    AdvStringGrid1->setColumnWidth(0, 36);
    AdvStringGrid1->setColumnWidth(2, 34);
    AdvStringGrid1->setColumnWidth(3, 34);
    AdvStringGrid1->setColumnHidden(4, true);
    v->addWidget(AdvStringGrid1, 1);
    btnAddLink = new QPushButton(QStringLiteral("Добавить ссылку"), page);
    btnAddLink->setObjectName(QStringLiteral("btnAddLink"));
    btnAddLink->setEnabled(module_ != nullptr);
    connect(btnAddLink, &QPushButton::clicked, this, &TSettings::btnAddLinkClick);
    v->addWidget(btnAddLink, 0, Qt::AlignLeft);
}

void TSettings::buildMailPage(QWidget* page) {
    auto* f = new QFormLayout(page);
    auto edit = [&](const char* name) {
        auto* e = new QLineEdit(page);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    auto port = [&](const char* name, int value) {
        auto* s = new QSpinBox(page);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(0, 2000);
        s->setValue(value);
        return s;
    };
    EditEmail = edit("Email");
    EditNameAvtor = edit("EditNameAvtor");
    EditSMTP = edit("EditSMTP");
    SpinSMTP = port("SpinSMTP", 465);
    EditIMAP = edit("EditIMAP");
    SpinIMAP = port("SpinIMAP", 993);
    EditUser = edit("EditUser");
    EditPassword = edit("EditPassword");
    EditPassword->setEchoMode(QLineEdit::Password);
    tbnLookPass = new QToolButton(page);
    tbnLookPass->setToolTip(QStringLiteral("Показать/скрыть пароль"));
    tbnLookPass->setText(QStringLiteral("Показать"));
    EditBoxSent = edit("EditBoxSent");
    // This starting text is not recorded in proposed_, so applyPreset treats it like text the user
    // typed and leaves it alone unless the field is emptied.
    EditBoxSent->setText(QStringLiteral("Отправленные"));
    f->addRow(QStringLiteral("Адрес электронной почты"), EditEmail);
    f->addRow(QStringLiteral("Имя отправителя"), EditNameAvtor);
    auto pair = [&](QLineEdit* e, QSpinBox* s) {
        auto* h = new QHBoxLayout;
        h->addWidget(e, 1);
        h->addWidget(new QLabel(QStringLiteral("Порт"), page));
        h->addWidget(s);
        return h;
    };
    f->addRow(QStringLiteral("Сервер исходящей почты SMTP"), pair(EditSMTP, SpinSMTP));
    f->addRow(QStringLiteral("Сервер входящей почты IMAP"), pair(EditIMAP, SpinIMAP));
    f->addRow(QStringLiteral("Имя пользователя"), EditUser);
    auto* pw = new QHBoxLayout;
    pw->addWidget(EditPassword, 1);
    pw->addWidget(tbnLookPass);
    f->addRow(QStringLiteral("Пароль"), pw);
    CheckBoxEmailPassword = checkBox(page, "CheckBoxEmailPassword", QStringLiteral("Запомнить пароль"));
    CheckBoxCopyMail = checkBox(page, "CheckBoxCopyMail", QStringLiteral("Сохранять копии в папке"));
    f->addRow(CheckBoxEmailPassword);
    auto* sent = new QHBoxLayout;
    sent->addWidget(CheckBoxCopyMail);
    sent->addWidget(EditBoxSent, 1);
    btnFindFolder = new QPushButton(QStringLiteral("Проверить наличие папки на сервере"), page);
    btnFindFolder->setObjectName(QStringLiteral("btnFindFolder"));
    btnFindFolder->setEnabled(false);  // needs the mail client
    sent->addWidget(btnFindFolder);
    f->addRow(sent);
    auto* sig = new QToolButton(page);
    sig->setObjectName(QStringLiteral("RzToolButton1"));
    sig->setText(QStringLiteral("Текст HTML"));
    connect(sig, &QToolButton::clicked, this, &TSettings::RzToolButton1Click);
    SignaturePreview = new QTextBrowser(page);
    SignaturePreview->setMaximumHeight(120);
    f->addRow(QStringLiteral("Подпись"), sig);
    f->addRow(SignaturePreview);
    // textChanged also fires when the program sets the text, unlike textEdited. EditEmailChange
    // therefore has to test entering_ to tell loading from typing.
    connect(EditEmail, &QLineEdit::textChanged, this, &TSettings::EditEmailChange);
    connect(tbnLookPass, &QToolButton::clicked, this, &TSettings::tbnLookPassClick);
    for (QCheckBox* c : {CheckBoxEmailPassword, CheckBoxCopyMail})
        connect(c, &QCheckBox::clicked, this, &TSettings::CheckBoxDraftClick);
}

// The type held by the variant decides how the value is stored: isChecked() arrives as a bool and
// is written as a switch, a spin box value arrives as an int and is written as a number. Other
// types are converted to text, so a new caller should pass the type it wants to have stored.
bool TSettings::write(const TKeyFamily& family, const QString& key, const QVariant& value) {
    return write([&](TAppSettings& ini) {
        switch (value.typeId()) {
        case QMetaType::Bool:
            ini.writeSwitch(family, key, value.toBool());
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
            ini.writeNumber(family, key, value.toLongLong());
            break;
        default:
            ini.writeText(family, key, value.toString());
        }
    });
}

bool TSettings::write(const TTextKey& key, const QString& value) {
    return write([&](TAppSettings& ini) { ini.set(key, value); });
}

bool TSettings::write(const TSwitchKey& key, bool value) {
    return write([&](TAppSettings& ini) { ini.set(key, value); });
}

// The other write overloads end here, so store errors are reported in one place. settingsOf is
// called inside the try because opening the store can throw as well. After an error the result is
// false and the message has already been shown; a caller must not show it again.
bool TSettings::write(const std::function<void(TAppSettings&)>& put) {
    try {
        put(*settingsOf(state_));
        return true;
    } catch (const vort::AppError& e) {
        messages_.error(e.message(), e.caption());
    } catch (const std::exception& e) {
        messages_.error(vort::failureText(e));
    }
    return false;
}

// An invalid colour means that the theme needs no special background. The style sheet is then
// emptied, which also removes the colours left by the theme chosen before.
void TSettings::applyFontBoxColours(const QString& theme) {
    const QColor bg = fontBoxBackground(theme);
    if (bg.isValid())
        FontSizeTable->setStyleSheet(QStringLiteral("QComboBox { background-color: %1; color: palette(window); }")
                                         .arg(bg.name()));
    else
        FontSizeTable->setStyleSheet(QString());
}

// A frame can be shown more than once, for example after being hidden. The values are loaded on
// the first show only; a second load would discard mail fields typed but not yet saved with OK.
void TSettings::showEvent(QShowEvent* e) {
    QFrame::showEvent(e);
    if (!entered_)
        FrameEnter();
}

// Changes only what is displayed. The Drafts folder itself is created in CheckBoxDraftClick, when
// the user turns drafts on, so loading the settings does not create it.
void TSettings::refreshDraftPanel(bool on) {
    PanelDraft->setVisible(on);
    LabelDraft->setText(QDir::toNativeSeparators(state_.DocumentsDir + QStringLiteral("/Drafts")));
}

// entered_ is set before the store is opened, so a failed load is reported once and not tried
// again on the next show. entering_ must be cleared on each way out, or later edits of the e-mail
// address and the font size would be ignored.
void TSettings::FrameEnter() {
    entered_ = true;
    entering_ = true;
    // iniStore holds its share of the store until the end of the method; ini is a plain pointer
    // into it and must not be kept any longer.
    std::shared_ptr<TAppSettings> iniStore;
    TAppSettings* ini = nullptr;
    try {
        iniStore = settingsOf(state_);
        ini = iniStore.get();
    } catch (const vort::AppError& e) {
        messages_.error(e.message(), e.caption());
        entering_ = false;
        return;
    }
    const QString home = state_.home().dir();
    const QString theme = readTheme(*ini);
    applyFontBoxColours(theme);
    AdvStringGrid1->setColumnHidden(4, true);

    EditBoss->setText(QDir::toNativeSeparators(state_.DocumentsDir));
    showAccountKeyState();
    EditCashBook->setText(QDir::toNativeSeparators(QFileInfo(state_.CashBasePath).absolutePath()));
    EditZipBase->setText(QDir::toNativeSeparators(ini->get(setting::archiveFolder, home + QStringLiteral("/Sp"))));
    CheckBoxCopyZipToServer->setChecked(ini->get(setting::copyArchiveToServer));

    CheckBoxBoss->setChecked(state_.viewOptions().suggestsDocFolder());
    // When the main window supplies its menu, the check mark there wins over the stored value, so
    // the frame agrees with what the menu shows. Without the hook the stored switch is used.
    auto menuOr = [&](const QString& item, const TSwitchKey& key) {
        return hooks_.menuChecked ? hooks_.menuChecked(item) : ini->get(key);
    };
    CheckBossDir->setChecked(menuOr(CheckBossDir->text(), setting::folderPerCustomer));
    CheckBoxDetailAddress->setChecked(
        menuOr(CheckBoxDetailAddress->text(), setting::detailedAddress));
    // The menu is searched by caption. This box's own caption ends in "каждые " to lead into the
    // minutes field, so the menu text has to be spelled out, and it must match the text used in
    // CheckBoxAutosaveClick.
    CheckBoxAutosave->setChecked(
        menuOr(QStringLiteral("Автосохранение документа"), setting::autosave));
    CheckBoxAutosaveServer->setChecked(
        menuOr(QStringLiteral("Автосохранение на сервер"), setting::autosaveToServer));
    CheckBoxLoadLastDoc->setChecked(
        menuOr(CheckBoxLoadLastDoc->text(), setting::loadLastDocument));
    {
        const QSignalBlocker b(ComboBoxTheme);
        ComboBoxTheme->setCurrentText(theme);
    }

    const bool draft = ini->get(setting::draftsShown);
    CheckBoxDraft->setChecked(draft);
    refreshDraftPanel(draft);

    {
        // With signals blocked, setting the values does not run the slot. The two direct calls
        // below do it exactly once each, whether or not the value differs from the one already
        // shown; a plain setValue with an equal value would send no signal, and the autosave
        // interval would not be handed on.
        const QSignalBlocker b1(SpinAutosave), b2(SpinDelAutoSave);
        SpinAutosave->setValue(int(ini->get(setting::autosaveMinutes)));
        SpinDelAutoSave->setValue(int(ini->get(setting::autosaveKeepDays)));
    }
    // Setting a spin edit runs its change handler, which writes the value back.
    SpinAutosaveChangeFor(SpinAutosave);
    SpinAutosaveChangeFor(SpinDelAutoSave);

    const bool dmy = ini->get(setting::dayMonthYearNumber);
    RadioButtonFormat1->setChecked(dmy);
    RadioButtonFormat2->setChecked(!dmy);
    {
        const QSignalBlocker b(FontSizeTable);
        FontSizeTable->setCurrentText(ini->get(setting::tableFontSize));
    }
    // Each box is named after its key: a click stores it under that name (CheckBoxDraftClick).
    struct Bar {
        QCheckBox* box;
        const TSwitchKey& key;
    };
    for (const Bar& b : {Bar{CheckBoxPicture, setting::picturesShown}, Bar{CheckBoxAccount, setting::invoiceShown},
                         Bar{CheckBoxContract, setting::contractShown}, Bar{CheckBoxMail, setting::mailShown},
                         Bar{CheckBoxKassaBook, setting::cashBookShown}, Bar{CheckBoxActRequest, setting::actRequestShown},
                         Bar{CheckBoxCalc, setting::calculatorsShown}})
        b.box->setChecked(ini->get(b.key));
    CheckBoxEmailPassword->setChecked(ini->get(setting::keepMailPassword));
    CheckBoxCopyMail->setChecked(ini->get(setting::copySentMail));

    const MailSettings m = readMailSettings(*iniStore);
    // Setting the address fires EditEmailChange, which returns at once because entering_ is set.
    // Otherwise the presets would be proposed here, before the stored servers and user name have
    // been put into their fields.
    EditEmail->setText(m.email);
    EditNameAvtor->setText(m.nameAvtor);
    EditSMTP->setText(m.smtp);
    SpinSMTP->setValue(m.smtpPort);
    EditIMAP->setText(m.imap);
    SpinIMAP->setValue(m.imapPort);
    // The TLS modes are not among the values that btnCloseClick saves, so they are derived again
    // from the stored ports at each load.
    smtpTls = tlsModeForPort(m.smtpPort);
    imapTls = tlsModeForPort(m.imapPort);

    if (module_)
        ReadSQlToolBar2();

    const QString userFile = accountFilePath(home);
    // Having no account file is normal, since it is written only when the password is to be
    // remembered. If the file exists but yields no account, both fields are left as they are and
    // no message appears.
    if (QFile::exists(userFile)) {
        if (const auto a = readAccountFile(userFile, accountPassPhrase(*iniStore))) {
            EditUser->setText(a->user);
            EditPassword->setText(a->password);
        }
    }
    // Runs after the stored mail settings and the account are in place, so that presets fill only
    // what is still empty. One missing server is enough to start it: with IMAP empty and SMTP
    // filled, the SMTP host and its port stay.
    if (EditSMTP->text().trimmed().isEmpty() || EditIMAP->text().trimmed().isEmpty())
        applyPreset(true);

    showSignaturePreview();
    const QString autosave = QDir::toNativeSeparators(home + QStringLiteral("/Sm/Autosave"));
    LabelAutosave->setText(autosave);
    LabelAutosave->setToolTip(autosave);
    btnClose->setFocus();
    entering_ = false;
}

// Without a saved signature the browser is left as it is. The search path lets pictures named
// relative to the Sh folder be found.
void TSettings::showSignaturePreview() {
    const QString html = state_.home().dir() + QStringLiteral("/Sh/signature.html");
    if (!QFile::exists(html))
        return;
    SignaturePreview->setSearchPaths({state_.home().dir() + QStringLiteral("/Sh")});
    SignaturePreview->setSource(QUrl::fromLocalFile(html));
}

// The account file comes first: if writing it throws, the mail settings are not written either.
// The message is shown and the window closes all the same, so an error does not keep the user in
// the frame.
void TSettings::btnCloseClick() {
    try {
        const auto iniStore = settingsOf(state_);
        saveAccountOnOk(state_.home().dir(), CheckBoxEmailPassword->isChecked(), EditUser->text(), EditPassword->text(),
                        accountPassPhrase(*iniStore));
        writeMailSettings(*iniStore, {EditEmail->text(), EditNameAvtor->text(), EditSMTP->text(), SpinSMTP->value(),
                                EditIMAP->text(), SpinIMAP->value()});
    } catch (const vort::AppError& e) {
        messages_.error(e.message(), e.caption());
    }
    if (auto* d = qobject_cast<QDialog*>(window()))
        d->accept();
}

// sender() is set only while a signal is being delivered, so this slot does nothing when called
// directly. Just the clicked box is stored; the folder option and both menu items are refreshed
// from their boxes each time, which for the boxes not clicked repeats their present state.
void TSettings::CheckBossDirClick() {
    auto* c = qobject_cast<QCheckBox*>(sender());
    if (!c)
        return;
    write(setting::viewOptions, c->objectName(), c->isChecked());
    state_.viewOptions().setSuggestDocFolder(CheckBoxBoss->isChecked());
    if (hooks_.setMenuChecked) {
        hooks_.setMenuChecked(CheckBossDir->text(), CheckBossDir->isChecked());
        hooks_.setMenuChecked(CheckBoxDetailAddress->text(), CheckBoxDetailAddress->isChecked());
    }
}

void TSettings::CheckBoxAutosaveClick() {
    auto* c = qobject_cast<QCheckBox*>(sender());
    if (!c)
        return;
    write(setting::paramOptions, c->objectName(), c->isChecked());
    // CheckBoxCopyZipToServer shares this slot but has no menu item here; it is only stored. The
    // captions passed must equal those FrameEnter asks for, or box and menu would drift apart.
    if (hooks_.setMenuChecked) {
        hooks_.setMenuChecked(QStringLiteral("Автосохранение документа"), CheckBoxAutosave->isChecked());
        hooks_.setMenuChecked(QStringLiteral("Автосохранение на сервер"), CheckBoxAutosaveServer->isChecked());
        hooks_.setMenuChecked(CheckBoxLoadLastDoc->text(), CheckBoxLoadLastDoc->isChecked());
    }
}

// Serves three groups of boxes: the drafts switch, the seven toolbar switches and the two mail
// switches. All are stored the same way; what follows depends on the group.
void TSettings::CheckBoxDraftClick() {
    auto* c = qobject_cast<QCheckBox*>(sender());
    if (!c)
        return;
    write(setting::paramOptions, c->objectName(), c->isChecked());
    // Turning drafts on makes sure the folder exists. Turning them off takes the draft mark from
    // the current document but leaves the folder and its files in place.
    if (c == CheckBoxDraft) {
        const bool on = c->isChecked();
        refreshDraftPanel(on);
        if (on)
            QDir().mkpath(state_.DocumentsDir + QStringLiteral("/Drafts"));
        else
            state_.document().setDraft(false);
        if (hooks_.setDraftsEnabled)
            hooks_.setDraftsEnabled(on);
    } else if (c != CheckBoxEmailPassword && c != CheckBoxCopyMail && hooks_.setOptionalButton) {
        hooks_.setOptionalButton(c->objectName(), c->isChecked());
    }
}

// Takes the spin box as an argument so that FrameEnter can call it directly, where sender() would
// not give the spin box. Both boxes are stored under their object names; only the autosave one has
// an immediate effect.
void TSettings::SpinAutosaveChangeFor(QSpinBox* s) {
    write(setting::paramOptions, s->objectName(), s->value());
    // The hook expects milliseconds: 5 minutes become 5 * 60000 = 300000, and the upper limit of
    // 30 gives 1800000, well within an int.
    if (s == SpinAutosave && hooks_.setAutosaveInterval)
        hooks_.setAutosaveInterval(s->value() * 60000);
}

void TSettings::SpinAutosaveChange() {
    if (auto* s = qobject_cast<QSpinBox*>(sender()))
        SpinAutosaveChangeFor(s);
}

// The switch is stored before the hook runs, so that a listener reading the store finds the new
// format.
void TSettings::RadioButtonFormat1Click() {
    write(setting::dayMonthYearNumber, RadioButtonFormat1->isChecked());
    if (hooks_.numberFormatChanged)
        hooks_.numberFormatChanged();
}

void TSettings::FontSizeTableChange() {
    if (entering_)
        return;
    // An emptied box is filled with 9 at once, so no empty size is stored. The blocker keeps that
    // correction from calling this slot again from within itself.
    if (FontSizeTable->currentText().isEmpty()) {
        const QSignalBlocker b(FontSizeTable);
        FontSizeTable->setCurrentText(QStringLiteral("9"));
    }
    // The view options are updated before applyFontSize runs, so that code redrawing the tables
    // from them gets the new size. The store receives the trimmed text as typed, not the number
    // derived from it.
    state_.viewOptions().setTableFontSize(fontSizeFromText(FontSizeTable->currentText()));
    write(setting::tableFontSize, FontSizeTable->currentText().trimmed());
    if (hooks_.applyFontSize)
        hooks_.applyFontSize();
}

// With a changeTheme hook the choice is handed over and nothing is written here; only without it
// does the frame store the theme itself. The colours of the font box are set last, after any theme
// change made by the hook.
void TSettings::ComboBoxThemeSelect() {
    const QString theme = ComboBoxTheme->currentText();
    if (hooks_.changeTheme)
        hooks_.changeTheme(theme);
    else
        write(setting::theme, theme);
    applyFontBoxColours(theme);
}

// Proposes servers, user name and sent folder for the address in EditEmail. fromEnter is true when
// FrameEnter calls it, which suppresses the notice at the end.
void TSettings::applyPreset(bool fromEnter) {
    MailPresetTable table = MailPresetTable::defaults();
    // The built-in table is in place before the stored one is tried. If reading fails for whatever
    // reason, the defaults simply stay, and typing an address brings up no error message.
    try {
        table = MailPresetTable::fromSettings(*settingsOf(state_));
    } catch (...) {
    }
    const MailPreset p = mailPresetFor(EditEmail->text(), table);
    // The proposal fills empty fields and those it filled itself; what the user typed stays, the
    // password included.
    auto mine = [this](QLineEdit* e) {
        return e->text().trimmed().isEmpty() || (proposed_.contains(e) && proposed_.value(e) == e->text());
    };
    auto propose = [this](QLineEdit* e, const QString& v) {
        e->setText(v);
        proposed_.insert(e, v);
    };
    // Port and TLS mode go with the host. When the user has typed a host of their own, its port
    // and mode are left alone too, so that the three values are not mixed from two providers.
    if (mine(EditSMTP)) {
        propose(EditSMTP, p.smtpHost);
        SpinSMTP->setValue(p.smtpPort);
        smtpTls = p.smtpTls;
    }
    if (mine(EditIMAP)) {
        propose(EditIMAP, p.imapHost);
        SpinIMAP->setValue(p.imapPort);
        imapTls = p.imapTls;
    }
    if (mine(EditUser))
        propose(EditUser, p.userName);
    if (mine(EditBoxSent))
        propose(EditBoxSent, QStringLiteral("Отправленные"));
    // The notice appears only while the user is in the address field. The presets are applied
    // again with each change of the text, so it can come up more than once for the same address.
    if (p.showClientAccessNotice && !fromEnter && EditEmail->hasFocus())
        messages_.info(QString::fromUtf8(kClientAccessNotice), QStringLiteral("Информация"));
}

void TSettings::EditEmailChange() {
    if (!entering_)
        applyPreset(false);
}

void TSettings::tbnLookPassClick() {
    EditPassword->setEchoMode(EditPassword->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                                               : QLineEdit::Password);
}

void TSettings::spdOpenBossClick() {
    if (!hooks_.chooseFolder)
        return;
    const QString folder =
        hooks_.chooseFolder(QStringLiteral("Выбор папки по умолчанию для документов"), state_.DocumentsDir);
    // An empty result means that no folder was chosen. It must stop here, because otherwise the
    // documents folder would be set to an empty path.
    if (folder.isEmpty())
        return;
    state_.DocumentsDir = folder;
    EditBoss->setText(QDir::toNativeSeparators(folder));
    write(setting::documentsFolder, folder);
    if (hooks_.setSaveDialogFolder)
        hooks_.setSaveDialogFolder(folder);
}

void TSettings::spdOpenFKassaClick() {
    if (!hooks_.chooseFolder || !module_)
        return;
    const QString folder = hooks_.chooseFolder(QStringLiteral("Выбор папки для кассовой книги"),
                                               QFileInfo(state_.CashBasePath).absolutePath());
    if (folder.isEmpty())
        return;
    // moveCashBase shows its own messages and updates CashBasePath when it succeeds, so the field
    // is read from the state afterwards. When it returns false, the field goes on naming the old
    // folder.
    if (moveCashBase(*module_, state_, folder, messages_))
        EditCashBook->setText(QDir::toNativeSeparators(QFileInfo(state_.CashBasePath).absolutePath()));
}

void TSettings::spdOpenZipBaseClick() {
    if (!hooks_.chooseFolder)
        return;
    // The archive folder has no member in the state that this frame uses, so the field itself
    // supplies the starting folder. It shows native separators, which are turned back into Qt's
    // forward slashes first.
    const QString folder = hooks_.chooseFolder(QStringLiteral("Выбор папки для архивирования баз"),
                                               QDir::fromNativeSeparators(EditZipBase->text()));
    if (folder.isEmpty())
        return;
    EditZipBase->setText(QDir::toNativeSeparators(folder));
    write(setting::archiveFolder, folder);
}

void TSettings::spdExtractZipClick() {
    if (hooks_.openRestore)
        hooks_.openRestore();
}

void TSettings::RzToolButton1Click() {
    // The editor opens over the parent of the settings window, normally the main window. If the
    // settings window has no parent, it serves as the owner itself.
    QWidget* owner = window()->parentWidget() ? window()->parentWidget() : window();
    launchInHost(
        owner, QStringLiteral("FormTextHtml"), QStringLiteral("Текст подписи"),
        [&](TDynamic_Form* host) {
            // The host becomes the parent and so owns the editor. The signature is loaded before
            // the editor is handed over.
            auto* ed = new TSetting_html(host, state_.home().dir(), messages_, hooks_);
            ed->load();
            return ed;
        },
        messages_, {true, {}, {}});
    showSignaturePreview();
}

// Link grid -----------------------------------------------------------------------------------

void TSettings::fillLinkRow(int row, qint64 id, const QString& path, const QIcon& icon) {
    auto* iconItem = new QTableWidgetItem;
    iconItem->setIcon(icon);
    AdvStringGrid1->setItem(row, 0, iconItem);
    AdvStringGrid1->setItem(row, 1, new QTableWidgetItem(QDir::toNativeSeparators(path)));
    AdvStringGrid1->setItem(row, 4, new QTableWidgetItem(QString::number(id)));
    // Finds the row by id at the moment of the click, because row numbers shift. With ids 7, 8 and
    // 9 in rows 0 to 2, deleting 7 moves 9 to row 1; a button that remembered row 2 would then
    // miss its link. The result is -1 when the id is no longer in the grid.
    auto rowOf = [this, id]() {
        for (int r = 0; r < AdvStringGrid1->rowCount(); ++r) {
            if (AdvStringGrid1->item(r, 4) && AdvStringGrid1->item(r, 4)->text() == QString::number(id))
                return r;
        }
        return -1;
    };
    auto* change = new QToolButton;
    change->setText(QStringLiteral("…"));
    change->setToolTip(QStringLiteral("Изменить значок"));
    connect(change, &QToolButton::clicked, this, [this, rowOf] {
        if (const int r = rowOf(); r >= 0)
            changeLinkIcon(r);
    });
    auto* del = new QToolButton;
    del->setText(QStringLiteral("✕"));
    del->setToolTip(QStringLiteral("Удалить ссылку"));
    connect(del, &QToolButton::clicked, this, [this, rowOf] {
        if (const int r = rowOf(); r >= 0)
            deleteLink(r);
    });
    AdvStringGrid1->setCellWidget(row, 2, change);
    AdvStringGrid1->setCellWidget(row, 3, del);
}

// Rebuilds the grid from the database. It falls back to one blank row first, so with no module, no
// links or a read error that row is what remains.
void TSettings::ReadSQlToolBar2() {
    AdvStringGrid1->clearContents();
    AdvStringGrid1->setRowCount(1);
    if (!module_)
        return;
    try {
        const QList<LinkRow> rows = readLinks(module_->FDConnectionPeople.db());
        int row = 0;
        for (const LinkRow& l : rows) {
            // The first link uses the row already there, and the grid grows from the second on:
            // three links end in three rows, with no blank row after them.
            if (row >= AdvStringGrid1->rowCount())
                AdvStringGrid1->setRowCount(row + 1);
            // Each row shows its own icon, whatever the other rows hold.
            fillLinkRow(row, l.id, l.filename, TLinkToolbar::iconFromBlob(l.image));
            ++row;
        }
    } catch (const vort::AppError& e) {
        messages_.error(e.message(), e.caption());
    }
    AdvStringGrid1Resize();
    AdvStringGrid1->setCurrentCell(0, 1);
}

void TSettings::AdvStringGrid1Resize() {
    // The path column takes the client width less the other visible columns, also on later resizes.
    QHeaderView* h = AdvStringGrid1->horizontalHeader();
    for (int c : {0, 2, 3})
        h->setSectionResizeMode(c, QHeaderView::Fixed);
    h->setSectionResizeMode(1, QHeaderView::Stretch);
}

void TSettings::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    AdvStringGrid1Resize();
}

void TSettings::btnAddLinkClick() {
    if (!hooks_.chooseFile || !module_)
        return;
    const QString path = hooks_.chooseFile(QStringLiteral("Добавить ссылку"), QString());
    if (path.isEmpty())
        return;
    try {
        const QIcon icon = QFileIconProvider().icon(QFileInfo(path));
        const QByteArray ico = iconFileBytes(icon);
        // The record is added before the grid is touched. The row and the toolbar button both need
        // the new id, and if adding fails the exception leaves both as they were.
        const qint64 id = addLink(module_->FDConnectionPeople.db(), path, ico);
        // The last row is reused when it has no id, which is the case in an empty grid. Otherwise
        // one is appended: with one filled row, row goes from 0 to 1 and the row count becomes 2.
        int row = AdvStringGrid1->rowCount() - 1;
        if (AdvStringGrid1->item(row, 4) && !AdvStringGrid1->item(row, 4)->text().isEmpty())
            AdvStringGrid1->setRowCount(++row + 1);
        // The icon shown is decoded from the bytes just stored, not taken from the system icon, so
        // it looks the same now as after the next reload.
        const QIcon shown = TLinkToolbar::iconFromBlob(ico);
        fillLinkRow(row, id, path, shown);
        if (hooks_.links)
            hooks_.links->addLinkButton(id, path, shown);
        AdvStringGrid1Resize();
        AdvStringGrid1->setFocus();
        AdvStringGrid1->setCurrentCell(row, 1);
    } catch (const vort::AppError& e) {
        messages_.error(e.message(), e.caption());
    }
}

void TSettings::changeLinkIcon(int row) {
    // The blank row has no item in column 4, and therefore no link whose icon could be changed.
    if (!hooks_.chooseFile || !module_ || !AdvStringGrid1->item(row, 4))
        return;
    const QString file = hooks_.chooseFile(QStringLiteral("OpenPictureDialog1"), QStringLiteral("Значки (*.ico)"));
    if (file.isEmpty())
        return;
    try {
        const QByteArray bytes = vort::fileutil::readAll(file);
        QPixmap pm;
        // The bytes are decoded before anything is stored, so a file that is not a picture cannot
        // replace a working icon. The file's own bytes go to the database; the pixmap serves for
        // display.
        if (!pm.loadFromData(bytes)) {
            messages_.error(QStringLiteral("Файл \"%1\" не является значком").arg(QDir::toNativeSeparators(file)));
            return;
        }
        const qint64 id = AdvStringGrid1->item(row, 4)->text().toLongLong();
        // The database is updated first; if it throws, the grid and the toolbar keep the old icon.
        setLinkIcon(module_->FDConnectionPeople.db(), id, bytes);
        const QIcon icon(pm);
        AdvStringGrid1->item(row, 0)->setIcon(icon);
        if (hooks_.links)
            hooks_.links->setButtonIcon(id, icon);
    } catch (const vort::AppError& e) {
        messages_.error(e.message(), e.caption());
    }
}

void TSettings::deleteLink(int row) {
    if (!module_ || !AdvStringGrid1->item(row, 4))
        return;
    const qint64 id = AdvStringGrid1->item(row, 4)->text().toLongLong();
    try {
        // The qualified name is required: inside the class, deleteLink alone means this method and
        // hides the function that deletes the database record.
        vort::frames::deleteLink(module_->FDConnectionPeople.db(), id);
    } catch (const vort::AppError& e) {
        messages_.error(e.message(), e.caption());
        return;
    }
    if (hooks_.links)
        hooks_.links->removeButton(id);
    // The last remaining row is blanked instead of removed, which keeps the grid at one row or
    // more. Without any row, btnAddLinkClick would compute row -1 and have nowhere to put a new
    // link. The two buttons are taken out as well, so that the blank row offers nothing to click.
    if (AdvStringGrid1->rowCount() > 1) {
        AdvStringGrid1->removeRow(row);
    } else {
        AdvStringGrid1->clearContents();
        AdvStringGrid1->removeCellWidget(0, 2);
        AdvStringGrid1->removeCellWidget(0, 3);
    }
    AdvStringGrid1Resize();
}

// Signature editor ------------------------------------------------------------------------------

TSetting_html::TSetting_html(QWidget* parent, const QString& homeDir, vort::IMessageService& messages,
                             const SettingsHooks& hooks)
    : QFrame(parent), homeDir_(homeDir), messages_(messages), hooks_(hooks) {
    setObjectName(QStringLiteral("Setting_html"));
    auto* v = new QVBoxLayout(this);
    RichEdit = new QTextEdit(this);
    RichEdit->setAcceptRichText(true);
    v->addWidget(RichEdit, 1);
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    BitBtn1 = new QPushButton(QStringLiteral("Сохранить"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Закрыть"), this);
    h->addWidget(BitBtn1);
    h->addWidget(BitBtn2);
    v->addLayout(h);
    connect(BitBtn1, &QPushButton::clicked, this, &TSetting_html::BitBtn1Click);
    // The button ends the surrounding dialog. When the frame is not inside a QDialog, the cast
    // gives null and the click has no effect.
    connect(BitBtn2, &QPushButton::clicked, this, [this] {
        if (auto* d = qobject_cast<QDialog*>(window()))
            d->reject();
    });
    resize(640, 420);
}

// Prefers the RTF copy and falls back to the HTML file when there is no reader, no such file or
// the reader returns false. With neither file the editor opens empty.
void TSetting_html::load() {
    // The trailing slash matters for the base URL: relative picture names are resolved against the
    // last slash, so without it they would be looked up in the home folder instead of Sh.
    const QString sh = homeDir_ + QStringLiteral("/Sh/");
    RichEdit->document()->setBaseUrl(QUrl::fromLocalFile(sh));
    if (hooks_.readRtf && QFile::exists(sh + QStringLiteral("signature.rtf"))
        && hooks_.readRtf(sh + QStringLiteral("signature.rtf"), *RichEdit->document()))
        return;
    QFile html(sh + QStringLiteral("signature.html"));
    if (html.open(QIODevice::ReadOnly))
        RichEdit->setHtml(QString::fromUtf8(html.readAll()));
}

void TSetting_html::BitBtn1Click() {
    const QString sh = homeDir_ + QStringLiteral("/Sh/");
    try {
        QDir().mkpath(sh);
        // The HTML is written first and the RTF only when a writer is supplied. load reads the RTF
        // first, so the two must come from the same text; if the second write fails, the HTML on
        // disk is already the new one.
        vort::fileutil::writeAtomic(sh + QStringLiteral("signature.html"), RichEdit->toHtml().toUtf8());
        // The hook reports failure by returning false. It is turned into an AppError so that it
        // takes the same way out as a failed HTML write: a message, and the editor stays open with
        // the text still in it.
        if (hooks_.writeRtf && !hooks_.writeRtf(*RichEdit->document(), sh + QStringLiteral("signature.rtf")))
            throw vort::AppError(QStringLiteral("Не удалось записать файл \"%1\"")
                                     .arg(QDir::toNativeSeparators(sh + QStringLiteral("signature.rtf"))));
    } catch (const vort::AppError& e) {
        messages_.error(e.message(), e.caption());
        return;
    }
    if (auto* d = qobject_cast<QDialog*>(window()))
        d->accept();
}

int showSettings(QWidget* mainWindow, TMainState& state, TModuleSQL* module, vort::IMessageService& messages,
                 vort::IShellService& shell, const SettingsHooks& hooks) {
    // The lambda builds the frame as a child of the host window, and TSettings keeps its own copy
    // of the hooks. The return value is whatever launchInHost gives back.
    return launchInHost(
        mainWindow, QStringLiteral("Settings"), QStringLiteral("Установки"),
        [&](TDynamic_Form* host) { return new TSettings(host, state, module, messages, shell, hooks); }, messages);
}
