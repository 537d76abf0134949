/*
 * Makes the ticked documents one after another and hands over each file that proves complete.
 * start() queues next(), which launches a writer; its report reaches stepDone(), which queues
 * next() again until the list is used up or a stop was asked for. A failed step is reported and
 * the run continues. The writers and the message service are held by reference and must outlive
 * the run, which deletes itself at the end.
 */
#include "online/mail/AttachmentPackage.h"
#include "platform/Failure.h"

#include "platform/Errors.h"
#include "platform/FileUtil.h"
#include "platform/NumText.h"
#include "platform/Services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace vort::mail {

QString attachmentCaption(AttachmentStep k, const QString& kindText) {
    // There is no default, so the compiler can warn about a step added later. Contract breaks out
    // to the final return.
    switch (k) {
    case AttachmentStep::Estimate:
        return QStringLiteral("Создаётся... ") + kindText;
    case AttachmentStep::Account:
        return QStringLiteral("Создаётся... Счёт");
    case AttachmentStep::Contract:
        break;
    }
    return QStringLiteral("Создаётся... Договор");
}

QString attachmentFailure(AttachmentStep k) {
    switch (k) {
    case AttachmentStep::Estimate:
        return QStringLiteral("Документ не создан");
    case AttachmentStep::Account:
        return QStringLiteral("Счёт не создан");
    case AttachmentStep::Contract:
        break;
    }
    return QStringLiteral("Договор не создан");
}

// The limit of 200 is applied before ".pdf" is added, so a long number cannot cost the file its
// extension.
QString mailInvoicePdfFile(const QString& folder, const QString& number, const QDate& date) {
    const QString name = number.isEmpty()
                             ? QStringLiteral("Счет на оплату ") + numtext::shortDate(date)
                             : QStringLiteral("Счет на оплату №") + number + QStringLiteral(" от ") +
                                   numtext::shortDate(date);
    // A number must not make another folder level or an invalid name.
    return QDir(folder).filePath(fileutil::fitUtf8(fileutil::cleanFileName(name, QStringLiteral("`")), 200)) +
           QStringLiteral(".pdf");
}

QString mailContractFile(const QString& folder, bool pdf) {
    return QDir(folder).filePath(QStringLiteral("Договор") + (pdf ? QStringLiteral(".pdf") : QStringLiteral(".docx")));
}

bool completeFile(const QString& path) {
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = f.size();
    if (size <= 0)
        return false;
    // The first bytes choose the check, not the file's extension. A file shorter than a signature
    // matches none and passes as a non-empty one.
    const QByteArray head = f.read(5);
    auto tail = [&f, size](qint64 n) {
        // Clamped to 0, so a 300-byte file asked for its last 1024 bytes is read whole.
        const qint64 from = qMax<qint64>(0, size - n);
        f.seek(from);
        return f.read(size - from);
    };
    if (head == "%PDF-")
        return tail(1024).contains("%%EOF");
    // The end record takes 22 bytes and its comment at most 65535, together 65557, so the
    // signature lies within this tail.
    if (head.startsWith("PK\x03\x04"))
        return tail(65557).contains(QByteArray("PK\x05\x06", 4));  // the comment may follow it
    return true;
}

TAttachmentRun::TAttachmentRun(IAttachmentSteps& steps, IMessageService& msg, TAttachmentSettings s, Attach attach,
                               QObject* parent)
    : QObject(parent), steps_(steps), msg_(msg), s_(std::move(s)), attach_(std::move(attach)) {
    // The order of these appends is the order in which the steps run.
    if (s_.smeta)
        kinds_ << AttachmentStep::Estimate;
    if (s_.account)
        kinds_ << AttachmentStep::Account;
    if (s_.contract)
        kinds_ << AttachmentStep::Contract;
    maximum_ = int(kinds_.size());
}

void TAttachmentRun::start() {
    Q_EMIT progress(0, maximum_);
    // start() returns before the first step begins, so slots connected right after it still get
    // stepStarted, though not the progress signal above.
    QTimer::singleShot(0, this, &TAttachmentRun::next);
}

void TAttachmentRun::stop() {
    stop_ = true;
}

void TAttachmentRun::next() {
    // deleteLater() works only from the event loop, so a next() already queued may still arrive
    // after the end.
    if (ended_)
        return;
    if (stop_ || index_ >= kinds_.size()) {
        ended_ = true;
        Q_EMIT finished();
        deleteLater();
        return;
    }
    // The index moves on before the writer runs, because the writer may report before runStep
    // returns.
    const AttachmentStep k = kinds_[index_++];
    Q_EMIT stepStarted(attachmentCaption(k, s_.kindText));
    // A late report can find the run already destroyed, for example with its parent; the pointer
    // is then null and the report is dropped.
    QPointer<TAttachmentRun> self(this);
    // Shared by the callback's copies and the catch block, and alive as long as a writer keeps the
    // callback. Only the first report counts; a second would queue another next() and put two
    // steps under way.
    auto called = std::make_shared<bool>(false);
    try {
        steps_.runStep(k, s_, [self, k, called](const TAttachmentOutcome& o) {
            if (*called)
                return;
            *called = true;
            if (self)
                self->stepDone(k, o);
        });
    } catch (const std::exception& e) {
        // If the writer reported before throwing, the step is already settled and the exception
        // adds nothing.
        if (!*called) {
            *called = true;
            TAttachmentOutcome o;
            o.error = vort::failureText(e);
            stepDone(k, o);
        }
    }
}

void TAttachmentRun::stepDone(AttachmentStep k, const TAttachmentOutcome& o) {
    // Only a file the writer has finished is handed on; a torn or stale one is a failure.
    const bool ok = o.ok && !o.file.isEmpty() && completeFile(o.file);
    if (ok) {
        ++done_;
        if (attach_)
            attach_(o.file);
        Q_EMIT attached(o.file);
    } else {
        // A failed contract is taken out of the total: with estimate and contract ticked, progress
        // ends at 1 of 1. Other failed steps stay in it, so the bar ends short.
        if (k == AttachmentStep::Contract)
            --maximum_;
        // o.error can be empty even though the writer reported success, when completeFile refuses
        // the file; the step's own sentence then stands alone.
        msg_.error(o.error.isEmpty() ? attachmentFailure(k) : attachmentFailure(k) + QStringLiteral("\n") + o.error);
    }
    Q_EMIT progress(done_, maximum_);
    // The next step starts from the event loop, so the windows repaint and "Остановить" is heard.
    QTimer::singleShot(0, this, &TAttachmentRun::next);
}

} // namespace vort::mail
