/*
 * Offers matching materials in a drop-down list while a name is typed in the materials grid, and
 * puts the chosen one into that row of the estimate. An opened name editor is remembered together
 * with its row, typed text is filtered into the list, and Enter or a double-click runs the pick.
 * The pick writes the name, fills the row's record and, when the source is the warehouse table,
 * also sells a quantity from stock. The candidates are held in memory between keystrokes, so code
 * that changes the stock closes the search to have them read again.
 */
#include "stock/ui/MemoMat.h"

#include "platform/Errors.h"
#include "stock/ui/ListMat_frame.h"
#include "stock/MatTransfer.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "estimate/materials/StockSale.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>

namespace vort::stock {

using namespace vort::materials;

TMemoMat::TMemoMat(QWidget* parent) : QListView(parent), model_(new QStringListModel(this))
{
    setObjectName(QStringLiteral("MemoMat"));
    setModel(model_);
    // Items of a QStringListModel are editable by default, so without this a double-click would
    // open an editor on the name as well as choose it.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    QFont f(QStringLiteral("Liberation Mono"));
    f.setPixelSize(13);
    setFont(f);
    setStyleSheet(QStringLiteral("QListView { background: #F5F3F5; }"));
    setFixedHeight(175);
    // Hidden explicitly, so that showing the parent does not bring the list up before there is a
    // hit.
    hide();
}

void TMemoMat::showHit(const TLiveMatSearch::Hit& hit)
{
    if (hit.names.isEmpty()) {
        hide();
        return;
    }
    // Names and ids are parallel: the row in the list is the index into ids_. Replacing the
    // strings resets the model and loses the current index, so the first row is selected again
    // below.
    model_->setStringList(hit.names);
    ids_ = hit.ids;
    setCurrentIndex(model_->index(0, 0));
    show();
    raise();
}

int TMemoMat::highlighted() const
{
    // A hidden list still holds its last names, so visibility is part of the test: nothing counts
    // as highlighted once the list is hidden.
    return isVisible() && currentIndex().isValid() ? currentIndex().row() : -1;
}

qint64 TMemoMat::highlightedId() const
{
    const int i = highlighted();
    // 0 stands for no choice, and the pick stops on it.
    return i >= 0 && i < ids_.size() ? ids_[i] : 0;
}

QString TMemoMat::highlightedName() const
{
    const int i = highlighted();
    return i >= 0 ? model_->index(i, 0).data().toString() : QString();
}

void TMemoMat::takeFocusAndStepDown()
{
    // Focus moves first: if the editor closes on losing it, the handler hung on its destruction
    // finds the list focused and leaves it open.
    setFocus();
    // Clamped to the last row: with five names row 0 goes to 1, with a single name min(1, 0) keeps
    // row 0.
    const int next = std::min(currentIndex().row() + 1, model_->rowCount() - 1);
    setCurrentIndex(model_->index(std::max(0, next), 0));
}

void TMemoMat::keyPressEvent(QKeyEvent* e)
{
    const int k = e->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        Q_EMIT chosen();
        return;
    }
    // Keys other than Up, Down and Enter move the mouse pointer to a point 10 pixels inside the
    // list's right edge and 35 below its top, then get the usual list handling.
    if (k != Qt::Key_Up && k != Qt::Key_Down)
        QCursor::setPos(mapToGlobal(QPoint(width() - 10, 35)));
    QListView::keyPressEvent(e);
}

void TMemoMat::mouseDoubleClickEvent(QMouseEvent* e)
{
    QListView::mouseDoubleClickEvent(e);
    // Emitted last, because the connected slot hides the list.
    Q_EMIT chosen();
}

// ---------------------------------------------------------------- the pick

TLiveMatPick::TLiveMatPick(TLiveMatContext ctx, QObject* parent) : QObject(parent), ctx_(std::move(ctx))
{
    memo_ = new TMemoMat(ctx_.tab ? ctx_.tab->host() : nullptr);
    connect(memo_, &TMemoMat::chosen, this, &TLiveMatPick::MemoMatDblClick);
}

QString TLiveMatPick::sourceTable() const
{
    TListMat* l = ctx_.list ? ctx_.list() : nullptr;
    return l ? l->liveSearchTable() : QStringLiteral("list1");
}

