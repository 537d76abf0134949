/*
 * Shows the document grid with its row tools and sums, and edits the coefficient set those sums
 * depend on. The page and the panel hold TDocState by reference, and the page also shares
 * TDocGrid, so a command changes these first and the view is then told to catch up. Row insertions
 * are announced through TEstimateHooks before the view is reloaded. Calculated runs Calculated2
 * and then Calculated1, and only the second one refreshes the rows, the total fields and the
 * listeners. TKoefPanel and the totals both find their base through koefDbFor, so they work on the
 * same coefficients.
 */
#include "estimate/ui/EstimatePage.h"

#include "estimate/ui/DocGridModel.h"
#include "estimate/ui/DocGridView.h"
#include "platform/Errors.h"
#include "estimate/GridEdit.h"
#include "estimate/InWord.h"
#include "estimate/ui/KoefFrame.h"
#include "estimate/KoefTable.h"
#include "platform/NumText.h"
#include "estimate/Sections.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "estimate/Totals.h"

#include <QAction>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

using namespace vort::estimate;

namespace {

template <typename F, typename... A>
void call(const F& f, A&&... a)
{
    if (f)
        f(std::forward<A>(a)...);
}

QLineEdit* moneyEdit(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    e->setMaximumWidth(140);
    return e;
}

} // namespace

