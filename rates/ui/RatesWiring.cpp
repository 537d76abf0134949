/*
 * Connects the rates panel to the rest of the main window through callbacks. The constructor fills
 * a TRatesContext with lambdas over the form, the estimate page and the brigade page, then builds
 * the panel from it, so the panel calls out without knowing those classes. In the other direction,
 * estimateRatesFor wraps the panel in a set of functions for the estimate code. connectCurrency
 * has to run before applyStartSettings, which uses the currency box it finds and ends with the
 * first load of the list. A double-click or Space on the rate grid passes through eventFilter,
 * which replays it inside a row command.
 */
#include "rates/ui/RatesWiring.h"

#include "estimate/tools/ui/BrigadeGrid.h"
#include "estimate/tools/BrigadeView.h"
#include "estimate/ui/CalcDocKolvo_frame.h"
#include "estimate/DocGrid.h"
#include "estimate/ui/DocGridModel.h"
#include "estimate/ui/DocGridView.h"
#include "estimate/DocState.h"
#include "platform/ui/Dynamic_Form_f.h"
#include "platform/Errors.h"
#include "estimate/ui/EstimatePage.h"
#include "dbstore/SettingKeys.h"
#include "estimate/tools/LiveRateSearch.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "dbstore/MySql.h"
#include "rates/RatesModel.h"
#include "rates/ui/RatesModule.h"
#include "rates/ui/RatesPanel_frame.h"
#include "estimate/tools/RowTools.h"
#include "rates/ui/ServerRates_frame.h"
#include "platform/Services.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

using namespace vort;
using namespace vort::estimate::tools;

namespace {


} // namespace

// The references are taken from env_ because the parameter has already been moved from, so env_
// must be declared ahead of them in the class. The lambdas capture this, so the panel must not
// call them once this object is gone.
TRatesWiring::TRatesWiring(TRatesEnv env, QObject* parent)
    : QObject(parent), env_(std::move(env)), form_(env_.form), grid_(env_.grid), st_(env_.st),
      messages_(env_.messages), page_(env_.page), brigPage_(env_.brigPage), brigView_(env_.brigView),
      rowTools_(env_.rowTools), options_(env_.options)
{
    setObjectName(QStringLiteral("RatesWiring"));
    TRatesContext ctx = ratesContextFor(form_.ModuleSQL, grid_, st_, messages_);
    ctx.typeStore = [this] { return form_.State.viewOptions().storeKind(); };
    ctx.enableSave = [this] { form_.EnableSave(); };
    ctx.recalcTotals = [this] { page_->Calculated(); };
    ctx.basesChanged = [this] { form_.State.document().markBasesChanged(); };
    // The grid is reloaded before the cursor is placed, so CurDocRow refers to the rows now shown.
    // The column is raised to at least ColName, which keeps the cursor out of the columns to its
    // left.
    ctx.docGridChanged = [this] {
        reloadGrid();
        page_->StringGridDoc->goToCell(std::max(int(TDocGrid::ColName), st_.CurDocCol), st_.CurDocRow);
        refreshUndo();
    };
    ctx.focusDocument = [this] {
        form_.doc.showPage(0);
        page_->StringGridDoc->setFocus();
    };
    ctx.quantityChanged = [this](int) { page_->Calculated(); };
    // The live search candidates are read again with every load, so rates added since show too.
    ctx.rateListLoaded = [this] {
        // rates_ stays unset until the panel's constructor has returned, so a load reported from
        // inside that constructor is skipped here.
        if (options_ && options_->CheckBoxLiveSearch && rates_ && isRateTable(rates_->state().PriceTable))
            openLiveSearch();
    };
    ctx.duplicateFound = [this](int row) { return duplicateFound(row); };
    ctx.defaultBrigadeKoef = [this] {
        // Without a brigade page or its edit field the coefficient falls back to this text,
        // written with a decimal comma like user input.
        return brigPage_ && brigPage_->EditKoefBrig ? brigPage_->EditKoefBrig->text() : QStringLiteral("0,7000");
    };
    ctx.brigadeViewChanged = [this] {
        if (form_.doc.currentPage() == 1)
            pageChanged(1);
    };
    // Copied once: replacing the function in env_ later does not reach the panel.
    ctx.editModeChanged = env_.editModeChanged;
    ctx.brigadeModeChanged = [this](bool down) {
        if (!brigPage_)
            return;
        // down means rates and koefMode means coefficient, hence the negation. With down = true,
        // koefMode becomes false, the rates radio button is checked and the coefficient field and
        // its button are disabled.
        brigView_->mode.koefMode = !down;
        brigPage_->RadioButtonKoefBrig->setChecked(!down);
        brigPage_->RadioButtonRasBrig->setChecked(down);
        brigPage_->EditKoefBrig->setEnabled(!down);
        brigPage_->spdKoef->setEnabled(!down);
    };
    ctx.storeOption = [this](const QString& name, bool on) {
        try {
            settingsOf(form_.State)->writeSwitch(setting::viewOptions, name, on);
        } catch (const std::exception&) {
            // The option works for this run all the same.
        }
    };
    rates_ = new TRatesPanel(std::move(ctx));
    rates_->setObjectName(QStringLiteral("RatesPanel"));
}

