/*
 * Tests the main window's view handling and several of its commands: the plugin, support contacts,
 * act request and help. The view tests build a small window, hand its widgets to TMainViews as
 * parts and count the calls that come back through hooks. The command tests give TMainCommands
 * scripted messages and a recording shell, so each click can be judged by what was shown and what
 * was opened. Files live in temporary homes, and the plugin tests sign the library with keys
 * generated on the spot.
 */
#include "app/frames/ActRequest.h"
#include "platform/ui/Dynamic_Form_f.h"
#include "workbook/ui/FCustomPreview_f.h"
#include "platform/FileUtil.h"
#include "workbook/Workbook.h"
#include "dbstore/IniFile.h"
#include "dbstore/MainState.h"
#include "app/frames/MainViews.h"
#include "app/frames/PluginCheck.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"
#include "platform/TrustKeys.h"
#include "app/frames/ViewState.h"

#include <QAction>
#include <QDir>
#include <QToolButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <optional>
#include <vector>
#include <openssl/evp.h>
#include <openssl/pem.h>

using namespace vort::frames;

namespace {

// A main window laid out as the program's: Panel6 with the page control above the rates part.
class ViewsFixture : public ::testing::Test {
protected:
    // The window is laid out and shown before the views are created, because the heights checked
    // later are real splitter sizes that need a finished layout.
    void SetUp() override {
        state.setHome(home.path());
        auto* central = new QWidget;
        auto* lay = new QVBoxLayout(central);
        // Without margins the splitter fills the central widget, so client() is also the height
        // that the splitter has to share out.
        lay->setContentsMargins(0, 0, 0, 0);
        splitter = new QSplitter(Qt::Vertical);
        panel6 = new QWidget;
        auto* p6 = new QVBoxLayout(panel6);
        pages = new QTabWidget;
        // The order of the tabs has to match the page constants that the tests pass to
        // setCurrentIndex.
        for (const char* t : {"Новый документ", "Для бригады", "Дополнительно", "КС-2"})
            pages->addTab(new QWidget, QString::fromUtf8(t));
        p6->addWidget(pages);
        doc = new QTableWidget(10, 5);
        splitter->addWidget(panel6);
        splitter->addWidget(doc);
        lay->addWidget(splitter);
        mw.setCentralWidget(central);
        mw.resize(1200, 900);
        mw.show();

        parts.window = &mw;
        parts.Panel6 = panel6;
        parts.AdvSplitter3 = splitter;
        parts.PageControl1 = pages;
        parts.Edit4 = &edit4;
        parts.Edit6 = &edit6;
        parts.EditSumBrig = &sumBrig;
        parts.LabelEdit6 = &label6;
        parts.StringGridDoc = doc;
        parts.PopViewUser = &user;
        parts.PopViewSmeta = &smeta;
        parts.PopViewPrice = &price;
        parts.rowTools = {&tool};
        // The hooks stand in for the rest of the program: three count their calls, and
        // templateItem returns the member's value at the time of the call.
        hooks.recalcTotals = [this] { ++recalcs; };
        hooks.writeWorkingBase = [this] { ++workingBaseWrites; };
        hooks.rebuildKoefPanel = [this] { ++koefRebuilds; };
        hooks.templateItem = [this] { return templateItem; };
        // Created last, from the filled parts and hooks.
        views = std::make_unique<TMainViews>(parts, hooks, state);
    }
    int client() const { return mw.centralWidget()->height(); }

    // The views are declared last and so destroyed first, while the widgets, actions and state
    // they point at still exist.
    vort::test::TempDir home;
    TMainState state;
    QMainWindow mw;
    QSplitter* splitter = nullptr;
    QWidget* panel6 = nullptr;
    QTabWidget* pages = nullptr;
    QTableWidget* doc = nullptr;
    QLineEdit edit4, edit6, sumBrig;
    QLabel label6;
    QAction user{"Пользовательский"}, smeta{"Смета максимум"}, price{"Расценки максимум"}, tool{"Удалить"};
    TMainViewParts parts;
    TMainViewHooks hooks;
    int recalcs = 0, workingBaseWrites = 0, koefRebuilds = 0, templateItem = 0;
    std::unique_ptr<TMainViews> views;
};

} // namespace

