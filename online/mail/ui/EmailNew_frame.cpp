/*
 * Composes one e-mail in a window and sends it in the background. The opener builds the frame in a
 * host dialog and applies the request; once shown, FrameEnter adds the sender, the signature and
 * any body kept from a failed send. btnSendClick checks the input, copies the message out of the
 * widgets and starts a job that sends it and files a copy, and finishSend takes the result back
 * into the window. The body is kept in mess.rvf from the start of a send until it succeeds. The
 * text snapshots blankBody_ and sentState_ decide whether closing has to ask first.
 */
#include "online/mail/ui/EmailNew_frame.h"

#include "platform/ui/Dynamic_Form_f.h"
#include "estimate/ui/DocumentWindow.h"
#include "platform/FileUtil.h"
#include "online/mail/HandOff.h"
#include "dbstore/SettingKeys.h"
#include "dbstore/Settings.h"
#include "online/InternetState.h"
#include "online/mail/MailAccount.h"
#include "online/mail/MailCache.h"
#include "online/mail/MailText.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/richtext/RichText.h"
#include "platform/Services.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStringConverter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>

namespace vort::mail {

namespace {

const QString kWarning = QStringLiteral("Предупреждение");
// Steps of the progress bar: ten for each percent, so its position is finer than the percentage it
// is updated by.
constexpr int kBarRange = 1000;

// The quote of a reply: navy italic, set in from the left; the block carries the style's name.
void applyQuest(QTextCursor& cur) {
    QTextBlockFormat b;
    b.setLeftMargin(50);
    b.setRightMargin(10);
    b.setTopMargin(6);
    b.setBottomMargin(6);
    b.setProperty(QTextFormat::UserProperty, QStringLiteral("Quest"));
    cur.setBlockFormat(b);
    QTextCharFormat c;
    c.setForeground(QColor(0x00, 0x00, 0x80));
    c.setFontItalic(true);
    cur.setCharFormat(c);
}

// The encoding comes from a byte order mark or the charset named in the HTML. UTF-8 is used when
// none is named, and also when the named one has no QStringConverter value.
QString decodeHtmlFile(const QByteArray& bytes) {
    auto enc = QStringConverter::encodingForHtml(bytes);
    QStringDecoder dec(enc.value_or(QStringConverter::Utf8));
    return dec.decode(bytes);
}

} // namespace

// What the background job hands to finishSend. The error text belongs to a failed send only; copy
// and copyFailed have a meaning only once sent is true, since the copy is not tried before that.
// Skipped stays when no copy was wanted.
struct TEmailNew::Outcome {
    bool sent = false;
    QString error;  // why the send failed, never carrying a password
    SentCopy copy = SentCopy::Skipped;
    bool copyFailed = false;
    QByteArray source;  // kept only when the copy still needs its local row
};

// Hooks left empty in the context get their real implementation here, so later code calls these
// four without a test. The shell, internet, module, openSettings and oauthToken members stay
// optional and are tested where they are used; settings and messages have to be set by the caller.
TEmailNew::TEmailNew(const TComposeContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx), jobs_(this) {
    setObjectName(QStringLiteral("EmailNew"));
    if (!ctx_.makeSmtp)
        ctx_.makeSmtp = [](const MailServer& s) { return makeSmtpSession(s); };
    if (!ctx_.makeImap)
        ctx_.makeImap = [](const MailServer& s) { return makeImapSession(s); };
    if (!ctx_.chooseAttachment)
        ctx_.chooseAttachment = [](QWidget* p) { return QFileDialog::getOpenFileName(p, QStringLiteral("Вложить файл")); };
    if (!ctx_.chooseImage)
        ctx_.chooseImage = [](QWidget* p) {
            return QFileDialog::getOpenFileName(p, QStringLiteral("Вставить изображение"), QString(),
                                                QStringLiteral("Изображения (*.png *.jpg *.jpeg *.bmp *.gif)"));
        };
    buildUi();
}

// A send still on its way is cancelled with the window; its body stays in mess.rvf.
TEmailNew::~TEmailNew() { jobs_.stopAll(10000); }

void TEmailNew::buildUi() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QToolBar(this);
    // Text and tooltip are the same, so a button switched to icon-only still tells what it does.
    auto button = [&](QWidget* parent, const char* name, const char* text, const char* icon) {
        auto* b = new QToolButton(parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(text));
        b->setToolTip(QString::fromUtf8(text));
        b->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        return b;
    };
    btnSend = button(bar, "btnSend", "Отправить", "mail-send");
    btnInsertFile = button(bar, "btnInsertFile", "Вложить файл", "mail-attachment");
    spdClearShapka = button(bar, "spdClearShapka", "Очистить поля шапки", "edit-clear");
    spdClearShapka->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->addWidget(btnSend);
    bar->addWidget(btnInsertFile);
    // Inside a QToolBar a widget's visibility is governed by the action that addWidget returns, so
    // the action is hidden and not the button.
    bar->addWidget(spdClearShapka)->setVisible(false);
    auto* top = new QHBoxLayout;
    top->addWidget(bar);
    PanelProgress = new QWidget(this);
    PanelProgress->setObjectName(QStringLiteral("PanelProgress"));
    auto* pl = new QHBoxLayout(PanelProgress);
    pl->setContentsMargins(12, 0, 0, 0);
    ProgressBar1 = new QProgressBar(PanelProgress);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, kBarRange);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setMinimumWidth(200);
    lblProgress = new QLabel(QStringLiteral("%"), PanelProgress);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setMinimumWidth(50);
    pl->addWidget(ProgressBar1);
    pl->addWidget(lblProgress);
    top->addWidget(PanelProgress);
    top->addStretch(1);
    PanelProgress->hide();
    connect(btnSend, &QToolButton::clicked, this, &TEmailNew::btnSendClick);
    connect(btnInsertFile, &QToolButton::clicked, this, &TEmailNew::btnInsertFileClick);
    connect(spdClearShapka, &QToolButton::clicked, this, &TEmailNew::spdClearShapkaClick);
    root->addLayout(top);

    auto* head = new QGridLayout;
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    EditFrom = edit("EditFrom");
    // The sender's address comes from the settings alone; FrameEnter fills it in.
    EditFrom->setReadOnly(true);
    EditFromName = edit("EditFromName");
    EditTo = edit("EditTo");
    EditToName = edit("EditToName");
    EditSubject = edit("EditSubject");
    EditFromName->setPlaceholderText(QStringLiteral("Имя отправителя"));
    EditToName->setPlaceholderText(QStringLiteral("Имя получателя"));
    spdInsertEmailVort = button(this, "spdInsertEmailVort", "Вставить e-mail автора программы", "help-contents");
    spdInsertEmailVort->setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(spdInsertEmailVort, &QToolButton::clicked, this, &TEmailNew::spdInsertEmailVortClick);
    head->addWidget(new QLabel(QStringLiteral("От:"), this), 0, 0);
    head->addWidget(EditFrom, 0, 1);
    head->addWidget(EditFromName, 0, 2);
    head->addWidget(new QLabel(QStringLiteral("Кому:"), this), 1, 0);
    head->addWidget(EditTo, 1, 1);
    head->addWidget(EditToName, 1, 2);
    head->addWidget(spdInsertEmailVort, 1, 3);
    head->addWidget(new QLabel(QStringLiteral("Тема:"), this), 2, 0);
    head->addWidget(EditSubject, 2, 1, 1, 3);
    head->setColumnStretch(1, 1);
    head->setColumnStretch(2, 1);
    root->addLayout(head);

    RichViewEdit1 = new QTextEdit(this);
    RichViewEdit1->setObjectName(QStringLiteral("RichViewEdit1"));
    RichViewEdit1->setAcceptRichText(true);
    RichViewEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse events of a QTextEdit arrive at its viewport, so the filter for Ctrl+click has to sit
    // there and not on the editor.
    RichViewEdit1->viewport()->installEventFilter(this);
    EditorMenu = new QMenu(this);
    EditorMenu->addAction(QStringLiteral("Отменить"), RichViewEdit1, &QTextEdit::undo);
    EditorMenu->addAction(QStringLiteral("Повторить"), RichViewEdit1, &QTextEdit::redo);
    EditorMenu->addSeparator();
    EditorMenu->addAction(QStringLiteral("Вырезать"), RichViewEdit1, &QTextEdit::cut);
    EditorMenu->addAction(QStringLiteral("Копировать"), RichViewEdit1, &QTextEdit::copy);
    EditorMenu->addAction(QStringLiteral("Вставить"), RichViewEdit1, &QTextEdit::paste);
    EditorMenu->addAction(QStringLiteral("Выделить всё"), RichViewEdit1, &QTextEdit::selectAll);
    EditorMenu->addSeparator();
    QMenu* sym = EditorMenu->addMenu(QStringLiteral("Вставить символ"));
    for (const char* s : {"№", "«", "»", "—", "€", "©", "®", "™", "§", "°", "±", "×", "²", "³"}) {
        const QString text = QString::fromUtf8(s);
        // The symbol is captured by value because the action outlives the loop.
        sym->addAction(text, this, [this, text] { RichViewEdit1->textCursor().insertText(text); });
    }
    QAction* img = EditorMenu->addAction(QStringLiteral("Вставить изображение"), this, &TEmailNew::InsertImageClick);
    img->setObjectName(QStringLiteral("InsertImage"));
    // A scroll area reports this position in viewport coordinates, so it is the viewport that maps
    // it to the screen.
    connect(RichViewEdit1, &QTextEdit::customContextMenuRequested, this,
            [this](const QPoint& at) { EditorMenu->popup(RichViewEdit1->viewport()->mapToGlobal(at)); });
    root->addWidget(RichViewEdit1, 1);

    PanelBottom = new QWidget(this);
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    auto* bl = new QHBoxLayout(PanelBottom);
    bl->setContentsMargins(0, 0, 0, 0);
    ListBoxFiles = new QListWidget(PanelBottom);
    ListBoxFiles->setObjectName(QStringLiteral("ListBoxFiles"));
    ListBoxFiles->setMaximumHeight(90);
    ListBoxFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    FilesMenu = new QMenu(this);
    QAction* del = FilesMenu->addAction(QStringLiteral("Удалить выбранное"), this, &TEmailNew::DeleteSelectionClick);
    del->setObjectName(QStringLiteral("DeleteSelection"));
    connect(ListBoxFiles, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { FilesMenu->popup(ListBoxFiles->viewport()->mapToGlobal(at)); });
    connect(ListBoxFiles, &QListWidget::itemDoubleClicked, this, [this] { ListBoxFilesDblClick(); });
    auto* side = new QVBoxLayout;
    spdOpenFile = button(PanelBottom, "spdOpenFile", "Открыть файл", "document-open");
    spdClearFiles = button(PanelBottom, "spdClearFiles", "Очистить список", "edit-clear");
    connect(spdOpenFile, &QToolButton::clicked, this, &TEmailNew::ListBoxFilesDblClick);
    connect(spdClearFiles, &QToolButton::clicked, this, &TEmailNew::spdClearFilesClick);
    side->addWidget(spdOpenFile);
    side->addWidget(spdClearFiles);
    side->addStretch(1);
    bl->addWidget(ListBoxFiles, 1);
    bl->addLayout(side);
    PanelBottom->hide();
    root->addWidget(PanelBottom);
    resize(820, 600);
}