TEstimatePage::TEstimatePage(vort::SqlDb& smetaDb, vort::SqlDb& priceDb, vort::SqlDb& peopleDb, TDocGrid& grid,
                             TDocState& st, TInWord& words, vort::IMessageService& messages, TEstimateHooks hooks,
                             QWidget* parent)
    : QWidget(parent), smeta_(smetaDb), price_(priceDb), people_(peopleDb), grid_(grid), st_(st), words_(words),
      messages_(messages), hooks_(std::move(hooks))
{
    ToolBar2 = new QToolBar(this);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolAddRazdel = ToolBar2->addAction(QStringLiteral("Создать раздел"), this, [this] { ToolAddRazdelClick(); });
    ToolEndRazdel = ToolBar2->addAction(QStringLiteral("Вставить окончание раздела"), this, [this] { ToolEndRazdelClick(); });
    ToolBar2->addSeparator();
    ToolAddRowDoc = ToolBar2->addAction(QStringLiteral("Добавить строку в конец документа"), this,
                                        [this] { ToolAddRowDocClick(); });
    ToolInsertRowDoc = ToolBar2->addAction(QStringLiteral("Вставить строку"), this, [this] { ToolInsertRowDocClick(); });
    ToolDeleteRowDoc = ToolBar2->addAction(QStringLiteral("Удалить строку"), this, [this] { ToolDeleteRowDocClick(); });
    ToolBar2->addSeparator();
    ToolFirstRowDoc = ToolBar2->addAction(QStringLiteral("К первой строке"), this, [this] { ToolFirstRowDocClick(); });
    ToolLastRowDoc = ToolBar2->addAction(QStringLiteral("К последней строке"), this, [this] { ToolLastRowDocClick(); });
    for (QAction* a : ToolBar2->actions())
        a->setToolTip(a->text());
    const std::pair<QAction*, const char*> names[] = {
        {ToolAddRazdel, "ToolAddRazdel"},       {ToolEndRazdel, "ToolEndRazdel"},
        {ToolAddRowDoc, "ToolAddRowDoc"},       {ToolInsertRowDoc, "ToolInsertRowDoc"},
        {ToolDeleteRowDoc, "ToolDeleteRowDoc"}, {ToolFirstRowDoc, "ToolFirstRowDoc"},
        {ToolLastRowDoc, "ToolLastRowDoc"}};
    for (const auto& [a, name] : names)
        a->setObjectName(QString::fromLatin1(name));

    LabelHelpRazdel = new QLabel(this);
    LabelHelpRazdel->setStyleSheet(QStringLiteral("color: rgb(6, 102, 102);"));
    StringGridDoc = new TDocGridView(grid_, st_, this);
    StringGridDoc->setObjectName(QStringLiteral("StringGridDoc"));

    Edit6 = moneyEdit(this);
    Edit4 = moneyEdit(this);
    labSumMat = new QLabel(QStringLiteral("Стоимость материалов   "), this);
    auto* bottom = new QHBoxLayout;
    LabelEdit6 = new QLabel(QStringLiteral("Стоимость работ"), this);
    bottom->addWidget(LabelEdit6);
    bottom->addWidget(Edit6);
    bottom->addSpacing(16);
    bottom->addWidget(labSumMat);
    bottom->addWidget(Edit4);
    bottom->addStretch();

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    top->addWidget(ToolBar2);
    top->addWidget(LabelHelpRazdel, 1);
    lay->addLayout(top);
    lay->addWidget(StringGridDoc, 1);
    lay->addLayout(bottom);

    // The order matters: the rate control looks at the committed cell, then the materials of the
    // rate are brought up to date, and the totals run last because they may read those materials.
    connect(StringGridDoc, &TDocGridView::editFinished, this,
            [this](int col, int row, const EditDone& done) {
                // An emptied cell is not checked, so clearing a name leaves the present marks
                // alone.
                if (CheckBoxAllControlPrice &&
                    (col == TDocGrid::ColName || col == TDocGrid::ColUnit || col == TDocGrid::ColPrice) &&
                    !grid_.cell(col, row).isEmpty()) {
                    // An empty result is passed on as well, so the marks of a conflict that has
                    // been resolved do not stay.
                    const QVector<int> rows = rateConflicts(grid_, row);
                    StringGridDoc->docModel()->setMarkedRows(QSet<int>(rows.begin(), rows.end()));
                    call(hooks_.rateConflicts, row, rows);
                }
                if (done.resources)
                    runResources(done.recRas, done.namePrice);
                if (col > TDocGrid::ColUnit)
                    Calculated();  // the layout with cost parts takes materials from the rows
                else
                    Calculated1();
                call(hooks_.EnableSave);
                if (col == TDocGrid::ColName)
                    updateAddMode();
                // There is nothing below the last row, so the cursor stays there.
                if (col == TDocGrid::ColQty && CheckBoxGotoFocus && row < grid_.lastRow())
                    StringGridDoc->goToCell(TDocGrid::ColQty, row + 1);
            });
    connect(StringGridDoc->docModel(), &TDocGridModel::entryRefused, this,
            [this](const QString& message) { messages_.error(message); });
    // Calculated1 can read the brigade rows through brigade_, so the hook that moves them along
    // runs before it.
    connect(StringGridDoc, &TDocGridView::rowMoved, this, [this](int from, int to) {
        call(hooks_.rowMoved, from, to);
        Calculated1();
        call(hooks_.EnableSave);
        updateAddMode();
    });
    connect(StringGridDoc, &TDocGridView::currentCellChanged, this, [this](int col, int row) {
        LabelHelpRazdel->setText(ViewRoomAndRazdel(grid_, st_));
        updateAddMode();
        call(hooks_.cellSelected, col, row);
    });
    // Requests from the view take the same route as the toolbar, so a delete asked for by key also
    // gets its question.
    connect(StringGridDoc, &TDocGridView::insertRowRequested, this, [this] { ToolInsertRowDocClick(); });
    connect(StringGridDoc, &TDocGridView::deleteRowsRequested, this, [this] { ToolDeleteRowDocClick(); });
    // The view has already put the row into the grid. The handler only reports it and recomputes;
    // calling the add command here would make a second row.
    connect(StringGridDoc, &TDocGridView::rowAppendedByKey, this, [this](int row) {
        call(hooks_.rowsInserted, row, 1);
        Calculated1();
    });
    connect(StringGridDoc, &TDocGridView::rowRemovedByKey, this, [this](int row) {
        call(hooks_.rowsRemoved, row, 1);
        Calculated1();
    });
    updateAddMode();
    // Nothing has been computed yet, so the fields show what the state already holds.
    showTotals();
}

// Looked up on each call and not kept, because the answer depends on the state and changes when a
// new document gets its own set.
vort::SqlDb& TEstimatePage::koefDb()
{
    return koefDbFor(st_, people_, smeta_);
}

void TEstimatePage::Calculated()
{
    Calculated2();
    Calculated1();
}

// Leaves the rows and the total fields on screen as they are; they follow when Calculated1 runs.
void TEstimatePage::Calculated2()
{
    totalsStep(shownError2_, [this] { vort::estimate::Calculated2(smeta_, koefDb(), grid_, st_); });
}

// A failed step does not stop the rest: totalsStep handles the AppError, so the rows are still
// refreshed, the fields are filled from the state and totalsChanged goes out.
void TEstimatePage::Calculated1()
{
    totalsStep(shownError1_, [this] { vort::estimate::Calculated1(grid_, koefDb(), st_, words_, brigade_); });
    StringGridDoc->docModel()->rowsChanged(TDocGrid::FirstDataRow, grid_.lastRow());
    showTotals();
    Q_EMIT totalsChanged();
}

