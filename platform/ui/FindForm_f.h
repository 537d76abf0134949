#pragma once
#include "platform/ui/FindLogic.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableView;

namespace vort {
class IMessageService;
}

// The search dialog, one instance for the whole run, shown without a modal loop.
class TFindForm : public QDialog {
    Q_OBJECT
public:
    TFindForm(QWidget* mainWindow, vort::IMessageService& messages);
    ~TFindForm() override;
    static TFindForm* instance();

    // The caller's part: the grid's current row is stored in its tag, the target set, the dialog
    // placed (centred on the main window unless a position is given) and shown.
    void showFor(const vort::frames::TFindTarget& target, const QPoint* topLeft = nullptr);

    vort::frames::TFindEngine& engine() { return engine_; }

    QLineEdit* Edit1 = nullptr;
    QPushButton* Button2 = nullptr;   // "Найти"
    QPushButton* Button3 = nullptr;   // "Найти далее"
    QPushButton* spdCancel = nullptr; // "Отмена"
    QPushButton* spdOK = nullptr;

public Q_SLOTS:
    void Button2Click();
    void Button3Click();
    void spdCancelClick();
    void spdOKClick();

protected:
    void showEvent(QShowEvent* e) override;  // FormShow
    void closeEvent(QCloseEvent* e) override;  // FormClose

private:
    vort::frames::TFindEngine engine_;
    vort::IMessageService& messages_;
    static TFindForm* instance_;
};

namespace vort::frames {

// A table view (QTableWidget included) as a search target; the first fixedRows rows are headers.
class TableViewFindGrid : public IFindGrid {
public:
    TableViewFindGrid(QTableView* view, int fixedRows) : view_(view), fixed_(fixedRows) {}
    int rowCount() const override;
    int fixedRows() const override { return fixed_; }
    QString cellText(int row, int col) const override;
    int currentRow() const override;
    int visibleRowCount() const override;
    void focusGrid() override;
    void moveCursor(int row, int col) override;
    void selectRow(int row) override;
    QTableView* view() const { return view_; }

private:
    QTableView* view_;
    int fixed_;
};

} // namespace vort::frames