TEST_F(ViewsFixture, ViewModesSetTheUpperPart) {
    views->PopViewSmetaClick();
    // The estimate view leaves 55 pixels of the client height for the lower part.
    EXPECT_EQ(views->panel6Height(), client() - 55);
    EXPECT_TRUE(smeta.isChecked());
    views->PopViewPriceClick();
    EXPECT_EQ(views->panel6Height(), 64);
    EXPECT_TRUE(price.isChecked());
    // The view actions exclude each other although they are in no group here, so the views clear
    // the other check marks themselves.
    EXPECT_FALSE(smeta.isChecked());
    views->PopViewUserClick();
    // With no height stored yet the user view takes half the client height less 50; in a client
    // height of 900 that would be 400.
    EXPECT_EQ(views->panel6Height(), client() / 2 - 50);

    // Moving the splitter in the user view stores the height, which the user view then keeps.
    views->setPanel6Height(300);
    views->AdvSplitter3Moved();
    views->PopViewSmetaClick();
    // The upper part now stands at client() - 55. If this call stored that height, the user view
    // below would not come back to 300.
    views->AdvSplitter3Moved();  // not the user view: nothing stored
    views->PopViewUserClick();
    EXPECT_EQ(views->panel6Height(), 300);
}

TEST_F(ViewsFixture, PageSwitchSetsHeightsLabelsAndTools) {
    // Set before the switch, because the brigade page copies this total into its own field.
    edit6.setText("1 234,50");
    pages->setCurrentIndex(PageBrigade);
    EXPECT_TRUE(state.document().isLoading());
    EXPECT_EQ(label6.text(), QStringLiteral("Стоимость для заказчика"));
    EXPECT_EQ(sumBrig.text(), QStringLiteral("1 234,50"));
    // The row tools work on the estimate only, so leaving that page disables them and coming back
    // enables them.
    EXPECT_FALSE(tool.isEnabled());
    pages->setCurrentIndex(PageExtras);
    EXPECT_EQ(views->panel6Height(), 575);
    pages->setCurrentIndex(PageKS2);
    EXPECT_EQ(views->panel6Height(), 505);
    // The working base is written once, on entering the KS-2 page; the two switches before it must
    // not add to the count.
    EXPECT_EQ(workingBaseWrites, 1);
    pages->setCurrentIndex(PageEstimate);
    EXPECT_EQ(label6.text(), QStringLiteral("Стоимость работ"));
    EXPECT_TRUE(tool.isEnabled());
    // Only the return to the estimate recalculates the totals; the three earlier switches leave
    // the count at zero.
    EXPECT_EQ(recalcs, 1);
    // No splitter move was stored in this test, so the default user height applies again after the
    // fixed heights of the other pages.
    EXPECT_EQ(views->panel6Height(), client() / 2 - 50);
}

TEST_F(ViewsFixture, ThemeChangeLoadsTheSheetOnceAndColoursTheTotals) {
    // The views read the sheets from the home's Themes folder, so the files have to be there
    // before the first choice.
    installThemes(home.path());
    // The caption carries the menu's & mark, as an action's text can; the name that is kept has
    // none.
    EXPECT_TRUE(views->MAmethystKamriClick(QStringLiteral("&Charcoal Dark Slate")));
    EXPECT_EQ(views->activeTheme(), QStringLiteral("Charcoal Dark Slate"));
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    EXPECT_TRUE(edit4.styleSheet().contains(QStringLiteral("rgb(22, 28, 35)")));
    EXPECT_EQ(koefRebuilds, 1);
    // The active theme again: nothing changes, not even the colours.
    edit4.setStyleSheet(QString());
    // Choosing the active theme still returns true. The colours were wiped just before, so a sheet
    // that stays empty proves that nothing was applied again.
    EXPECT_TRUE(views->MAmethystKamriClick(QStringLiteral("Charcoal Dark Slate")));
    EXPECT_TRUE(edit4.styleSheet().isEmpty());
    EXPECT_EQ(koefRebuilds, 1);
    // A theme whose file is missing leaves the active one.
    QFile::remove(home.path() + "/Themes/Sky.qss");
    // A missing file gives false, and the active name must not change before the sheet has been
    // read.
    EXPECT_FALSE(views->MAmethystKamriClick(QStringLiteral("Sky")));
    EXPECT_EQ(views->activeTheme(), QStringLiteral("Charcoal Dark Slate"));
    EXPECT_TRUE(views->MAmethystKamriClick(QStringLiteral("Windows")));
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    // The choice is also written to the store, read here through a separate connection.
    EXPECT_EQ(TSQLiteIniFile(home.path() + "/IniFile.db").ReadString("View", "Theme", ""), QStringLiteral("Windows"));
}

