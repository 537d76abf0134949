/*
 * Moves rows of the materials list into the open estimate, one at a time or as a walk over the
 * ticked rows. handleRow decides for each row: a material already in the estimate opens the
 * quantity dialog, otherwise the row becomes a resource or a new material, and warehouse rows are
 * also sold. Next lets the walk go on and Stop ends it. After a dialog, dialogApply restarts the
 * walk from inside the dialog, so AddMultiRow can run nested. soldOut_, dlgShown_ and
 * walkReopened_ carry the state between those levels.
 */
#include "stock/ui/ListMatTake.h"

#include "stock/ui/CalcMatKolvo_frame.h"
#include "platform/Errors.h"
#include "stock/ui/ListMat_frame.h"
#include "stock/MatTransfer.h"
#include "platform/NumText.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "estimate/materials/StockSale.h"

#include <QDialog>
#include <QTableView>
#include <QVBoxLayout>

namespace vort::stock {

using namespace vort::materials;

TListMatTake::TListMatTake(TListMatTakeContext ctx, QObject* parent) : QObject(parent), ctx_(std::move(ctx)) {}

// Defined where TCalcMatKolvo is a complete type, which the owning pointer needs to delete the
// dialog.
TListMatTake::~TListMatTake() = default;

namespace {

int materialIndex(const TMaterialsTabView& tab, const QString& id)
{
    return tab.rows().indexOf(id);
}

} // namespace

void TListMatTake::take()
{
    if (!list_ || !ctx_.tab)
        return;
    TListMatModel* m = list_->model();
    // The grid counts visible rows, while the code below works with source rows.
    const int src = m->sourceRow(list_->grid()->currentIndex().row());
    if (m->rows().isEmpty() || src < 0 || src >= m->rows().size())
        return;
    if (list_->editMode()) {
        ctx_.msg->warning(QStringLiteral("Нельзя добавить во время редактирования"));
        return;
    }
    // Ids left from an earlier walk must not remove rows after this one.
    soldOut_.clear();
    // With multi-row mode on but nothing ticked, the current row is taken instead.
    if (list_->multiRow() && !m->tickedSourceRows().isEmpty()) {
        AddMultiRow();
        return;
    }
    handleRow(src, false);
}

void TListMatTake::AddMultiRow()
{
    if (!list_)
        return;
    TListMatModel* m = list_->model();
    for (;;) {
        // The ticks are read anew on each pass, because handling a row may run a nested walk that
        // clears some. With 2, 5 and 7 ticked, row 2 is taken and unticked; if 5 opens the dialog,
        // the walk stops and the dialog's own apply goes on to 7.
        const QVector<int> ticked = m->tickedSourceRows();
        if (ticked.isEmpty())
            break;
        const int src = ticked.first();
        list_->grid()->setCurrentIndex(m->index(m->visibleRowOf(src), 0));
        // Stop leaves the tick in place. dialogApply finds by that tick that a walk is under way.
        if (handleRow(src, true) == Step::Stop)
            break;
        // toggleTick flips the state, so a row that has already lost its tick must not be toggled
        // again.
        if (m->tickedSourceRows().contains(src))
            m->toggleTick(m->visibleRowOf(src));
    }
    // While the open dialog waits for its row the rows keep their places, since the dialog names
    // its row by place; the walk that opened it removes them once the dialog is closed.
    if (!dlgShown_)
        removeSoldOut();
}

void TListMatTake::removeSoldOut()
{
    // The list is emptied before the removal starts, so no id is handled twice.
    const QVector<qint64> ids = std::exchange(soldOut_, {});
    for (qint64 id : ids)
        removeStockRow(id);
}

void TListMatTake::removeStockRow(qint64 stockId)
{
    if (!list_ || !list_->warehouseDown())
        return;
    TListMatModel* m = list_->model();
    // The row is searched by id, since its place shifts as others are removed. The loop ends at
    // once after the removal changes the rows.
    for (int i = 0; i < m->rows().size(); ++i)
        if (m->rows()[i].id == stockId) {
            m->removeSourceRows({i});
            return;
        }
}

TListMatTake::Step TListMatTake::handleRow(int src, bool multi)
{
    TMaterialsTabView& tab = *ctx_.tab;
    // A copy, because the calls below can change the list while the values are still needed.
    const ListMatRow r = list_->model()->rows()[src];
    try {
        SqlDb& smeta = tab.bases().smeta();
        // A warehouse row is matched by name and stock id, so the same name from another stock row
        // is not taken for it. Other lists match by name alone.
        const auto hit = list_->warehouseDown() ? matchingSoldMaterial(smeta, r.name, QString::number(r.id))
                                                : matchingMaterial(smeta, r.name);
        if (hit)
            return openDialog(*hit, src, multi);
        const std::optional<TResourceRate> rate = tab.resourcesRate();
        switch (transferTarget(ctx_.docKind ? ctx_.docKind() : QString(), rate.has_value())) {
        case TransferTarget::Nothing: return Step::Next;
        case TransferTarget::Resources: {
            // This branch reads the rate directly, so it relies on transferTarget choosing it when
            // a rate was found.
            const QString why = resourceRefusal(tab.shown(), rate->name, rate->number, rate->unit);
            if (!why.isEmpty()) {
                ctx_.msg->warning(why);
                return Step::Next;
            }
            tab.addResource(r.name.trimmed(), r.unit.trimmed(), cleanListPrice(r.price), QString::number(r.id));
            return Step::Next;
        }
        case TransferTarget::Materials: break;
        }
        if (!tab.shown())
            tab.show();
        // Headings and rows without a unit are not materials; they are passed over and the walk
        // goes on.
        if (r.unit.trimmed().isEmpty() || isSubGroupUnit(r.unit))
            return Step::Next;
        if (ctx_.documentEdited)
            ctx_.documentEdited();
        // The document's first page comes to front; the materials view takes the focus after.
        tab.focusDocument();
        const auto& mats = tab.rows().rows();
        const int sel = tab.selectedRow();
        QString reuse;
        // By default the material goes after the last row: with 4 rows the index is 4 and the
        // number "5". Reusing a selected empty row 1 gives the number "2".
        int row = int(mats.size());
        // A row without a name is reused, unless a sale is tied to it: that one keeps its sale.
        if (sel >= 0 && sel < mats.size() && mats[sel].name.isEmpty() && !mats[sel].fromStore()) {
            reuse = mats[sel].id;
            row = sel;
        }
        const QString numpos = QString::number(row + 1);
        const TakenMaterial t = takeIntoEstimate(smeta, numpos, {r.name, r.unit, r.price}, tab.customersMaterials(), reuse);
        // No quantity yet: nothing to total, and a refused sale leaves the row as taken.
        tab.written(0, 3, false);
        // If the id is not found in the refreshed rows, the first row is selected rather than a
        // negative one.
        tab.selectCell(std::max(0, materialIndex(tab, t.id)), 3);
        if (list_->warehouseDown())
            return sell(src, t.id, numpos, multi);
        return Step::Next;
    } catch (const AppError& e) {
        // Errors thrown by sell() end up here too, so a failure on one row stops the whole walk.
        ctx_.msg->error(e.message(), e.caption());
        return Step::Stop;
    }
}

// Sells a material that is already written to the estimate. Leaving early therefore keeps the
// material there and just skips the quantity and the stock.
TListMatTake::Step TListMatTake::sell(int src, const QString& materialId, const QString& numpos, bool multi)
{
    TMaterialsTabView& tab = *ctx_.tab;
    const ListMatRow r = list_->model()->rows()[src];
    const std::optional<QString> answer = ctx_.askQuantity ? ctx_.askQuantity(r.num) : std::nullopt;
    if (!answer)
        return Step::Next;  // the material stays without a quantity
    SqlDb* listmat = tab.bases().listmat();
    SqlDb* cash = tab.bases().cash();
    // The sale changes the stock and the cash book together, so both bases must be open.
    if (!listmat || !cash)
        throw AppError(QStringLiteral("База склада не открыта"));
    TStockSale sale(tab.bases().smeta(), *listmat, *cash, storeModeOf(ctx_.typeStore ? ctx_.typeStore() : QString()));
    const SaleResult res = sale.sell({QString::number(r.id), materialId, numpos, *answer,
                                      ctx_.customer ? ctx_.customer() : QString(),
                                      ctx_.object ? ctx_.object() : QString(),
                                      ctx_.docDate ? ctx_.docDate() : QDate::currentDate()});
    if (res.status == SaleResult::OverStock) {
        ctx_.msg->warning(OverStockWarning);
        return Step::Stop;
    }
    if (res.status == SaleResult::NoStock) {
        // Another window took the stock row meanwhile: the sheet drops it too.
        if (multi)
            soldOut_ << r.id;
        else
            removeStockRow(r.id);
        ctx_.msg->warning(QStringLiteral("Материал на складе не найден"));
        return Step::Stop;
    }
    TListMatModel* m = list_->model();
    // Done before any removal below, while src still points at this row.
    m->rowsMut()[src].num = res.remaining;
    m->refreshAll();
    if (res.stockDeleted) {
        ctx_.msg->info(WrittenOffInfo, QStringLiteral("Склад"));
        // In a walk the removal waits, since taking the row out now would shift the places of the
        // rows still to come.
        if (multi)
            soldOut_ << r.id;
        else
            removeStockRow(r.id);
    }
    tab.written(0, 3, true);
    tab.selectCell(std::max(0, materialIndex(tab, materialId)), 3);
    if (ctx_.basesChanged)
        ctx_.basesChanged();
    return Step::Next;
}

TListMatTake::Step TListMatTake::openDialog(const QString& materialId, int src, bool multi)
{
    TMaterialsTabView& tab = *ctx_.tab;
    if (!tab.shown())
        tab.show();
    const int idx = materialIndex(tab, materialId);
    // The material is in the base but not among the tab's rows, so there is nothing to show and
    // the walk goes on.
    if (idx < 0)
        return Step::Next;
    tab.selectCell(idx, 3);
    const auto mr = tab.rows().rows()[idx];
    // One dialog is made on first use and kept, so the callbacks are set once.
    if (!dlg_) {
        dlg_ = std::make_unique<TCalcMatKolvo>();
        dlg_->apply = [this](TCalcMatKolvo& d) { return dialogApply(d); };
        dlg_->afterEnter = [this](TCalcMatKolvo& d) { dialogEnter(d); };
    }
    // Must agree with the row given to setUp, because dialogApply books onto this material.
    dlgMaterial_ = materialId;
    // The source row travels as the dialog's tag, by which dialogApply later finds the ticked row.
    dlg_->setUp(mr.num, src, mr.name, mr.qty, multi ? QStringLiteral("0") : QString());
    if (dlgShown_) {
        // The open dialog of a walk is reused for the next match.
        walkReopened_ = true;
        return Step::Stop;
    }
    // Raised before the dialog runs, since a nested walk checks it while exec() is still waiting
    // below.
    dlgShown_ = true;
    if (ctx_.showDialog) {
        ctx_.showDialog(*dlg_);
    } else {
        QDialog host(list_ ? list_->window() : nullptr);
        host.setObjectName(QStringLiteral("FormCalcMatKolvo"));
        host.setWindowTitle(QStringLiteral("Найдено совпадение"));
        auto* lay = new QVBoxLayout(&host);
        lay->setContentsMargins(0, 0, 0, 0);
        dlg_->setParent(&host);
        lay->addWidget(dlg_.get());
        host.exec();
        lay->removeWidget(dlg_.get());
        // dlg_ belongs to this object. Left as a child, it would be deleted by the host at the end
        // of this block and then again by its owner.
        dlg_->setParent(nullptr);
    }
    dlgShown_ = false;
    return Step::Stop;
}

bool TListMatTake::dialogApply(TCalcMatKolvo& d)
{
    if (!ctx_.tab)
        return false;
    TMaterialsTabView& tab = *ctx_.tab;
    // Cleared for each booking, so it reports a reopening caused by this one.
    walkReopened_ = false;
    try {
        SqlDb& smeta = tab.bases().smeta();
        SqlDb* listmat = tab.bases().listmat();
        SqlDb* cash = tab.bases().cash();
        AddResult res;
        // Read before the sale, so the list row can still be found if the sale uses up the stock.
        const QString stockId = smeta.scalar(QStringLiteral("SELECT edras FROM materials WHERE _id=?"), {dlgMaterial_}).toString();
        if (listmat && cash) {
            TStockSale sale(smeta, *listmat, *cash, storeModeOf(ctx_.typeStore ? ctx_.typeStore() : QString()));
            res = sale.addToSold(dlgMaterial_, numtext::fmtShort(d.added()));
        }
        if (res.status == AddResult::OverStock) {
            ctx_.msg->warning(QStringLiteral("Введённое количество превышает имеющееся"));
            // The stock's quantity is put into the field, so the user can accept it with another
            // press.
            d.offer(res.stockKolvo);
            return false;
        }
        if (res.status == AddResult::NoStock)
            setMaterialQuantity(smeta, dlgMaterial_, d.present() + d.added());
        tab.written(0, 3, true);
        tab.selectCell(std::max(0, materialIndex(tab, dlgMaterial_)), 3);
        if (ctx_.documentEdited)
            ctx_.documentEdited();
        if (res.status == AddResult::Added) {
            if (ctx_.basesChanged)
                ctx_.basesChanged();
            if (list_ && list_->warehouseDown()) {
                TListMatModel* m = list_->model();
                for (int i = 0; i < m->rows().size(); ++i)
                    if (QString::number(m->rows()[i].id) == stockId) {
                        m->rowsMut()[i].num = res.remaining;
                        m->refreshAll();
                    }
            }
            if (res.stockDeleted)
                ctx_.msg->info(WrittenOffInfo, QStringLiteral("Склад"));
        }
        // The walk goes on after the row the dialog served; a row sold out meanwhile leaves the
        // sheet after the walk, as the walk's own sales do, else at once.
        const bool walkOn = list_ && list_->multiRow() && list_->model()->tickedSourceRows().contains(d.tag());
        if (res.stockDeleted) {
            if (walkOn)
                soldOut_ << stockId.toLongLong();
            else
                removeStockRow(stockId.toLongLong());
        }
        if (walkOn) {
            TListMatModel* m = list_->model();
            // Unticked before the walk restarts, or it would find the same row first and open the
            // dialog for it again.
            m->toggleTick(m->visibleRowOf(d.tag()));
            // May fill this same dialog for the next match, so the tag and fields of d can differ
            // afterwards.
            AddMultiRow();
        }
        return true;
    } catch (const AppError& e) {
        ctx_.msg->error(e.message(), e.caption());
        // False keeps the typed quantity in the dialog for another try.
        return false;
    }
}

void TListMatTake::dialogEnter(TCalcMatKolvo& d)
{
    // When the walk has put the next row into the dialog, Enter leaves it open for that row;
    // otherwise the work is done and it closes.
    if (!walkReopened_)
        d.closeHost();
}

} // namespace vort::stock
