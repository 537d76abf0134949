/*
 * Runs the rates panel and its server tools together against a real MariaDB server. The fixture
 * fills a local list, builds the panel over it and hands the tools callbacks that answer from
 * fixture fields, so a test sets those fields first, then calls the click handlers directly.
 * Results are read from three sides: the panel's model, the server table and the local base.
 */
#include "rates/tests/RatesFixture.h"

#include "platform/tests/MariaDbServer.h"
#include "dbstore/MySql.h"
#include "rates/RatesModel.h"
#include "rates/ui/RatesPanel_frame.h"
#include "rates/ServerRates.h"
#include "rates/ui/ServerRates_frame.h"
#include "platform/Services.h"

#include <QTableView>
#include <QToolButton>

using namespace vort::rates;
using vort::test::MariaDbServer;

namespace {

class ServerPanel : public vort::test::MariaDbSuite {
protected:
    static vort::test::MariaDbServer* db() { return server(); }

    void SetUp() override {
        MariaDbSuite::SetUp();
        // A skip inside the base SetUp only returns from that function, so this one must stop by
        // itself before it touches a server that is not there.
        if (IsSkipped())
            return;
        // The server outlives a single test, so the account's table is dropped to make each test
        // start without one.
        db()->rootSql("DROP TABLE IF EXISTS vortrates.user_02");
        b.addRates("price1", {{"1", "Стены", "", "", "1"}, {"1-1", "Грунт", "м2", "50", "2"}, {"1-2", "Шпатлёвка", "м2", "90", "3"}});
        // The resource's second argument is the rec of its rate: 3 ties it to rate 1-2, Шпатлёвка.
        b.addResource("resurs1", "3", "Шпатлёвка", "кг", "20", "1,2");
        TRatesContext ctx{b.price, b.smeta, &b.listmat, &b.cash, doc, st, msg};
        panel = std::make_unique<TRatesPanel>(ctx);
        panel->resize(900, 400);
        panel->tabMyPriceClick();
        server::TServerRatesEnv env;
        env.connection = &conn;
        env.settings = [] {
            vort::mysql::Settings s;
            s.host = db()->host();
            s.port = db()->port();
            s.user = db()->user();
            s.password = db()->password();
            s.database = db()->database();
            s.caFile = db()->caFile();
            return s;
        };
        // The callbacks capture the fixture and read its fields at call time, so a test can change
        // the key or the connection state after the tools are built.
        env.accountKey = [this] { return key; };
        env.online = [this] { return online; };
        env.price = [this]() -> vort::SqlDb& { return b.price; };
        env.msg = &msg;
        // Stands in for the dialog that offers to fill an empty server list. It counts the offers,
        // names price1 as the source and returns the prepared answer, where false is Cancel.
        env.createRasVort = [this](QString& table) {
            ++createOffered;
            table = QStringLiteral("price1");
            return createAnswer;
        };
        env.copyRas = [this](const QString& caption, const QStringList& choices, int& choice) {
            copyCaption = caption + "|" + choices.join('|');
            choice = copyChoice;
            return true;
        };
        tools = new server::TServerRatesTools(*panel, env);
    }
    // GoogleTest calls this after a skipped SetUp too, so it may close a connection that was never
    // opened.
    void TearDown() override { conn.close(); }

    QStringList shownNames() const {
        QStringList out;
        for (const RateRow& r : panel->model()->rates())
            out << r.name;
        return out;
    }

    // Members are destroyed in reverse order, so the panel goes before the connection, messages,
    // document state and bases it was given references to.
    RatesBases b;
    TDocGrid doc;
    TDocState st;
    vort::ScriptedMessages msg;
    vort::mysql::Connection conn;
    std::unique_ptr<TRatesPanel> panel;
    server::TServerRatesTools* tools = nullptr;
    QString key = QStringLiteral("user_02");
    bool online = true;
    bool createAnswer = false;
    int createOffered = 0;
    int copyChoice = 1;
    QString copyCaption;
};

} // namespace

