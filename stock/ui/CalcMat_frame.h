#pragma once
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace vort::stock {

// What the dialog drives: the list whose prices it recalculates.
class IMatRecalc {
public:
    virtual ~IMatRecalc() = default;
    // True while recalculated prices wait to be written or thrown away.
    virtual bool recalcReady() const = 0;
    // Recalculates the grid by the coefficient's text; false when nothing was recalculated.
    virtual bool recalcFirstPhase(const QString& koefText) = 0;
    virtual void recalcWrite() = 0;
    virtual void recalcCancel() = 0;
};

// "Персчёт стоимости материалов": the first press recalculates the grid, the second writes those
// prices, "Отмена" after the first throws them away. The window stays on top and does not block.
class TCalcMat : public QWidget {
    Q_OBJECT
public:
    TCalcMat(IMatRecalc& list, QWidget* parent = nullptr);
    // The host window "FormCalcMat" with the frame "CalcMat", shown; it frees itself when closed.
    static QWidget* showFor(IMatRecalc* list, QWidget* mainWindow);

    void btnOkClick();
    void btnCancelClick();

    QLineEdit* EditKoef = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void closeHost();
    IMatRecalc& list_;
};

} // namespace vort::stock
