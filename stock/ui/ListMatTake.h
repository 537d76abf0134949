#pragma once
#include "estimate/materials/ui/MaterialsTabView.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

class QDialog;

namespace vort {
class IMessageService;
}

namespace vort::stock {

class TListMat;
class TCalcMatKolvo;

// What taking a material from the lists needs of the main window.
struct TListMatTakeContext {
    QPointer<materials::TMaterialsTabView> tab;  // where materials go; null: nowhere
    IMessageService* msg = nullptr;
    std::function<QString()> docKind;   // ComboBox3
    std::function<QString()> customer;  // ComboBoxZakaz
    std::function<QString()> object;    // ComboBoxObject
    std::function<QDate()> docDate;
    std::function<QString()> typeStore;
    std::function<void()> basesChanged;
    std::function<void()> documentEdited;  // the document may be saved
    // The sale's input box: (preset) -> the answer, nullopt when cancelled.
    std::function<std::optional<QString>(const QString&)> askQuantity;
    // Shows the quantity dialog modally (tests drive it instead).
    std::function<void(TCalcMatKolvo&)> showDialog;
};

// The materials list's double-click and Space: the material goes into the estimate's materials
// (sold from the warehouse sheet), into the selected rate's resources, or, when the estimate
// already holds it, the quantity dialog adds to that row. Ticked rows are walked in turn.
class TListMatTake : public QObject {
    Q_OBJECT
public:
    TListMatTake(TListMatTakeContext ctx, QObject* parent = nullptr);
    ~TListMatTake() override;

    void setList(TListMat* list) { list_ = list; }
    // StringGridListMatDblClick.
    void take();
    // AddMultiRow: the ticked rows from the top; stops at a match or a refused sale.
    void AddMultiRow();
    TCalcMatKolvo* dialog() const { return dlg_.get(); }

private:
    enum class Step { Next, Stop };
    Step handleRow(int sourceRow, bool multi);
    Step openDialog(const QString& materialId, int sourceRow, bool multi);
    bool dialogApply(TCalcMatKolvo& d);
    void dialogEnter(TCalcMatKolvo& d);
    Step sell(int sourceRow, const QString& materialId, const QString& numpos, bool multi);
    void removeSoldOut();
    // The warehouse sheet's row of a stock row that is gone.
    void removeStockRow(qint64 stockId);

    TListMatTakeContext ctx_;
    QPointer<TListMat> list_;
    std::unique_ptr<TCalcMatKolvo> dlg_;
    bool dlgShown_ = false;
    bool walkReopened_ = false;
    QString dlgMaterial_;
    QVector<qint64> soldOut_;  // stock rows a walk sold out, to leave the sheet after it
};

} // namespace vort::stock
