#pragma once
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace vort::stock {

class TListMat;

// "Персчёт стоимости материалов": the first press recalculates the grid, the second writes those
// prices, "Отмена" after the first throws them away. The window stays on top and does not block.
class TCalcMat : public QWidget {
    Q_OBJECT
public:
    TCalcMat(TListMat& list, QWidget* parent = nullptr);
    // The host window "FormCalcMat" with the frame "CalcMat", shown; it frees itself when closed.
    static QWidget* showFor(TListMat* list, QWidget* mainWindow);

    void btnOkClick();
    void btnCancelClick();

    QLineEdit* EditKoef = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void closeHost();
    TListMat& list_;
};

} // namespace vort::stock
