#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

class TModuleSQL;
struct TMainState;

namespace vort {
class IClock;
class IMessageService;
class IShellService;
class SqlDb;
namespace writers {
class IPreviewTarget;
}
}

// The cash book of cashbase.db without widgets: the party lists, the filters, the movement rows
// as the grid shows them, the totals and balance, the purchase fee, receipts, and the commands on
// the cash base file. The frame mirrors these fields and calls the handlers.
namespace vort::stock::cash {

// Columns of the movement grid GridRashod (one header row in the frame; the rows here are data).
enum CashCol : int {
    ColKey = 0,
    ColDate,
    ColIncoming,
    ColMySalary,
    ColMaterial,
    ColTransport,
    ColWorkers,
    ColOther,
    ColNote,
    ColCustomer,
    ColObject,
    ColId,
    CashColCount
};
using CashRow = std::array<QString, CashColCount>;

// Columns of the receipts grid GridCheki.
enum ChekCol : int { ChkKey = 0, ChkDate, ChkName, ChkEdizm, ChkKolvo, ChkPrice, ChkSum, ChkId, ChekColCount };
using ChekRow = std::array<QString, ChekColCount>;

// The totals row StrGridItigo.
enum ItogoCol : int {
    ItIncoming = 0,
    ItMySalary,
    ItMaterial,
    ItTransport,
    ItWorkers,
    ItOther,
    ItExpenses,
    ItRest,
    ItIncome,
    ItDays,
    ItogoColCount
};

const QStringList& cashHeaders();      // "", "Дата", "Приход", ... "Id"
const QStringList& chekHeaders();      // "", "Дата", "Наименование", ... "id"
const QStringList& itogoHeaders();     // "Приход" ... "Период (дн.)"
const QStringList& categoryItems();    // "Все", "Приход", ... "Прочее"
const QStringList& monthItems();       // "Месяц", "Январь", ... "Декабрь"
const QStringList& currencyItems();    // "Рубль РФ", ... "Тенге"
QString currencyMark(int item);        // "р.", "$", "грн.", "Br", "тг."
// The cash table column of grid column ColDate..ColNote.
QString cashColumnOf(int gridCol);

// What survives closing and reopening the window within one run: the last decoded date and the
// month/year or period condition.
struct TKassaState {
    QDate WorkDate;
    // DateClause: none, a month, or a period (end empty when only the start applies).
    enum class DateMode { None, Month, Period } dateMode = DateMode::None;
    int month = 0;
    QString periodBegin, periodEnd;  // YYYYMMDD
    QString year;                    // YearClause; empty = none
};

struct TKassaEnv {
    TModuleSQL* module = nullptr;     // cash, mobile-cash, people and working bases
    TMainState* state = nullptr;      // CashBasePath, HomeDir; the document's base name and the bases' change mark
    TKassaState* kassa = nullptr;     // kept by the caller between windows
    IMessageService* msgs = nullptr;
    IShellService* shell = nullptr;
    const IClock* clock = nullptr;    // null: the system clock
    std::function<QString()> mainCustomer;  // the main window's customer box text
    std::function<QDate()> docDate;          // the main window's document date
    std::function<QString()> contractor;     // ComboBoxPodryad
    std::function<QString()> nameWork;       // EditNameWork
    std::function<QString()> saveFolder;     // the document save dialog's folder
    std::function<void()> customersChanged;  // ReadCustomerAndObject of the main window
    std::function<QString()> mainObject;     // the main window's object box text
    std::function<writers::IPreviewTarget*()> preview;
    std::function<bool()> silentPdf;
};

// A receipt key: day, month, year, hour, minute, second, millisecond, unpadded, concatenated.
QString receiptKey(const QDate& day, const QTime& time);

// Number text of the grids, ignoring blanks; the amount 0 when the text is not a number.
std::optional<long double> amountOf(const QString& text);

// The movement grid's rows. A listing keeps only each row's id and amounts in order; a row's
// texts are read from the cash base when someone looks at it, a window at a time, so a book of
// years opens as fast as one month. A row taken for change (the non-const accessors) or added
// here stays in memory from then on: what a handler typed into it is never lost to a re-read,
// and it keeps its place until the listing is read again.
class TCashRows {
public:
    // Sums of the six amount columns, in grid order from ColIncoming.
    using Amounts = std::array<long double, 6>;

