#pragma once
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vort::stock {

// "Найдено совпадение": the quantity dialog. "Прибавить" adds to "Имеется"; OK applies and stays,
// Enter applies and then follows the caller's rule (close, or go on with the next ticked row).
class TCalcMatKolvo : public QWidget {
    Q_OBJECT
public:
    explicit TCalcMatKolvo(QWidget* parent = nullptr);

    // Fills the fields: present quantity, the added one, the material's name and the caller's row.
    void setUp(const QString& num, int tag, const QString& name, const QString& present, const QString& added);
    int tag() const { return tag_; }
    long double present() const;
    long double added() const;  // 0 when it does not read

    // OK: returns true when the quantity was taken.
    std::function<bool(TCalcMatKolvo&)> apply;
    // Enter after a taken quantity: what comes next (default: close the host).
    std::function<void(TCalcMatKolvo&)> afterEnter;

    void BitBtn1Click();
    void edAddKolvoEnter();
    void edAddKolvoChange();
    // Puts a quantity into "Прибавить", focused and selected (a refused quantity).
    void offer(const QString& qty);
    void closeHost();

    QLabel* LabelNum = nullptr;
    QLabel* LabelMess = nullptr;
    QLineEdit* edKolvo = nullptr;
    QLineEdit* edAddKolvo = nullptr;
    QLineEdit* edSumma = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void enterEvent(QEnterEvent* e) override;

private:
    // After a taken quantity the fields show the booked state, so a second OK or Enter cannot add
    // it again; a caller that set the dialog up anew meanwhile (the next row of a walk) keeps its.
    bool applyAndBook();

    int tag_ = 0;
    int setUps_ = 0;
};

} // namespace vort::stock
