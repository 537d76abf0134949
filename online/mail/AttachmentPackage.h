#pragma once
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace vort {
class IMessageService;
}

// The files of the open document made for a new message in one run: the estimate, the payment
// invoice and the contract, each attached once its writer has finished and the file is whole.
namespace vort::mail {

struct TAttachmentSettings {
    bool smeta = true, account = false, contract = false;
    bool smetaPdf = true, accountPdf = true, contractPdf = true;  // false: XLS, XLS, DOC
    QString numberWord, number;          // the estimate's number as word and as figure
    QString numAccount, numContract;
    QDate contractEnd;
    QDate date;                          // the document date
    QString baseName;                    // the main window's base name for document files
    QString folder;                      // its folder (where every file goes)
    QString kindText;                    // the document kind as the main window shows it ("СМЕТА")
};

enum class AttachmentStep { Estimate, Account, Contract };

QString attachmentCaption(AttachmentStep k, const QString& kindText);  // "Создаётся... СМЕТА"
QString attachmentFailure(AttachmentStep k);                           // "Документ не создан"

// The invoice as PDF: "Счет на оплату №<n> от <date>.pdf" (no blank after "№"), or
// "Счет на оплату <date>.pdf" without a number.
QString mailInvoicePdfFile(const QString& folder, const QString& number, const QDate& date);
// "Договор.pdf", or "Договор.docx" for the editable form: the content is DOCX whatever the
// template's extension, and the name says so.
QString mailContractFile(const QString& folder, bool pdf);

// A written file is whole: a PDF ends with its "%%EOF" trailer, an Office file (a ZIP) with its
// end-of-central-directory record. Other files only need to be non-empty.
bool completeFile(const QString& path);

struct TAttachmentOutcome {
    bool ok = false;
    QString file;   // what the writer wrote
    QString error;  // shown after the step's failure text when not empty
};

// The writers a run drives. A step calls done exactly once, at once or later (a background PDF
// job), on the main thread.
class IAttachmentSteps {
public:
    virtual ~IAttachmentSteps() = default;
    using Done = std::function<void(const TAttachmentOutcome&)>;
    virtual void runStep(AttachmentStep k, const TAttachmentSettings& s, Done done) = 0;
};

// One run on the main thread: the ticked steps in order (estimate, invoice, contract), each
// started when the previous one has reported; a whole file goes to `attach`, a failure shows the
// step's message and the run goes on. stop() lets the step under way finish and starts no other.
// Deletes itself after finished().
class TAttachmentRun : public QObject {
    Q_OBJECT
public:
    using Attach = std::function<void(const QString& file)>;
    TAttachmentRun(IAttachmentSteps& steps, vort::IMessageService& msg, TAttachmentSettings s, Attach attach,
                   QObject* parent = nullptr);

    void start();
    void stop();
    bool stopped() const { return stop_; }
    int stepCount() const { return int(kinds_.size()); }

Q_SIGNALS:
    void stepStarted(const QString& caption);
    void progress(int done, int maximum);
    void attached(const QString& file);
    void finished();

private:
    void next();
    void stepDone(AttachmentStep k, const TAttachmentOutcome& o);

    IAttachmentSteps& steps_;
    vort::IMessageService& msg_;
    TAttachmentSettings s_;
    Attach attach_;
    QList<AttachmentStep> kinds_;
    int index_ = 0, done_ = 0, maximum_ = 0;
    bool stop_ = false, ended_ = false;
};

} // namespace vort::mail
