#pragma once
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace vort {
class SqlDb;
class IMessageService;
}

// The document package: contract, invoice, KS-2, KS-3 and act of one estimate made in one run
// into one folder and registered in the journal.
namespace vort::journal {

struct TPackageSettings {
    bool contract = true, account = true, ks2 = true, ks3 = true, act = true;
    QString numContract, numAccount, actPrefix, actNumber;
    QDate date, contractEnd, ksEnd;
    bool contractDoc = true, accountXls = true, actXls = true;  // false: PDF
    QString folder;
    qint64 docId = 0;  // the estimate's row in documents
};

// The package date as a document number: DDMMYYYY (RadioButtonFormat1) or YYYYMMDD.
QString dateNumber(const QDate& d, bool ddmmyyyy);
// The date-number rule of the dialog: act prefix = the date number, contract and invoice numbers =
// the date number + "-1".
void applyDateNumber(TPackageSettings& s, bool ddmmyyyy);
// Act number as recorded: prefix + "-" + number, or the number alone.
QString numAct(const QString& prefix, const QString& number);

enum class StepKind { Contract, Account, Ks2, Ks3, Act };
QString stepCaption(StepKind k);  // "Создаётся... Договор"
QString stepFailure(StepKind k);  // "Договор не создан"

// Where each step writes.
QString contractFile(const QString& folder, const QString& number, bool pdf);
QString invoicePdfFile(const QString& folder, const QString& number, const QDate& date);
// The invoice workbook: the invoice's own name with a number, else the package date.
QString invoiceXlsFile(const QString& folder, const QString& number, const QDate& date);
QString actBaseName(StepKind k, const QString& numAct, const QDate& date, const QString& nameWork);
QString actFile(const QString& folder, StepKind k, const QString& numAct, const QDate& date, const QString& nameWork,
                bool pdf);

struct TStepRequest {
    StepKind kind = StepKind::Contract;
    bool pdf = false;
    QString file;     // the path the step is to write (the invoice workbook names itself)
    QString numAct;   // act steps
};

struct TStepOutcome {
    bool ok = false;
    QString error;    // shown after the step's own failure text when not empty
    QString file;     // what was written (empty: the requested path)
    QString allsum;   // sum recorded with the row
    QString avans;    // contract advance
};

// What a run drives: the writers of the open estimate. A step calls done exactly once, at once or
// later (a background PDF job), on the main thread.
class IPackageSteps {
public:
    virtual ~IPackageSteps() = default;
    using Done = std::function<void(const TStepOutcome&)>;
    virtual void runStep(const TStepRequest& r, const TPackageSettings& s, Done done) = 0;
    // Before the first step and after the last: the window keeps the kind, number, page and
    // save state it had.
    virtual void begin() {}
    virtual void end() {}
    virtual QString nameWork() const { return {}; }
};

// The file a step of the package of entry docId writes: the proposed one when no file is there or
// the file there is registered for this entry (a second run replaces its own files), else the
// first free "name (2).ext", "name (3).ext"... A file registered for another entry is never taken.
QString packageTarget(vort::SqlDb& mydoc, qint64 docId, const QString& proposed);

// Journal rows of a package: one per estimate and file type (and act kind); updated when present.
void registerContract(vort::SqlDb& mydoc, const TPackageSettings& s, const QString& file, const QString& ext,
                      const QString& avans, const QString& allsum);
void registerAccount(vort::SqlDb& mydoc, const TPackageSettings& s, const QString& file, const QString& ext,
                     const QString& allsum);
void registerAct(vort::SqlDb& mydoc, const TPackageSettings& s, StepKind k, const QString& file, const QString& ext,
                 const QString& allsum);

// One run of the package on the main thread: the steps one after the other, each waiting for its
// writer; a failed step shows its own message and the run goes on. stop() ends it after the
// current step. Deletes itself after finished().
class TPackageRun : public QObject {
    Q_OBJECT
public:
    TPackageRun(vort::SqlDb& mydoc, IPackageSteps& steps, vort::IMessageService& msg, TPackageSettings s,
                QObject* parent = nullptr);
    ~TPackageRun() override;

    // False (and nothing started) while another run is going.
    bool start();
    void stop();
    static bool running();
    int stepCount() const { return int(kinds_.size()); }

Q_SIGNALS:
    void stepStarted(const QString& caption);
    void progress(int done, int maximum);
    void finished();

private:
    void next();
    void stepDone(StepKind k, const TStepRequest& r, const TStepOutcome& o);

    vort::SqlDb& db_;
    IPackageSteps& steps_;
    vort::IMessageService& msg_;
    TPackageSettings s_;
    QList<StepKind> kinds_;
    int index_ = 0, done_ = 0, maximum_ = 0;
    bool stop_ = false;
    bool began_ = false;
};

} // namespace vort::journal
