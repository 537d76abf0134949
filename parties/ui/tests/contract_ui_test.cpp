// The contract composer's frame and its preview, driven as the user does, with the names the
// program proposes in its dialogs.
#include "parties/contract/Contract.h"
#include "dbstore/Settings.h"
#include "parties/ui/Contract_Preview_frame.h"
#include "parties/ui/Contract_frame.h"
#include "parties/ui/ContractWiring.h"
#include "estimate/tests/FakeDocumentWindow.h"
#include "estimate/InWord.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/richtext/RichText.h"
#include "platform/tests/TestSupport.h"
#include "platform/FileUtil.h"
#include "platform/Services.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace vort::contract;

namespace {

// Drives the contract composer as a user would and checks editor text, button states, proposed
// file names and the files on disk. A test builds its own Ui, whose temporary home holds the
// bases, settings and template, while scripted messages, a recording shell and two fake file
// dialogs answer for the desktop. The usual path is to load a template, fill it with btnEditClick,
// save, and read the file back. Other tests cover the preview, the composer without a window, and
// round trips through python-docx and LibreOffice. The frame is declared last in Ui, so it is
// destroyed before the objects handed to it.
struct Ui {
    vort::test::TempDir home;
    TModuleSQL m{home.path()};
    TMainState state;
    TInWord words;
    vort::ScriptedMessages msgs;
    vort::RecordingShell shell;
    QStringList proposed;  // what the save dialogs proposed
    QString openAnswer;
    std::unique_ptr<TContract> frame;

    // The home is set and the default template installed before the frame is built, so the first
    // FrameEnter has a template to show and raises no message.
    Ui() {
        state.setHome(home.path());
        // The folder part of this name matters: the tests expect the contract to be proposed
        // beside the estimate, here in "Документы/Иванов".
        state.document().setBaseName(home.file(QStringLiteral("Документы/Иванов/Смета 1.sim")));
        // These inputs give the figures checked later: the total of 1000 shows as "1000,00", the
        // date as "5 Марта 2024г." and the object box fills the [объект] token.
        TContractEnv env{m, state, words, msgs, shell, [] {
                             TContractInputs in;
                             in.date = QDate(2024, 3, 5);
                             in.total = 1000;
                             in.objectBox = QStringLiteral("Квартира");
                             return in;
                         },
                         {}};
        // The dialog returns its own starting name, so an entry in proposed is also the path the
        // frame then writes to. The lambda captures this, so a Ui must stay where it was built.
        env.dialogs.saveFile = [this](QWidget*, const QString&, const QString& start, const QString&, const QString&) {
            proposed << start;
            return start;  // OK on the program's own proposal
        };
        // openAnswer is read when the dialog is called, not when it is set up, so a test assigns
        // it just before SpeedButton1Click.
        env.dialogs.openFile = [this](QWidget*, const QString&, const QString&, const QString&) { return openAnswer; };
        installDefaultTemplate(home.path());
        frame = std::make_unique<TContract>(env);
        // The box holds name and city together. The composed text is expected to take just the
        // part before the comma: "Иванов, Москва" gives "и Иванов, именуемый".
        frame->ComboBoxZakaz->setEditText(QStringLiteral("Иванов, Москва"));
    }
};

} // namespace