void TRatesWiring::connectCurrency()
{
    // Found by object name, so renaming the box in the panel leaves EditValuta null, and the
    // start-up and exit code then skip it.
    EditValuta = rates_->findChild<QComboBox*>(QStringLiteral("EditValuta"));
    if (EditValuta)
        connect(EditValuta, qOverload<int>(&QComboBox::currentIndexChanged), this,
                [this](int i) {
                    // Qt reports index -1 when the box has no current item; it is stored as 0, the
                    // first currency.
                    st_.EditValuta = std::max(0, i);
                    loadLanguage();
                });
}

void TRatesWiring::wrapRateGrid()
{
    // A rate taken by double-click or Space may add, move or sort rows: the undo journal and the
    // brigade coefficients follow through runRowCommand around the panel's own handling.
    ratesGrid_ = rates_->grid();
    // Both objects are watched because Qt delivers mouse events of an item view to its viewport
    // and key events to the view itself.
    ratesViewport_ = rates_->grid()->viewport();
    rates_->grid()->installEventFilter(this);
    rates_->grid()->viewport()->installEventFilter(this);
}

bool TRatesWiring::eventFilter(QObject* o, QEvent* e)
{
    if (env_.eventsAlive && !env_.eventsAlive())
        return false;
    // sendEvent below passes through this same filter again. wrapping_ lets that inner pass fall
    // through to the grid's normal handling instead of starting another row command without end.
    if (rates_ && !wrapping_) {
        const bool dbl = o == ratesViewport_ && e->type() == QEvent::MouseButtonDblClick;
        const bool space = o == ratesGrid_ && e->type() == QEvent::KeyPress &&
                           static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space;
        if (dbl || space) {
            wrapping_ = true;
            bool handled = false;
            try {
                rowTools_->runRowCommand([&] { handled = QCoreApplication::sendEvent(o, e); });
            } catch (const AppError& err) {
                messages_.error(err.message(), err.caption());
            }
            wrapping_ = false;
            reloadGrid();
            refreshUndo();
            (void)handled;
            // The grid has already received the event through sendEvent; returning false would
            // deliver it a second time.
            return true;
        }
    }
    return QObject::eventFilter(o, e);
}

std::optional<long double> TRatesWiring::duplicateFound(int row)
{
    // The frame writes the quantity itself; the totals follow each write.
    launchInHost(
        form_.doc.window(), QStringLiteral("CalcDocKolvo"), QStringLiteral("Найдено совпадение"),
        [this, row](TDynamic_Form* host) -> QWidget* {
            auto* f = new TCalcDocKolvo(grid_, st_, host);
            f->setMatch(row);
            connect(f, &TCalcDocKolvo::quantityWritten, this, [this](int r) { page_->quantityToppedUp(r); });
            connect(f, &TCalcDocKolvo::closeRequested, host, [host](bool accepted) {
                accepted ? host->accept() : host->reject();
            });
            return f;
        },
        messages_);
    // Always empty, whether the form was accepted or rejected: a new quantity arrives through
    // quantityWritten, not through this result.
    return std::nullopt;
}