    int size() const { return int(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    const CashRow& operator[](int i) const;
    CashRow& operator[](int i);
    const CashRow& first() const { return (*this)[0]; }
    const CashRow& last() const { return (*this)[size() - 1]; }
    CashRow& first() { return (*this)[0]; }
    CashRow& last() { return (*this)[size() - 1]; }
    void push_back(CashRow r);
    void removeAt(int i);
    void resize(int n);
    void clear();

    class const_iterator {
    public:
        using value_type = CashRow;
        using difference_type = std::ptrdiff_t;
        const_iterator(const TCashRows* rows, int i) : rows_(rows), i_(i) {}
        const CashRow& operator*() const { return (*rows_)[i_]; }
        const_iterator& operator++() { ++i_; return *this; }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }
        bool operator!=(const const_iterator& o) const { return i_ != o.i_; }
    private:
        const TCashRows* rows_;
        int i_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // What where selects: the whole book ("1"), a party's rows (with or without other filters),
    // or rows of other filters.
    enum class Listing { Book, Party, Filtered };
    // Lists the cash rows of where (its values bound) in the book's order (date key, then id).
    // With a category only that amount column is shown.
    void load(SqlDb& db, const QString& where, const QVariantList& values, int category, Listing listing);
    // Every row as shown, in order (for a report of the whole listing).
    QVector<CashRow> copyAll() const;
    // Column sums of every row in grid order; bad(row, col) for an amount that is no number.
    Amounts sums(const std::function<void(int row, int col)>& bad) const;
    // Incoming less the other five columns (every column, whatever the category) over the rows
    // where matched when they were read.
    long double matchedBalance() const { return balance_; }

private:
    struct Entry {
        qint64 id = 0;      // the cash row; 0 for a row made here
        int own = -1;       // its place in held_ once held in memory (made here or taken for change)
        Amounts amounts{};  // as read; NaN where the text is no number
    };
    const CashRow& fetch(int i) const;

    std::vector<Entry> entries_;
    std::deque<CashRow> held_;                            // stays put while rows are added
    mutable std::unordered_map<qint64, CashRow> window_;  // rows read for showing
    SqlDb* db_ = nullptr;
    int category_ = 0;
    long double balance_ = 0;
};

// The cash book over cashbase.db: filters, grids, movements and receipts (its frame is ::TKassaBook).
class TCashBook {
public:
    explicit TCashBook(TKassaEnv env);

    // ---- controls mirrored by the frame ----
    QStringList ListBox1, ListBox2;   // customers, objects (shown form)
    int ListBox1Index = -1, ListBox2Index = -1;
    QString LabelZakaz, LabelObject;  // shown form
    QDate DateBegin, DateEnd, DateEdit;
    int ComboBoxMonth = 0;
    QStringList ComboBoxYearItems;
    int ComboBoxYear = 0;
    int FiltrCategory = 0;
    TCashRows GridRashod;             // data rows; at least one
    std::array<QString, ItogoColCount> StrGridItigo;
    std::array<long double, 6> sums{};  // column sums behind StrGridItigo
    QString EditZakupka = QStringLiteral("0,00");
    int SpinEditZakupka = 5;
    QString EditLastBalance = QStringLiteral("0,00");
    bool EditLastBalanceVisible = false;
    QString lbDohodMat;
    bool lbDohodMatVisible = false;
    bool CheckBoxCheki = false;
    QVector<ChekRow> GridCheki;       // receipts of the selected row; at least one
    QString EditCheki = QStringLiteral("0,00");
    int EditValuta = 0;
    int Page = 0;                     // 0 "Движение средств", 1 "Материалы по чекам"
    bool ChekiTabVisible = false;
    bool ButtonAddChekiEnabled = true, ButtonDelChekiEnabled = false;
    // Cursor of GridRashod (data row index, column) and of GridCheki.
    int Row = 0, Col = ColIncoming;
    int ChekRowIndex = 0, ChekColIndex = ChkName;

    // Called after a handler changed what the grids show.
    std::function<void()> onChanged;

    // ---- loading ----
    // Entry: upgrades the cash table and loads the frame unless a customer is chosen.
    void FrameEnter();
    void ReadSQL();
    void chooseCustomer(int index);
    void chooseObject(int index);
    void SQLZapros();

    // ---- filters ----
    void applyCategoryFilter();
    void setCategory(int item);
    void filterByMonth();
    void filterByPeriod();
    void clearPartyFilter();
    // The mobile copy merged into the book: the filter cleared and the book read again.
    void mobileMerged();
    void filterCurrentMonth();
    void nextFilterMonth();
    void previousFilterMonth();
    void periodFromMonthStart();
    void periodNextMonth();
    void periodPreviousMonth();
    void DateBeginChange(const QDate& d);
    void DateEndChange(const QDate& d);
    // A date cell clicked or selected: its date becomes the period start.
    void GridRashodSelectCell(int row, int col);

    // ---- totals ----
    // Totals, purchase fee and balance; amount cells that are no numbers are left out with one
    // message naming them.
    void Calc();

    // ---- the movement grid ----
    enum class Editor { None, Text, Date, Decimal };
    Editor GridRashodCanEditCell(int row, int col) const;
    // Why an amount cell of a row that holds another amount takes no edit (what to do instead);
    // empty for any other cell.
    QString secondAmountRefusal(int row, int col) const;
    // Ends an edit of a cell: the text typed (for the date cell a short date) is stored in the
    // grid and written to the cash base.
    void GridRashodEditCellDone(int row, int col, const QString& text);
    void addEntry();
    // Asks first; true when the row went.
    bool deleteEntry();
    void restampEntryDate();
    void goFirstEntry();
    void goLastEntry();
    void SpinEditZakupkaChange(int percent);
    void addPurchase();

    // ---- receipts ----
    void addReceipts();
    void deleteReceipts();
    void pageChanged(int page);
    void ReadChecksTable();
    void addReceiptRow();
    bool GridChekiCanEditCell(int row, int col) const;
    void GridChekiEditCellDone(int row, int col, const QString& text);
    void deleteReceiptRow();

    // ---- the cash base file ----
    void clearBook();
    // Makes file the cash base (setting, data module, state), the previous pair encrypted first;
    // then the merge with the mobile copy beside it and a fresh load. Returns the new host caption.
    // A base that cannot be opened leaves the current one; a failed merge is reported after the
    // new base is shown.
    QString openCashBase(const QString& file);
    // Copies the cash base (encrypted when a key is set) to target.
    void saveCopy(const QString& target);
    // "cashbase_DD.MM.YYYY.db" in the folder of the cash base.
    QString copyFileName() const;

    // ---- the report ----
    // Writes the staging tables cash, financial and Cheki of the working base in one transaction.
    // False (with the warning) when the template is missing.
    bool BeforeExportCashBook();
    // The report's file: the save folder + "Движение средств <customer>  <object> от <end>.xlsx".
    QString outputName() const;
    QString templatePath() const;
    // The three commands; each does nothing while the first row has no date. Return the file
    // written (workbook or temporary copy), empty when nothing was.
    QString exportWorkbook();
    void PrintAndExportPDF(int mode);  // 0 preview, 1 print, 2 PDF

    // The selected data row, or -1 when none (the grid always has one row).
    int selectedRow() const { return Row >= 0 && Row < GridRashod.size() ? Row : -1; }
    // The movement rows for reading (the non-const accessors hold a row for change).
    const TCashRows& rows() const { return GridRashod; }
    const TKassaState& kassaState() const { return *env_.kassa; }
    // The statement listing the chosen party's rows, with its values.
    QString partyListingSql(QVariantList& values) const;

private:
    SqlDb& cash();
    void changed();
    // Party condition and its values ("customer=? and object=?"), empty when no party.
    QString partyClause(QVariantList& values) const;
    QString dateClause(QVariantList& values) const;
    QString yearClause(QVariantList& values) const;
    void fillGrid(const QString& where, const QVariantList& values, int category, TCashRows::Listing listing);
    void salesIncome(const QString& where, const QVariantList& values);
    void balance();
    void showBalance(long double b);
    void ensureOneRow();
    void makeOutputFolder(const QString& file) const;
    bool needParty();
    void writeNewRow(int row);
    void setWorkDate(const QString& shortDateText);
    QString newReceiptKey();
    void clearRowKey(int row);
    void showMonth(int m);

    TKassaEnv env_;
    // The rows just listed are the party's whole: the balance needs no second pass.
    bool balanceListed_ = false;
    QDate today() const;
    QTime nowTime() const;
};

} // namespace vort::stock::cash
