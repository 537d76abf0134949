#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QThread>
#include <optional>

#include "estimate/files/WorkingBase.h"

// Autosave copies of the open document and their clean-up.
namespace vort::docfiles {

// "YYYY-MM-DD  HH.MM <kind>[ №<word>[-<number>]| №<number>][ <customer>][ <object>].sim"
QString autosaveFileName(const QDateTime& now, const QString& kindText, const QString& numberWord,
                         const QString& number, const QString& customer, const QString& object);

// The folder below the root (the home folder as it was at start): root + "/Sm/Autosave".
QString autosaveDir(const QString& root);

// Deletes the copies whose date (from the name) lies at least `days` days from `today`, either
// way. A name that does not begin with a date is skipped. Returns the names deleted.
QStringList cleanAutosaveFolder(const QString& dir, int days, const QDate& today);

// Removes the hidden temporaries of saves and autosaves (".<name>.sim.~<pid>-<random>.tmp" and
// their SQLite journals) last changed before `before` (the running program's start) in dir, and
// in its sub-folders when recursive: what runs that have ended left (their pid runs no more).
// Returns how many were removed.
int removeStaleSaveTemps(const QString& dir, const QDateTime& before, bool recursive);

// Copies a consistent snapshot of a base into target: a temporary file beside the target is
// filled through SQLite and renamed over it, so a crash leaves the old or the new file.
// Throws AppError on failure.
void snapshotBase(const QString& sourceBase, const QString& target);

} // namespace vort::docfiles

// The copy of one autosave, taken on its own connection off the main thread.
class ThreadAutosave : public QThread {
    Q_OBJECT
public:
    ThreadAutosave(QString sourceBase, QString target, QObject* parent = nullptr);
    QString DirAutoSaveT;
    // The document to write into the working base before the copy (collected on the main thread).
    void setDocument(vort::docfiles::TWorkingDoc doc) { doc_ = std::move(doc); }
    // After the copy, temporaries older than this left in the autosave folder go.
    void setStaleBefore(const QDateTime& t) { staleBefore_ = t; }
    bool ok() const { return ok_; }
    const QString& error() const { return error_; }

protected:
    void run() override;

private:
    QString source_, target_;
    std::optional<vort::docfiles::TWorkingDoc> doc_;
    QDateTime staleBefore_;
    bool ok_ = false;
    QString error_;
};

// The clean-up pass, off the main thread.
class ThreadDelAutosave : public QThread {
    Q_OBJECT
public:
    ThreadDelAutosave(QString root, int days, QDate today, QObject* parent = nullptr);
    QString DirAutoSaveT;
    QStringList deleted;

protected:
    void run() override;

public:
    // Also removes the temporaries killed saves left (older than before) in the documents tree
    // and the autosave folder.
    void setStaleTemps(const QString& documentsDir, const QDateTime& before) {
        docsDir_ = documentsDir;
        staleBefore_ = before;
    }

private:
    int days_;
    QDate today_;
    QString docsDir_;
    QDateTime staleBefore_;
};
