/*
 * Names, registers and runs the set of files made for one estimate: contract, invoice and acts.
 * TPackageRun works through the chosen steps one at a time: next builds a request and hands it to
 * IPackageSteps, whose callback leads to stepDone, which checks the file, registers it and queues
 * next again. The rows written by the register functions are what packageTarget later reads to
 * tell a document's own files from those of others. A process-wide flag allows one run at a time.
 */
#include "parties/journal/Package.h"
#include "platform/Failure.h"

#include "platform/Errors.h"
#include "platform/FileUtil.h"
#include "parties/journal/MyDocJournal.h"
#include "platform/NumText.h"
#include "platform/Services.h"
#include "platform/Sql.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <memory>

namespace vort::journal {

// 5 March 2024 gives "05032024" or "20240305".
QString dateNumber(const QDate& d, bool ddmmyyyy) {
    return d.toString(ddmmyyyy ? QStringLiteral("ddMMyyyy") : QStringLiteral("yyyyMMdd"));
}

// The act prefix gets no "-1", because numAct appends the act's own number: prefix "20240305" and
// number "3" give "20240305-3".
void applyDateNumber(TPackageSettings& s, bool ddmmyyyy) {
    const QString n = dateNumber(s.date, ddmmyyyy);
    s.actPrefix = n;
    s.numContract = n + QStringLiteral("-1");
    s.numAccount = n + QStringLiteral("-1");
}

QString numAct(const QString& prefix, const QString& number) {
    return prefix.isEmpty() ? number : prefix + QStringLiteral("-") + number;
}

QString stepCaption(StepKind k) {
    switch (k) {
    case StepKind::Contract:
        return QStringLiteral("Создаётся... Договор");
    case StepKind::Account:
        return QStringLiteral("Создаётся... Счёт");
    case StepKind::Ks2:
        return QStringLiteral("Создаётся... Акт КС-2");
    case StepKind::Ks3:
        return QStringLiteral("Создаётся... Акт КС-3");
    case StepKind::Act:
        break;
    }
    return QStringLiteral("Создаётся... Акт");
}

// Heads the message that stepDone shows; the detailed error, if there is one, goes on the line
// below it.
QString stepFailure(StepKind k) {
    switch (k) {
    case StepKind::Contract:
        return QStringLiteral("Договор не создан");
    case StepKind::Account:
        return QStringLiteral("Счёт не создан");
    case StepKind::Ks2:
        return QStringLiteral("Акт КС-2 не создан");
    case StepKind::Ks3:
        return QStringLiteral("Акт КС-3 не создан");
    case StepKind::Act:
        break;
    }
    return QStringLiteral("Акт не создан");
}

namespace {

// A number or a name of works must not make another folder level or an invalid name.
QString namePart(const QString& s) {
    return fileutil::cleanFileName(s, QStringLiteral("`"));
}

QString fileIn(const QString& folder, const QString& name) {
    // The limit of 200 counts UTF-8 bytes, and a Cyrillic letter takes two, so about 100 letters
    // fit. The callers add the extension afterwards, so the cut cannot remove it.
    return QDir(folder).filePath(fileutil::fitUtf8(namePart(name), 200));
}

} // namespace

QString contractFile(const QString& folder, const QString& number, bool pdf) {
    // The number keeps every package of a customer from overwriting the previous contract.
    QString name = QStringLiteral("Договор");
    // A blank number leaves plain "Договор"; number "20240305-1" gives "Договор № 20240305-1".
    if (!number.trimmed().isEmpty())
        name += QStringLiteral(" № ") + number.trimmed();
    return fileIn(folder, name) + (pdf ? QStringLiteral(".pdf") : QStringLiteral(".docx"));
}

QString invoicePdfFile(const QString& folder, const QString& number, const QDate& date) {
    if (number.isEmpty())
        return fileIn(folder, QStringLiteral("Счет на оплату ") + numtext::shortDate(date)) + QStringLiteral(".pdf");
    return fileIn(folder, QStringLiteral("Счет на оплату № ") + number + QStringLiteral(" от ") + numtext::shortDate(date)) +
           QStringLiteral(".pdf");
}

QString invoiceXlsFile(const QString& folder, const QString& number, const QDate& date) {
    if (number.isEmpty())
        return fileIn(folder, QStringLiteral("Счет на оплату ") + numtext::shortDate(date)) + QStringLiteral(".xlsx");
    return fileIn(folder, QStringLiteral("Счет на оплату №") + number + QStringLiteral(" от ") + numtext::shortDate(date)) +
           QStringLiteral(".xlsx");
}

// Returns the first name, starting with the proposed one, that this document may write. A name
// registered by another document, or as the file of a journal entry, is refused even if nothing is
// on disk. A file that exists is accepted only when this document registered it, so making a
// package again overwrites its own files instead of piling up numbered copies.
QString packageTarget(SqlDb& mydoc, qint64 docId, const QString& proposed) {
    // iddoc is compared as text, as in TMyDocJournal::files.
    const QString entry = QString::number(docId);
    auto count = [&](const QString& sql, const QVariantList& v) {
        try {
            return mydoc.scalar(sql, v).toInt();
        } catch (const SqlError&) {
            return 0;  // a journal without that table registers nothing there
        }
    };
    // IS NOT also counts rows whose iddoc is NULL; with <> they would drop out and their file
    // would look free.
    auto elsewhere = [&](const QString& file) {
        int n = 0;
        for (const char* t : {"contract", "account", "act"})
            n += count(QStringLiteral("SELECT count(*) FROM %1 WHERE filename = ?1 AND iddoc IS NOT ?2")
                           .arg(QLatin1String(t)),
                       {file, entry});
        for (const char* t : {"documents", "drafts"})
            n += count(QStringLiteral("SELECT count(*) FROM %1 WHERE filename = ?1").arg(QLatin1String(t)), {file});
        return n > 0;
    };
    auto own = [&](const QString& file) {
        int n = 0;
        for (const char* t : {"contract", "account", "act"})
            n += count(QStringLiteral("SELECT count(*) FROM %1 WHERE filename = ?1 AND iddoc = ?2").arg(QLatin1String(t)),
                       {file, entry});
        return n > 0;
    };
    const QFileInfo fi(proposed);
    const QString base = fi.completeBaseName();
    const QString suffix = fi.suffix().isEmpty() ? QString() : QStringLiteral(".") + fi.suffix();
    QString candidate = proposed;
    for (int n = 2;; ++n) {
        // Say "Договор.pdf" belongs to another document and "Договор (2).pdf" is on disk but
        // unregistered: both are refused and "Договор (3).pdf" is returned if it is free. The loop
        // has no upper bound and ends at the first name that passes.
        if (!elsewhere(candidate) && (!QFileInfo::exists(candidate) || own(candidate)))
            return candidate;
        candidate = fi.dir().filePath(base + QStringLiteral(" (%1)").arg(n) + suffix);
    }
}

// The name of works comes last, so when the text exceeds 200 bytes the cut takes it before the
// number and date that tell acts apart.
QString actBaseName(StepKind k, const QString& numAct, const QDate& date, const QString& nameWork) {
    QString s = k == StepKind::Ks2   ? QStringLiteral("Акт КС-2 № ")
                : k == StepKind::Ks3 ? QStringLiteral("Акт КС-3 № ")
                                     : QStringLiteral("Акт № ");
    s += numAct + QStringLiteral(" от ") + numtext::shortDate(date);
    if (!nameWork.isEmpty())
        s += QStringLiteral("  ") + nameWork;
    return namePart(fileutil::fitUtf8(s, 200));
}

QString actFile(const QString& folder, StepKind k, const QString& numAct, const QDate& date, const QString& nameWork,
                bool pdf) {
    // The extension goes on after the base name has been cut to length, so it stays whole.
    return QDir(folder).filePath(actBaseName(k, numAct, date, nameWork)) +
           (pdf ? QStringLiteral(".pdf") : QStringLiteral(".xlsx"));
}

namespace {

// Finds the row of the key or makes it, then writes the values.
void upsert(SqlDb& db, const QString& table, const QString& keyWhere, const QVariantList& key, const QString& keyCols,
            const QStringList& cols, const QVariantList& values) {
    // The lookup and the write share a transaction, so the row found is the row updated. When
    // several rows match, the one with the lowest id is used.
    SqlTransaction tr(db);
    const QVariant id =
        db.scalar(QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" WHERE ") + keyWhere +
                      QStringLiteral(" ORDER BY id LIMIT 1"),
                  key);
    QVariantList v = values;
    if (id.isValid()) {
        QStringList set;
        for (const QString& c : cols)
            set << c + QStringLiteral(" = ?");
        // The id goes last because its placeholder follows those of the SET list.
        v << id;
        db.exec(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + set.join(QStringLiteral(", ")) +
                    QStringLiteral(" WHERE id = ?"),
                v);
    } else {
        // The key values follow the others just as keyCols follows cols in the statement, so both
        // lists must keep the same order. A КС-2 act has 9 values and 3 keys, which makes 12
        // placeholders.
        v += key;
        QStringList marks;
        for (int i = 0; i < v.size(); ++i)
            marks << QStringLiteral("?");
        db.exec(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + cols.join(QStringLiteral(", ")) +
                    QStringLiteral(", ") + keyCols + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) +
                    QStringLiteral(")"),
                v);
    }
    tr.commit();
}

} // namespace

