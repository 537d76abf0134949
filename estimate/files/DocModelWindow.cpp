/*
 * Implements the document window on plain data: a grid, the document state, a few header strings
 * and an optional brigade table. collectDocument gathers these into a document to be written, and
 * applyDocument spreads a read one back over them, both recalculating the totals on the way. Rows
 * that come later are appended in batches, with the brigade table kept one row shorter than the
 * grid. Whatever needs real widgets goes through optional callbacks, so an unset callback means a
 * default result or no action.
 */
#include "estimate/files/DocModelWindow.h"

#include "estimate/files/DocFilesState.h"
#include "estimate/DocGrid.h"
#include "estimate/DocState.h"
#include "estimate/InWord.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/NumText.h"
#include "platform/Sql.h"
#include "estimate/Sections.h"
#include "estimate/Totals.h"

#include <QFileInfo>

namespace vort::docfiles {

namespace {

// extrasRows holds this stretch of header rows shifted to start at 0: entry i is header row
// kExtrasFirst + i.
constexpr int kExtrasFirst = PEditProveril;
constexpr int kExtrasCount = PComboBoxZakazFooter - PEditProveril + 1;

QStringList defaultExtras() {
    TDocParams p;
    p.setExtrasDefaults();
    return p.values.mid(kExtrasFirst, kExtrasCount);
}

} // namespace

TDocModelWindow::TDocModelWindow(TModuleSQL& data, TDocGrid& grid, TDocState& state, TInWord& words)
    : extrasRows(defaultExtras()), data_(data), grid_(grid), st_(state), words_(words) {}

// Calculated2 runs before Calculated1, and an AppError in the first skips the second. Only
// AppError is absorbed; other exceptions reach the caller.
void TDocModelWindow::recalculate() {
    try {
        SqlDb& koef = data_.FDQueryKoefConnection->db();
        vort::estimate::Calculated2(data_.FDConnectionSmeta.db(), koef, grid_, st_);
        vort::estimate::Calculated1(grid_, koef, st_, words_, brigade);
    } catch (const AppError&) {
        // The totals keep what they showed; the document itself is still written.
    }
}

// The order decides who wins: the window's extras go in first, then paramsFromDocState replaces
// the rows the state knows, then the header strings fill the rows it has no field for.
TDocParams TDocModelWindow::currentParams() {
    TDocParams p;
    for (int i = 0; i < kExtrasCount; ++i)
        p[kExtrasFirst + i] = extrasRows.value(i);
    paramsFromDocState(st_, p);
    p[PNumericSmeta] = header.NumericSmeta;
    p[PZakaz] = header.ComboBoxZakaz;
    p[PObject] = header.ComboBoxObject;
    p[PPodryad] = header.ComboBoxPodryad;
    p[PNameWork] = header.EditNameWork;
    return p;
}

TWorkingDoc TDocModelWindow::collectDocument(bool autosave) {
    // A large document still arriving is taken in whole before anything of it is written.
    grid_.completeRows();
    // Must come before currentParams, which copies the totals out of the state.
    recalculate();
    TWorkingDoc doc;
    doc.params = currentParams();
    TDocParams& p = doc.params;

    // The brigade page shows its own prices; a user write from there stores them.
    const bool fromBrigade = !autosave && st_.shownPage == 1 && brigade;
    if (fromBrigade)
        p[PEdit6] = numtext::fmt(st_.EditSumBrig, 2);

    QStringList koefBrig;
    // Brigade rows are matched to grid rows by position alone, so a grid of 6 rows needs exactly 5
    // brigade rows. On any other size no coefficients are passed and the brigade prices are not
    // used, rather than landing on the wrong rows.
    const bool brigadeMatches = brigade && brigade->size() == grid_.rowCount() - 1;
    if (brigadeMatches)
        for (int r = TDocGrid::FirstDataRow; r < grid_.rowCount(); ++r)
            koefBrig << brigade->at(r - 1).value(8);
    doc.smeta = gridToSmetaRows(grid_, koefBrig);
    if (fromBrigade && brigadeMatches)
        for (int k = 0; k < doc.smeta.size(); ++k) {
            // Document row k comes from grid row k + FirstDataRow, whose brigade row has an index
            // one lower.
            const QStringList& b = brigade->at(k + TDocGrid::FirstDataRow - 1);
            doc.smeta[k][SPrice] = b.value(5);
            doc.smeta[k][SSumma] = b.value(6);
        }

    // The scheme base holds the open document's schemes (an opened file's rows are put there);
    // without the scheme window its rows are written back as they are.
    const bool schemes = hasSchemes ? hasSchemes() : QFileInfo::exists(data_.FDConnectionShema.fileName());
    // With neither a scheme base nor kept rows, doc.shema stays as it was created.
    if (schemes)
        doc.shema = readSchemaRows(data_.FDConnectionShema.db());
    else if (keptSchemeRows)
        if (QVector<QStringList> kept = keptSchemeRows(); !kept.isEmpty())
            doc.shema = std::move(kept);
    return doc;
}

void TDocModelWindow::applyDocument(const TReadDoc& doc) {
    // The earlier value is put back at the end instead of false, so a load started inside another
    // one does not end the outer one's loading state.
    const bool loading = st_.DocLoading;
    st_.DocLoading = true;
    docStateFromParams(doc.params, doc.paramsRead, st_);
    // The labels follow the kind read from the file (an act's total is "Основная зарплата");
    // the stored layout stays, as when the kind is chosen by hand.
    vort::estimate::applyDocKind(st_, true);
    auto has = [&](int row) { return row < doc.paramsRead; };
    if (has(PNumericSmeta))
        header.NumericSmeta = doc.params[PNumericSmeta];
    if (has(PZakaz))
        header.ComboBoxZakaz = doc.params[PZakaz];
    if (has(PObject))
        header.ComboBoxObject = doc.params[PObject];
    if (has(PPodryad))
        header.ComboBoxPodryad = doc.params[PPodryad];
    if (has(PNameWork))
        header.EditNameWork = doc.params[PNameWork];
    // Extras beyond the rows actually read keep what the window held before.
    for (int i = 0; i < kExtrasCount; ++i)
        if (has(kExtrasFirst + i))
            extrasRows[i] = doc.params[kExtrasFirst + i];

    const QStringList koefBrig = smetaRowsToGrid(doc.smeta, grid_);
    if (brigade) {
        brigade->resize(grid_.rowCount() - 1);
        for (int r = 0; r < brigade->size(); ++r) {
            QStringList& row = (*brigade)[r];
            while (row.size() < 9)
                row << QString();
            // Row 0 has no document row and keeps its cell. With three document rows, brigade rows
            // 1, 2 and 3 take coefficients 0, 1 and 2. The padding to 9 cells above makes index 8
            // valid.
            row[8] = r >= 1 ? koefBrig.value(r - 1) : row[8];
        }
    }
    // Runs after the brigade table has its new size and coefficients, because Calculated1 is given
    // that table, and while DocLoading is still set.
    recalculate();
    // Numbers remembered for the previous document are dropped, then the opened one's number is
    // recorded as saved under its kind.
    kindNumbers.clear();
    kindNumbers.saved(st_.ComboBox3, header.NumericSmeta);
    st_.DocLoading = loading;
    if (onApplied)
        onApplied();
}

void TDocModelWindow::appendDocumentRows(const QVector<QStringList>& smeta) {
    // The lambda refers to the caller's smeta and to this call's locals, so onRowsAppended has to
    // run it before returning and must not keep it. The callback gets the row count before the
    // grid grows.
    auto append = [&] {
        // Taken before the append, so it is the grid row of the first new line. With 5 grid rows
        // and 3 new ones, first is 5, the brigade table grows to 7 rows, and its rows 4, 5 and 6
        // take coefficients 0, 1 and 2.
        const int first = grid_.rowCount();
        const QStringList koefBrig = appendSmetaRowsToGrid(smeta, grid_);
        if (brigade) {
            // Brigade row r stands beside grid row r + 1.
            brigade->resize(grid_.rowCount() - 1);
            for (int k = 0; k < smeta.size(); ++k) {
                QStringList& row = (*brigade)[first - 1 + k];
                while (row.size() < 9)
                    row << QString();
                row[8] = koefBrig.value(k);
            }
        }
    };
    if (onRowsAppended)
        onRowsAppended(int(smeta.size()), append);
    else
        append();
}

// Totals are recalculated once here, not after each batch. A callback that is set replaces this
// recalculation, so it has to see to the totals itself.
void TDocModelWindow::documentRowsComplete() {
    if (onRowsComplete)
        onRowsComplete();
    else
        recalculate();
}

// The grid keeps the function instead of running it at once; collectDocument later has the grid
// complete its rows before it reads them.
void TDocModelWindow::setPendingRows(std::function<void()> takeIn) { grid_.setPendingRows(std::move(takeIn)); }

bool TDocModelWindow::rowsPending() const { return grid_.hasPendingRows(); }

// The kind, customer, object and contractor are not assigned here, so they carry over unless
// onReset changes them. The callback comes last and sees the finished reset.
void TDocModelWindow::resetForNewDocument() {
    st_.AddModeSection = true;
    st_.LastSectionClosed = true;
    header.EditNameWork.clear();
    st_.NumericSmetaWord.clear();
    header.NumericSmeta = QStringLiteral("1");
    kindNumbers.clear();
    st_.DateEdit = QDate::currentDate();
    st_.MatBase = 0;
    grid_.clearData();
    st_.CurDocRow = TDocGrid::FirstDataRow;
    if (brigade)
        brigade->resize(2);
    st_.shownPage = 0;
    // The state's extras fields are not emptied; with this flag off, paramsFromDocState writes
    // defaults in their place.
    st_.Form2Exists = false;
    vort::estimate::applyDocKind(st_, true);
    extrasRows = defaultExtras();
    if (onReset)
        onReset();
}

void TDocModelWindow::fillNewWorkingBase(SqlDb& working) {
    if (onNewBase)
        onNewBase(working);
}

// A proposed number is recorded as drawn, together with the customer and object it was drawn for;
// it counts as saved only through afterSave or applyDocument.
void TDocModelWindow::setDocNumber(const QString& number) {
    header.NumericSmeta = number;
    kindNumbers.drawn(st_.ComboBox3, number, header.ComboBoxZakaz, header.ComboBoxObject);
}

QString TDocModelWindow::tabCaption() const {
    return st_.TabSheet1Caption;
}

void TDocModelWindow::setTabCaption(const QString& caption) {
    st_.TabSheet1Caption = caption;
    if (onCaption)
        onCaption(caption);
}

// The flag changes before the callback runs, so a callback that reads it sees the new value.
void TDocModelWindow::setSaveEnabled(bool on) {
    saveOn = on;
    if (onSaveEnabled)
        onSaveEnabled(on);
}

int TDocModelWindow::currentPage() const {
    return st_.shownPage;
}

void TDocModelWindow::showPage0() {
    st_.shownPage = 0;
}

void TDocModelWindow::setDraftIcons(bool draft) {
    if (onDraftIcons)
        onDraftIcons(draft);
}

// Without a dialog the empty result reads as a cancelled one.
QString TDocModelWindow::askSaveFileName(const QString& folder, const QString& name, const QString& title) {
    return saveDialog ? saveDialog(folder, name, title) : QString();
}

QString TDocModelWindow::askOpenFileName(const QString& folder, const QString& filter, const QString& title) {
    return openDialog ? openDialog(folder, filter, title) : QString();
}

TFolderInput TDocModelWindow::folderOptions() {
    return folderMenu ? folderMenu() : TFolderInput{};
}

void TDocModelWindow::setAddressCaptions(const QStringList& captions) {
    if (onAddressCaptions)
        onAddressCaptions(captions);
}

void TDocModelWindow::recentListChanged(const QStringList& newestFirst) {
    if (onRecentList)
        onRecentList(newestFirst);
}

void TDocModelWindow::importOldGridFile(const QString& path) {
    if (onImportOldGrid)
        onImportOldGrid(path);
}

void TDocModelWindow::stopAutosaveTimer() {
    if (onStopAutosave)
        onStopAutosave();
}

void TDocModelWindow::koefSetMoved() {
    if (onKoefSetMoved)
        onKoefSetMoved();
}

void TDocModelWindow::afterSave(const QString& path, const QString& customer) {
    kindNumbers.saved(st_.ComboBox3, header.NumericSmeta);
    if (onSaved)
        onSaved(path, customer);
}

} // namespace vort::docfiles