void TLiveMatPick::setOption(bool on)
{
    if (!on) {
        search_.close();
        memo_->hide();
        return;
    }
    // Opening at once reports a closed materials base when the option is switched on, not at the
    // first typed letter.
    try {
        ensureOpen();
    } catch (const AppError& e) {
        ctx_.msg->error(e.message(), e.caption());
    }
}

void TLiveMatPick::ensureOpen()
{
    SqlDb* db = ctx_.tab ? ctx_.tab->bases().listmat() : nullptr;
    if (!db)
        throw AppError(QStringLiteral("База материалов не открыта"));
    // A change of sheet also forces a new read: a search opened on list1 no longer matches once
    // the warehouse sheet makes the source "storage".
    if (!search_.isOpen() || search_.table() != sourceTable())
        search_.open(*db, sourceTable());
}

void TLiveMatPick::onEditor(int row, QLineEdit* editor)
{
    if (!ctx_.tab || !ctx_.tab->liveSearchOn())
        return;
    row_ = row;
    editor_ = editor;
    // Read again for each edit: the stock and the lists change in other windows.
    search_.close();
    editor->installEventFilter(this);
    // textEdited fires for the user's typing only, so the setText of the pick does not start
    // another search.
    connect(editor, &QLineEdit::textEdited, this, &TLiveMatPick::onTyped);
    connect(editor, &QObject::destroyed, this, [this] {
        if (!memo_->hasFocus())
            memo_->hide();
    });
}

void TLiveMatPick::onTyped(const QString& text)
{
    try {
        ensureOpen();
    } catch (const AppError& e) {
        ctx_.msg->error(e.message(), e.caption());
        return;
    }
    const auto hit = search_.filter(text);
    if (hit.names.isEmpty()) {
        memo_->hide();
        return;
    }
    if (editor_) {
        const QRect cell = editor_->geometry();
        const QPoint at = ctx_.tab->viewportToHost(cell.bottomLeft());
        // The list is a child of the host, so the converted point serves as its position. It is at
        // least 300 wide: a 180-pixel cell gives 300, a 420-pixel one gives 420.
        memo_->setGeometry(at.x(), at.y() + 1, std::max(cell.width(), 300), 175);
    }
    memo_->showHit(hit);
}

bool TLiveMatPick::eventFilter(QObject* o, QEvent* e)
{
    if (o == editor_ && e->type() == QEvent::KeyPress && memo_->isVisible()) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Down) {
            memo_->takeFocusAndStepDown();
            return true;
        }
        // Escape is not swallowed: the list hides and the editor still gets the key. Down and
        // Enter are consumed, so Enter takes the highlighted material instead of ending the edit
        // with the typed fragment.
        if (key == Qt::Key_Escape)
            memo_->hide();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            MemoMatDblClick();
            return true;
        }
    }
    return QObject::eventFilter(o, e);
}

