#pragma once
#include <QWidget>

class QTabWidget;
class QTableWidget;
class QTableWidgetItem;

namespace vort {
class IMessageService;
}

namespace vort::estimate::tools {

// "Расчёт строительных смесей": bags of seven dry mixes for an area.
class TExpenseMix : public QWidget {
    Q_OBJECT
public:
    explicit TExpenseMix(vort::IMessageService& messages, QWidget* parent = nullptr);

    QTabWidget* PageControl1 = nullptr;
    QTableWidget* AdvStringGrid1 = nullptr;

    // Grid row r (1-7) is table row r - 1; the heading is the table's header.
    QString cell(int col, int row) const;
    void setCell(int col, int row, const QString& text);  // as an edit of the cell would
    void recompute(int row);

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void AdvStringGrid1EditCellDone(QTableWidgetItem* item);

    vort::IMessageService& msg_;
    bool filling_ = false;
};

} // namespace vort::estimate::tools
