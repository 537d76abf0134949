#pragma once
#include "estimate/InWord.h"
#include "dbstore/PartyReader.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class TOpenDocument;
struct TDocState;
class TAppSettings;

namespace vort {
class IMessageService;
class IShellService;
class SqlDb;
namespace writers {
class IPreviewTarget;
class TFrameExcel;
}
}

// The payment invoice of the open document: its fields, the handlers of its frame and its
// outputs. The frame's widgets only mirror this object, so the document package and the mail
// attachments can fill and write an invoice without showing anything.
namespace vort::invoice {

// What the invoice reads of the main window when it is entered.
struct TInvoiceSource {
    QDate date = QDate::currentDate();
    QString numberWord, number;
    QStringList contractorItems;
    QString contractorText;
    QStringList customerItems;
    QString customerText;
    QString objectText;
    bool contractorLegal = false;  // MPCheckBoxUridDan
    bool customerLegal = false;    // ZCheckBoxUridDan
    int radioGroupNDS = 1;         // the document's VAT mode
    long double materialsTotal = 0, documentTotal = 0, worksTotal = 0;
    long double SummaNDS = 0;      // the document's VAT amount
    // The part of worksTotal that is materials (the layout that prices each row with its materials),
    // and whether documentTotal carries the materials at all (an act's total leaves them out).
    long double materialsInWorks = 0;
    bool totalHasMaterials = true;
    TInWord words;                 // the document's amount in words (its currency list)
};

// The document's figures the invoice bills: its totals, its VAT and how its total is made up.
void takeDocumentFigures(TInvoiceSource& s, const TDocState& st);

struct TInvoiceEnv {
    QString homeDir;
    std::shared_ptr<TAppSettings> settings;  // none: nothing is kept
    QString documentsDir;   // where outputs go when no save folder is known
    std::function<SqlDb&()> working;  // smeta.db
    std::function<SqlDb&()> koef;     // the document's coefficient base
    std::function<SqlDb*()> people;   // may give null
    std::function<SqlDb*()> cash;     // may give null (not connected, encrypted...)
    const TPartyReader* parties = nullptr;  // reads the seller and the buyer from people and cash
    std::function<TInvoiceSource()> source;
    std::function<void(const QString&)> setMainCustomer;  // the main window's customer box
    std::function<QString()> saveFolder;   // the document save dialog's folder
    std::function<bool()> silentPdf;
    std::function<writers::IPreviewTarget*()> preview;
    IMessageService* msgs = nullptr;
    IShellService* shell = nullptr;
    TOpenDocument* document = nullptr;  // its outputs are named after the file written last
    std::function<QDateTime()> now;
};

struct TServiceRow {
    QString name, price;
};

// The document's total shared out as the invoice's own lines: the works at their figure before
// coefficients, the materials as the total carries them, and what the coefficients add on top
// ("Проценты"). When the coefficients take more away than they add, works and materials shrink
// in proportion. The three add up to documentTotal to the kopeck and none is negative (short of a total
// below zero, which goes to the works alone).
struct TDocumentShares {
    long double works = 0, materials = 0, percent = 0;
};
TDocumentShares documentShares(const TInvoiceSource& src);


// Bank details of the seller, in the order of the requisite columns.
enum Bank { Inn, Kpp, Boss, Glavbuh, Account, BankName, Bik, KorAccount, BankFieldCount };

QString templatePath(const QString& homeDir);
// Folder + "/Счет на оплату №12 от 08.03.2024.xlsx", or with the date and time when no number.
QString outputFileName(const QString& folder, const QString& number, const QDate& date, const QDateTime& now);
// The currency items of EditValuta.
const QStringList& currencyItems();

class TAccountInvoice {
public:
    explicit TAccountInvoice(TInvoiceEnv env);
    ~TAccountInvoice();