void TLiveMatPick::MemoMatDblClick()
{
    // Id and name must be read before hide(), since a hidden list reports no highlight.
    const qint64 id = memo_->highlightedId();
    const QString name = memo_->highlightedName();
    memo_->hide();
    if (id == 0 || row_ < 0 || !ctx_.tab)
        return;
    TMaterialsTabView& tab = *ctx_.tab;
    const int row = row_;
    // The editor's text becomes the name; the view writes it as any typed name (a new row gets its
    // materials record), and the pick then fills that same record.
    if (editor_) {
        editor_->setText(name);
        tab.commitName(editor_);
    }
    const QString table = sourceTable();
    try {
        SqlDb* listmat = tab.bases().listmat();
        if (!listmat)
            throw AppError(QStringLiteral("База материалов не открыта"));
        const StoreMode mode = storeModeOf(ctx_.typeStore ? ctx_.typeStore() : QString());
        const LiveRow src = readLiveRow(*listmat, table, id, mode);
        // The candidate may have been deleted since the search read it; the row then keeps just
        // the name written above.
        if (!src.present) {
            finish(row);
            return;
        }
        const auto& mats = tab.rows().rows();
        // A row past the end of the stored rows has no record to reuse, so the id stays empty. The
        // position number is one-based: row 0 gives "1".
        const QString reuse = row < mats.size() ? mats[row].id : QString();
        const QString numpos = QString::number(row + 1);
        SqlDb& smeta = tab.bases().smeta();
        // A row sold from the stock gives its sale back before it holds another material.
        const bool released = row < mats.size() && mats[row].fromStore();
        if (released)
            returnSale(mats[row]);
        const TakenMaterial t = takeIntoEstimate(smeta, numpos, {src.name, src.unit, src.price},
                                                 tab.customersMaterials(), reuse);
        // No quantity yet: nothing to total unless a sale went back, and a refused sale leaves
        // the row as taken.
        tab.written(row, 3, released);
        if (table == QStringLiteral("storage")) {
            const std::optional<QString> answer = ctx_.askQuantity ? ctx_.askQuantity(src.kolvo) : std::nullopt;
            // No answer means no sale: the material stays on the row without a quantity and the
            // pick still finishes.
            if (answer) {
                SqlDb* cash = tab.bases().cash();
                if (!cash)
                    throw AppError(QStringLiteral("База кассы не открыта"));
                TStockSale sale(smeta, *listmat, *cash, mode);
                const SaleResult res = sale.sell({QString::number(id), t.id, numpos, *answer,
                                                  ctx_.customer ? ctx_.customer() : QString(),
                                                  ctx_.object ? ctx_.object() : QString(),
                                                  ctx_.docDate ? ctx_.docDate() : QDate::currentDate()});
                // On a refused sale the method returns without finish(), so the selection does not
                // step below the row.
                if (res.status == SaleResult::OverStock) {
                    ctx_.msg->warning(OverStockWarning);
                    return;
                }
                if (res.status == SaleResult::NoStock) {
                    // Another window took the stock row meanwhile: the sheet drops it too.
                    if (TListMat* l = ctx_.list ? ctx_.list() : nullptr)
                        l->stockRowChanged(id);
                    search_.close();
                    ctx_.msg->warning(QStringLiteral("Материал на складе не найден"));
                    return;
                }
                // The list's warehouse sheet shows the same stock row, found by its key.
                if (TListMat* l = ctx_.list ? ctx_.list() : nullptr; l && l->warehouseDown()) {
                    TListMatModel* m = l->model();
                    // Looked up by key among the source rows, because the group filter can make
                    // visible positions differ. The loop ends right after a removal, as the
                    // indexes have shifted.
                    for (int i = 0; i < m->rows().size(); ++i)
                        if (m->rows()[i].id == id) {
                            if (res.stockDeleted) {
                                m->removeSourceRows({i});
                            } else {
                                m->rowsMut()[i].num = res.remaining;
                                m->refreshAll();
                            }
                            break;
                        }
                }
                if (res.stockDeleted)
                    ctx_.msg->info(WrittenOffInfo, QStringLiteral("Склад"));
                search_.close();  // the stock changed: candidates are read again
                tab.written(row, 3, true);
                if (ctx_.basesChanged)
                    ctx_.basesChanged();
            }
        }
    } catch (const AppError& e) {
        ctx_.msg->error(e.message(), e.caption());
        return;
    }
    finish(row);
}

// Needs ctx_.tab set and both the materials and cash bases open. It runs before the new material
// is taken, while the row still describes the old sale; an AppError from here ends the pick with
// the old material's record not yet refilled.
void TLiveMatPick::returnSale(const materials::DocMaterialRow& r)
{
    const TMaterialsTabView& tab = *ctx_.tab;
    SqlDb* listmat = tab.bases().listmat();
    SqlDb* cash = tab.bases().cash();
    if (!listmat || !cash)
        throw AppError(QStringLiteral("База склада не открыта"));
    TMaterialsStore store(tab.bases().smeta(), listmat, cash, storeModeOf(ctx_.typeStore ? ctx_.typeStore() : QString()));
    store.stockChanged = [this](const QString& stockId, const QString&) {
        if (TListMat* l = ctx_.list ? ctx_.list() : nullptr)
            l->stockRowChanged(stockId.toLongLong());
    };
    store.returnSale(r, ctx_.docDate ? ctx_.docDate() : QDate::currentDate());
    search_.close();  // the stock changed: candidates are read again
    if (ctx_.basesChanged)
        ctx_.basesChanged();
}

void TLiveMatPick::finish(int row)
{
    // On the last row an empty one is appended, as Down does there.
    ctx_.tab->stepBelow(row);
}

} // namespace vort::stock
