#pragma once
#include "schemes/LinkValues.h"

#include <QWidget>
#include <array>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace vort {
class IMessageService;
}

namespace vort::schemes::ui {

// The narrow panel beside the estimate grid: totals of one scheme or of all, each pushed with one
// click into the quantity of the current estimate row, and a section named after the scheme.
class TLinkShem : public QWidget {
    Q_OBJECT
public:
    explicit TLinkShem(vort::IMessageService& messages, QWidget* parent = nullptr);

    // Values for an item of the list (0 "Все").
    std::function<TLinkValues(int)> valuesFor;
    // Makes scheme k (from 1) the active tab of the scheme window.
    std::function<void(int)> selectScheme;
    // Puts the text into the current estimate row's quantity when that cell is editable and empty.
    std::function<void(const QString&)> push;
    // Adds a section titled with the text.
    std::function<void(const QString&)> addSection;

    // "Все" and the names; selects item.
    void setSchemes(const QStringList& names, int item);
    void ComboBoxGiperCloseUp();
    void spdSpolaClick(int key);
    void spdAddRazdelClick();
    // The section button follows the estimate's add mode.
    void setSectionHint(const QString& hint);

    QComboBox* ComboBoxGiper;
    QToolButton* spdAddRazdel;
    QTabWidget* PageControl1;
    std::array<QPushButton*, LinkCount> buttons{};
    std::array<QLineEdit*, LinkCount> edits{};

private:
    void show(const TLinkValues& v);
    vort::IMessageService& messages_;
};

} // namespace vort::schemes::ui
