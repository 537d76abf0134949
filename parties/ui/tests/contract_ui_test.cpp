// The contract composer's frame and its preview, driven as the user does, with the names the
// program proposes in its dialogs.
#include "Contract.h"
#include "Contract_Preview_frame.h"
#include "Contract_frame.h"
#include "ContractWiring.h"
#include "InWord.h"
#include "MainState.h"
#include "ModuleSQL_m.h"
#include "RichText.h"
#include "TestSupport.h"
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

#include <gtest/gtest.h>

using namespace vort::contract;

namespace {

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

    Ui() {
        state.HomeDir = home.path();
        state.DocBaseName = home.file(QStringLiteral("Документы/Иванов/Смета 1.sim"));
        TContractEnv env{m, state, words, msgs, shell, [] {
                             TContractInputs in;
                             in.date = QDate(2024, 3, 5);
                             in.total = 1000;
                             in.objectBox = QStringLiteral("Квартира");
                             return in;
                         },
                         {}};
        env.dialogs.saveFile = [this](QWidget*, const QString&, const QString& start, const QString&, const QString&) {
            proposed << start;
            return start;  // OK on the program's own proposal
        };
        env.dialogs.openFile = [this](QWidget*, const QString&, const QString&, const QString&) { return openAnswer; };
        installDefaultTemplate(home.path());
        frame = std::make_unique<TContract>(env);
        frame->ComboBoxZakaz->setEditText(QStringLiteral("Иванов, Москва"));
    }
};

} // namespace

TEST(ContractFrame, EnterComposeAndSaveWithTheProposedNames) {
    Ui u;
    u.frame->FrameEnter();
    TContract& f = *u.frame;
    EXPECT_TRUE(u.msgs.shown.isEmpty());
    EXPECT_TRUE(f.RichViewEdit1->toPlainText().contains(QStringLiteral("[заказчик]")));
    EXPECT_FALSE(f.btnSave->isEnabled());
    EXPECT_FALSE(f.btnSaveShablon->isEnabled());
    EXPECT_EQ(f.Edit6->text(), QStringLiteral("1000,00"));
    EXPECT_EQ(f.EditAvans->text(), QStringLiteral("300"));
    EXPECT_EQ(f.EditOstatok->text(), QStringLiteral("700,00"));

    f.RichViewEdit1->textCursor().insertText(QStringLiteral("x"));
    EXPECT_TRUE(f.btnSaveShablon->isEnabled()) << "an edit of the template itself";
    f.btnLoadShablonClick();
    EXPECT_FALSE(f.btnSaveShablon->isEnabled());

    f.btnEditClick();
    const QString text = f.RichViewEdit1->toPlainText();
    // The shipped template: no customer row and no end date leave no token and no empty line.
    EXPECT_TRUE(text.contains(QStringLiteral("и Иванов, именуемый"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("5 Марта 2024г.")));
    EXPECT_FALSE(text.contains(QLatin1Char('[')));
    EXPECT_FALSE(text.contains(QStringLiteral("Окончание работ")));
    EXPECT_TRUE(f.btnSave->isEnabled());
    f.RichViewEdit1->textCursor().insertText(QStringLiteral("y"));
    EXPECT_FALSE(f.btnSaveShablon->isEnabled()) << "edits of a contract are not template edits";

    f.btnSaveClick();
    const QString folder = QFileInfo(u.state.DocBaseName).absolutePath();
    ASSERT_EQ(u.proposed.size(), 1);
    EXPECT_EQ(u.proposed[0], folder + QStringLiteral("/Договор.docx"));
    EXPECT_EQ(vort::richtext::sniff(vort::fileutil::readAll(u.proposed[0])), vort::richtext::Format::Docx);
    EXPECT_FALSE(f.btnSave->isEnabled());

    // The PDF is drawn straight from the editor; a user's RTF of that name stays as it was.
    vort::fileutil::writeAtomic(folder + QStringLiteral("/Договор.rtf"), "{\\rtf1 mine}");
    f.btnPDFClick();
    EXPECT_EQ(u.proposed.last(), folder + QStringLiteral("/Договор.pdf"));
    EXPECT_EQ(u.shell.opened, QStringList{folder + QStringLiteral("/Договор.pdf")});
    EXPECT_EQ(vort::fileutil::readAll(folder + QStringLiteral("/Договор.rtf")), QByteArray("{\\rtf1 mine}"));

    f.SpinEditAvans->setValue(40);
    f.btnCloseClick();
    EXPECT_EQ(double(storedPercent(u.home.path())), 40.0);
}

// Templates are written in the format of their name: an RTF stays RTF, an old .doc (here RTF
// inside) moves to .docx beside it and the setting follows.
TEST(ContractFrame, TemplateSaveKeepsItsFormat) {
    Ui u;
    QTextDocument d;
    d.setPlainText(QStringLiteral("Договор с [заказчик]"));
    for (const char* name : {"шаблон.rtf", "старый.doc"}) {
        SCOPED_TRACE(name);
        const QString path = u.home.file(QString::fromUtf8(name));
        vort::fileutil::writeAtomic(path, vort::richtext::writeRtf(d));
        u.openAnswer = path;
        u.frame->SpeedButton1Click();
        EXPECT_EQ(templatePath(u.home.path()), path);
        ASSERT_EQ(u.frame->RichViewEdit1->toPlainText(), QStringLiteral("Договор с [заказчик]"));
        u.frame->RichViewEdit1->textCursor().insertText(QStringLiteral("Изм. "));
        u.frame->btnSaveShablonClick();
        const QString written = writableName(path);
        EXPECT_EQ(templatePath(u.home.path()), written);
        EXPECT_EQ(vort::richtext::sniff(vort::fileutil::readAll(written)),
                  written.endsWith(QStringLiteral(".rtf")) ? vort::richtext::Format::Rtf : vort::richtext::Format::Docx);
        EXPECT_TRUE(u.state.BasesChanged);
        u.frame->btnEditClick();
        u.frame->btnSaveClick();
        EXPECT_TRUE(u.proposed.last().endsWith(QStringLiteral("/Договор.") + QFileInfo(written).suffix()));
    }
}

TEST(ContractFrame, LoadFailureLinksAndSizes) {
    Ui u;
    u.openAnswer = u.home.file(QStringLiteral("нет.docx"));
    u.frame->SpeedButton1Click();
    ASSERT_EQ(u.msgs.shown.size(), 1);
    EXPECT_EQ(u.msgs.shown[0].caption, loadFailedCaption());
    EXPECT_TRUE(u.frame->RichViewEdit1->toPlainText().isEmpty());

    u.frame->openLink(QStringLiteral("file:///etc/passwd"));
    u.frame->openLink(QStringLiteral("https://example.org/"));
    EXPECT_EQ(u.shell.opened, QStringList{QStringLiteral("https://example.org/")});

    u.frame->RichViewEdit1->setPlainText(QStringLiteral("abc"));
    u.frame->RichViewEdit1->selectAll();
    u.frame->SizeBox->setEditText(QStringLiteral("много"));
    u.frame->applySize();
    QTextCursor c(u.frame->RichViewEdit1->document());
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().fontPointSize(), 10.0);
}

