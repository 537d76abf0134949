#pragma once
#include "estimate/DocGrid.h"
#include "estimate/DocState.h"

#include <QWidget>

class QDoubleSpinBox;
class QLabel;
class QPushButton;

// Quantity top-up ("Найдено совпадение"): the quantity of a rate already in the document plus
// what the user adds. The caller hosts it modally and goes on with the next match on Enter.
class TCalcDocKolvo : public QWidget {
    Q_OBJECT
public:
    TCalcDocKolvo(TDocGrid& grid, TDocState& st, QWidget* parent = nullptr);

    // The matching row becomes the current row; its number, name and quantity are shown.
    void setMatch(int gridRow);

    QDoubleSpinBox* edKolvo;
    QDoubleSpinBox* edAddKolvo;
    QDoubleSpinBox* edSumma;
    QLabel* LabelNum;
    QLabel* LabelMess;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    void FrameEnter();
    void edAddKolvoChange();
    void BitBtn1Click();
    // Enter in "Прибавить": as OK when the value is above 0, then the host closes.
    void edAddKolvoEnter();

Q_SIGNALS:
    // The row's quantity and sum were written; the window runs Calculated1.
    void quantityWritten(int gridRow);
    // The host window "CalcDocKolvo" is to be closed (accepted: after Enter with a value).
    void closeRequested(bool accepted);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    TDocGrid& grid_;
    TDocState& st_;
};