// Installing the same filter again on a later show only moves it to the front, so no event is
// handled twice. FrameEnter is queued so that it runs from the event loop after the show has been
// handled, when focus can be set; the timer is bound to this object and dies with it.
void TEmailNew::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The host's close button, Escape and close() all come through here first.
    if (QWidget* host = window(); host != this)
        host->installEventFilter(this);
    QTimer::singleShot(0, this, &TEmailNew::FrameEnter);
}

// Joins what counts as the letter into one string for comparison: recipient address, subject,
// attachment paths and plain text. The two name fields and the formatting are left out, so
// changing only those does not make a sent letter count as unsent.
QString TEmailNew::letterState() const {
    QStringList files;
    for (int i = 0; i < ListBoxFiles->count(); ++i)
        files << ListBoxFiles->item(i)->text();
    return EditTo->text() + u'\n' + EditSubject->text() + u'\n' + files.join(u'\n') + u'\n'
           + RichViewEdit1->toPlainText();
}

// Two conditions must hold: something was entered beyond the blank body, and it differs from what
// was last sent. The second one matters after a send whose copy failed: the window stays open with
// its address and subject still filled, yet has nothing left to lose.
bool TEmailNew::hasUnsentLetter() const {
    const bool letter = !EditTo->text().trimmed().isEmpty() || !EditSubject->text().trimmed().isEmpty()
                        || ListBoxFiles->count() > 0 || RichViewEdit1->toPlainText().trimmed() != blankBody_.trimmed();
    return letter && letterState() != sentState_;
}