TEST_F(ViewsFixture, FontSizeSetsRowHeights) {
    state.viewOptions().setTableFontSize(12);
    views->SetFontSizeTable();
    // New rows get 26 pixels at font size 12, while the existing row 0 is set to 21 on its own, so
    // the default and the actual height are checked separately.
    EXPECT_EQ(doc->verticalHeader()->defaultSectionSize(), 26);
    EXPECT_EQ(doc->rowHeight(0), 21);
    EXPECT_TRUE(doc->isRowHidden(1));
    // Row 1 is hidden while the template item is 0 and shown for item 3. The hook reads this
    // member, so changing it and calling SetFontSizeTable again is enough.
    templateItem = 3;
    views->SetFontSizeTable();
    EXPECT_FALSE(doc->isRowHidden(1));
    EXPECT_EQ(doc->font().pointSize(), 12);
}

namespace {

// Owns a freshly generated Ed25519 key pair. Two signers are two unrelated keys, which is how the
// tests get a well-formed signature from the wrong key.
struct Signer {
    Signer() {
        EVP_PKEY_CTX* c = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(c);
        // Allocates the key into the member, which starts as null so that OpenSSL creates a new
        // object; the destructor frees it.
        EVP_PKEY_keygen(c, &key);
        EVP_PKEY_CTX_free(c);
    }
    ~Signer() { EVP_PKEY_free(key); }
    QString publicPem() const {
        BIO* b = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(b, key);
        char* p = nullptr;
        // The pointer leads into the BIO's own memory, so the text has to be copied before
        // BIO_free.
        const long n = BIO_get_mem_data(b, &p);
        QString s = QString::fromLatin1(p, n);
        BIO_free(b);
        return s;
    }
    QByteArray sign(const QByteArray& data) const {
        EVP_MD_CTX* c = EVP_MD_CTX_new();
        // Ed25519 hashes internally, so the digest argument has to be null, and the data is signed
        // in one call instead of through updates.
        EVP_DigestSignInit(c, nullptr, nullptr, nullptr, key);
        size_t len = 0;
        // A null output buffer only asks for the size, which is 64 bytes for Ed25519; the second
        // call fills the buffer.
        EVP_DigestSign(c, nullptr, &len, reinterpret_cast<const unsigned char*>(data.constData()), data.size());
        QByteArray sig(int(len), 0);
        EVP_DigestSign(c, reinterpret_cast<unsigned char*>(sig.data()), &len,
                       reinterpret_cast<const unsigned char*>(data.constData()), data.size());
        EVP_MD_CTX_free(c);
        return sig;
    }
    EVP_PKEY* key = nullptr;
};

// Returns empty bytes when the library cannot be read, so callers assert that the result is not
// empty before they use it.
QByteArray testPluginBytes() {
    QFile f(QStringLiteral(VIEWS_TEST_PLUGIN));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Four clicks in order: the download is declined, then accepted with a signature from the wrong
// key, then accepted with the right one, and at last the library is already there. Each step
// relies on the files the step before it left or did not leave.
TEST(Plugin, DownloadIsLoadedOnlyWithAValidSignature) {
    vort::test::TempDir home;
    TMainState state;
    state.setHome(home.path());
    vort::ScriptedMessages msg;
    vort::RecordingShell shell;
    int calls = 0;
    Signer signer, other;
    const QByteArray lib = testPluginBytes();
    ASSERT_FALSE(lib.isEmpty());
    // httpGet captures this by reference, so assigning it later changes what the next download is
    // served.
    QByteArray servedSig = other.sign(lib);
    TMainCommands cmd;
    cmd.state = &state;
    cmd.messages = &msg;
    cmd.shell = &shell;
    // The counter is what the plugin is given as the application, and it goes up by one for each
    // successful run.
    cmd.application = &calls;
    // One function serves both requests, telling the signature from the library by the ".sig"
    // ending.
    cmd.httpGet = [&](const QString& path, QByteArray& body, const auto&) {
        body = path.endsWith(QStringLiteral(".sig")) ? servedSig : lib;
        return true;
    };
    // The key as installed with the program (a folder of the test's own stands for it); the
    // settings store's one (which a restored archive brings) names the other signer and is not taken.
    vort::test::TempDir installed;
    const vort::trustkeys::TestFolders trust({installed.path()});
    {
        // The block closes the key file and the store before the first click, so what was written
        // is on disk when it is read.
        QFile key(installed.path() + "/plugin.pem");
        ASSERT_TRUE(key.open(QIODevice::WriteOnly));
        key.write(signer.publicPem().toLatin1());
        TSQLiteIniFile ini(home.path() + "/IniFile.db");
        ini.WriteString("Param", "PluginPublicKey", other.publicPem());
    }

    msg.answers = {vort::Answer::No};
    cmd.NSfigureClick();
    // Declining leaves the question as the only message; nothing is downloaded and no error
    // follows.
    EXPECT_EQ(msg.shown.size(), 1);
    EXPECT_EQ(msg.shown[0].caption, QStringLiteral("Плагин не установлен"));

    msg.answers = {vort::Answer::Yes};
    cmd.NSfigureClick();  // signed by another key: refused
    EXPECT_EQ(msg.shown.last().icon, vort::Icon::Error);
    EXPECT_TRUE(msg.lastText().startsWith(QStringLiteral("Не удалось загрузить библиотеку")));
    // A refused download must leave no file behind, or the next click would take it for an
    // installed plugin and not offer the download again.
    EXPECT_FALSE(QFile::exists(pluginPath(home.path())));
    EXPECT_EQ(calls, 0);

    servedSig = signer.sign(lib);
    msg.answers = {vort::Answer::Yes};
    // Taken before the click, so the count afterwards covers this click and the silent one after
    // it.
    const auto before = msg.shown.size();
    cmd.NSfigureClick();
    EXPECT_TRUE(QFile::exists(pluginPath(home.path())));
    // The signature stays beside the library for the checks at every later load.
    EXPECT_EQ(vort::fileutil::readAll(pluginSignaturePath(home.path())), servedSig);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(msg.shown.size(), before + 1);  // only the question
    cmd.NSfigureClick();  // present now: loaded without a question
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(msg.shown.size(), before + 1);
}

// One cmd goes through both passes: first with an empty store, then with the contacts written to
// it. This also shows that the values are read at each click and not kept from the first pass.
TEST(SupportContacts, NotSetSaysSoAndOpensNothingSetOpensThem) {
    vort::test::TempDir home;
    TMainState state;
    state.setHome(home.path());
    vort::ScriptedMessages msg;
    vort::RecordingShell shell;
    TMainCommands cmd;
    cmd.state = &state;
    cmd.messages = &msg;
    cmd.shell = &shell;
    int asked = 0;
    // Counts the call and then returns true through the comma operator. The count has to stay 0,
    // since there is nothing to ask about an address that is not set.
    cmd.queryBox = [&](const QString&, const QString&, QString&) { return ++asked, true; };
    cmd.MWebClick();
    EXPECT_EQ(msg.lastText(), "Адрес web-страницы программы не задан в настройках");
    cmd.MEmailClick();
    EXPECT_EQ(msg.lastText(), "Адрес электронной почты поддержки не задан в настройках");
    cmd.MPhoneClick();
    EXPECT_EQ(msg.lastText(), "Номер телефона поддержки не задан в настройках");
    EXPECT_TRUE(shell.opened.isEmpty());
    EXPECT_EQ(asked, 0);
    {
        // The block closes the store before the clicks that read from it.
        TSQLiteIniFile ini(home.path() + "/IniFile.db");
        ini.WriteString("Param", "WebPage", "https://smeta.example.net");
        ini.WriteString("Param", "SupportEmail", "help@example.net");
        ini.WriteString("Param", "SupportPhone", "+7 (900) 111-22-33");
        ini.WriteString("Param", "SupportPhoneDigits", "tel:+79001112233");
    }
    const auto shown = msg.shown.size();
    cmd.MWebClick();
    cmd.MEmailClick();
    cmd.MPhoneClick();
    EXPECT_EQ(msg.shown.size(), shown);
    ASSERT_EQ(shell.opened.size(), 3);
    EXPECT_EQ(shell.opened[0], "https://smeta.example.net");
    // Only the beginning is compared, because the subject's text follows it.
    EXPECT_TRUE(shell.opened[1].startsWith("mailto:help@example.net?subject="));
    // The dialled value comes from SupportPhoneDigits, not from the readable number with spaces
    // and brackets.
    EXPECT_EQ(shell.opened[2], "tel:+79001112233");
}

// Puts the library straight into the home, so no download takes place and only the check at load
// decides. Each row but the last breaks one condition, and the last meets them all.
TEST(Plugin, APresentLibraryRunsOnlyWithItsValidSignatureAndTheKey) {
    Signer signer, other;
    const QByteArray lib = testPluginBytes();
    ASSERT_FALSE(lib.isEmpty());
    QByteArray tampered = lib;
    // Flips the lowest bit of the middle byte. The size stays the same, so only a check over the
    // content can notice it.
    tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x01);
    struct Case {
        const char* what;
        QByteArray library;
        std::optional<QByteArray> signature;  // none: no signature file
        bool withKey;
        bool runs;
    };
    // An empty signature is not the same as none: it writes a file of zero bytes, while nullopt
    // writes no file at all.
    const std::vector<Case> cases{
        {"no signature file", lib, std::nullopt, true, false},
        {"signed by another key", lib, other.sign(lib), true, false},
        {"library changed after signing", tampered, signer.sign(lib), true, false},
        {"empty signature", lib, QByteArray(), true, false},
        {"no key set", lib, signer.sign(lib), false, false},
        {"valid signature", lib, signer.sign(lib), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own home and key folder, so no file from an earlier row can affect a
        // later one.
        vort::test::TempDir home;
        TMainState state;
        state.setHome(home.path());
        vort::fileutil::writeAtomic(pluginPath(home.path()), c.library);
        if (c.signature)
            vort::fileutil::writeAtomic(pluginSignaturePath(home.path()), *c.signature);
        // The key as installed with the program.
        vort::test::TempDir installed;
        const vort::trustkeys::TestFolders trust({installed.path()});
        // In the row without a key the override folder stays empty, and a correct signature is
        // then still refused.
        if (c.withKey) {
            QFile key(installed.path() + "/plugin.pem");
            ASSERT_TRUE(key.open(QIODevice::WriteOnly));
            key.write(signer.publicPem().toLatin1());
        }
        vort::ScriptedMessages msg;
        vort::RecordingShell shell;
        int calls = 0;
        TMainCommands cmd;
        cmd.state = &state;
        cmd.messages = &msg;
        cmd.shell = &shell;
        cmd.application = &calls;
        cmd.NSfigureClick();
        EXPECT_EQ(calls, c.runs ? 1 : 0);
        // A valid library runs without a message; each refused one gives exactly one error and
        // leaves the counter at 0.
        if (c.runs) {
            EXPECT_TRUE(msg.shown.isEmpty());
        } else {
            ASSERT_EQ(msg.shown.size(), 1);  // no download offered over a present file
            EXPECT_EQ(msg.shown[0].text, QStringLiteral("Ошибка загрузки библиотеки \"morvel.so\""));
            EXPECT_EQ(msg.shown[0].caption, QStringLiteral("Ошибка"));
        }
    }
}

// Neither a signature nor a key is set up here. The click has to end in the load error and not in
// the download question, which belongs to an absent file.
TEST(Plugin, PresentButUnloadableFileGivesTheLoadError) {
    vort::test::TempDir home;
    TMainState state;
    state.setHome(home.path());
    QFile f(pluginPath(home.path()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a library");
    // Closed before the click so that the bytes have left the buffer and the file is complete on
    // disk.
    f.close();
    vort::ScriptedMessages msg;
    vort::RecordingShell shell;
    TMainCommands cmd;
    cmd.state = &state;
    cmd.messages = &msg;
    cmd.shell = &shell;
    cmd.NSfigureClick();
    ASSERT_EQ(msg.shown.size(), 1);
    EXPECT_EQ(msg.shown[0].text, QStringLiteral("Ошибка загрузки библиотеки \"morvel.so\""));
    EXPECT_EQ(msg.shown[0].caption, QStringLiteral("Ошибка"));
}

TEST(ActRequest, MissingFormIsReportedAndAPresentOneShownWithoutExcelAndPdf) {
    vort::test::TempDir home;
    vort::ScriptedMessages msg;
    vort::RecordingShell shell;
    vort::sheet::TFCustomPreview preview(msg, shell);
    bool shown = false;
    // The callback takes the place of showing the preview, so no window blocks the test and shown
    // tells whether that point was reached.
    spdActRequestClick(home.path(), preview, msg, [&] { shown = true; });
    EXPECT_FALSE(shown);
    ASSERT_EQ(msg.shown.size(), 1);
    EXPECT_EQ(msg.shown[0].text, QStringLiteral("Отсутствует файл \"%1\"").arg(actRequestPath(home.path())));
    EXPECT_EQ(msg.shown[0].caption, QStringLiteral("Ошибка"));

    // The folder is created first because the workbook is saved into it.
    QDir().mkpath(home.path() + "/Sh");
    vort::sheet::Workbook wb;
    wb.addSheet(QStringLiteral("Акт"));
    wb.save(actRequestPath(home.path()));
    bool excelOffWhileShown = false, pdfOffWhileShown = false;
    spdActRequestClick(home.path(), preview, msg, [&] {
        shown = true;
        // Sampled inside the callback, because both actions are enabled again once it returns; a
        // check after the click could not see them off.
        excelOffWhileShown = !preview.tlbXLS->isEnabled();
        pdfOffWhileShown = !preview.ActionPdf->isEnabled();
    });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(excelOffWhileShown);
    EXPECT_TRUE(pdfOffWhileShown);
    EXPECT_TRUE(preview.tlbXLS->isEnabled());
    EXPECT_TRUE(preview.ActionPdf->isEnabled());
    // Still the one message from the missing form: the successful click added none.
    EXPECT_EQ(msg.shown.size(), 1);
}

// "Помощь": the home's help program when there is one; without it the user is told where the
// documentation is: the README and the manual page that exist where the program runs (installed
// under a prefix, or the sources of a program run from its build folder), never a missing file.
TEST(HelpCommand, OpensTheHelpProgramElseSaysWhereTheDocumentationIs) {
    // Three separate roots: the home for the help program, an install prefix, and a tree with
    // sources and a build folder.
    vort::test::TempDir home, prefix, tree;
    TMainState state;
    state.setHome(home.path());
    vort::ScriptedMessages msg;
    vort::RecordingShell shell;
    TMainCommands cmd;
    cmd.state = &state;
    cmd.messages = &msg;
    cmd.shell = &shell;
    // Makes an empty file and its folders, since QFile creates no folders. The file is closed when
    // f goes out of scope.
    const auto touch = [](const QString& file) {
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        return f.open(QIODevice::WriteOnly);
    };
    // On a machine where the program's documents are installed, the lookup may find those even for
    // an empty prefix, so the check for an empty result is left out there.
    const bool systemDoc = QFileInfo::exists(QStringLiteral("/usr/share/doc/vort-8/README.md"));

    // Installed under a prefix: the program in libexec, its documents in share/doc and share/man.
    ASSERT_TRUE(QDir().mkpath(prefix.path() + "/libexec/vort-8"));
    if (!systemDoc)
        EXPECT_EQ(TMainCommands::installedDocFolder(prefix.path() + "/libexec/vort-8"), QString());
    ASSERT_TRUE(touch(prefix.path() + "/share/doc/vort-8/README.md"));
    ASSERT_TRUE(touch(prefix.path() + "/share/man/man1/vort_8.1.gz"));
    EXPECT_EQ(TMainCommands::installedDocFolder(prefix.path() + "/libexec/vort-8"), prefix.path() + "/share/doc/vort-8");
    // Empty build and source folders leave only the installed places to be found.
    const auto installed = TMainCommands::helpPlaces(prefix.path() + "/libexec/vort-8", {}, {});
    EXPECT_EQ(installed.readme, prefix.path() + "/share/doc/vort-8/README.md");
    EXPECT_EQ(installed.manual, "man -l " + prefix.path() + "/share/man/man1/vort_8.1.gz");

    // Run from its build folder: the README and the manual page of the sources it was built from.
    ASSERT_TRUE(touch(tree.path() + "/src/README.md"));
    ASSERT_TRUE(touch(tree.path() + "/src/app/install/vort_8.1"));
    ASSERT_TRUE(QDir().mkpath(tree.path() + "/build/app"));
    // The program's folder lies inside the build folder, and this is what makes the source tree
    // count.
    const auto built = TMainCommands::helpPlaces(tree.path() + "/build/app", tree.path() + "/build", tree.path() + "/src");
    EXPECT_EQ(built.readme, tree.path() + "/src/README.md");
    EXPECT_EQ(built.manual, "man -l " + tree.path() + "/src/app/install/vort_8.1");
    // Another program's folder is not the build's.
    const auto other = TMainCommands::helpPlaces(tree.path() + "/build-other/app", tree.path() + "/build", tree.path() + "/src");
    EXPECT_NE(other.readme, tree.path() + "/src/README.md");
    // This build of the program: every place it names exists.
    const auto own = TMainCommands::helpPlaces(QCoreApplication::applicationDirPath());
    EXPECT_FALSE(own.readme.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(own.readme)) << own.readme.toStdString();
    ASSERT_TRUE(own.manual.startsWith(QStringLiteral("man "))) << own.manual.toStdString();
    // "man -l " is seven characters long, so mid(7) leaves just the path. The plain "man " form
    // names a page and not a file, so there is nothing to check on disk.
    if (own.manual.startsWith(QStringLiteral("man -l ")))
        EXPECT_TRUE(QFileInfo::exists(own.manual.mid(7))) << own.manual.toStdString();

    // Fixing the places makes the message independent of what is installed on the test machine.
    cmd.helpPlacesShown = built;
    cmd.spdHelpClick();
    ASSERT_EQ(msg.shown.size(), 1);
    EXPECT_EQ(msg.shown[0].caption, QStringLiteral("Помощь"));
    EXPECT_TRUE(msg.lastText().contains(tree.path() + "/src/README.md")) << msg.lastText().toStdString();
    EXPECT_TRUE(msg.lastText().contains("«man -l " + tree.path() + "/src/app/install/vort_8.1»"));
    EXPECT_TRUE(shell.opened.isEmpty());
    // Nothing anywhere: no file is named.
    msg.shown.clear();
    // A default THelpPlaces has empty entries, which stands for a machine with no documents at
    // all.
    cmd.helpPlacesShown = TMainCommands::THelpPlaces{};
    cmd.spdHelpClick();
    ASSERT_EQ(msg.shown.size(), 1);
    EXPECT_FALSE(msg.lastText().contains(QStringLiteral("/README.md"))) << msg.lastText().toStdString();

    {
        QFile help(home.path() + "/help_vort_8");
        // An empty file is enough, because its presence decides and the recording shell only notes
        // the path.
        ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    }
    cmd.spdHelpClick();
    // The count stays at the one message from the click before: with the help program present it
    // is opened and no text is shown.
    EXPECT_EQ(msg.shown.size(), 1);
    EXPECT_EQ(shell.opened, QStringList{home.path() + "/help_vort_8"});
}
