#pragma once
// Live material search on the materials tab: the names of a materials list (or of the stock)
// that contain the typed text, each with the key of its row.
#include "estimate/materials/StockSale.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace vort {
class SqlDb;
}

namespace vort::stock {

using materials::StoreMode;

class TLiveMatSearch {
public:
    // list1..list3 or storage; AppError for any other table. Group rows ("пв") are left out.
    void open(SqlDb& listmat, const QString& table);
    void close();
    bool isOpen() const { return open_; }
    const QString& table() const { return table_; }
    int size() const { return int(ids_.size()); }

    struct Hit {
        QStringList names;
        QVector<qint64> ids;
    };
    // Candidates whose name contains the typed text in any letter case, in table order; empty
    // for blank text. limit 0 = all.
    Hit filter(const QString& typed, int limit = 0) const;

private:
    QString table_;
    QStringList names_, lowered_;
    QVector<qint64> ids_;
    bool open_ = false;
};

// One row of the source table by key (name, unit, price; kolvo for the stock, whose price is the
// one a sale books in the mode), empty when gone.
struct LiveRow {
    bool present = false;
    QString name, unit, price, kolvo;
};
LiveRow readLiveRow(SqlDb& listmat, const QString& table, qint64 id, StoreMode mode);

} // namespace vort::stock
