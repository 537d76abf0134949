/*
 * Feeds one ten-column table view from either of two row stores: rates_ in Rates mode, mats_ in
 * Materials mode. setRates, setMaterials and setMaterialsSummary choose the mode and empty the
 * other store, so row numbers, flags and cell text have to be read through mode_. An edit made in
 * the view arrives in setData, which writes rates itself but only announces material edits through
 * cellEdited. Row changes are wrapped in Qt's begin/end calls so that views, selections and the
 * section filter proxy stay in step with the stores.
 */
#include "rates/RatesModel.h"

#include <QColor>
#include <QFont>

using namespace vort::rates;
using namespace vort::materials;

TRatesModel::TRatesModel(QObject* parent) : QAbstractTableModel(parent)
{
    layout_ = rateColumnLayout(tab_, brigade_, multiRow_);
}

void TRatesModel::setRates(QVector<RateRow> rows, RatesTab tab, bool brigadeMode)
{
    beginResetModel();
    mode_ = Mode::Rates;
    tab_ = tab;
    brigade_ = brigadeMode;
    rates_ = std::move(rows);
    // Loading nothing still leaves one blank row to stand on, so rowCount() is 1 here.
    // fromRateRows skips such a row because it has neither number nor name.
    if (rates_.isEmpty())
        rates_.append(RateRow{});
    mats_.clearRows();
    layout_ = rateColumnLayout(tab_, brigade_, multiRow_);
    endResetModel();
}

void TRatesModel::setMaterialsSummary(QVector<DocMaterialRow> rows)
{
    // The flag is what makes flags() refuse editing, so it is set here whatever the caller passed.
    for (DocMaterialRow& r : rows)
        r.summary = true;
    // Only a summary already on show can be patched in place; coming from a rate list or the plain
    // materials list, the whole model is reset.
    if (mode_ != Mode::Materials || !mats_.summary()) {
        setMaterials(std::move(rows), true);
        return;
    }
    const int old = mats_.summaryCount();
    const int now = int(rows.size());
    // Summary rows fill the top of the list and typed rows follow them. With old 5 and now 3, rows
    // 3 and 4 go and a typed row at 5 moves up to 3; with old 3 and now 5, new rows enter at 3 and
    // 4, ahead of the typed ones.
    if (now < old) {
        beginRemoveRows({}, now, old - 1);
        mats_.rows().remove(now, old - now);
        endRemoveRows();
    } else if (now > old) {
        beginInsertRows({}, old, now - 1);
        for (int i = old; i < now; ++i)
            mats_.rows().insert(i, rows[i]);
        endInsertRows();
    }
    for (int i = 0; i < now; ++i)
        mats_.rows()[i] = rows[i];
    // With no summary rows left, now - 1 would be -1 and give an invalid index.
    if (now > 0)
        Q_EMIT dataChanged(index(0, 0), index(now - 1, 9));
}

void TRatesModel::setMaterials(QVector<DocMaterialRow> rows, bool summary)
{
    beginResetModel();
    mode_ = Mode::Materials;
    mats_.reset(std::move(rows), summary);
    rates_.clear();
    layout_ = materialsColumnLayout();
    endResetModel();
}

void TRatesModel::setEditMode(bool on)
{
    // No signal is needed for the stored rows: flags() and setData() read the field each time they
    // are called.
    editMode_ = on;
}

void TRatesModel::setMultiRow(bool on)
{
    multiRow_ = on;
    // While materials are shown only the flag is kept; the next setRates builds its columns from
    // it.
    if (mode_ == Mode::Rates) {
        layout_ = rateColumnLayout(tab_, brigade_, multiRow_);
        // Ticks are dropped with their column, otherwise they would come back unseen the next time
        // multi-row mode is switched on.
        if (!on)
            for (auto& r : rates_)
                r.ticked = false;
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, 9);
        if (!rates_.isEmpty())
            Q_EMIT dataChanged(index(0, 9), index(int(rates_.size()) - 1, 9));
    }
}