// One whole session on a single frame, so the order counts: template shown, edited and reloaded,
// contract composed, saved, drawn as PDF, closed. Later checks rely on the state the earlier steps
// left.
TEST(ContractFrame, EnterComposeAndSaveWithTheProposedNames) {
    Ui u;
    u.frame->FrameEnter();
    TContract& f = *u.frame;
    EXPECT_TRUE(u.msgs.shown.isEmpty());
    // A token still in brackets proves that entering shows the raw template and composes nothing
    // yet.
    EXPECT_TRUE(f.RichViewEdit1->toPlainText().contains(QStringLiteral("[заказчик]")));
    EXPECT_FALSE(f.btnSave->isEnabled());
    EXPECT_FALSE(f.btnSaveShablon->isEnabled());
    EXPECT_EQ(f.Edit6->text(), QStringLiteral("1000,00"));
    // With no percentage stored by the test, the advance comes out as 300; the rest is 1000 - 300
    // = 700, shown with two decimals while the advance has none.
    EXPECT_EQ(f.EditAvans->text(), QStringLiteral("300"));
    EXPECT_EQ(f.EditOstatok->text(), QStringLiteral("700,00"));

    // textCursor() returns a copy, but inserting through it changes the shared document, so the
    // frame sees an edit just as if a key had been typed.
    f.RichViewEdit1->textCursor().insertText(QStringLiteral("x"));
    EXPECT_TRUE(f.btnSaveShablon->isEnabled()) << "an edit of the template itself";
    f.btnLoadShablonClick();
    // Reloading drops the typed "x", so there is no template change left to save and the button
    // must go off again.
    EXPECT_FALSE(f.btnSaveShablon->isEnabled());

    // Composing replaces the editor's text with the filled contract; from here on the frame must
    // treat the same editor as a contract and not as a template.
    f.btnEditClick();
    const QString text = f.RichViewEdit1->toPlainText();
    // The shipped template: no customer row and no end date leave no token and no empty line.
    EXPECT_TRUE(text.contains(QStringLiteral("и Иванов, именуемый"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("5 Марта 2024г.")));
    // A bracket anywhere would mean a token was left unfilled. The check works because the
    // template has no brackets of its own in the finished text.
    EXPECT_FALSE(text.contains(QLatin1Char('[')));
    EXPECT_FALSE(text.contains(QStringLiteral("Окончание работ")));
    EXPECT_TRUE(f.btnSave->isEnabled());
    // The same kind of edit switched btnSaveShablon on above. Now it must not, or the filled
    // contract could be written over the template with its tokens gone.
    f.RichViewEdit1->textCursor().insertText(QStringLiteral("y"));
    EXPECT_FALSE(f.btnSaveShablon->isEnabled()) << "edits of a contract are not template edits";

    f.btnSaveClick();
    const QString folder = QFileInfo(u.state.document().baseName()).absolutePath();
    // An assertion that stops the test, because the next lines index proposed[0].
    ASSERT_EQ(u.proposed.size(), 1);
    EXPECT_EQ(u.proposed[0], folder + QStringLiteral("/Договор.docx"));
    // sniff gets just the bytes, so a file that is DOCX in name alone would fail here.
    EXPECT_EQ(vort::richtext::sniff(vort::fileutil::readAll(u.proposed[0])), vort::richtext::Format::Docx);
    EXPECT_FALSE(f.btnSave->isEnabled());

    // The PDF is drawn straight from the editor; a user's RTF of that name stays as it was.
    vort::fileutil::writeAtomic(folder + QStringLiteral("/Договор.rtf"), "{\\rtf1 mine}");
    f.btnPDFClick();
    // The PDF is the second proposal, hence last(). It takes the contract's folder and base name
    // and changes the extension.
    EXPECT_EQ(u.proposed.last(), folder + QStringLiteral("/Договор.pdf"));
    // The list must hold exactly one path: the PDF is opened after it is written, and the earlier
    // DOCX save opened nothing.
    EXPECT_EQ(u.shell.opened, QStringList{folder + QStringLiteral("/Договор.pdf")});
    // Compared byte for byte, so going through a temporary RTF of the same name would be caught.
    EXPECT_EQ(vort::fileutil::readAll(folder + QStringLiteral("/Договор.rtf")), QByteArray("{\\rtf1 mine}"));

    // The changed percentage is checked after closing, read back from the settings of this home
    // and not from the spin box.
    f.SpinEditAvans->setValue(40);
    f.btnCloseClick();
    EXPECT_EQ(double(storedPercent(*TAppSettings::of(u.home.path()))), 40.0);
}

// Templates are written in the format of their name: an RTF stays RTF, an old .doc (here RTF
// inside) moves to .docx beside it and the setting follows.
TEST(ContractFrame, TemplateSaveKeepsItsFormat) {
    // Both file names run on one Ui. The first pass leaves a composed contract in the editor, so
    // the second also checks that loading brings the frame back to template editing.
    Ui u;
    QTextDocument d;
    d.setPlainText(QStringLiteral("Договор с [заказчик]"));
    for (const char* name : {"шаблон.rtf", "старый.doc"}) {
        SCOPED_TRACE(name);
        const QString path = u.home.file(QString::fromUtf8(name));
        // Both files get the same RTF bytes, so the name alone decides what the later save does.
        vort::fileutil::writeAtomic(path, vort::richtext::writeRtf(d));
        u.openAnswer = path;
        u.frame->SpeedButton1Click();
        // The setting follows the chosen file at loading time, before anything is saved.
        EXPECT_EQ(templatePath(*TAppSettings::of(u.home.path()), u.home.path()), path);
        ASSERT_EQ(u.frame->RichViewEdit1->toPlainText(), QStringLiteral("Договор с [заказчик]"));
        u.frame->RichViewEdit1->textCursor().insertText(QStringLiteral("Изм. "));
        u.frame->btnSaveShablonClick();
        // For "шаблон.rtf" the written path is the same file; for "старый.doc" it is the .docx
        // beside it. The setting must name the file that was really written, or the next opening
        // would show the old template.
        const QString written = writableName(path);
        EXPECT_EQ(templatePath(*TAppSettings::of(u.home.path()), u.home.path()), written);
        EXPECT_EQ(vort::richtext::sniff(vort::fileutil::readAll(written)),
                  written.endsWith(QStringLiteral(".rtf")) ? vort::richtext::Format::Rtf : vort::richtext::Format::Docx);
        // Saving a template also marks the document's bases as changed.
        EXPECT_TRUE(u.state.document().basesChanged());
        u.frame->btnEditClick();
        u.frame->btnSaveClick();
        // The contract takes its extension from the template: "Договор.rtf" in the first pass,
        // "Договор.docx" in the second.
        EXPECT_TRUE(u.proposed.last().endsWith(QStringLiteral("/Договор.") + QFileInfo(written).suffix()));
    }
}

// Three refusals that must leave the frame in a known state: a template that isn't there, a link
// of the wrong kind and a size that is not a number.
TEST(ContractFrame, LoadFailureLinksAndSizes) {
    Ui u;
    // The name is never created on disk, so the load has to fail.
    u.openAnswer = u.home.file(QStringLiteral("нет.docx"));
    u.frame->SpeedButton1Click();
    ASSERT_EQ(u.msgs.shown.size(), 1);
    EXPECT_EQ(u.msgs.shown[0].caption, loadFailedCaption());
    // After a failed load the editor is empty, so text from another template can't be taken for
    // the one that was asked for.
    EXPECT_TRUE(u.frame->RichViewEdit1->toPlainText().isEmpty());

    // Two links go in and one comes out: the file: address must not reach the shell, the https:
    // one must.
    u.frame->openLink(QStringLiteral("file:///etc/passwd"));
    u.frame->openLink(QStringLiteral("https://example.org/"));
    EXPECT_EQ(u.shell.opened, QStringList{QStringLiteral("https://example.org/")});

    u.frame->RichViewEdit1->setPlainText(QStringLiteral("abc"));
    u.frame->RichViewEdit1->selectAll();
    // A word in the size box must not break the formatting; the selected text is expected at 10
    // points afterwards.
    u.frame->SizeBox->setEditText(QStringLiteral("много"));
    u.frame->applySize();
    QTextCursor c(u.frame->RichViewEdit1->document());
    // A cursor reports the format of the character before it, so position 1 reads the "a", which
    // lies inside the selection.
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().fontPointSize(), 10.0);
}