// The two steps keep separate memories of their last failure; with a shared one, a good
// Calculated2 would clear the message of a failing Calculated1 and it would be shown again at each
// edit. Example: the first edit fails with text A and shows it, the second fails with A and stays
// silent, the third succeeds and clears it, and a later A is shown again. Exceptions other than
// AppError pass through to the caller.
void TEstimatePage::totalsStep(QString& shown, const std::function<void()>& step)
{
    try {
        step();
        shown.clear();
    } catch (const vort::AppError& e) {
        // Every edit recomputes: the same bad value is reported once, not on each keystroke.
        if (e.message() != shown)
            messages_.error(e.message(), e.caption());
        shown = e.message();
    }
}

// Renumbering can touch headings anywhere in the grid, so all data rows are refreshed. The totals
// are not recomputed.
void TEstimatePage::SetNumRazdel()
{
    vort::estimate::SetNumRazdel(grid_, st_);
    StringGridDoc->docModel()->rowsChanged(TDocGrid::FirstDataRow, grid_.lastRow());
    updateAddMode();
}

// The view takes over the refilled grid before anything else, because Calculated1 reports rows up
// to the new last row and the cursor needs a cell to go to.
void TEstimatePage::documentLoaded()
{
    StringGridDoc->reloadDocument();
    Calculated();
    StringGridDoc->goToCell(TDocGrid::ColCode, TDocGrid::FirstDataRow);
    // Set here too, since a cursor that ends up in the same cell need not give a change signal.
    LabelHelpRazdel->setText(ViewRoomAndRazdel(grid_, st_));
    updateAddMode();
}

void TEstimatePage::showTotals()
{
    Edit6->setText(vort::numtext::fmtGrouped(st_.worksTotal));
    Edit4->setText(vort::numtext::fmtGrouped(st_.materialsTotal));
    Edit4->setVisible(st_.materialsTotalVisible);
    labSumMat->setVisible(st_.materialsTotalVisible);
}

// The tool's text is written only when the hint differs, but addModeChanged goes out on each call,
// so its receivers must put up with repeats.
void TEstimatePage::updateAddMode()
{
    const QString hint = st_.addModeHint();
    if (ToolAddRazdel->text() != hint) {
        ToolAddRazdel->setText(hint);
        ToolAddRazdel->setToolTip(hint);
    }
    Q_EMIT addModeChanged(hint);
}

// Must follow a change of the number of rows: the view is reloaded first, since gridRow may not
// have existed in it before.
void TEstimatePage::afterRowsChanged(int gridRow, int col)
{
    StringGridDoc->reloadDocument();
    StringGridDoc->setFocus();
    // The cursor passes through the code column, so arriving at the name is a move even when it
    // already stood there.
    if (col == TDocGrid::ColName)
        StringGridDoc->goToCell(TDocGrid::ColCode, gridRow);
    StringGridDoc->goToCell(col, gridRow);
    updateAddMode();
}

// On failure the error is shown and the materials view is not refreshed, but the caller carries on
// with its totals.
void TEstimatePage::runResources(const QString& recRas, const QString& namePrice)
{
    try {
        SearchAndWriteResurse(smeta_, price_, grid_, recRas, namePrice);
    } catch (const vort::AppError& e) {
        messages_.error(e.message(), e.caption());
        return;
    }
    call(hooks_.ReadSqlMAT);
}

// The dialog wrote into the grid directly, so no editFinished came. The steps of that handler
// which a quantity needs are repeated here: the row, its materials, both totals steps and the save
// state.
void TEstimatePage::quantityToppedUp(int gridRow)
{
    StringGridDoc->docModel()->rowsChanged(gridRow, gridRow);
    const QString ras = grid_.cell(TDocGrid::ColIdRas, gridRow);
    const QString table = grid_.cell(TDocGrid::ColNamePrice, gridRow);
    // Without both the rate's id and its price table there is nothing to look the materials up by.
    if (!ras.isEmpty() && !table.isEmpty())
        runResources(ras, table);
    Calculated();
    call(hooks_.EnableSave);
}

