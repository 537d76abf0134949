#pragma once
#include "parties/journal/MyDocJournal.h"

#include <QDate>
#include <QFrame>
#include <functional>
#include <optional>

class QAction;
class QButtonGroup;
class QCalendarWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QTabWidget;
class QTableView;
class QTableWidget;
class QToolBar;

namespace vort {
class IMessageService;
class IShellService;
class SqlDb;
}

namespace vort::journal {

class TEntryModel;

// What the journal needs of the main window and the program.
struct TJournalEnv {
    vort::SqlDb* mydoc = nullptr;
    vort::SqlDb* people = nullptr;
    vort::IMessageService* msg = nullptr;
    vort::IShellService* shell = nullptr;
    QString documentsDir;
    bool showDrafts = false;          // Param/CheckBoxDraft
    QString mainCustomer;             // the main window's customer box
    std::function<QDate()> today;

    // The open document's file (empty for a new one).
    std::function<QString()> openFile;
    // Opens a file in the main window in place of its document: the window asks about unsaved
    // changes first; false when the user cancelled or the file was refused.
    std::function<bool(const QString& path, bool draft)> open;
    // The open document's file moved: path, draft mark, caption and link follow it.
    std::function<void(const QString& path, bool draft, qint64 id)> openMoved;
    // The folder a document of this customer and object is saved in (customer folders).
    std::function<QString(const QString& customer, const QString& object)> documentFolder;
    // Output commands on the open document: 0 preview, 1 print, 2 PDF, 3 workbook, 4 invoice,
    // 5 contract. Null: the command is not available.
    std::function<void(int)> output;
    std::function<bool()> contractAvailable;
    // The package dialog for the open document (its journal id and file).
    std::function<bool(qint64 id, const QString& file)> package;

    // "Редактирование": true on OK. The program shows the dialog; tests answer it.
    struct TEditValues {
        QDate date, end;
        QString name;
        bool finished = false;
        bool draft = false;
    };
    std::function<bool(TEditValues&)> editDialog;
};

// "Редактирование" of a journal entry, as a dialog; true on OK.
bool showEditDocument(QWidget* parent, TJournalEnv::TEditValues& v);

// "Мои документы": the journal of documents and drafts.
class TMyDocuments : public QFrame {
    Q_OBJECT
public:
    explicit TMyDocuments(TJournalEnv env, QWidget* parent = nullptr);
    ~TMyDocuments() override;

    void FrameEnter();
    void PageControl1Change();
    void ListBoxZakazClick();
    void FiltrCategoryClick();
    void ButtonFilterClick();      // "Фильтровать по периоду" or a month/year box chosen
    void ButtonPrevMonClick();
    void ButtonNextMonClick();
    void ButtonCurrentMonClick();
    void ButtonClearZakazClick();
    void RzCalendar1Change(const QDate& d);
    void SelectionChanged();
    // Open the selected entry; false when it was not opened (JournalOpenFailed or an early stop).
    bool ToolOpenClick();
    void GridFileDblClick(QTableWidget* grid, int row);
    void NEditClick();
    void NFinishClick();
    void NDeleteClick();
    void MMoveToDocClick();
    void ToolSetDraftsClick();
    void ToolOutputClick(int command);
    void ToolPackageClick();
    void toolFirstClick();
    void toolLastClick();
    // Re-reads the three file lists of the selected document (after a package).
    void ReadFiles();

    // State and controls the tests and the wiring read.
    bool onDrafts() const;
    Table table() const { return onDrafts() ? Table::Drafts : Table::Documents; }
    const TListing& listing() const { return listing_; }  // the last listing run
    const QVector<TEntry>& rows() const;                  // the entries the page shows now
    std::optional<TEntry> selected() const;
    void selectRow(int row);
    QString statusText() const;
    QStringList yearItems(bool drafts) const;

    QTabWidget* PageControl1 = nullptr;
    QWidget *TabSheetDraft = nullptr, *TabSheetDoc = nullptr;
    QTableView *GridDoc = nullptr, *GridDraft = nullptr;
    QListWidget* ListBoxZakaz = nullptr;
    QCalendarWidget* RzCalendar1 = nullptr;
    QTableWidget *GridContract = nullptr, *GridAccount = nullptr, *GridAct = nullptr;
    QLineEdit *EditAllSmet = nullptr, *EditAllRab = nullptr, *EditAllMat = nullptr;
    QComboBox *MonthDoc = nullptr, *YearDoc = nullptr, *MonthDraft = nullptr, *YearDraft = nullptr;
    QButtonGroup* FiltrCategory = nullptr;
    QLabel* StatusBar = nullptr;
    QAction *ToolOpen = nullptr, *NEdit = nullptr, *ToolFinish = nullptr, *NDelete = nullptr, *MMoveToDoc = nullptr,
            *ToolSetDrafts = nullptr, *ToolPreView = nullptr, *ToolPrint = nullptr, *ToolPDF = nullptr,
            *ToolXLS = nullptr, *ToolAccount = nullptr, *ToolContract = nullptr, *ToolPackage = nullptr,
            *toolFirst = nullptr, *toolLast = nullptr;
    QMenu* PopupMenuDoc = nullptr;

    // Unit state kept between openings of the journal.
    static QString JournalCustomer;
    static int JournalMonth;
    static QString JournalYear;
    static bool JournalOpenFailed;

private:
    QWidget* buildPage(bool drafts);
    QTableView* grid(bool drafts) const { return drafts ? GridDraft : GridDoc; }
    TEntryModel* model(bool drafts) const;
    void list(const TFilter& f);
    void runFilter();
    TFilter currentFilter() const;
    void showTotals(const TEntry* e);
    void afterListing();
    void setHeaderCustomer(const QString& name);
    void updateCommands();
    void fillFiles(QTableWidget* g, const QVector<TMadeFile>& files, int minRows);
    bool confirmSingle(std::optional<TEntry>& e);

    TJournalEnv env_;
    std::unique_ptr<TMyDocJournal> journal_;
    TListing listing_;
    TEntryModel *docModel_ = nullptr, *draftModel_ = nullptr;
    bool calendarTouched_ = false;
    bool filling_ = false;
};

} // namespace vort::journal