TEST_F(ServerPanel, AMissingTableIsCreatedAndCancelDisconnects) {
    tools->ToolServerRasClick(true);
    EXPECT_EQ(createOffered, 1);
    // With no message shown, value(0) yields a default entry, so the check fails instead of
    // reading past the end of the list.
    EXPECT_EQ(msg.shown.value(0).text, "База с расценками не создана или пустая");
    EXPECT_FALSE(conn.isOpen());
    EXPECT_FALSE(tools->ToolServerRas->isChecked());
    // Cancel undoes the connection but not the table: it was created before the offer and stays,
    // empty, for the next attempt.
    QString out;
    ASSERT_TRUE(db()->rootSql("SHOW TABLES FROM vortrates LIKE 'user_02'", &out));
    EXPECT_TRUE(out.contains("user_02"));
}

TEST_F(ServerPanel, FillingTheEmptyListShowsItOnTheServerTabAndEditsGoBack) {
    createAnswer = true;
    msg.answers = {vort::Answer::Ok, vort::Answer::Yes};  // the notice, then "Копировать Мои расценки?"
    tools->ToolServerRasClick(true);
    ASSERT_TRUE(conn.isOpen());
    EXPECT_EQ(panel->state().tab, RatesTab::Server);
    EXPECT_EQ(shownNames(), QStringList({"Стены", "Грунт", "Шпатлёвка"}));

    // Edit mode on the server tab writes the list back to the server.
    panel->ToolEditRasRightClick(true);
    // Row 1, column 1 is the name of rate 1-1, since row 0 holds the heading Стены.
    panel->model()->setData(panel->model()->index(1, 1), "Грунтовка", Qt::EditRole);
    panel->ToolEditRasRightClick(false);
    // Reads the table itself instead of the panel's model, which would show the new name even if
    // nothing had been sent.
    const auto rows = server::readList(conn, key, RasFilter::allRows());
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].name, "Грунтовка");
    EXPECT_EQ(rows[2].rec, "3");

    // The server list copied into "Расценки 2" keeps the resource on its rate.
    copyChoice = 2;
    msg.shown.clear();
    tools->ToolCopyRasClick();
    EXPECT_EQ(copyCaption, "Копировать \"Расценки на сервере Ворт\" в ...  |Мои расценки|Расценки 2");
    EXPECT_EQ(msg.lastText(), "Скопировано");
    // Compares the two keys with each other and not with a fixed number, because the copy may give
    // the rates new rec values.
    EXPECT_EQ(b.text(b.price, "SELECT ras FROM resurs2 WHERE name='Шпатлёвка'"),
              b.text(b.price, "SELECT rec FROM price2 WHERE nameras='Шпатлёвка'"));

    // Disconnecting leaves the server tab empty.
    tools->ToolServerRasClick(false);
    EXPECT_FALSE(conn.isOpen());
    // An empty list is still shown as one blank row.
    EXPECT_EQ(shownNames(), QStringList({""}));
}

TEST_F(ServerPanel, NoKeyOrNoInternetMeansNoServer) {
    key.clear();
    tools->refreshAvailability();
    EXPECT_FALSE(tools->ToolServerRas->isEnabled());
    EXPECT_FALSE(panel->serverTabButton()->isEnabled());
    EXPECT_TRUE(tools->ToolServerRas->toolTip().contains("ключ"));

    key = "user_02";
    tools->refreshAvailability();
    EXPECT_TRUE(tools->ToolServerRas->isEnabled());
    online = false;
    // The handler is called directly, so the button is first checked by hand as a real click would
    // do. Otherwise the later check that the handler unchecks it would prove nothing.
    tools->ToolServerRas->setChecked(true);
    tools->ToolServerRasClick(true);
    EXPECT_EQ(msg.lastText(), "Отсутствует подключение к интернету");
    EXPECT_FALSE(tools->ToolServerRas->isChecked());
    EXPECT_FALSE(conn.isOpen());
}
