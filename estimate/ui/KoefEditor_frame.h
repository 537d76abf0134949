#pragma once
#include "estimate/KoefEditor.h"

#include <QWidget>
#include <functional>

class QButtonGroup;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QScrollArea;
class QTabWidget;

namespace vort {
class IMessageService;
class SqlDb;
}

// What the editor needs of the main window.
struct TKoefEditorContext {
    vort::SqlDb* koefDb = nullptr;           // the base FDQueryKoef works on
    vort::IMessageService* msg = nullptr;
    std::function<QWidget*(QWidget* parent)> AddNewKoef;  // builds the full coefficient panel
    std::function<int()> panelRowCount;       // rows the panel shows
    std::function<void()> recalcTotals;       // Calculated2 then Calculated1
    std::function<void()> markChanged;        // EnableSave unless the document is new
    std::function<void()> afterDeleteAll;     // RadioGroupNDS := 1
};

// The add dialog: a coefficient of the user's own or one of the ready-made ones.
class TKoefAddNew : public QWidget {
    Q_OBJECT
public:
    explicit TKoefAddNew(TKoefEditorContext ctx, QWidget* parent = nullptr);
    void Button2Click();  // "Добавить коэффициент пользователя"
    void Button1Click();  // "Добавить готовый коэффициент"
    vort::koef::KoefForm form() const;

Q_SIGNALS:
    void closeRequested();

private:
    void showForm(const vort::koef::KoefForm& f);
    TKoefEditorContext ctx_;
    bool updating_ = false;
    QTabWidget* tabs_ = nullptr;
    QLineEdit* Edit1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QDoubleSpinBox* NumberBox1 = nullptr;
    QButtonGroup* group_ = nullptr;
    QButtonGroup* relation_ = nullptr;
    QListWidget* ListBox1 = nullptr;
};

// The coefficient editor: the full panel plus add, delete all, restore and close.
class TEditorKoef : public QWidget {
    Q_OBJECT
public:
    explicit TEditorKoef(TKoefEditorContext ctx, QWidget* parent = nullptr);
    void btnAddUserKoefClick();
    void btnDelKoefClick();
    void btnAddVortKoefClick();
    void btnCloseClick();
    void rebuildPanel();

Q_SIGNALS:
    void closeRequested();

private:
    TKoefEditorContext ctx_;
    QScrollArea* ScrollBox1 = nullptr;
};

// spdEditorKoefClick: the editor in a modal window "Коэффициенты"; failures show
// "Невозможно редактировать коэффициенты".
void showKoefEditor(QWidget* owner, const TKoefEditorContext& ctx);