// The preview counts pages from 1 and repeats the current one in its label. The zoom box takes
// whole percentages from 10 to 500 and keeps the last good factor when given anything else.
TEST(ContractPreview, ZoomAndPages) {
    QTextDocument d;
    // Two hundred lines are there to overflow one page; with a single page, prevPage after
    // lastPage would have nowhere to go.
    QString many;
    for (int i = 0; i < 200; ++i)
        many += QStringLiteral("Строка договора %1\n").arg(i);
    d.setPlainText(many);
    vort::ScriptedMessages msgs;
    TContract_Preview p(d, msgs);
    ASSERT_GT(p.pageCount(), 1);
    EXPECT_EQ(p.PageLabel->text(), QStringLiteral("1 из %1").arg(p.pageCount()));
    p.lastPage();
    EXPECT_EQ(p.currentPage(), p.pageCount());
    p.prevPage();
    EXPECT_EQ(p.currentPage(), p.pageCount() - 1);
    p.firstPage();
    EXPECT_EQ(p.PageLabel->text(), QStringLiteral("1 из %1").arg(p.pageCount()));

    // The percent sign is optional: "75%" gives 0.75 and plain "150" gives 1.5.
    p.ZoomBox->setEditText(QStringLiteral("75%"));
    p.applyZoom();
    EXPECT_DOUBLE_EQ(p.zoomFactor(), 0.75);
    p.ZoomBox->setEditText(QStringLiteral("150"));
    p.applyZoom();
    EXPECT_DOUBLE_EQ(p.zoomFactor(), 1.5);
    // One value below the range, one above it and one that is no number. Each must leave the
    // factor at 1.5 and add one message, which makes the three counted below.
    for (const char* bad : {"5", "600", "abc"}) {
        p.ZoomBox->setEditText(QString::fromLatin1(bad));
        p.applyZoom();
        EXPECT_DOUBLE_EQ(p.zoomFactor(), 1.5) << bad;
    }
    ASSERT_EQ(msgs.shown.size(), 3);
    EXPECT_EQ(msgs.shown[0].caption, QStringLiteral("Scale"));
    EXPECT_EQ(msgs.shown[0].text, QStringLiteral("Please enter number from 10 to 500"));

    int asked = 0;
    // Replaces the real print dialog. Returning false stands for Cancel, so printClick must report
    // false, and the dialog must have been given the preview's own page count.
    p.printDialog = [&](QWidget*, QPrinter&, int pages) {
        EXPECT_EQ(pages, p.pageCount());
        ++asked;
        return false;
    };
    EXPECT_FALSE(p.printClick());
    EXPECT_EQ(asked, 1);
}

