#pragma once
#include "estimate/tools/JournalPrice.h"

#include <QSet>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace vort::estimate::tools {

// "Найдена расценка:": the rows of the same rate code that differ from the edited one, with a
// tick each, the fields to carry over and the values to write.
class TJournalPrice : public QWidget {
    Q_OBJECT
public:
    explicit TJournalPrice(QWidget* parent = nullptr);

    // Fills the grid (every box ticked) and the edits, then applies the field choice.
    void setList(const TJournalList& list);
    // Removes the listed rows (on closing).
    void clearList();
    QVector<TJournalRow> rows() const;  // with the ticks as they stand
    TJournalField field() const;
    TJournalEdits edits() const;
    // Document rows of the ticked entries (painted red in the document grid).
    QSet<int> tickedGridRows() const;
    // Dark themes show the grid's text in white.
    void setDarkTheme(bool dark);

    void rbAllClick();
    void btnCheckAllClick();
    void btnCheckNoAllClick();

    QRadioButton* rbPrice;
    QRadioButton* rbNameWork;
    QRadioButton* rbAll;
    QRadioButton* rbEdizm;
    QTableWidget* StringGridDoc;
    QLineEdit* edNumRas;
    QLineEdit* edNameRas;
    QLineEdit* edEdizm;
    QLineEdit* edPrice;
    QPushButton* btnOk;
    QPushButton* btnClose;
    QPushButton* btnCheckAll;
    QPushButton* btnCheckNoAll;

Q_SIGNALS:
    void ticksChanged(const QSet<int>& tickedGridRows);
    void replaceClicked();   // "Заменить"
    void closeClicked();     // "Закрыть"

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void setAllTicks(bool on);
    void paintTicked();
    void StringGridDocResize();

    QVector<TJournalRow> rows_;
    bool filling_ = false;
};

} // namespace vort::estimate::tools