    // ---- fields, named after the frame's controls ----
    QString edNumber;
    QDate DateEdit = QDate::currentDate();
    QString edSumma = QStringLiteral("0,00");
    int EditValuta = -1;  // no item chosen; the box shows "Рубль РФ"
    QStringList PodryadItems, ZakazItems;
    QString ComboBoxPodryad, ComboBoxZakaz;
    bool PodryadCheckBoxUridDan = false, ZCheckBoxUridDan = false;
    std::array<TServiceRow, 3> Uslugi;  // grid rows 1 to 3
    bool CheckBoxWork = true, CheckBoxMat = true;
    bool ToggleSwitch1 = false;
    long double EditItogo = 0;
    bool CheckBoxNDS = false;
    int SpinEditNDS = 20;
    int RadioGroupNDS = 1;  // 0 "Сумма + НДС", 1 "НДС в том числе"
    bool VatControlsEnabled = true;
    std::array<QString, BankFieldCount> BankDetails;  // Edit8 ... Edit15
    long double InvoiceBaseSum = 0;
    // The invoice's own VAT amount and words; the document's stay as they are.
    long double SummaNDS = 0;
    TInWord InWord;
    // The folder outputs are written to (the save dialog's folder); empty: asked from the env.
    QString SaveFolder;
    // The workbook's file when a caller has chosen it (the document package); empty: named by the invoice.
    QString OutputFile;
    // The file the last output wrote (also the open document's base name).
    QString LastOutput;

    // The contractor the last seller lookup found.
    const std::optional<TPartyContractor>& foundContractor() const { return contractor_; }
    const TInvoiceSource& source() const { return src_; }

    // Called after a handler changed fields, so a frame can show them again.
    std::function<void()> onChanged;

    // ---- handlers ----
    void FrameEnter();
    void refillDocumentLines();
    // Sets the toggle; a change of state runs refillDocumentLines.
    void setToggle(bool on);
    void materialsLineChanged();
    void Calc();
    // What the printed invoice shows: "Итого:" is the sum of the service lines; the VAT is worked
    // out on that sum, at the invoice's own rate and mode when its VAT is on, at the document's
    // rate and included in the lines when the document's VAT applies, else as the share of the
    // document total that the document's VAT makes up (none without one); "Всего к оплате:"
    // adds the VAT only when it comes on top.
    struct Totals {
        long double lines = 0, vat = 0, toPay = 0;
        bool vatOnTop = false;
    };
    Totals printedTotals() const;
    void vatModeChanged();
    void setSumma(const QString& text);  // edSumma and its change handler
    void edSummaChange();
    // Chooses currency item 0..4 and loads its word list; a list that cannot be read is reported.
    void EditValutaChange(int index);
    void takeDocumentTotal();
    void ComboBoxPodryadChange();
    void switchContractorName();
    void ComboBoxZakazCloseUp();
    // A user click on one of the two legal-data boxes stores it under its name in section View.
    void legalDataBoxChanged(const QString& boxName, bool checked);
    // Asks first; true when the form was cleared.
    bool clearForm();
    // End of an edit of grid row 1..3 (column 1 name, 2 price); userEdit stores the row.
    void StringGridUslugEditCellDone(int row, int col, bool userEdit);
    // Key filter of the grid: the key to use, or nullopt when it is dropped.
    static std::optional<QChar> StringGridUslugKeyPress(int col, QChar key);

    // ---- outputs ----
    // Writes the workbook and opens it (not in silent PDF mode); the file written, empty on failure.
    QString exportWorkbook();
    void print() { PrintAndPdf(0); }
    void exportPdf() { PrintAndPdf(2); }
    void PrintAndPdf(int action);
    // Rewrites table Account from the fields (the typed service rows kept).
    void BeforeExportAccount();

private:
    void changed();
    long double documentTotal() const { return src_.documentTotal; }
    QString outputFolder() const;
    bool templateMissing();
    // Template read, Account written, sheet filled; the workbook stays in the writer frame.
    std::unique_ptr<writers::TFrameExcel> writeWorkbook();
    std::optional<TPartyContractor> findContractor(const QString& name) const;
    // The requisite row of a contractor (inserted when missing), or of id "0" when none is given.
    std::optional<QStringList> requisiteOf(const std::optional<TPartyContractor>& c);
    void storeRow(const QString& name, const QString& value, const QString& note);

    TInvoiceEnv env_;
    TInvoiceSource src_;
    std::optional<TPartyContractor> contractor_;
    std::unique_ptr<writers::TFrameExcel> frameExcel_;  // kept until the next output
};

} // namespace vort::invoice