// The composer without a window as the document package drives it: the main window's boxes and
// total, the stored percentage, then the package's own number and end date, saved as DOCX.
TEST(ContractWiring, ContractCreateFillsFromTheMainWindow) {
    // No frame and no dialogs here: the wiring reads a fake main window, and the test works on the
    // returned composer's document directly.
    vort::test::TempDir home;
    TModuleSQL m{home.path()};
    TMainState state;
    state.setHome(home.path());
    state.document().setBaseName(home.file(QStringLiteral("Смета 7.sim")));
    TInWord words;
    vort::ScriptedMessages msgs;
    vort::RecordingShell shell;
    FakeDocumentWindow doc;
    doc.setPartyText(IDocumentWindow::Party::Customer, QStringLiteral("Петров, Тула"));
    doc.setPartyText(IDocumentWindow::Party::Object, QStringLiteral("Дача"));
    doc.setWorkName(QStringLiteral("Кровля"));
    doc.setTotalText(QStringLiteral("100 000,00"));
    doc.setDate(QDate(2024, 3, 7));
    TContractWiring::TPlaces p;
    p.doc = &doc;
    // The total reaches the wiring twice, as the text shown in the window and as this number, so
    // both have to be set for the same estimate.
    p.total = [] { return 100000.0L; };
    TContractWiring w(p, m, state, words, msgs, shell);
    // The percentage must be in the settings before ContractCreate, which fills the advance while
    // it builds the contract.
    storePercent(*TAppSettings::of(home.path()), 40);

    auto c = w.ContractCreate();
    EXPECT_TRUE(msgs.shown.isEmpty()) << "the default template was installed by the wiring";
    EXPECT_EQ(c->EditAvans, QStringLiteral("40500"));
    // ContractCreate leaves a bare "№" in the heading. Replacing just the first one puts the
    // number there and leaves other number signs in the text alone.
    vort::richtext::replaceFirst(c->document(), QStringLiteral("№"), QStringLiteral("№ 07032024-1"));
    // Taken after the number is in place, because this same string is compared with the saved file
    // at the end.
    const QString text = c->document().toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("ДОГОВОР ПОДРЯДА № 07032024-1\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("и Петров, именуемый")));
    EXPECT_TRUE(text.contains(QStringLiteral("Наименование работ: Кровля\nОбъект: Дача\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Начало работ: 7 Марта 2024г.\n")));
    EXPECT_FALSE(text.contains(QLatin1Char('[')));
    EXPECT_TRUE(text.contains(QStringLiteral("100 000,00 руб.")));
    // save returns the path it wrote to, and that path is what gets read back.
    const QString out = c->save(home.file(QStringLiteral("Договор.docx")));
    QTextDocument back;
    vort::richtext::loadFile(out, back);
    // The whole text has to survive the trip through DOCX. The strings are converted so that a
    // mismatch is printed readably.
    EXPECT_EQ(back.toPlainText().toStdString(), text.toStdString());
}

namespace {

// A contract template as another writer makes it: python-docx, with a page header and footer
// holding tokens, a heading, a numbered list, a bullet and a picture.
const char* kMakeTemplate = R"(
import sys, zlib, struct, docx
from docx.shared import Cm
def png(w, h):
    raw = b''.join(b'\x00' + bytes([200, 30, 30]) * w for _ in range(h))
    def chunk(t, d):
        c = struct.pack('>I', len(d)) + t + d
        return c + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
out = sys.argv[1]
open(out + '.png', 'wb').write(png(40, 20))
d = docx.Document()
d.sections[0].header.paragraphs[0].text = 'Шапка [объект]'
d.sections[0].footer.paragraphs[0].text = 'Подвал [дата]'
d.add_heading('Договор подряда', level=1)
d.add_paragraph('Объект [объект].')
d.add_paragraph('Первый пункт', style='List Number')
d.add_paragraph('Второй пункт', style='List Number')
d.add_paragraph('Пометка', style='List Bullet')
d.add_picture(out + '.png', width=Cm(4))
d.save(out)
)";

// What python-docx reads in a DOCX: header, footer, headings, paragraphs, pictures, one a line.
const char* kReadDocx = R"(
import sys, docx
d = docx.Document(sys.argv[1])
s = d.sections[0]
print('HEADER:' + ' | '.join(p.text for p in s.header.paragraphs if p.text))
print('FOOTER:' + ' | '.join(p.text for p in s.footer.paragraphs if p.text))
for p in d.paragraphs:
    if p.style.name.lower().startswith('heading'):
        print('HEADING:' + p.style.name + ':' + p.text)
    print('P:' + p.text.replace('\t', ' '))
print('PICTURES:%d' % len(d.inline_shapes))
)";