// The row count taken beforehand lets afterSectionRows tell how many rows went in. When the
// section function returns false, nothing is announced or recomputed.
void TEstimatePage::ToolAddRazdelClick(const QString& schemeName)
{
    const int before = grid_.rowCount();
    if (vort::estimate::ToolAddRazdel(grid_, st_, schemeName)) {
        // The reload and the cursor moves inside would disturb an open editor, so they are
        // finished before editing starts.
        afterSectionRows(before);
        // The title is typed straight after the heading's number.
        StringGridDoc->editAtEnd(TDocGrid::ColName, st_.CurDocRow);
    }
}

void TEstimatePage::ToolEndRazdelClick()
{
    const int before = grid_.rowCount();
    if (vort::estimate::ToolEndRazdel(grid_, st_))
        afterSectionRows(before);
}

// Example: 20 rows before, 22 now and CurDocRow 15 announce two rows at 15. When the count did not
// grow, no insertion is announced, yet the view, the totals and the save state still follow.
void TEstimatePage::afterSectionRows(int rowsBefore)
{
    if (grid_.rowCount() > rowsBefore)
        call(hooks_.rowsInserted, st_.CurDocRow, grid_.rowCount() - rowsBefore);
    afterRowsChanged(st_.CurDocRow);
    Calculated1();
    call(hooks_.EnableSave);
}

// The command itself runs no totals and does not enable saving.
void TEstimatePage::ToolAddRowDocClick()
{
    vort::estimate::ToolAddRowDoc(grid_, st_);
    call(hooks_.rowsInserted, grid_.lastRow(), 1);
    afterRowsChanged(grid_.lastRow());
}

void TEstimatePage::ToolInsertRowDocClick()
{
    vort::estimate::ToolInsertRowDoc(grid_, st_);
    call(hooks_.rowsInserted, st_.CurDocRow, 1);
    afterRowsChanged(st_.CurDocRow, st_.CurDocCol);
    Calculated1();
}

// Asks first, with the rows to be deleted marked, and changes the document only after a yes. The
// range comes from the view's selection, and both ends belong to it.
void TEstimatePage::ToolDeleteRowDocClick()
{
    auto [top, bottom] = StringGridDoc->selectedGridRows();
    const DeleteQuestion q = deleteQuestion(grid_, st_.CurDocRow, top, bottom);
    StringGridDoc->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGridDoc->docModel()->setMarkedRows([&] {
        QSet<int> rows;
        for (int r = top; r <= bottom; ++r)
            rows.insert(r);
        return rows;
    }());
    const vort::Answer a = messages_.ask(q.caption, q.text, vort::Buttons::YesNo);
    // The marks and the row selection are taken back before the answer is looked at, so a refusal
    // leaves the grid looking as it did.
    StringGridDoc->docModel()->setMarkedRows({});
    StringGridDoc->setSelectionBehavior(QAbstractItemView::SelectItems);
    if (a != vort::Answer::Yes)
        return;
    st_.UndoSuppressed = true;
    st_.CurDocRow = top;
    // With the hook set, the deletion and its totals are left to it; the branch below is the plain
    // deletion for a page that has no journal.
    if (hooks_.deleteRows) {
        hooks_.deleteRows(top, bottom);
    } else {
        // The totals run after a failure too, on whatever the grid then holds.
        try {
            deleteDocRows(smeta_, price_, grid_, st_, top, bottom);
        } catch (const vort::AppError& e) {
            messages_.error(e.message(), e.caption());
        }
        Calculated();
        call(hooks_.EnableSave);
    }
    call(hooks_.ReadSqlMAT);
    // Deleting rows 8 to 10 of a grid that ends at 10 leaves 7 as the last row, so the cursor goes
    // to 7 and not to the vanished 8.
    afterRowsChanged(qMin(st_.CurDocRow, grid_.lastRow()));
    showTotals();
    Q_EMIT totalsChanged();  // also after the undo tools computed them
}

void TEstimatePage::ToolFirstRowDocClick()
{
    StringGridDoc->setFocus();
    StringGridDoc->goToCell(TDocGrid::ColCode, TDocGrid::FirstDataRow);
}

void TEstimatePage::ToolLastRowDocClick()
{
    StringGridDoc->setFocus();
    StringGridDoc->goToCell(TDocGrid::ColCode, grid_.lastRow());
}

