#pragma once
#include "stock/LiveMatSearch.h"
#include "estimate/materials/ui/MaterialsTabView.h"

#include <QDate>
#include <QListView>
#include <QPointer>
#include <functional>
#include <optional>

class QLineEdit;
class QStringListModel;

namespace vort {
class IMessageService;
}

namespace vort::stock {

class TListMat;

// MemoMat: the drop-down of material names under the name cell being typed.
class TMemoMat : public QListView {
    Q_OBJECT
public:
    explicit TMemoMat(QWidget* parent);
    void showHit(const TLiveMatSearch::Hit& hit);
    int highlighted() const;  // index into the hit, -1 when none
    qint64 highlightedId() const;
    QString highlightedName() const;
    void takeFocusAndStepDown();

Q_SIGNALS:
    void chosen();  // MemoMatDblClick: Enter or a double click

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    QStringListModel* model_;
    QVector<qint64> ids_;
};

struct TLiveMatContext {
    QPointer<materials::TMaterialsTabView> tab;  // the tab whose name editor it follows
    IMessageService* msg = nullptr;
    std::function<TListMat*()> list;  // the materials list frame while it is open
    std::function<QString()> customer, object, typeStore;
    std::function<QDate()> docDate;
    std::function<void()> basesChanged;
    std::function<std::optional<QString>(const QString&)> askQuantity;
};

// The live material search of the materials tab: follows the name editor, lists the candidates
// of the source table and takes the chosen one (a warehouse pick is sold).
class TLiveMatPick : public QObject {
    Q_OBJECT
public:
    TLiveMatPick(TLiveMatContext ctx, QObject* parent = nullptr);
    TMemoMat* memo() const { return memo_; }
    const TLiveMatSearch& search() const { return search_; }

    // The option "Живой поиск материалов" switched.
    void setOption(bool on);
    // A name editor of the materials view opened for row.
    void onEditor(int row, QLineEdit* editor);
    void onTyped(const QString& text);
    // MemoMatDblClick.
    void MemoMatDblClick();
    QString sourceTable() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void ensureOpen();
    void finish(int row);
    // A sold row about to take another pick: its quantity back to the stock, its sale deleted.
    void returnSale(const materials::DocMaterialRow& r);

    TLiveMatContext ctx_;
    TLiveMatSearch search_;
    TMemoMat* memo_ = nullptr;
    QPointer<QLineEdit> editor_;
    int row_ = -1;
};

} // namespace vort::stock