bool TEmailNew::confirmClose() {
    if (!hasUnsentLetter())
        return true;
    return ctx_.messages->ask(QStringLiteral("Новое сообщение"), QStringLiteral("Письмо не отправлено. Закрыть без отправки?"))
           == Answer::Yes;
}

// Runs after each show, but fills the fields only the first time; a later show only sets the
// focus.
void TEmailNew::FrameEnter() {
    if (!entered_) {
        entered_ = true;
        // If the settings cannot be read the sender's address stays empty, and btnSendClick then
        // refuses to send.
        try {
            EditFromName->setText(ctx_.settings->get(setting::userName));
            EditFrom->setText(ctx_.settings->get(setting::ownEmail));
        } catch (const std::exception&) {
        }
        insertSignature();
        // Taken after the signature, which alone must not count as a letter, and before the kept
        // body is read, so that a restored text does count as unsent.
        blankBody_ = RichViewEdit1->toPlainText();
        // The body of a send that did not go through comes back.
        QFile unsent(bodyFile());
        if (unsent.exists() && unsent.open(QIODevice::ReadOnly)) {
            try {
                richtext::readNative(unsent.readAll(), *RichViewEdit1->document());
            } catch (const AppError&) {
                // A damaged leftover is not worth a message: the new body stays.
            }
        }
    }
    // A reply arrives with its recipient already set, so the user can start writing at once.
    if (EditTo->text().isEmpty())
        EditTo->setFocus();
    else
        RichViewEdit1->setFocus();
}