void TRatesModel::rowChanged(int row)
{
    Q_EMIT dataChanged(index(row, 0), index(row, 9));
}

void TRatesModel::reset()
{
    // An empty reset makes views read everything again, but they also lose selection and current
    // cell; rowChanged is the milder choice for a single row.
    beginResetModel();
    endResetModel();
}

void TRatesModel::insertRate(int at, const RateRow& r)
{
    // Positions outside the list are pulled in: with 4 rows, -1 becomes 0 and 9 becomes 4, which
    // appends.
    at = qBound(0, at, int(rates_.size()));
    beginInsertRows({}, at, at);
    rates_.insert(at, r);
    endInsertRows();
}

void TRatesModel::insertMaterial(int at, const DocMaterialRow& r)
{
    at = qBound(0, at, mats_.size());
    beginInsertRows({}, at, at);
    mats_.rows().insert(at, r);
    endInsertRows();
}

void TRatesModel::removeAt(int at)
{
    if (at < 0 || at >= rowCount())
        return;
    beginRemoveRows({}, at, at);
    if (mode_ == Mode::Rates)
        rates_.remove(at);
    else
        mats_.rows().remove(at);
    endRemoveRows();
}

void TRatesModel::moveRate(int from, int to)
{
    if (mode_ != Mode::Rates || from == to || from < 0 || to < 0 || from >= rates_.size() || to >= rates_.size())
        return;
    // Qt wants the row before which the moved one lands, counted before the move, while
    // QVector::move takes the final index. Moving 1 to 3 therefore passes 4, and moving 3 to 1
    // passes 1. Passing `to` unchanged would be wrong for downward moves, and Qt refuses a move
    // onto its own place.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    rates_.move(from, to);
    endMoveRows();
}

int TRatesModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, and Qt expects a table model to answer 0 for a valid parent.
    if (parent.isValid())
        return 0;
    return mode_ == Mode::Rates ? int(rates_.size()) : mats_.size();
}

int TRatesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 10;
}

QString TRatesModel::rateCell(int row, int col) const
{
    const RateRow& r = rates_[row];
    switch (col) {
    case 0: return r.number;
    case 1: return r.name;
    case 2: return r.unit;
    case 3: return r.price;
    case 4: return r.rec;
    case 5: return r.koef;
    case 6: return r.id;
    case 7: return r.link;
    default: return {};
    }
}

void TRatesModel::setRateCell(int row, int col, const QString& text)
{
    RateRow& r = rates_[row];
    switch (col) {
    case 0: r.number = text; break;
    case 1: r.name = text; break;
    case 2: r.unit = text; break;
    case 3: r.price = text; break;
    case 4: r.rec = text; break;
    case 5: r.koef = text; break;
    case 6: r.id = text; break;
    case 7: r.link = text; break;
    // Columns without a field change nothing, so no dataChanged goes out for them.
    default: return;
    }
    Q_EMIT dataChanged(index(row, col), index(row, col));
}

QString TRatesModel::matCell(int row, int col) const
{
    return mats_.cell(row, col);
}