void registerContract(SqlDb& mydoc, const TPackageSettings& s, const QString& file, const QString& ext,
                      const QString& avans, const QString& allsum) {
    // The key is the document and the format, so the pdf and the doc of one contract have separate
    // rows, and making either again updates its row.
    upsert(mydoc, QStringLiteral("contract"), QStringLiteral("iddoc = ? AND ext = ?"),
           {QString::number(s.docId), ext}, QStringLiteral("iddoc, ext"),
           {QStringLiteral("data"), QStringLiteral("date_compare"), QStringLiteral("dataend"), QStringLiteral("number"),
            QStringLiteral("name"), QStringLiteral("filename"), QStringLiteral("avans"), QStringLiteral("allsum"),
            QStringLiteral("month"), QStringLiteral("year")},
           {numtext::shortDate(s.date), dateCompare(s.date).toLongLong(), numtext::shortDate(s.contractEnd),
            s.numContract, QStringLiteral("№ ") + s.numContract, file, avans, allsum, QString::number(s.date.month()),
            QString::number(s.date.year())});
}

void registerAccount(SqlDb& mydoc, const TPackageSettings& s, const QString& file, const QString& ext,
                     const QString& allsum) {
    // Keyed like the contract: one row per document and format. The number is a plain value, so an
    // invoice made again under a new number updates the same row.
    upsert(mydoc, QStringLiteral("account"), QStringLiteral("iddoc = ? AND ext = ?"),
           {QString::number(s.docId), ext}, QStringLiteral("iddoc, ext"),
           {QStringLiteral("data"), QStringLiteral("date_compare"), QStringLiteral("number"), QStringLiteral("name"),
            QStringLiteral("filename"), QStringLiteral("allsum"), QStringLiteral("month"), QStringLiteral("year")},
           {numtext::shortDate(s.date), dateCompare(s.date).toLongLong(), s.numAccount,
            QStringLiteral("№ ") + s.numAccount, file, allsum, QString::number(s.date.month()),
            QString::number(s.date.year())});
}