// Gives the picture to the body's document under a fresh name and returns that name for use in an
// image format. The UUID keeps pictures apart even when their files were called the same.
QString TEmailNew::addImageResource(const QImage& img) {
    const QString name = QStringLiteral("vortimg:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    RichViewEdit1->document()->addResource(QTextDocument::ImageResource, QUrl(name), img);
    return name;
}

// Parses Sh/signature.html into a document of its own, drops a blank last paragraph, moves the
// pictures into the body and then appends the result under a "--" line. Without a readable file
// the body stays as it is. A quote set by apply() is already there, so the signature lands below
// it.
void TEmailNew::insertSignature() {
    const QString sh = ctx_.homeDir + QStringLiteral("/Sh/");
    QFile f(sh + QStringLiteral("signature.html"));
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return;
    QTextDocument sig;
    sig.setBaseUrl(QUrl::fromLocalFile(sh));
    sig.setHtml(decodeHtmlFile(f.readAll()));
    QTextBlock last = sig.lastBlock();
    if (last.isValid() && last.previous().isValid() && last.text().trimmed().isEmpty()) {
        QTextCursor c(&sig);
        // A block's length includes its separator. With the previous block at 10 holding "abcd",
        // the length is 5 and the cursor goes to 14, just before the separator, so the separator
        // goes along with the blank paragraph. One such paragraph is removed, not a whole run of
        // them.
        c.setPosition(last.previous().position() + last.previous().length() - 1);
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
    // The signature's pictures become the body's own, so that they travel with a kept body and
    // the message whatever folder they came from.
    QHash<QString, QString> renamed;
    struct Edit {
        int pos, len;
        QTextImageFormat fmt;
    };
    QList<Edit> edits;  // applied after the walk, which they would disturb
    for (QTextBlock b = sig.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.charFormat().isImageFormat())
                continue;
            QTextImageFormat fmt = frag.charFormat().toImageFormat();
            // Each source name is looked up once. A picture used twice shares one resource, and
            // one that failed to load is remembered by an empty name and not tried again.
            if (!renamed.contains(fmt.name())) {
                QImage img;
                // A relative name such as "logo.png" becomes a path in the Sh folder. A web
                // address does not resolve to a local file, so it is not fetched and its format
                // keeps the name it had.
                const QUrl local = QUrl::fromLocalFile(sh).resolved(QUrl(fmt.name()));
                if (local.isLocalFile())
                    img.load(local.toLocalFile());
                renamed.insert(fmt.name(), img.isNull() ? QString() : addImageResource(img));
            }
            const QString to = renamed.value(fmt.name());
            if (to.isEmpty())
                continue;
            fmt.setName(to);
            edits.push_back({frag.position(), frag.length(), fmt});
        }
    // Changing a character format moves no text, so the positions noted during the walk hold for
    // each edit in turn.
    for (const Edit& e : edits) {
        QTextCursor c(&sig);
        c.setPosition(e.pos);
        c.setPosition(e.pos + e.len, QTextCursor::KeepAnchor);
        c.setCharFormat(e.fmt);
    }
    // Inserted straight into the body: the clipboard keeps what the user copied.
    QTextDocument* body = RichViewEdit1->document();
    QTextCursor cur(body);
    cur.movePosition(QTextCursor::End);
    // Explicit empty formats stop a quote's margins and italics from running on into the
    // signature. An empty body already has its one paragraph, which is reset instead of adding
    // another.
    if (!body->isEmpty()) {
        cur.insertBlock(QTextBlockFormat(), QTextCharFormat());
    } else {
        cur.setBlockFormat(QTextBlockFormat());
        cur.setCharFormat(QTextCharFormat());
    }
    // With the paragraph prepared above, this leaves two empty paragraphs before the "--" line,
    // whether the body was empty or held a quote.
    cur.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cur.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cur.insertText(QStringLiteral("--"));
    cur.insertBlock(QTextBlockFormat(), QTextCharFormat());
    // The fragment carries text and formats out of the temporary document; the loaded pictures are
    // already resources of the body, so they outlast it.
    cur.insertFragment(QTextDocumentFragment(&sig));
    DetectLinks(*body, true);
    // The user starts writing at the top, above the signature.
    RichViewEdit1->moveCursor(QTextCursor::Start);
}

// Meant to run before the window is shown: the signature is added later by FrameEnter and so ends
// up under the quote. Empty request fields leave the present values alone, and attachments are
// added to those already listed.
void TEmailNew::apply(const TComposeRequest& r) {
    if (!r.toEmail.isEmpty() || !r.toName.isEmpty())
        setRecipient(r.toEmail, r.toName);
    if (!r.subject.isEmpty())
        EditSubject->setText(r.subject);
    for (const QString& p : r.attachments)
        addAttachment(p);
    if (!r.quote.isEmpty()) {
        // Two empty paragraphs to write in, then the quote as one paragraph.
        QTextCursor cur(RichViewEdit1->document());
        cur.movePosition(QTextCursor::End);
        if (!RichViewEdit1->document()->isEmpty())
            cur.insertBlock(QTextBlockFormat(), QTextCharFormat());
        // In an empty body the existing paragraph is the first empty one, this adds the second,
        // and the next call opens the third, which takes the quote's style.
        cur.insertBlock(QTextBlockFormat(), QTextCharFormat());
        cur.insertBlock();
        applyQuest(cur);
        QString text = r.quote;
        // insertText starts a new paragraph at a line feed, and each would get the quote's
        // margins. With line separators "a\r\nb" stays one paragraph of two lines. The pairs are
        // reduced first so that no carriage return is left over.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        cur.insertText(text);
        RichViewEdit1->moveCursor(QTextCursor::Start);
    }
}

// Both fields are replaced, so an empty name clears the one that belonged to the former recipient.
void TEmailNew::setRecipient(const QString& email, const QString& name) {
    EditTo->setText(email);
    EditToName->setText(name);
}

// To be called after a change to the list: the panel is visible only while there are files in it.
void TEmailNew::updateFilesPanel() { PanelBottom->setVisible(ListBoxFiles->count() > 0); }

// The item's text is the full path and the only place it is kept; opening, sending and
// letterState() read it back from there. The path is not checked here, and the same one can be
// listed twice.
void TEmailNew::addAttachment(const QString& path) {
    ListBoxFiles->addItem(path);
    updateFilesPanel();
}

void TEmailNew::clearAttachments() { spdClearFilesClick(); }

void TEmailNew::btnInsertFileClick() {
    const QString path = ctx_.chooseAttachment(this);
    if (!path.isEmpty())
        ListBoxFiles->addItem(path);
    updateFilesPanel();
}

void TEmailNew::openPath(const QString& path) {
    if (ctx_.shell)
        ctx_.shell->open(path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Serves both the double click and the open button. A single file needs no selection; with
// several, the current item must also be selected, since Ctrl+click can leave an item current but
// deselected.
void TEmailNew::ListBoxFilesDblClick() {
    if (ListBoxFiles->count() == 1 && !ListBoxFiles->currentItem())
        ListBoxFiles->setCurrentRow(0);
    QListWidgetItem* it = ListBoxFiles->currentItem();
    if (!it || !it->isSelected()) {
        ctx_.messages->warning(QStringLiteral("Выберите имя файла"));
        return;
    }
    if (QFileInfo(it->text()).isFile())
        openPath(it->text());
    else
        ctx_.messages->warning(QStringLiteral("Файл не найден"));
}

void TEmailNew::DeleteSelectionClick() {
    // Deleting a QListWidgetItem also takes it out of its list, and with no current item this
    // deletes null, which does nothing.
    delete ListBoxFiles->currentItem();
    updateFilesPanel();
}

void TEmailNew::spdClearFilesClick() {
    ListBoxFiles->clear();
    updateFilesPanel();
}

void TEmailNew::spdClearShapkaClick() {
    for (QLineEdit* e : {EditFrom, EditFromName, EditTo, EditToName, EditSubject})
        e->clear();
}

void TEmailNew::spdInsertEmailVortClick() {
    // The name starts from its built-in default and survives a failed read. The address has no
    // such default, so without one the method reports it and leaves the fields untouched.
    QString email, name = QString::fromUtf8(setting::supportName.def);
    try {
        email = ctx_.settings->get(setting::supportEmail).trimmed();
        name = ctx_.settings->get(setting::supportName);
    } catch (const std::exception&) {
    }
    if (email.isEmpty()) {
        if (ctx_.messages)
            ctx_.messages->info(QStringLiteral("Адрес электронной почты поддержки не задан в настройках"));
        return;
    }
    EditTo->setText(email);
    EditToName->setText(name);
    EditSubject->setText(QStringLiteral("Ворт-Смета 8"));
    RichViewEdit1->setFocus();
}

void TEmailNew::CreateSettingsForm(const QString& missing) {
    if (ctx_.openSettings)
        ctx_.openSettings(missing);
}

void TEmailNew::InsertImageClick() {
    const QString path = ctx_.chooseImage(this);
    if (path.isEmpty())
        return;
    // The picture is loaded now and kept in the document, so the body no longer depends on the
    // file.
    QImage img(path);
    if (img.isNull()) {
        ctx_.messages->warning(QStringLiteral("Не удалось открыть изображение \"%1\"").arg(QDir::toNativeSeparators(path)));
        return;
    }
    QTextImageFormat f;
    f.setName(addImageResource(img));
    RichViewEdit1->textCursor().insertImage(f);
}

// Watches two objects: the host window, to ask before an unsent letter is lost, and the editor's
// viewport, for links. Events that are not stopped here go on to their receiver, so a Ctrl+click
// still reaches the editor as well.
bool TEmailNew::eventFilter(QObject* o, QEvent* e) {
    if (o == window() && o != this) {
        if (e->type() == QEvent::Close && !confirmClose()) {
            // Returning true alone would not keep the window open: close() looks at whether the
            // event was accepted, so it has to be ignored explicitly.
            e->ignore();
            return true;
        }
        // Escape would reject the dialog without a close event: it closes it the asking way.
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            // close() sends a Close event that comes back through this filter, so the question is
            // asked in one place and only once.
            window()->close();
            return true;
        }
    }
    // Ctrl+click follows a link; a plain click edits. Only web and mail links are followed.
    if (o == RichViewEdit1->viewport() && e->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton && (me->modifiers() & Qt::ControlModifier)) {
            const QString href = RichViewEdit1->anchorAt(me->position().toPoint());
            if (!href.isEmpty() && richtext::isSafeLink(href)) {
                if (ctx_.shell)
                    ctx_.shell->open(href);
                else
                    QDesktopServices::openUrl(QUrl(href));
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

// Called with true just before the job starts and with false first thing in finishSend. Opening an
// attachment stays possible, since it does not alter the message.
void TEmailNew::setSending(bool on) {
    // What is typed during a transfer would be lost when the sent body is cleared: the message
    // stays as it went until the send has ended.
    sending_ = on;
    for (QWidget* w : std::initializer_list<QWidget*>{btnSend, btnInsertFile, spdClearShapka, spdInsertEmailVort,
                                                      spdClearFiles})
        w->setEnabled(!on);
    // EditFrom is missing on purpose: it is read-only at all times, and switching the others back
    // would make it editable.
    for (QLineEdit* e : {EditFromName, EditTo, EditToName, EditSubject})
        e->setReadOnly(on);
    RichViewEdit1->setReadOnly(on);
    FilesMenu->setEnabled(!on);
}

// One file for each home folder, so a later send overwrites the body an earlier one left there.
QString TEmailNew::bodyFile() const { return ctx_.homeDir + QStringLiteral("/Temp/mess.rvf"); }

// The checks come first, and each returns before the progress panel or the kept body is touched.
// After them the message, servers and folder list are copied out, because the job runs off the GUI
// thread and must not read widgets or this object. The result comes back through finishSend.
void TEmailNew::btnSendClick() {
    if (sending_) {
        ctx_.messages->warning(QStringLiteral("Компонент SMTP занят"));
        return;
    }
    // Without an internet service the test is skipped and a missing connection shows up as a
    // failed send.
    if (ctx_.internet && !ctx_.internet->online()) {
        ctx_.messages->warning(QStringLiteral("Отсутствует подключение к интернету"));
        return;
    }
    const QString from = EditFrom->text().trimmed(), to = EditTo->text().trimmed();
    if (from.isEmpty() || to.isEmpty() || !CheckEmailAddress(from) || !CheckEmailAddress(to)) {
        ctx_.messages->error(QStringLiteral("Некорректный адрес e-mail"));
        return;
    }
    MailAccount account = readMailAccount(*ctx_.settings, ctx_.homeDir);
    if (account.state == AccountState::Unreadable) {
        ctx_.messages->error(QStringLiteral("Не удалось прочитать файл учётной записи почты \"user.txt\""));
        return;
    }
    if (account.state != AccountState::Ready) {
        CreateSettingsForm(MissingAccountText(account.state));
        return;
    }
    // Remembered for finishSend, which has to open the cache of the account the message was sent
    // from.
    sendLogin_ = account.login;
    // A copy is kept unless the setting can be read and says no.
    bool keepCopy = true;
    try {
        keepCopy = ctx_.settings->get(setting::copySentMail);
    } catch (const std::exception&) {
    }
    MailServer smtp = account.smtp;
    MailServer imap = account.role(ImapRole::Commands);
    // One token, fetched before the job starts, serves both the SMTP and the IMAP session.
    if (account.oauth) {
        const QString token = ctx_.oauthToken ? ctx_.oauthToken(account.login) : QString();
        smtp.oauthToken = imap.oauthToken = token;
    }

    ProgressBar1->setValue(0);
    lblProgress->setText(QStringLiteral("%"));
    PanelProgress->show();

    QDir().mkpath(ctx_.homeDir + QStringLiteral("/Temp"));
    QTextDocument* body = RichViewEdit1->document();
    DetectLinks(*body, true);
    try {
        fileutil::writeAtomic(bodyFile(), richtext::writeNative(*body));
    } catch (const std::exception&) {
        // The body also stays in the editor; only the next window's copy of it is missing.
    }
    // Shared by the job and by the completion handler, which needs it for the local row. Nothing
    // in this method changes it after TakeBody, so the job can read it without a lock.
    auto msg = std::make_shared<ComposeMessage>();
    msg->fromAddress = from;
    msg->fromName = EditFromName->text().trimmed();
    msg->toAddress = to;
    msg->subject = EditSubject->text();
    for (int i = 0; i < ListBoxFiles->count(); ++i)
        msg->attachmentPaths << ListBoxFiles->item(i)->text();
    TakeBody(*body, *msg);

    // The mail database is read here and the job gets a plain list, so it never uses this
    // connection. If reading fails the list stays empty and the send goes on.
    QVector<FolderRow> folders;
    if (keepCopy && ctx_.module) {
        try {
            folders = TMailCache(ctx_.module->FDConnectionMail.db(), account.login).folders();
        } catch (const std::exception&) {
        }
    }

    const std::atomic<bool>* cancel = jobs_.cancelFlag();
    smtp.cancel = imap.cancel = cancel;
    smtp.decide = nullptr;  // a failing SMTP certificate fails the send
    // The copy's IMAP certificate: asked each time, the answer holds for this copy only.
    const QPointer<QObject> guard(this);
    IMessageService* messages = ctx_.messages;
    // accept starts as false, so a question that is never put counts as a refusal. The inner
    // lambda writes to this local by reference, which requires handOffTo not to return while the
    // lambda can still run.
    imap.decide = [guard, cancel, messages](const CertificateProblem& p) {
        bool accept = false;
        handOffTo(guard, cancel, [&] {
            accept = messages->show(kWarning, p.statusText + QStringLiteral("\n Do you wish to proceed ?"), Icon::Warning,
                                    Buttons::YesNo)
                     == Answer::Yes;
        });
        return accept;
    };
    const QPointer<TEmailNew> self(this);
    // Starts at -1 so that the first report gets through even at 0 percent. It sits behind a
    // pointer because copies of the callback must share it and a const lambda could not change its
    // own member.
    auto lastPct = std::make_shared<int>(-1);
    const Progress progress = [self, lastPct](quint64 done, quint64 total) {
        // Rounded to the nearest percent, while the bar position below is rounded down: 2 of 3
        // gives 67 percent and position 666. An unknown total of 0 counts as 0, and done beyond
        // total is capped. Reports within the same percent are dropped, which keeps the GUI queue
        // short.
        const int pct = total ? int(std::min<quint64>(100, (done * 100 + total / 2) / total)) : 0;
        if (pct == *lastPct)
            return;
        *lastPct = pct;
        const int pos = total ? int(std::min<quint64>(kBarRange, done * kBarRange / total)) : 0;
        const QString text = ProgressText(done, total);
        // Progress is reported from the job, so the update is queued to the GUI thread. It is
        // posted to the application object and not to the window, which may be gone by then; self
        // is tested only once the update runs there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, pos, text] {
                if (!self)
                    return;
                self->ProgressBar1->setValue(pos);
                self->lblProgress->setText(text);
                Q_EMIT self->sendProgress(text);
            },
            Qt::QueuedConnection);
    };
    // Local copies let the job use the factories without reaching into this object.
    auto makeSmtp = ctx_.makeSmtp;
    auto makeImap = ctx_.makeImap;
    setSending(true);
    // Two stages with different weight: a failure while building or sending ends the job as not
    // sent, but once sent is true a failure can only set copyFailed, because the message has
    // already gone out. The same source bytes are used for the send and for the copy.
    jobs_.run<Outcome>(
        [msg, smtp, imap, keepCopy, folders, progress, makeSmtp, makeImap](const std::atomic<bool>*) {
            Outcome r;
            QByteArray source;
            try {
                source = BuildMimeMessage(*msg);
                auto s = makeSmtp(smtp);
                SendMessage(*s, *msg, source, progress);
                r.sent = true;
            } catch (const AppError& e) {
                r.error = e.message();
                return r;
            } catch (const std::exception& e) {
                r.error = QString::fromLocal8Bit(e.what());
                return r;
            }
            if (!keepCopy)
                return r;
            try {
                auto i = makeImap(imap);
                r.copy = AppendSentCopy(*i, folders, source);
                i->close();
                if (r.copy == SentCopy::LocalRow)
                    r.source = std::move(source);
            } catch (const std::exception&) {
                r.copyFailed = true;
            }
            return r;
        },
        [this, msg](Outcome r) { finishSend(r, *msg); });
}

// Unlocks the window before a message box can appear. A failure leaves everything in place for
// another try; a success clears the body and closes the host dialog, unless the copy failed.
void TEmailNew::finishSend(const Outcome& r, const ComposeMessage& msg) {
    setSending(false);
    PanelProgress->hide();
    if (!r.sent) {
        // The body stays here and in mess.rvf for the next window.
        ctx_.messages->error(QStringLiteral("Не удалось отправить сообщение") + QStringLiteral("\n") + r.error);
        Q_EMIT sendFinished(false);
        return;
    }
    lblProgress->setText(QStringLiteral("100 %"));
    // Removed as soon as the send is known to have worked, so that trouble with the copy does not
    // bring the body back in the next window.
    QFile::remove(bodyFile());
    bool copyFailed = r.copyFailed;
    if (r.copy == SentCopy::LocalRow) {
        try {
            // Thrown to reach the handler below, so a missing database counts as a failed copy
            // like an error in the cache itself.
            if (!ctx_.module)
                throw AppError(QStringLiteral("Нет базы почты"));
            TMailCache cache(ctx_.module->FDConnectionMail.db(), sendLogin_);
            AddLocalSentRow(cache, msg, r.source);
        } catch (const std::exception&) {
            copyFailed = true;
        }
    }
    RichViewEdit1->clear();
    // Has to follow clear(): a snapshot with the old body would no longer match the window, and
    // closing it would ask about a letter already sent.
    sentState_ = letterState();
    Q_EMIT sendFinished(true);
    // The window stays open after this warning. sendFinished(true) has gone out before it, since
    // the message itself was sent.
    if (copyFailed) {
        ctx_.messages->warning(QStringLiteral("Не удалось сделать копию сообщения"));
        return;
    }
    // When the top-level window is not a QDialog there is nothing to accept and the frame stays
    // open.
    if (auto* host = qobject_cast<QDialog*>(window()))
        host->accept();
}

// The context is copied into the opener, which may therefore outlive the caller's copy; the
// objects its pointers refer to must still exist at each call. The inner lambda captures by
// reference and relies on launchInHost running it before returning. The request is applied before
// `started` runs, so a caller's changes come on top of it, and both come before FrameEnter.
ComposeOpener makeComposeOpener(const TComposeContext& ctx) {
    return [ctx](const TComposeRequest& request, const ComposeStarted& started) {
        HostOptions opt;
        opt.resizable = true;
        launchInHost(
            ctx.doc ? ctx.doc->window() : nullptr, QStringLiteral("EmailNewForm"), QStringLiteral("Новое сообщение"),
            [&](TDynamic_Form* host) {
                auto* f = new TEmailNew(ctx, host);
                f->apply(request);
                if (started)
                    started(*f);
                return f;
            },
            *ctx.messages, opt);
    };
}

} // namespace vort::mail
