#pragma once
#include <QListView>
#include <QStringList>

class QStringListModel;

namespace vort::estimate::tools {
class TLiveRateSearch;
}

namespace vort::estimate::tools {

// MemoPrice: the drop-down of rate names under the row being typed. A plain list over a string
// model, so that tens of thousands of names show without one widget item each.
class TLivePriceList : public QListView {
    Q_OBJECT
public:
    explicit TLivePriceList(QWidget* parent);

    // The names for the typed text: hidden when there are none, else shown in front with the
    // first one highlighted.
    void showNames(const QStringList& names);
    // Filtering while typing into the name cell: blank text hides the list.
    void showFor(const TLiveRateSearch& search, const QString& typed);
    QStringList names() const;
    // The highlighted name, empty when none.
    QString highlighted() const;
    // Down in the grid moves here: focus and the next name.
    void takeFocusAndStepDown();
    // Placing under the current row: left/top in the parent's coordinates, width by ColWidthDocName.
    void placeAt(int left, int top, int width);
    // Under the name cell of the current row (its rectangle in the parent's coordinates).
    void placeUnder(const QRect& nameCell, int width);

Q_SIGNALS:
    // Enter or a double click on a name (MemoPriceDblClick). Empty when nothing is highlighted.
    void rateChosen(const QString& name);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    QStringListModel* model_;
};

} // namespace vort::estimate::tools
