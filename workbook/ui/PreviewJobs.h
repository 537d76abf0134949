#pragma once
// Print and PDF jobs of the print preview. Each job works on its own copy of the workbook, so the
// window may load another file while a job still runs; a cancel request is checked between pages.

#include "workbook/Workbook.h"

#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class QPrinter;

namespace vort::sheet {

class TProgressThread : public QThread {
    Q_OBJECT
public:
    // Feedback runs on the thread of `context` (the window), queued.
    TProgressThread(QObject* context, Workbook xls, bool allSheets);
    ~TProgressThread() override;

    std::function<void(int percent, const QString& text)> ProgressFeedback;
    std::function<void(bool success, const QString& message)> FinalFeedback;
    QString FileName;
    bool AllSheets = true;

    // Asks the job to stop after the page being drawn.
    void cancel() { Canceled = true; }
    bool canceled() const { return Canceled; }
    // The job's copy of the workbook is let go when the job ends.
    bool holdsWorkbook() const { return !released_; }

protected:
    void run() override;
    virtual void work() = 0;
    // Progress callback for the page painter: reports and tells whether to go on.
    bool progress(int page, int total);

    Workbook Xls;
    std::atomic<bool> Canceled{false};

private:
    QPointer<QObject> context_;
    std::atomic<bool> released_{false};
};

class TPdfThread : public TProgressThread {
    Q_OBJECT
public:
    using TProgressThread::TProgressThread;

protected:
    void work() override;
};

class TPrintingThread : public TProgressThread {
    Q_OBJECT
public:
    TPrintingThread(QObject* context, Workbook xls, bool allSheets, std::unique_ptr<QPrinter> printer);
    ~TPrintingThread() override;
    int FirstPage = 1;   // 1-based
    int TotalPages = 0;  // count of pages to print
    int pagesPrinted() const { return printed_; }

protected:
    void work() override;

private:
    std::unique_ptr<QPrinter> printer_;
    std::atomic<int> printed_{0};
};

} // namespace vort::sheet
