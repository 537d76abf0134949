// Customers and objects at size: 5,000 customers, 20,000 objects, 100,000 cash rows.
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "parties/PartiesSync.h"
#include "parties/ui/PartyEnv.h"
#include "parties/PartyStore.h"
#include "platform/Services.h"
#include "parties/ui/ZakazAndObject2_frame.h"

#include <QApplication>
#include "parties/tests/BoxesDocumentWindow.h"

#include <QComboBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace vort::parties;

namespace {

// Times the customer directory, the main window's lists, opening a card, a rename and the start-up
// comparison against one shared set of filled databases. bases() builds the set on first use: the
// same customers and objects in the people and the cash database, then cash rows and requisites in
// the cash one only. What one benchmark writes stays there for the next. The set holds widgets, so
// it has to be created after the application object and destroyed before it.
constexpr int kCustomers = 5000, kObjectsEach = 4, kCashEach = 20;

// The member order is a dependency order: zakaz and object refer into doc, and env is built from
// m, state, msg and in, so each must come after what it uses.
struct Bases {
    QTemporaryDir dir;
    TMainState state;
    TModuleSQL m{dir.path()};
    vort::ScriptedMessages msg;
    ScriptedInput in;
    BoxesDocumentWindow doc;
    QComboBox &zakaz = *doc.zakaz, &object = *doc.object;
    TPartyEnv env{m, state, msg, in};

    Bases() {
        state.setHome(dir.path());
        zakaz.setEditable(true);
        object.setEditable(true);
        env.doc = &doc;
        // Both databases get identical rows under the same ids, each in its own transaction.
        for (vort::SqlDb* db : {&m.FDConnectionPeople.db(), &m.FDConnectionCash.db()}) {
            vort::SqlTransaction tr(*db);
            auto c = db->prepare(QStringLiteral("INSERT INTO customer (_id, fio, phone, address) VALUES (?1, ?2, ?3, ?4)"));
            auto o = db->prepare(QStringLiteral("INSERT INTO Object (fio, object, note) VALUES (?1, ?2, ?3)"));
            for (int i = 1; i <= kCustomers; ++i) {
                const QString name = QStringLiteral("ООО `Заказчик %1`").arg(i);
                // A statement that has run must be reset before it takes new values; on the first
                // turn this changes nothing.
                c.reset();
                c.bindAll({i, name, QStringLiteral("+7 900 000-%1").arg(i), QStringLiteral("г.Тула, ул. Мира, д.%1").arg(i)});
                c.exec();
                for (int k = 0; k < kObjectsEach; ++k) {
                    o.reset();
                    o.bindAll({name, QStringLiteral("Объект %1-%2").arg(i).arg(k), QStringLiteral("заметка")});
                    o.exec();
                }
            }
            tr.commit();
        }
        vort::SqlDb& cash = m.FDConnectionCash.db();
        // The loop's transaction on this database ended with its scope, so a new one can begin
        // here.
        vort::SqlTransaction tr(cash);
        auto r = cash.prepare(QStringLiteral("INSERT INTO cash (date, incoming, customer, object, month, year, date_compare) "
                                             "VALUES ('01.03.2024', '1000,00', ?1, ?2, '3', '2024', '20240301')"));
        auto q = cash.prepare(QStringLiteral("INSERT INTO RequisiteZak (id, inn, bank) VALUES (?1, '7100000000', 'Банк')"));
        for (int i = 1; i <= kCustomers; ++i) {
            q.reset();
            // Keyed by the customer's number as text, the same number that was bound as _id above.
            q.bindAll({QString::number(i)});
            q.exec();
            for (int k = 0; k < kCashEach; ++k) {
                r.reset();
                // The remainder spreads 20 cash rows over the customer's 4 objects, 5 rows each,
                // and yields names that exist in Object: customer 7 with k = 5 gets "Объект 7-1".
                r.bindAll({QStringLiteral("ООО `Заказчик %1`").arg(i), QStringLiteral("Объект %1-%2").arg(i).arg(k % kObjectsEach)});
                r.exec();
            }
        }
        tr.commit();
    }
};

std::unique_ptr<Bases> gBases;  // its widgets go before the application

Bases& bases() {
    // Not a function static, because main has to be able to destroy it at a chosen moment.
    if (!gBases)
        gBases = std::make_unique<Bases>();
    return *gBases;
}

// The directory's customer list (and the main window's two lists it refills).
void BM_DirectoryList(benchmark::State& state) {
    Bases& b = bases();
    TZakazAndObject2 f(b.env);
    for (auto _ : state) {
        // Put back before each entry, so every pass enters with the same value.
        f.Tag = 0;
        f.FrameEnter();
    }
    state.counters["rows"] = f.stZakaz->rowCount();
}
BENCHMARK(BM_DirectoryList)->Unit(benchmark::kMillisecond);

void BM_MainWindowLists(benchmark::State& state) {
    Bases& b = bases();
    for (auto _ : state)
        b.env.WriteCustomerAndObject();
    state.counters["items"] = b.zakaz.count() + b.object.count();
}
BENCHMARK(BM_MainWindowLists)->Unit(benchmark::kMillisecond);

// "Инфо": one customer's card with requisites and objects.
void BM_CardOpen(benchmark::State& state) {
    Bases& b = bases();
    TZakazAndObject2 f(b.env);
    // The list is filled once, outside the timing; the loop then opens the same row, 2500, again
    // and again.
    f.FrameEnter();
    for (auto _ : state) {
        f.stZakazButtonClick(1, kCustomers / 2);
        benchmark::DoNotOptimize(f.ListBoxObject);
    }
}
BENCHMARK(BM_CardOpen)->Unit(benchmark::kMillisecond);

// A saved rename: objects of both bases and the customer's cash rows follow the new name.
void BM_Rename(benchmark::State& state) {
    Bases& b = bases();
    TPartyStore store(b.m);
    const qint64 id = kCustomers / 2;
    // Dereferenced without a test: ids 1 to 5000 were inserted, so 2500 exists.
    TCustomerCard card = *store.customer(id);
    QString from = card.fio;
    QString to = from + QStringLiteral(" (новое)");
    for (auto _ : state) {
        card.fio = to;
        if (!store.saveCard(id, card, {}, std::nullopt))
            state.SkipWithError("card not saved");
        // Swapping makes each pass a real rename: the first adds the suffix, the second takes it
        // off. After an odd number of passes the longer name stays in the databases.
        std::swap(from, to);
    }
}
BENCHMARK(BM_Rename)->Unit(benchmark::kMillisecond);

// The start-up pair: cash to people (with the column probes), then people to cash.
void BM_StartupSync(benchmark::State& state) {
    Bases& b = bases();
    for (auto _ : state) {
        CompareCashToPeople(b.m);
        ComparePeopleToCash(b.m);
    }
}
BENCHMARK(BM_StartupSync)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // A platform set by the caller is kept; otherwise no display is needed.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                      : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Left to itself, the global would outlive app, which is destroyed when main returns.
    gBases.reset();
    return 0;
}
