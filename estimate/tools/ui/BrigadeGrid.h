#pragma once
#include "estimate/tools/BrigadeView.h"

#include <QTableWidget>
#include <QWidget>

class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

namespace vort {
class IMessageService;
}

namespace vort::estimate::tools {

// StringGridBrig: the brigade rows of TBrigRows shown one table row per brigade data row (the
// header row of the model is the table's header). Only the brigade price and the coefficient can
// be edited; a typed "." becomes ",".
class TBrigadeGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TBrigadeGrid(QWidget* parent = nullptr);

    // Shows the rows (row 0 of the model is the header).
    void showRows(const TBrigRows& rows);
    // Column widths that follow the document grid: codes, unit, quantity, price and sum as there.
    void followDocWidths(int code, int name, int unit, int qty, int price, int sum);
    void setTableFontSize(int size);
    // Themes with dark backgrounds ("Windows10 SlateGray", "Charcoal Dark Slate").
    void setDarkTheme(bool dark);
    // Focus on column 2 of brigade row r.
    void focusBrigRow(int r);

Q_SIGNALS:
    // Edit finished in brigade row 'row' (model index), with the text typed.
    void cellEdited(int col, int row, const QString& text);
    // A cell was selected: the row's name for the status bar.
    void rowNameSelected(const QString& name);

protected:
    void enterEvent(QEnterEvent* e) override;

private:
    void paintRow(int tableRow);

    bool loading_ = false;
    bool dark_ = false;
    int fontSize_ = 9;
};

// TabSheet2 "Для бригады": the grid and the bottom panel Panel4 over a TBrigadeView.
class TBrigadePage : public QWidget {
    Q_OBJECT
public:
    TBrigadePage(TBrigadeView& view, IMessageService& messages, QWidget* parent = nullptr);

    TBrigadeGrid* StringGridBrig = nullptr;
    QToolButton* spdKoef = nullptr;
    QRadioButton* RadioButtonRasBrig = nullptr;
    QRadioButton* RadioButtonKoefBrig = nullptr;
    QLineEdit* EditKoefBrig = nullptr;
    QLineEdit* EditSumBrig = nullptr;
    QLabel* CalcLabel = nullptr;

    // Page fill (page 1 activated): rows, totals, income line; the cursor goes to the row of the
    // document's current row (curDocRow, a document grid row).
    void fillPage(const TDocGrid& g, SqlDb* priceDb, int curDocRow = -1);
    // Shows the model's rows, the brigade total and the income line again.
    void refresh();

Q_SIGNALS:
    // The mode switches; the window adjusts the rates panel and refills the page.
    void koefModeChosen();
    void rateModeChosen();

private:
    void spdKoefClick();
    void syncMode();

    TBrigadeView& view_;
    IMessageService& messages_;
};

} // namespace vort::estimate::tools
