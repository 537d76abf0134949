/*
 * Holds the search dialog and the adapter that lets the search engine work on a table view.
 * showFor gives the target to engine_ and shows the dialog; the buttons pass the typed text to
 * engine_, which moves the cursor and selects rows through IFindGrid. Button3 follows
 * engine_.NextEnabled after each search. The engine keeps a plain pointer to the grid, so the grid
 * must outlive the use of the buttons.
 */
#include "platform/ui/FindForm_f.h"

#include "platform/Services.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

TFindForm* TFindForm::instance_ = nullptr;

TFindForm::TFindForm(QWidget* mainWindow, vort::IMessageService& messages)
    : QDialog(mainWindow, Qt::Tool | Qt::WindowStaysOnTopHint), messages_(messages) {
    setObjectName(QStringLiteral("FindForm"));
    setWindowTitle(QStringLiteral("Поиск"));
    setModal(false);
    Edit1 = new QLineEdit(this);
    Edit1->setPlaceholderText(QStringLiteral("Искомый текст"));
    Button2 = new QPushButton(QStringLiteral("Найти"), this);
    Button3 = new QPushButton(QStringLiteral("Найти далее"), this);
    Button3->setEnabled(false);
    spdCancel = new QPushButton(QStringLiteral("Отмена"), this);
    spdOK = new QPushButton(QStringLiteral("OK"), this);
    auto* g = new QGridLayout(this);
    g->addWidget(Edit1, 0, 0, 1, 4);
    g->addWidget(Button2, 1, 0);
    g->addWidget(Button3, 1, 1);
    g->addWidget(spdCancel, 1, 2);
    g->addWidget(spdOK, 1, 3);
    resize(440, 98);
    connect(Button2, &QPushButton::clicked, this, &TFindForm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TFindForm::Button3Click);
    connect(spdCancel, &QPushButton::clicked, this, &TFindForm::spdCancelClick);
    connect(spdOK, &QPushButton::clicked, this, &TFindForm::spdOKClick);
    connect(Edit1, &QLineEdit::returnPressed, this, &TFindForm::Button2Click);
    instance_ = this;
}

TFindForm::~TFindForm() {
    // Only the registered dialog clears the pointer; destroying an older one leaves a newer one
    // registered.
    if (instance_ == this)
        instance_ = nullptr;
}

TFindForm* TFindForm::instance() { return instance_; }

void TFindForm::showFor(const vort::frames::TFindTarget& target, const QPoint* topLeft) {
    // Stored before any search moves the cursor, since cancel() returns to this row.
    if (target.grid)
        target.grid->tag = target.grid->currentRow();
    engine_.FindTarget = target;
    if (topLeft) {
        move(*topLeft);
    } else if (QWidget* p = parentWidget()) {
        // A main window centred at (800, 450) puts a 440 x 98 dialog at (580, 401).
        move(p->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
}

void TFindForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    Edit1->setFocus();
}

void TFindForm::closeEvent(QCloseEvent* e) {
    // The next caller places the dialog again.
    move(QPoint(0, 0));
    QDialog::closeEvent(e);
}

void TFindForm::Button2Click() {
    engine_.find(Edit1->text());
    // An empty text or a miss leaves NextEnabled as it was.
    Button3->setEnabled(engine_.NextEnabled);
}

void TFindForm::Button3Click() {
    const auto r = engine_.findNext(Edit1->text());
    Button3->setEnabled(engine_.NextEnabled);
    if (r != vort::frames::TFindEngine::NextResult::EndReached)
        return;
    // After Yes the dialog stays open with Button3 disabled; Button2 then searches again from the
    // first data row.
    const vort::Answer a = messages_.ask(QStringLiteral("Просмотр закончен"), QStringLiteral("Продолжить поиск?"));
    if (a != vort::Answer::Yes)
        close();
}

void TFindForm::spdCancelClick() {
    // Returns focus and cursor to the stored row before the dialog closes.
    engine_.cancel();
    close();
}

void TFindForm::spdOKClick() { close(); }

namespace vort::frames {

// Without a model there are no rows, so a search ends without reading a cell.
int TableViewFindGrid::rowCount() const { return view_->model() ? view_->model()->rowCount() : 0; }

QString TableViewFindGrid::cellText(int row, int col) const {
    QAbstractItemModel* m = view_->model();
    if (!m || col >= m->columnCount())
        return {};
    return m->index(row, col).data(Qt::DisplayRole).toString();
}

// With no current cell this is -1, which cancel() later raises to row 0.
int TableViewFindGrid::currentRow() const { return view_->currentIndex().row(); }

int TableViewFindGrid::visibleRowCount() const {
    // An estimate from the default row height: a viewport of 300 pixels with rows of 24 gives 12.
    const int h = view_->verticalHeader()->defaultSectionSize();
    return h > 0 ? view_->viewport()->height() / h : 0;
}

void TableViewFindGrid::focusGrid() { view_->setFocus(); }

void TableViewFindGrid::moveCursor(int row, int col) {
    QAbstractItemModel* m = view_->model();
    if (!m || m->columnCount() == 0)
        return;
    // The engine asks for column 1; in a table with a single column this becomes column 0.
    const QModelIndex idx = m->index(row, qMin(col, m->columnCount() - 1));
    // Moves the cursor without touching the selection, which selectRow sets separately.
    view_->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
    view_->scrollTo(idx);
}

void TableViewFindGrid::selectRow(int row) {
    QAbstractItemModel* m = view_->model();
    if (!m)
        return;
    view_->selectionModel()->select(m->index(row, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace vort::frames