// Runs a program to its end and returns what it printed. Arguments go as a list with no shell
// between, so Cyrillic names and spaces need no quoting. The checks are EXPECT because gtest's
// ASSERT can't be used in a function that returns a value; after a failure the caller still gets
// whatever output there was.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // Allows three minutes, since a first LibreOffice start with a new profile can be slow.
    EXPECT_TRUE(p.waitForFinished(180000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << " " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// LibreOffice converts a file into the format of ext in dir; the converted file's path.
QString convert(const QString& file, const QString& ext, const QString& dir) {
    // If soffice is missing, the failure is recorded here with its reason and the code goes on, so
    // the run below fails as well.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    EXPECT_FALSE(soffice.isEmpty()) << "LibreOffice (soffice) is needed: scripts/deps.sh installs it";
    QDir().mkpath(dir);
    // A profile of its own keeps the conversion apart from the user's settings and from a
    // LibreOffice that is already open.
    run(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir + QStringLiteral("/profile"),
                  QStringLiteral("--headless"), QStringLiteral("--convert-to"), ext, QStringLiteral("--outdir"), dir, file});
    // The result is named after the source with the new extension, so "Договор.rtf" gives
    // "Договор.docx" in dir. The path is worked out, not checked; a caller must see for itself
    // that the file exists.
    return dir + QLatin1Char('/') + QFileInfo(file).completeBaseName() + QLatin1Char('.') + ext;
}

// The DOCX as python-docx reads it (an RTF first through LibreOffice).
QString outsideView(const QString& file, const QString& work) {
    const QString docx =
        file.endsWith(QStringLiteral(".rtf")) ? convert(file, QStringLiteral("docx"), work) : file;
    // With -c, the first argument after the script becomes sys.argv[1], which is where the script
    // looks for the DOCX.
    return run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kReadDocx), docx});
}

