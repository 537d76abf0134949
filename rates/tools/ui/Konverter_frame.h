#pragma once
#include <QWidget>
#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class TRatesPanel;

namespace vort {
class IMessageService;
class SqlDb;
} // namespace vort

// "Пересчёт расценок": one currency column of the shown local list filled from another by a rate
// of exchange.
class TKonverter : public QWidget {
    Q_OBJECT
public:
    TKonverter(TRatesPanel& panel, std::function<vort::SqlDb&()> price, vort::IMessageService& msg,
               const QString& caption, QWidget* parent = nullptr);

    // The source takes the currency the panel shows.
    void FrameEnter();
    // OK: asks, converts, shows the destination currency and reloads the list. True when done.
    bool BitBtn1Click();

    QLabel* Label2 = nullptr;
    QLineEdit* EditKurs = nullptr;
    QButtonGroup* SourceRas = nullptr;
    QButtonGroup* DestanationRas = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

    std::function<void()> basesChanged;

Q_SIGNALS:
    void closeRequested();

private:
    TRatesPanel& panel_;
    std::function<vort::SqlDb&()> price_;
    vort::IMessageService& msg_;
};