TEST(ContractPreview, ZoomAndPages) {
    QTextDocument d;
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

    p.ZoomBox->setEditText(QStringLiteral("75%"));
    p.applyZoom();
    EXPECT_DOUBLE_EQ(p.zoomFactor(), 0.75);
    p.ZoomBox->setEditText(QStringLiteral("150"));
    p.applyZoom();
    EXPECT_DOUBLE_EQ(p.zoomFactor(), 1.5);
    for (const char* bad : {"5", "600", "abc"}) {
        p.ZoomBox->setEditText(QString::fromLatin1(bad));
        p.applyZoom();
        EXPECT_DOUBLE_EQ(p.zoomFactor(), 1.5) << bad;
    }
    ASSERT_EQ(msgs.shown.size(), 3);
    EXPECT_EQ(msgs.shown[0].caption, QStringLiteral("Scale"));
    EXPECT_EQ(msgs.shown[0].text, QStringLiteral("Please enter number from 10 to 500"));

    int asked = 0;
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
    vort::test::TempDir home;
    TModuleSQL m{home.path()};
    TMainState state;
    state.HomeDir = home.path();
    state.DocBaseName = home.file(QStringLiteral("Смета 7.sim"));
    TInWord words;
    vort::ScriptedMessages msgs;
    vort::RecordingShell shell;
    QComboBox zakaz, object, podryad;
    for (QComboBox* b : {&zakaz, &object, &podryad})
        b->setEditable(true);
    zakaz.setEditText(QStringLiteral("Петров, Тула"));
    object.setEditText(QStringLiteral("Дача"));
    QLineEdit work(QStringLiteral("Кровля")), total(QStringLiteral("100 000,00"));
    QDateEdit date(QDate(2024, 3, 7));
    TContractWiring::TPlaces p;
    p.ComboBoxZakaz = &zakaz;
    p.ComboBoxObject = &object;
    p.ComboBoxPodryad = &podryad;
    p.EditNameWork = &work;
    p.Edit5 = &total;
    p.DateEdit = &date;
    p.total = [] { return 100000.0L; };
    TContractWiring w(p, m, state, words, msgs, shell);
    storePercent(home.path(), 40);

    auto c = w.ContractCreate();
    EXPECT_TRUE(msgs.shown.isEmpty()) << "the default template was installed by the wiring";
    EXPECT_EQ(c->EditAvans, QStringLiteral("40500"));
    vort::richtext::replaceFirst(c->document(), QStringLiteral("№"), QStringLiteral("№ 07032024-1"));
    const QString text = c->document().toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("ДОГОВОР ПОДРЯДА № 07032024-1\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("и Петров, именуемый")));
    EXPECT_TRUE(text.contains(QStringLiteral("Наименование работ: Кровля\nОбъект: Дача\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Начало работ: 7 Марта 2024г.\n")));
    EXPECT_FALSE(text.contains(QLatin1Char('[')));
    EXPECT_TRUE(text.contains(QStringLiteral("100 000,00 руб.")));
    const QString out = c->save(home.file(QStringLiteral("Договор.docx")));
    QTextDocument back;
    vort::richtext::loadFile(out, back);
    EXPECT_EQ(back.toPlainText().toStdString(), text.toStdString());
}
