#pragma once
#include "parties/PartyStore.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QTextDocument>
#include <memory>
#include <optional>

class TAppSettings;
class TInWord;
class TModuleSQL;

namespace vort {
class IMessageService;
}

// The contract composer's logic: the tokens of a contract template and their values, the advance
// and balance, the template's load and save, and the composer without a window ("ContractCreate")
// that the document package and the mail attachments drive.
namespace vort::contract {

// Advance and balance of a total at a percentage. The advance is rounded as the contractor is
// used to (first digit and "00" below a thousand, then to x500 or the next thousand); below 100 it
// stays as computed, and it never leaves 0 … total.
struct TAdvance {
    long double advance = 0;
    long double balance = 0;
};
TAdvance advanceFor(long double total, long double percent);
// "Аванс" as shown: whole number digits.
QString advanceText(long double advance);

// Currency words by the currency box's item: "руб.", "$", "грн.", "Br", "тг.".
QString currencyWord(int index);
// "Января" … "Декабря".
QString monthGenitive(int month);

// One line of the legend: the token line inserted at the caret and its description.
struct TLegendLine {
    QString tokens, description;
};
enum class LegendGroup { General = 0, Contractor = 1, Customer = 2 };
const QList<TLegendLine>& legend(LegendGroup g);
// Every token the composer or the packages replace (41).
QStringList allTokens();

// What the composer takes from the main window and the settings.
struct TContractInputs {
    QDate date;                 // document date
    QString customerBox;        // composer's customer box text (may carry ", city")
    QString contractorBox;      // main window's contractor box text (may carry legal data)
    QString objectBox;
    QString workName;           // "Наименование работ"
    long double total = 0;      // estimate total
    QString totalShown;         // as the main window shows it; empty: formatted here
    int currency = 0;
    long double percent = 35;   // advance percentage
    QString email;              // Param/Email: the user's address
    QDate endDate;              // packages only: "[дата окончания]"; invalid: the token stays
};

// The party rows found for the inputs (read only; nothing is created).
struct TContractParties {
    QString customerName;  // the customer the box names (customerKeyOf), trimmed
    QString contractorName;
    std::optional<parties::TContractor> contractor;
    std::optional<parties::TRequisites> contractorReq;
    std::optional<parties::TCustomerCard> customer;
    std::optional<parties::TRequisites> customerReq;
};
TContractParties lookupParties(TModuleSQL& module, const QString& customerBox, const QString& contractorBox);

// Token -> value for every token that gets replaced; tokens whose source is missing are absent
// (they stay in the text). words is left holding the balance.
QList<QPair<QString, QString>> contractValues(const TContractInputs& in, const TContractParties& p, TInWord& words);

// The name a file of this format can be written under: an old ".doc" becomes ".docx" beside it.
QString writableName(const QString& path);

// Settings: template path (Path/Contract) and the advance percentage (Param/SpinEditAvans).
QString defaultTemplatePath(const QString& homeDir);
QString templatePath(const TAppSettings& settings, const QString& homeDir);
void setTemplatePath(TAppSettings& settings, const QString& path);
long double storedPercent(const TAppSettings& settings);
void storePercent(TAppSettings& settings, long double percent);

// The message of a template that cannot be loaded, and its caption.
QString loadFailedText();
QString loadFailedCaption();

// The editor's content with the composer's state; used by the frame and headless.
class TContractComposer {
public:
    TContractComposer(TModuleSQL& module, TInWord& words);

    QTextDocument& document() { return doc_; }
    QString LoadedTemplatePath;
    TAdvance amounts;           // after fill: advance and balance
    QString EditAvans, EditOstatok, totalText;  // as shown after fill

    // Loads the template into the editor (cleared first). On failure the editor stays empty, the
    // Part's box is shown when msgs is given, and false comes back.
    bool loadTemplate(const QString& path, IMessageService* msgs);
    // Replaces the tokens in one pass; LoadedTemplatePath becomes docBaseName. In the shipped
    // template a token without a value leaves nothing behind: a "Label: [token]" paragraph whose
    // tokens all lack a value is dropped, any other such token becomes empty. A user's own
    // template keeps every token that has no source.
    int createContract(const TContractInputs& in, const QString& docBaseName);
    // Writes the editor in the format of the name's extension (".doc" as ".docx"); returns the
    // name written. Throws AppError.
    QString save(const QString& path) const;
    // The editor rendered straight into a PDF (nothing written beside it). Throws AppError.
    void savePdf(const QString& path) const;

private:
    TModuleSQL& module_;
    TInWord& words_;
    QTextDocument doc_;
    bool shipped_ = false;
};

// The composer without a window, as the document package and the mail attachments use it: the
// template loaded, the total set and the tokens filled. The caller then replaces the contract
// number and "[дата окончания]" (richtext::replaceFirst / replaceTokens) and saves.
struct TContractCreateRequest {
    QString templatePath;
    QString docBaseName;
    TContractInputs inputs;
};
std::unique_ptr<TContractComposer> ContractCreate(TModuleSQL& module, TInWord& words, const TContractCreateRequest& r,
                                                  IMessageService* msgs);

// The default template "ДОГОВОР НА РЕМОНТ.docx": a plain repair contract using every token.
QByteArray defaultTemplateDocx();
// Whether a loaded template is the shipped one, its text unchanged (formatting may differ).
bool isShippedTemplate(const QTextDocument& doc);
// Writes it into homeDir/Sh when absent; returns whether it was written. Throws AppError.
bool installDefaultTemplate(const QString& homeDir);

} // namespace vort::contract
