#pragma once
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <atomic>
#include <functional>

// Sum fitting: raise the document total to a wanted sum by scaling work and material quantities,
// then top up one row in 0,01 steps to the first total at or above the wanted sum.
namespace vort::estimate::tools {

struct TFitItem {
    QString unit;
    long double qty = 0;
    long double price = 0;
    bool hasQty = true;     // materials: quantity text not empty
    bool hasPrice = true;   // materials: price text not empty
    bool customer = false;  // materials: note "z", supplied by the customer
};

struct TFitInput {
    QVector<TFitItem> works;      // document rows with a quantity (work rows only)
    QVector<TFitItem> materials;  // materials of the document
    bool fitWorks = true;         // "Смета"
    bool fitMaterials = false;    // "Материалы"
    QStringList ignoreWorks;      // MemoRab lines
    QStringList ignoreMaterials;  // MemoMat lines
    long double wanted = 0;       // "Хочу сумму"
};

// The document total for the given quantities; the caller's own totals routine on a copy.
using TFitTotal = std::function<long double(const QVector<long double>& workQty, const QVector<long double>& matQty)>;

struct TFitResult {
    enum Status { Fitted, NothingTicked, WantedBelow, WantedEqual, Cancelled };
    Status status = Fitted;
    QString caption, message;  // for the statuses that stop before fitting
    QVector<long double> workQty, matQty;
    long double total = 0;
};

// A unit is left alone when its trimmed text equals one trimmed line of the list (case-sensitive).
bool unitExcluded(const QString& unit, const QStringList& lines);

// progress(position, maximum) may be called from the worker; cancel is polled between steps.
TFitResult FitSum(const TFitInput& in, const TFitTotal& total,
                  const std::function<void(int, int)>& progress = {}, const std::atomic<bool>* cancel = nullptr);

// The fitting on a worker thread: the input and the totals routine work on copies, so the window
// stays responsive; progress and the result come back through queued signals.
class ThreadCalc : public QThread {
    Q_OBJECT
public:
    ThreadCalc(TFitInput in, TFitTotal total, QObject* parent = nullptr);
    ~ThreadCalc() override;
    void cancel() { cancel_ = true; }

Q_SIGNALS:
    void StepProgress(int position, int maximum);
    void fitted(const vort::estimate::tools::TFitResult& result);

protected:
    void run() override;

private:
    TFitInput in_;
    TFitTotal total_;
    std::atomic<bool> cancel_{false};
};

} // namespace vort::estimate::tools

Q_DECLARE_METATYPE(vort::estimate::tools::TFitResult)