// Looks for single lines in the script's output, so additional paragraphs do no harm. The caller
// gives the header and footer, because they hold tokens in a template and values in a contract.
void expectKept(const QString& view, const QString& header, const QString& footer) {
    EXPECT_TRUE(view.contains(QStringLiteral("HEADER:") + header)) << view.toStdString();
    EXPECT_TRUE(view.contains(QStringLiteral("FOOTER:") + footer)) << view.toStdString();
    EXPECT_TRUE(view.contains(QStringLiteral("HEADING:Heading 1:Договор подряда"))) << view.toStdString();
    // python-docx leaves automatic numbering out of a paragraph's text. Finding "1." and the
    // bullet here means the markers were written as text; the script turns the tab after them into
    // a space.
    EXPECT_TRUE(view.contains(QStringLiteral("P:1. Первый пункт"))) << view.toStdString();
    EXPECT_TRUE(view.contains(QStringLiteral("P:2. Второй пункт"))) << view.toStdString();
    EXPECT_TRUE(view.contains(QStringLiteral("P:• Пометка"))) << view.toStdString();
    EXPECT_TRUE(view.contains(QStringLiteral("PICTURES:1"))) << view.toStdString();
}

} // namespace

// A firm's own template (made by python-docx, and its LibreOffice RTF) keeps its header and
// footer (their tokens filled), list numbers and bullet, picture and heading through loading,
// composing, saving as DOCX and RTF, and "Сохранить шаблон".
TEST(ContractFrame, ForeignTemplateKeepsHeaderFooterListsPictureAndHeading) {
    // Each pass takes one template through load, compose, save in both formats, PDF and template
    // save, and reads the results with programs that share no code with the editor.
    Ui u;
    QDir().mkpath(QFileInfo(u.state.document().baseName()).path());
    const QString made = u.home.file(QStringLiteral("чужой/шаблон.docx"));
    QDir().mkpath(QFileInfo(made).path());
    run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kMakeTemplate), made});
    const QString rtf = convert(made, QStringLiteral("rtf"), u.home.file(QStringLiteral("чужой")));
    // convert returns a path even when nothing was produced, so the file is checked before the
    // loop depends on it.
    ASSERT_TRUE(QFileInfo::exists(rtf));
    int round = 0;
    for (const QString& tpl : {made, rtf}) {
        SCOPED_TRACE(tpl.toStdString());
        // A fresh folder for each pass, "проверка1" and then "проверка2", so the second pass can't
        // read a file left by the first.
        const QString work = u.home.file(QStringLiteral("проверка") + QString::number(++round));
        u.openAnswer = tpl;
        u.frame->SpeedButton1Click();
        ASSERT_TRUE(u.msgs.shown.isEmpty()) << u.msgs.lastText().toStdString();

        u.frame->btnEditClick();
        u.frame->btnSaveClick();  // "Договор" with the template's extension
        ASSERT_FALSE(u.proposed.isEmpty());
        const QString saved = u.proposed.last();
        // The frame saved in the template's format, so the other one is chosen here: a .docx
        // contract gets an .rtf twin, and the reverse.
        const QString other = work + (saved.endsWith(QStringLiteral(".rtf")) ? QStringLiteral("/Договор.docx")
                                                                               : QStringLiteral("/Договор.rtf"));
        QDir().mkpath(work);
        vort::richtext::saveFile(*u.frame->RichViewEdit1->document(), other);
        // The PDF shows the header and footer too.
        const QString pdf = work + QStringLiteral("/Договор.pdf");
        vort::richtext::writePdf(*u.frame->RichViewEdit1->document(), pdf);
        const QString pdfText = vort::test::pdfText(pdf);
        // The header's [объект] became "Квартира" and the footer's [дата] became 05.03.2024, so
        // tokens are filled outside the body too.
        EXPECT_TRUE(pdfText.contains(QStringLiteral("Шапка Квартира"))) << pdfText.toStdString();
        EXPECT_TRUE(pdfText.contains(QStringLiteral("Подвал 05.03.2024"))) << pdfText.toStdString();
        EXPECT_TRUE(pdfText.contains(QStringLiteral("Договор подряда")));
        for (const QString& contract : {saved, other}) {
            SCOPED_TRACE(contract.toStdString());
            // The converted copy goes to "lo", apart from the contracts, because an RTF turned
            // into DOCX would otherwise land on the DOCX of the same name.
            expectKept(outsideView(contract, work + QStringLiteral("/lo")), QStringLiteral("Шапка Квартира"),
                       QStringLiteral("Подвал 05.03.2024"));
        }

        // The template itself, changed and saved over the user's file, keeps them too.
        u.frame->btnLoadShablonClick();
        // Appending at the very end keeps the change away from the heading, lists and picture that
        // are checked below.
        QTextCursor end = u.frame->RichViewEdit1->textCursor();
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral(" Изм."));
        u.frame->btnSaveShablonClick();
        // Everything in this template can be carried by the editor, so saving must not ask
        // anything.
        EXPECT_TRUE(u.msgs.shown.isEmpty()) << u.msgs.lastText().toStdString();
        // The tokens must be back in brackets: values filled in while composing may not find their
        // way into the template.
        expectKept(outsideView(tpl, work + QStringLiteral("/tpl")), QStringLiteral("Шапка [объект]"),
                   QStringLiteral("Подвал [дата]"));
    }
}