vort::rates::server::TServerRatesTools* TRatesWiring::addServerRates(std::function<bool()> online)
{
    namespace srv = vort::rates::server;
    srv::TServerRatesEnv env;
    TModuleSQL& m = form_.ModuleSQL;
    TMainState& state = form_.State;
    env.connection = &m.FDConnectionServer;
    env.settings = [&state] { return vort::mysql::readSettings(*settingsOf(state), setting::ratesServer); };
    env.saveSettings = [&state](const vort::mysql::Settings& s) {
        // The password is written by its own call, under the same section as the other settings,
        // so both calls are needed to save a full set.
        vort::mysql::writeSettings(*settingsOf(state), setting::ratesServer, s);
        vort::mysql::writePassword(QString::fromUtf8(setting::ratesServer.section), s.password);
    };
    env.accountKey = [&state] { return state.AccountKey; };
    env.online = std::move(online);
    env.price = [&m]() -> vort::SqlDb& { return m.FDConnectionPrice.db(); };
    env.msg = &messages_;
    env.basesChanged = [&state] { state.document().markBasesChanged(); };
    return new srv::TServerRatesTools(*rates_, std::move(env));
}

void TRatesWiring::applyThemeColours(bool dark)
{
    if (rates_ && rates_->model()) {
        rates_->model()->setDarkStyle(dark);
        if (QAbstractItemView* v = rates_->findChild<QAbstractItemView*>())
            v->viewport()->update();
    }
    // The estimate grid beside the panel: its section and total rows in the theme's colours.
    if (page_ && page_->StringGridDoc) {
        page_->StringGridDoc->docModel()->setDarkTheme(dark);
        page_->StringGridDoc->viewport()->update();
    }
}

void TRatesWiring::applyStartSettings(bool brigadeMode, bool checkRowMat, bool matLiveSearch, int currency)
{
    // Brigade mode and the other options are set before tabMyPriceClick, so the first load already
    // runs with them. A stored currency outside the box's range, such as 5 with three items, is
    // ignored and the current one stays.
    rates_->setBrigadeMode(brigadeMode);
    rates_->setCheckRowMat(checkRowMat);
    rates_->checkMatLiveSearch()->setChecked(matLiveSearch);
    if (EditValuta && currency >= 0 && currency < EditValuta->count())
        EditValuta->setCurrentIndex(currency);
    rates_->tabMyPriceClick();
}

// The panel and the box are asked for at each call, so they may be created after this set is
// built. Only present tests the panel for null; the other panel functions dereference it, so
// callers check present first.
TEstimateRates estimateRatesFor(std::function<TRatesPanel*()> panel, std::function<QComboBox*()> currencyBox)
{
    using vort::rates::RatesTab;
    TEstimateRates r;
    r.present = [panel] { return panel() != nullptr; };
    r.priceTable = [panel] { return panel()->state().PriceTable; };
    r.rateTables = [panel] {
        const auto& ps = panel()->state();
        return vort::estimate::tools::rateTablesFor(ps.tab == RatesTab::MyPrice, ps.tab == RatesTab::Price2,
                                                    ps.brigadeMode, ps.PriceTable);
    };
    r.ReadSqlMAT = [panel] { panel()->ReadSqlMAT(); };
    r.totalsChanged = [panel](const QVector<QStringList>& rows) { panel()->totalsChanged(rows); };
    r.koefModeChosen = [panel] {
        TRatesPanel* p = panel();
        // With brigade mode on and the second price tab shown, the change goes through the
        // button's handler; otherwise only the mode is set.
        if (p->state().brigadeMode && p->state().tab == RatesTab::Price2)
            p->spdRasBrigClick(false);
        else
            p->setBrigadeMode(false);
    };
    r.rateModeChosen = [panel] { panel()->spdRasBrigClick(true); };
    r.currency = [currencyBox] {
        QComboBox* b = currencyBox();
        // -1 tells the caller there is no box, while a box with nothing selected gives 0.
        return b ? std::max(0, b->currentIndex()) : -1;
    };
    r.setCurrency = [currencyBox](int i) {
        QComboBox* b = currencyBox();
        if (b && i >= 0 && i < b->count())
            b->setCurrentIndex(i);
    };
    r.materialsShown = [panel] { return panel()->state().tab == RatesTab::Material; };
    r.optionsChanged = [panel](bool controlPrice, bool sortWork) {
        panel()->setControlPrice(controlPrice);
        panel()->setSortWork(sortWork);
    };
    return r;
}

void TRatesWiring::exitSettings(bool& brigadeMode, int& currency, bool& checkRow) const
{
    brigadeMode = rates_->state().brigadeMode;
    // Without the box the currency comes from the panel's state, so the caller gets a value either
    // way.
    currency = EditValuta ? std::max(0, EditValuta->currentIndex()) : rates_->state().currency;
    checkRow = rates_->checkRowMat();
}
