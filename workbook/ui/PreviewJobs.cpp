/*
 * Runs a PDF export or a print run on a worker thread and reports to the window through queued
 * calls. run() calls the subclass's work(), which passes progress() to the page painter as its
 * callback, then sends the outcome through FinalFeedback. The callbacks, file name and page range
 * are plain fields the worker reads, so they must be set before the thread starts.
 */
#include "workbook/ui/PreviewJobs.h"
#include "platform/Failure.h"

#include "workbook/SheetPages.h"
#include "platform/Errors.h"

#include <QPrinter>

#include <cmath>
#include <typeinfo>

namespace vort::sheet {

TProgressThread::TProgressThread(QObject* context, Workbook xls, bool allSheets)
    : AllSheets(allSheets), Xls(std::move(xls)), context_(context) {}

TProgressThread::~TProgressThread() {
    cancel();
    wait();
}

bool TProgressThread::progress(int page, int total) {
    if (Canceled) return false;
    // `page` pages are done; the label names the page being drawn.
    const int percent = total == 0 ? 100 : int(std::lround(page * 100.0 / total));
    // With 4 pages, page = 1 gives 25 % and names page 2; page = 4 gives 100 %, and the min keeps
    // the label at 4.
    const QString text = QStringLiteral("Страница %1 из %2").arg(std::min(page + 1, total)).arg(total);
    auto fb = ProgressFeedback;
    if (fb && context_) QMetaObject::invokeMethod(context_, [fb, percent, text] { fb(percent, text); }, Qt::QueuedConnection);
    return !Canceled;
}

void TProgressThread::run() {
    bool success = true;
    QString message;
    try {
        work();
    } catch (const AppError& e) {
        success = false;
        message = e.message();
    } catch (const std::exception& e) {
        success = false;
        message = vort::failureText(e);
    } catch (...) {
        success = false;
        message = QStringLiteral("Unexpected error: unknown exception");
    }
    // A cancel overrides the result of work(), even when an error was caught, so the window gets
    // this message instead.
    if (Canceled) {
        success = false;
        message = QStringLiteral("прервано пользователем.");
    }
    // A whole workbook per job: nothing reads it once the job is done.
    Xls = Workbook();
    released_ = true;
    auto fb = FinalFeedback;
    if (fb && context_) QMetaObject::invokeMethod(context_, [fb, success, message] { fb(success, message); }, Qt::QueuedConnection);
}

void TPdfThread::work() {
    exportPdf(Xls, AllSheets, FileName, [this](int page, int total) { return progress(page, total); });
}

TPrintingThread::TPrintingThread(QObject* context, Workbook xls, bool allSheets, std::unique_ptr<QPrinter> printer)
    : TProgressThread(context, std::move(xls), allSheets), printer_(std::move(printer)) {}

// printer_ is destroyed before the base destructor runs, so the thread painting on it has to end
// here first.
TPrintingThread::~TPrintingThread() {
    cancel();
    wait();
}

void TPrintingThread::work() {
    BookPages pages(Xls, AllSheets);
    printer_->setFullPage(true);
    printed_ = paintPages(pages, *printer_, FirstPage - 1, TotalPages, [this](int page, int total) {
        return progress(page, total);
    });
}

} // namespace vort::sheet
