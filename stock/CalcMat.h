#pragma once
// Recalculating the prices of a materials list by one coefficient, in exact decimals: the
// coefficient has at most four decimals, a price is read as far as it is a number, the product is
// rounded to cents and shown without decimals when the cents are 0.
#include "stock/ListMat.h"

#include <QElapsedTimer>

namespace vort::stock {

// The coefficient scaled by 10^4 (1,1 -> 11000); nullopt for text that is not a number or is
// negative.
std::optional<qint64> parseKoef(const QString& text);

// One price times the coefficient: blanks dropped, "." read as ",", the leading digits and comma
// taken; text that does not convert gives "0".
QString recalcPrice(const QString& price, qint64 koef4);

// What the first press computed: the sheet and, for each priced row, its grid row, key and new
// price. The second press writes exactly these, by key, whatever the grid shows by then.
struct RecalcPlan {
    struct Item {
        int row = 0;
        qint64 id = 0;
        QString price;
    };
    QString table;
    QVector<Item> items;
};

// Progress reports no oftener than every interval (the first and the last always).
class ProgressPacer {
public:
    explicit ProgressPacer(int intervalMs = 50) : interval_(intervalMs) { timer_.start(); }
    bool due()
    {
        if (first_ || timer_.elapsed() >= interval_) {
            first_ = false;
            timer_.restart();
            return true;
        }
        return false;
    }

private:
    QElapsedTimer timer_;
    int interval_;
    bool first_ = true;
};

// Rows with an empty price (group and sub-group names) are left out. progress(done) runs after
// each priced row.
RecalcPlan planRecalc(const QString& table, const QVector<ListMatRow>& rows, qint64 koef4,
                      const std::function<void(int)>& progress = {});
// The new prices into the grid rows.
void applyToRows(const RecalcPlan& plan, QVector<ListMatRow>& rows);
// The new prices into the table, by key, in one transaction.
void writeRecalc(SqlDb& db, const RecalcPlan& plan, const std::function<void(int)>& progress = {});

} // namespace vort::stock