// A template holding what the editor cannot carry (a footnote) is not written over without asking.
TEST(ContractFrame, TemplateSaveAsksBeforeDroppingWhatItCannotCarry) {
    Ui u;
    QTextDocument d;
    d.setPlainText(QStringLiteral("Договор с [заказчик]"));
    QByteArray rtf = vort::richtext::writeRtf(d);
    // The footnote goes in before the last closing brace, so it lies inside the RTF's outer group
    // and the file stays well formed.
    rtf.insert(rtf.lastIndexOf('}'), "{\\footnote \\pard Сноска\\par}");
    const QString path = u.home.file(QStringLiteral("сноска.rtf"));
    vort::fileutil::writeAtomic(path, rtf);
    u.openAnswer = path;
    u.frame->SpeedButton1Click();
    u.frame->RichViewEdit1->textCursor().insertText(QStringLiteral("Изм. "));
    u.msgs.answers = {vort::Answer::No};
    u.frame->btnSaveShablonClick();
    ASSERT_EQ(u.msgs.shown.size(), 1);
    EXPECT_EQ(u.msgs.shown[0].caption, QStringLiteral("Сохранить шаблон"));
    // After No the file must equal the original bytes, footnote included. The edit stays in the
    // editor, so the same button can be pressed again below.
    EXPECT_EQ(vort::fileutil::readAll(path), rtf);
    u.msgs.answers = {vort::Answer::Yes};
    u.frame->btnSaveShablonClick();
    // After Yes the save goes through to the same path, as an .rtf name is kept.
    EXPECT_NE(vort::fileutil::readAll(path), rtf);
}