void registerAct(SqlDb& mydoc, const TPackageSettings& s, StepKind k, const QString& file, const QString& ext,
                 const QString& allsum) {
    // In the act table status holds the kind of act, not a finished state. It is part of the key,
    // so a plain act, a КС-2 and a КС-3 of one document do not overwrite each other.
    const int status = k == StepKind::Ks2 ? 2 : k == StepKind::Ks3 ? 3 : 1;
    const QString n = numAct(s.actPrefix, s.actNumber);
    const QString name = (k == StepKind::Ks2   ? QStringLiteral("КС-2 № ")
                          : k == StepKind::Ks3 ? QStringLiteral("КС-3 № ")
                                               : QStringLiteral("№ ")) +
                         n;
    QStringList cols{QStringLiteral("data"), QStringLiteral("date_compare"), QStringLiteral("number"),
                     QStringLiteral("name"),  QStringLiteral("filename"),     QStringLiteral("allsum"),
                     QStringLiteral("month"), QStringLiteral("year")};
    QVariantList values{numtext::shortDate(s.date), dateCompare(s.date).toLongLong(), n, name, file, allsum,
                        QString::number(s.date.month()), QString::number(s.date.year())};
    // Only the КС forms carry an end date. For a plain act the column is left out of the
    // statement, so an update does not touch it.
    if (status != 1) {
        cols << QStringLiteral("dataend");
        values << numtext::shortDate(s.ksEnd);
    }
    upsert(mydoc, QStringLiteral("act"), QStringLiteral("iddoc = ? AND ext = ? AND status = ?"),
           {QString::number(s.docId), ext, status}, QStringLiteral("iddoc, ext, status"), cols, values);
}

