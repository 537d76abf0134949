// The rates panel's wiring unit over a fake document window: the currency box drives the document's
// currency and its words, the estimate's view of the panel holds before the panel exists, and the
// panel follows the window's store mode.
#include "estimate/DocGrid.h"
#include "estimate/DocState.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "rates/ui/RatesPanel_frame.h"
#include "rates/ui/RatesWiring.h"
#include "estimate/tests/FakeDocumentWindow.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"

#include <QComboBox>
#include <QTabWidget>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

struct FakeEstimate {
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL module{home.path()};
    vort::ScriptedMessages messages;
    TDocGrid grid;
    TDocState st;
    FakeDocumentWindow doc;
    int languageLoads = 0;

    FakeEstimate() { state.setHome(home.path()); }
    TRatesEnv env() {
        TRatesEnv e{TRatesWindow{doc, state, module, [] {}}, grid, st, messages};
        e.loadLanguage = [this] { ++languageLoads; };
        return e;
    }
};

} // namespace

TEST(RatesWiring, TheCurrencyBoxSetsTheDocumentsCurrencyAndItsWords) {
    FakeEstimate f;
    TRatesWiring w(f.env());
    ASSERT_TRUE(w.panel());
    EXPECT_FALSE(w.currencyBox()) << "not before it is connected";
    w.connectCurrency();
    QComboBox* box = w.currencyBox();
    ASSERT_TRUE(box);
    ASSERT_GT(box->count(), 2);

    box->setCurrentIndex(2);
    EXPECT_EQ(f.st.EditValuta, 2);
    EXPECT_EQ(f.languageLoads, 1);

    w.applyStartSettings(false, false, false, 1);
    EXPECT_EQ(box->currentIndex(), 1);
    EXPECT_EQ(f.st.EditValuta, 1);
    w.applyStartSettings(false, false, false, box->count());  // a stored value out of range is left alone
    EXPECT_EQ(box->currentIndex(), 1);
    bool brigade = true, checkRow = true;
    int currency = -1;
    w.exitSettings(brigade, currency, checkRow);
    EXPECT_EQ(currency, 1);
    EXPECT_FALSE(brigade);
    EXPECT_FALSE(checkRow);
}

TEST(RatesWiring, TheEstimatesViewOfThePanelHoldsWhileThePanelIsMissing) {
    TRatesPanel* panel = nullptr;
    QComboBox* box = nullptr;
    const TEstimateRates r = estimateRatesFor([&] { return panel; }, [&] { return box; });
    EXPECT_FALSE(r.present());
    EXPECT_EQ(r.currency(), -1);
    r.setCurrency(1);

    QComboBox later;
    later.addItems({"руб.", "$", "€"});
    box = &later;
    r.setCurrency(2);
    EXPECT_EQ(r.currency(), 2);
    r.setCurrency(7);
    EXPECT_EQ(r.currency(), 2);
}

// The window reads the store mode ("Склад" or "Магазин") from the settings after the panel is made,
// and the warehouse window switches it later: the panel's materials edits book in the mode of now.
TEST(RatesWiring, ThePanelFollowsTheStoreModeOfTheWindowsState) {
    FakeEstimate f;
    TRatesWiring w(f.env());
    ASSERT_TRUE(w.panel());
    const auto& typeStore = w.panel()->context().typeStore;
    ASSERT_TRUE(typeStore);
    EXPECT_EQ(typeStore(), QStringLiteral("Склад"));
    f.state.viewOptions().setStoreKind(QStringLiteral("Магазин"));
    EXPECT_EQ(typeStore(), QStringLiteral("Магазин"));
}