TKoefPanel::TKoefPanel(vort::SqlDb& peopleDb, vort::SqlDb& smetaDb, TDocState& st, vort::IMessageService& messages,
                       QWidget* parent)
    : QWidget(parent), people_(peopleDb), smeta_(smetaDb), st_(st), messages_(messages)
{
    ScrollKoef = new QScrollArea(this);
    ScrollKoef->setObjectName(QStringLiteral("ScrollKoef"));
    ScrollKoef->setWidgetResizable(true);
    ScrollKoef->setFrameShape(QFrame::NoFrame);
    PanelKoef = new QWidget;
    PanelKoef->setObjectName(QStringLiteral("PanelKoef"));
    auto* pl = new QVBoxLayout(PanelKoef);
    pl->setContentsMargins(0, 0, 0, 0);
    // The panel keeps the height of its rows as they are rebuilt, so that the scroll area scrolls
    // to the last one instead of cutting it off.
    pl->setSizeConstraint(QLayout::SetMinimumSize);
    // The stretch stays below the frame, which rebuild inserts at index 0, and so keeps the rows
    // at the top.
    pl->addStretch();
    ScrollKoef->setWidget(PanelKoef);

    RadioGroupNDS = new QGroupBox(this);
    RadioGroupNDS->setObjectName(QStringLiteral("RadioGroupNDS"));
    auto* rl = new QHBoxLayout(RadioGroupNDS);
    ndsButtons_ = new QButtonGroup(this);
    auto* added = new QRadioButton(QStringLiteral("Сумма + НДС"), RadioGroupNDS);
    auto* included = new QRadioButton(QStringLiteral("В том числе"), RadioGroupNDS);
    // The ids 0 and 1 are the values kept in RadioGroupNDS and handed to setVatMode, so they must
    // not be renumbered.
    ndsButtons_->addButton(added, 0);
    ndsButtons_->addButton(included, 1);
    rl->addWidget(added);
    rl->addWidget(included);
    RadioGroupNDS->hide();
    // idClicked comes from the user's click and not from setChecked, so the mode found by the
    // frame is not written back as a new choice.
    connect(ndsButtons_, &QButtonGroup::idClicked, this, [this](int id) { RadioGroupNDSClick(id); });

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(ScrollKoef, 1);
    lay->addWidget(RadioGroupNDS);
}

// The VAT choice is hidden at the start and comes back only when the new frame reports a mode. If
// loading the rows fails, the error is shown and the new frame stays as the current one.
void TKoefPanel::rebuild()
{
    delete CurrentKoefFrame;
    CurrentKoefFrame = nullptr;
    RadioGroupNDS->hide();
    st_.RadioGroupNDSVisible = false;
    auto* frame = new TKoefFrame(koefDbFor(st_, people_, smeta_), st_.isNewDocument(), false, messages_, PanelKoef);
    // Connected before AddNewKoef runs, so a mode reported while the rows load is not missed.
    connect(frame, &TKoefFrame::vatModeFound, this, [this](int index) {
        if (QAbstractButton* b = ndsButtons_->button(index))
            b->setChecked(true);
        st_.RadioGroupNDS = index;
        st_.RadioGroupNDSVisible = true;
        RadioGroupNDS->show();
    });
    connect(frame, &TKoefFrame::koefChanged, this, &TKoefPanel::koefChanged);
    static_cast<QVBoxLayout*>(PanelKoef->layout())->insertWidget(0, frame);
    CurrentKoefFrame = frame;
    try {
        frame->AddNewKoef();
    } catch (const vort::AppError& e) {
        messages_.error(e.message(), e.caption());
    }
}

// Compares the addresses of the two databases, not their contents: the same object means the same
// set. Without a frame it builds one.
void TKoefPanel::followDocument()
{
    if (CurrentKoefFrame && &CurrentKoefFrame->db() == &koefDbFor(st_, people_, smeta_))
        return;
    rebuild();
}

// Also callable without a click, so it checks for itself that there are coefficients and that the
// choice is offered. isHidden asks about the box alone and does not depend on whether the panel
// around it is on screen.
void TKoefPanel::RadioGroupNDSClick(int index)
{
    if (!CurrentKoefFrame || CurrentKoefFrame->rows().isEmpty() || RadioGroupNDS->isHidden())
        return;
    TKoefTable table(koefDbFor(st_, people_, smeta_), st_.isNewDocument());
    bool mark = false;
    if (!table.setVatMode(index, &mark))
        return;
    st_.RadioGroupNDS = index;
    // The frame reads its rows again, since the table was changed behind it.
    CurrentKoefFrame->AddNewKoef();
    Q_EMIT koefChanged(mark, true);
}