// ------------------------------------------------------------------------------------------ run

namespace {
// Shared by all runs in the process and not guarded by a lock, so runs have to be started,
// advanced and destroyed on one thread.
bool gRunning = false;
}

// The order of these checks is the order in which the steps run. The database, the steps and the
// message service are kept by reference and must outlive the run, while the settings are its own
// copy.
TPackageRun::TPackageRun(SqlDb& mydoc, IPackageSteps& steps, IMessageService& msg, TPackageSettings s, QObject* parent)
    : QObject(parent), db_(mydoc), steps_(steps), msg_(msg), s_(std::move(s)) {
    if (s_.contract)
        kinds_ << StepKind::Contract;
    if (s_.account)
        kinds_ << StepKind::Account;
    if (s_.ks2)
        kinds_ << StepKind::Ks2;
    if (s_.ks3)
        kinds_ << StepKind::Ks3;
    if (s_.act)
        kinds_ << StepKind::Act;
    maximum_ = int(kinds_.size());
}

TPackageRun::~TPackageRun() {
    // A run whose start was refused has began_ false, so destroying it does not release the flag
    // held by the active run.
    if (began_)
        gRunning = false;
}

bool TPackageRun::running() {
    return gRunning;
}

// When this returns false nothing has been queued: finished() will not come and the object does
// not delete itself, so it stays with the caller.
bool TPackageRun::start() {
    if (gRunning)
        return false;
    gRunning = true;
    began_ = true;
    steps_.begin();
    Q_EMIT progress(0, maximum_);
    // The first step waits for the event loop, so start returns before any step runs.
    QTimer::singleShot(0, this, &TPackageRun::next);
    return true;
}

// Does not interrupt a step in progress; the flag is read when next runs again, after that step
// has reported.
void TPackageRun::stop() {
    stop_ = true;
}

