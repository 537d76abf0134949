#pragma once
#include "estimate/DocGrid.h"
#include "estimate/DocState.h"

#include <QVector>
#include <QWidget>
#include <functional>

class QAction;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolBar;
class TDocGridView;
class TInWord;
class TKoefFrame;

namespace vort {
class IMessageService;
class SqlDb;
}

// What the estimate page needs from the rest of the window; unset hooks are skipped.
struct TEstimateHooks {
    std::function<void()> EnableSave;
    // Materials view refresh after the materials of a rate changed (ReadSqlMAT).
    std::function<void()> ReadSqlMAT;
    // The delete command after the user said yes (the undo tools journal it and call
    // deleteDocRows); unset: the rows are deleted without a journal.
    std::function<void(int top, int bottom)> deleteRows;
    // A row was dragged (undo journal, brigade rows).
    std::function<void(int from, int to)> rowMoved;
    // Rows put into or taken out of the grid by other commands (undo journal, brigade rows).
    std::function<void(int at, int count)> rowsInserted;
    std::function<void(int from, int count)> rowsRemoved;
    // Rate control: rows with the rate code of row n that differ from it (painted red here);
    // an empty list closes the bulk-replacement window.
    std::function<void(int n, const QVector<int>& rows)> rateConflicts;
    // Selection of a cell (status bar text, live rate search placing).
    std::function<void(int col, int gridRow)> cellSelected;
};

// The first document page: the row toolbar ToolBar2, the section hint, the grid StringGridDoc
// and the work and materials totals; it runs the totals after every change.
class TEstimatePage : public QWidget {
    Q_OBJECT
public:
    TEstimatePage(vort::SqlDb& smetaDb, vort::SqlDb& priceDb, vort::SqlDb& peopleDb, TDocGrid& grid,
                  TDocState& st, TInWord& words, vort::IMessageService& messages, TEstimateHooks hooks,
                  QWidget* parent = nullptr);

    // The window the rate control fills (set once the window exists).
    void setRateConflictsHook(std::function<void(int n, const QVector<int>& rows)> hook)
    {
        hooks_.rateConflicts = std::move(hook);
    }
    // The brigade grid for Calculated3 while the brigade page is shown.
    void setBrigadeGrid(QVector<QStringList>* brigade) { brigade_ = brigade; }
    // The base holding the coefficients the totals read (default set for a never-saved document).
    vort::SqlDb& koefDb();

    // Calculated2 then Calculated1; a failure is shown and the totals keep their values.
    void Calculated();
    void Calculated2();
    void Calculated1();
    void SetNumRazdel();
    // After the grid was refilled (new, open, import): view and totals shown anew.
    void documentLoaded();
    // Totals fields from the state.
    void showTotals();

    // A quantity written by the top-up dialog: the row, its rate's materials and the totals follow.
    void quantityToppedUp(int gridRow);
    void ToolAddRazdelClick(const QString& schemeName = {});
    void ToolEndRazdelClick();
    void ToolAddRowDocClick();
    void ToolInsertRowDocClick();
    void ToolDeleteRowDocClick();
    void ToolFirstRowDocClick();
    void ToolLastRowDocClick();

    // "Переводить фокус (Кол-во) в строку ниже".
    bool CheckBoxGotoFocus = false;
    // "Контроллер редактирования работ".
    bool CheckBoxAllControlPrice = false;

    TDocGridView* StringGridDoc;
    QToolBar* ToolBar2;
    QAction* ToolAddRazdel;
    QAction* ToolEndRazdel;
    QAction* ToolAddRowDoc;
    QAction* ToolInsertRowDoc;
    QAction* ToolDeleteRowDoc;
    QAction* ToolFirstRowDoc;
    QAction* ToolLastRowDoc;
    QLabel* LabelHelpRazdel;
    QLineEdit* Edit6;
    QLabel* labSumMat;
    QLabel* LabelEdit6;  // "Стоимость работ"
    QLineEdit* Edit4;

Q_SIGNALS:
    // Totals were recomputed (Edit5, the VAT amount and the words are in the state).
    void totalsChanged();
    // The add mode changed: hint "Создать раздел" or "Создать подраздел" (scheme link panel).
    void addModeChanged(const QString& hint);

private:
    void afterRowsChanged(int gridRow, int col = TDocGrid::ColName);
    // After a section heading or ending went in: the inserted rows announced, totals, save enabled.
    void afterSectionRows(int rowsBefore);
    void updateAddMode();
    void runResources(const QString& recRas, const QString& namePrice);
    // Runs one totals step; a failure is shown unless it is the one this step showed last.
    void totalsStep(QString& shown, const std::function<void()>& step);

    vort::SqlDb& smeta_;
    vort::SqlDb& price_;
    vort::SqlDb& people_;
    TDocGrid& grid_;
    TDocState& st_;
    TInWord& words_;
    vort::IMessageService& messages_;
    TEstimateHooks hooks_;
    QVector<QStringList>* brigade_ = nullptr;
    QString shownError1_, shownError2_;  // failure last shown by Calculated1 / Calculated2
};

// The compact coefficient panel of the document (PanelKoef in ScrollKoef) with the VAT choice
// RadioGroupNDS below it.
class TKoefPanel : public QWidget {
    Q_OBJECT
public:
    TKoefPanel(vort::SqlDb& peopleDb, vort::SqlDb& smetaDb, TDocState& st, vort::IMessageService& messages,
               QWidget* parent = nullptr);

    // Frees the current panel and builds a new one from the set the document uses (AddNewKoef).
    void rebuild();
    // Rebuilds when the document now uses another set than the panel edits (a first save or a
    // save as gives a new document its own set).
    void followDocument();
    TKoefFrame* CurrentKoefFrame = nullptr;
    QScrollArea* ScrollKoef;
    QWidget* PanelKoef;
    QGroupBox* RadioGroupNDS;

    void RadioGroupNDSClick(int index);

Q_SIGNALS:
    // The set changed: markChanged -> EnableSave; recompute -> Calculated2 and Calculated1.
    void koefChanged(bool markChanged, bool recompute);

private:
    vort::SqlDb& people_;
    vort::SqlDb& smeta_;
    TDocState& st_;
    vort::IMessageService& messages_;
    QButtonGroup* ndsButtons_;
};