QVariant TRatesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row(), col = index.column();
    if (mode_ == Mode::Materials) {
        const DocMaterialRow& m = mats_.rows()[row];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return matCell(row, col);
        case Qt::ForegroundRole:
            if (m.customers())
                return dark_ ? QColor(0x7C, 0xD6, 0x7C) : QColor(Qt::darkGreen);
            return {};
        case Qt::FontRole: {
            QFont f;
            f.setPointSize(fontSize_);
            if (m.customers() && col <= 2)
                f.setItalic(true);
            return f;
        }
        case Qt::TextAlignmentRole:
            if (col == 1)
                return int(Qt::AlignLeft | Qt::AlignVCenter);
            if (col == 2 || col == 3)
                return int(Qt::AlignCenter);
            if (col >= 4)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        default:
            return {};
        }
    }
    const RateRow& r = rates_[row];
    const bool kind = isKindHeading(r.number);
    // A kind heading takes precedence, so a row never gets both heading styles.
    const bool sub = !kind && r.kind() == RateKind::SubKind;
    const QColor kindBack = dark_ ? QColor(0x40, 0x5F, 0x63) : QColor(0xE9, 0xF5, 0xED);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return rateCell(row, col);
    case Qt::CheckStateRole:
        if (col == 9 && multiRow_)
            return r.ticked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::BackgroundRole:
        if (kind)
            return kindBack;
        if (col == 3 && brigade_ && tab_ == RatesTab::Price2)
            return dark_ ? QColor(0x5A, 0x5A, 0x5A) : QColor(0xD3, 0xDE, 0xDE);
        return {};
    case HiddenTextRole:
        return sub && col == 2;
    case Qt::ForegroundRole:
        // Rows with a background of their own keep readable text under any theme's text colour.
        if (kind || (col == 3 && brigade_ && tab_ == RatesTab::Price2))
            return dark_ ? QColor(Qt::white) : QColor(Qt::black);
        return {};
    case Qt::FontRole: {
        QFont f;
        f.setPointSize(fontSize_);
        // Headings keep a fixed 10 points and do not follow fontSize_.
        if (kind) {
            f.setPointSize(10);
            f.setBold(true);
            f.setUnderline(true);
        } else if (sub) {
            f.setPointSize(10);
            f.setBold(col == 0 || col == 1);
            f.setItalic(col == 1);
        }
        return f;
    }
    case Qt::TextAlignmentRole:
        if (col == 1)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        if (col == 2)
            return int(Qt::AlignCenter);
        if (col >= 3)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant TRatesModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < layout_.headings.size())
        return layout_.headings[section];
    if (o == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags TRatesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (mode_ == Mode::Materials) {
        const DocMaterialRow& m = mats_.rows()[index.row()];
        // Summary rows are refused before the store is asked, because they are sums with no
        // document row behind them to write to.
        if (!m.summary && TMaterialsStore::canEdit(m, index.column()))
            f |= Qt::ItemIsEditable;
        return f;
    }
    // Ticking and editing exclude each other: in edit mode the box still shows, but cannot be
    // changed.
    if (index.column() == 9 && multiRow_ && !editMode_)
        f |= Qt::ItemIsUserCheckable;
    // Columns 4 to 6 (rec, koef, id) stay closed to typing; rec is the key that ties a rate to its
    // resources.
    if (editMode_ && (index.column() <= 3 || index.column() == 7))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TRatesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    const int row = index.row(), col = index.column();
    // A tick is stored without cellEdited, so listeners to that signal hear of text edits only.
    if (mode_ == Mode::Rates && role == Qt::CheckStateRole && col == 9) {
        rates_[row].ticked = value.toInt() == Qt::Checked;
        Q_EMIT dataChanged(index, index);
        return true;
    }
    if (role != Qt::EditRole)
        return false;
    const QString text = value.toString();
    if (mode_ == Mode::Rates) {
        if (!editMode_)
            return false;
        // The row is updated before cellEdited goes out, so a slot that reads the model sees the
        // new text.
        setRateCell(row, col, text);
    }
    // Materials are written by the panel through the store, which then updates the row.
    Q_EMIT cellEdited(row, col, text);
    return true;
}

TRatesFilterProxy::TRatesFilterProxy(QObject* parent) : QSortFilterProxyModel(parent) {}

void TRatesFilterProxy::setSectionFilter(const SectionFilter& f)
{
    filter_ = f;
    invalidateFilter();
}

bool TRatesFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    if (filter_.mode == SectionFilter::All)
        return true;
    // The cast is unchecked, so the source model of this proxy has to be a TRatesModel.
    const auto* m = static_cast<const TRatesModel*>(sourceModel());
    if (m->mode() != TRatesModel::Mode::Rates)
        return true;
    // sourceRow counts the unfiltered list. Proxy rows have to be mapped to the source before they
    // index rates().
    return filter_.accepts(m->rates()[sourceRow].number);
}