// Runs one step or, when stopped or out of steps, closes the run. With no step chosen the first
// call goes straight to the closing branch.
void TPackageRun::next() {
    if (stop_ || index_ >= kinds_.size()) {
        steps_.end();
        // Released before finished() is emitted, so a slot of that signal can already start
        // another run.
        gRunning = false;
        // The object lives on until deleteLater takes effect. Clearing this keeps its destructor
        // from releasing the flag of a run started in between.
        began_ = false;
        Q_EMIT finished();
        deleteLater();
        return;
    }
    const StepKind k = kinds_[index_++];
    Q_EMIT stepStarted(stepCaption(k));
    TStepRequest r;
    r.kind = k;
    switch (k) {
    case StepKind::Contract:
        r.pdf = !s_.contractDoc;
        r.file = contractFile(s_.folder, s_.numContract, r.pdf);
        break;
    case StepKind::Account:
        r.pdf = !s_.accountXls;
        r.file = r.pdf ? invoicePdfFile(s_.folder, s_.numAccount, s_.date)
                       : invoiceXlsFile(s_.folder, s_.numAccount, s_.date);
        break;
    // Covers КС-2, КС-3 and the plain act, which share one number and format setting and differ in
    // the file name.
    default:
        r.pdf = !s_.actXls;
        r.numAct = numAct(s_.actPrefix, s_.actNumber);
        r.file = actFile(s_.folder, k, r.numAct, s_.date, steps_.nameWork(), r.pdf);
        break;
    }
    // Packages of two estimates of one customer share the folder and, with the dialog's
    // defaults, the names: neither may take the other's files.
    r.file = packageTarget(db_, s_.docId, r.file);
    // The callback may come after the run has been destroyed; the guarded pointer is then null and
    // the outcome is dropped.
    QPointer<TPackageRun> self(this);
    // Lets just the first report count, whether it is a callback or an exception. It is shared
    // because the callback can outlive this call.
    auto called = std::make_shared<bool>(false);
    try {
        // The next step is queued only from stepDone, so a step has to call back or throw;
        // otherwise the run waits and keeps the flag set.
        steps_.runStep(r, s_, [self, k, r, called](const TStepOutcome& o) {
            if (*called)
                return;
            *called = true;
            if (self)
                self->stepDone(k, r, o);
        });
    } catch (const std::exception& e) {
        // An exception thrown after the outcome was delivered is ignored, since a second stepDone
        // would queue next twice.
        if (!*called) {
            *called = true;
            TStepOutcome o;
            o.error = vort::failureText(e);
            stepDone(k, r, o);
        }
    }
}

// Checks and registers the result of a step, then queues the next one. A failed step shows a
// message but does not end the run.
void TPackageRun::stepDone(StepKind k, const TStepRequest& r, const TStepOutcome& o) {
    // A step may report a path other than the requested one; the reported path is then checked and
    // registered.
    const QString file = o.file.isEmpty() ? r.file : o.file;
    QString error = o.error;
    // A report of success is not enough: the file must exist and not be empty, or the journal
    // would list a document that cannot be opened.
    bool ok = o.ok && !file.isEmpty() && QFileInfo(file).isFile() && QFileInfo(file).size() > 0;
    if (ok) {
        // ext is a label for the format, not the real extension: .docx is stored as "doc" and
        // .xlsx as "xls". It is part of the row key, so with a changed label the existing rows
        // would no longer be found.
        const QString ext = k == StepKind::Contract ? (r.pdf ? QStringLiteral("pdf") : QStringLiteral("doc"))
                                                    : (r.pdf ? QStringLiteral("pdf") : QStringLiteral("xls"));
        try {
            if (k == StepKind::Contract)
                registerContract(db_, s_, file, ext, o.avans, o.allsum);
            else if (k == StepKind::Account)
                registerAccount(db_, s_, file, ext, o.allsum);
            else
                registerAct(db_, s_, k, file, ext, o.allsum);
        } catch (const std::exception& e) {
            // The step counts as failed although its file stays on disk. If no row names that
            // file, packageTarget treats it as foreign next time and picks a numbered name.
            ok = false;
            error = vort::failureText(e);
        }
    }
    if (ok) {
        ++done_;
    } else {
        if (k == StepKind::Contract)
            --maximum_;
        msg_.error(error.isEmpty() ? stepFailure(k) : stepFailure(k) + QStringLiteral("\n") + error);
    }
    Q_EMIT progress(done_, maximum_);
    // The next step starts from the event loop, so the window repaints and "Остановить" is heard.
    QTimer::singleShot(0, this, &TPackageRun::next);
}

} // namespace vort::journal
