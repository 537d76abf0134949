/*
 * Names, writes and prunes dated backup copies of the open document, with two threads that keep
 * this work off the window. A copy run may first write the collected document into the working
 * base, then snapshots that base into a temporary and renames it into place. The clean-up relies
 * on the date that the naming code puts at the front of each copy, so the two have to agree on its
 * layout. The threads share no lock: give them their inputs before start and read their results
 * after they finish.
 */
#include "estimate/files/Autosave.h"
#include "platform/Failure.h"
#include "estimate/files/DocNumbers.h"

#include "platform/Errors.h"
#include "platform/FileUtil.h"
#include "platform/Sql.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace vort::docfiles {

QString autosaveFileName(const QDateTime& now, const QString& kindText, const QString& numberWord,
                         const QString& number, const QString& customer, const QString& object) {
    // Year, month and day must stay at offsets 0, 5 and 8, where cleanAutosaveFolder reads them.
    // The stamp stops at minutes, so a second copy within one minute under the same names replaces
    // the first.
    QString s = now.toString(QStringLiteral("yyyy-MM-dd  HH.mm"));
    s += QLatin1Char(' ') + kindText;
    if (!numberWord.isEmpty()) {
        s += QStringLiteral(" №") + numberWord;
        if (!number.isEmpty())
            s += QLatin1Char('-') + number;
    } else if (!number.isEmpty()) {
        s += QStringLiteral(" №") + number;
    }
    QString parties;
    if (!customer.trimmed().isEmpty())
        parties += QLatin1Char(' ') + customer;
    if (!object.trimmed().isEmpty())
        parties += QLatin1Char(' ') + object;
    // Long names of the parties are cut, so that the copy can always be written; the stamp,
    // kind and number stay whole.
    s += fileutil::fitUtf8(parties, kMaxBaseNameBytes - int(s.toUtf8().size()));
    // Covers a kind and number that exceed the limit by themselves.
    s = fileutil::fitUtf8(s, kMaxBaseNameBytes);
    // Runs after the cut because each swap is one byte for one byte, so the length holds. A slash
    // in a customer's name would otherwise split the path.
    static const QString bad = QStringLiteral("/\\\"|*?:<>%");
    for (QChar& c : s)
        if (bad.contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('`');
    return s + QStringLiteral(".sim");
}

QString autosaveDir(const QString& root) {
    return root + QStringLiteral("/Sm/Autosave");
}

// With days = 3 and today the 10th, copies dated the 7th or the 13th go and one from the 8th
// stays; days = 0 removes today's copies too.
QStringList cleanAutosaveFolder(const QString& dir, int days, const QDate& today) {
    QStringList deleted;
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        // A stray file without a date in front is left alone; the pass goes on. The hidden
        // temporaries of a copy count by the date of their copy.
        const QString dated = name.startsWith(QLatin1Char('.')) ? name.mid(1) : name;
        bool okY = false, okM = false, okD = false;
        const int y = dated.mid(0, 4).toInt(&okY);
        const int m = dated.mid(5, 2).toInt(&okM);
        const int d = dated.mid(8, 2).toInt(&okD);
        if (!okY || !okM || !okD)
            continue;
        const QDate date(y, m, d);
        // daysTo gives 0 for an invalid date such as month 13, which would pass the test below
        // when days is 0.
        if (!date.isValid())
            continue;
        if (qAbs(date.daysTo(today)) >= days && QFile::remove(QDir(dir).filePath(name)))
            deleted << name;
    }
    return deleted;
}

int removeStaleSaveTemps(const QString& dir, const QDateTime& before, bool recursive) {
    // An empty path would mean the current directory to Qt. An unset time turns the pass off,
    // which is how a thread without a stale time skips it.
    if (dir.isEmpty() || !before.isValid())
        return 0;
    // The names fileutil::tempPathFor gives a document or a copy, with SQLite's side files, of a
    // run that has ended: a user's file that merely looks alike carries no pid of such a run.
    static const QRegularExpression own(QStringLiteral("^\\..+\\.sim") + fileutil::tempNamePattern());
    int removed = 0;
    // The wildcard is a coarse filter; the expression and isLeftTemp decide.
    QDirIterator it(dir, {QStringLiteral(".*.sim.~*.tmp*")}, QDir::Files | QDir::Hidden | QDir::System,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo fi = it.fileInfo();
        if (fi.lastModified() < before && fileutil::isLeftTemp(path, own.match(fi.fileName())) && QFile::remove(path))
            ++removed;
    }
    return removed;
}

void snapshotBase(const QString& sourceBase, const QString& target) {
    // Below the home only while the home is there.
    fileutil::makeFolderWithin(QFileInfo(target).absolutePath(), fileutil::homeOf(sourceBase));
    const QString tmp = fileutil::tempPathFor(target);
    try {
        SqlDb src;
        src.open(sourceBase, true);
        src.backupTo(tmp);
        src.close();
        fileutil::commitAtomic(tmp, target);
    } catch (...) {
        // A failed rename also lands here, so the filled temporary goes too.
        QFile::remove(tmp);
        for (const char* side : {"-journal", "-wal", "-shm"})
            QFile::remove(tmp + QLatin1String(side));
        throw;
    }
}

} // namespace vort::docfiles

ThreadAutosave::ThreadAutosave(QString sourceBase, QString target, QObject* parent)
    : QThread(parent), source_(std::move(sourceBase)), target_(std::move(target)) {}

void ThreadAutosave::run() {
    try {
        if (doc_) {
            vort::SqlDb db;
            // This connection closes before snapshotBase opens its own, so the copy includes the
            // document just written.
            db.open(source_);
            vort::docfiles::writeWorkingBase(db, *doc_);
            db.close();
        }
        vort::docfiles::snapshotBase(source_, target_);
        // Set before the clean-up, so trouble there does not mark a finished copy as failed.
        ok_ = true;
        vort::docfiles::removeStaleSaveTemps(QFileInfo(target_).absolutePath(), staleBefore_, false);
    } catch (const vort::AppError& e) {
        error_ = e.message();
    } catch (const std::exception& e) {
        error_ = vort::failureText(e);
    }
}

ThreadDelAutosave::ThreadDelAutosave(QString root, int days, QDate today, QObject* parent)
    : QThread(parent), DirAutoSaveT(std::move(root)), days_(days), today_(today) {}

void ThreadDelAutosave::run() {
    const QString dir = vort::docfiles::autosaveDir(DirAutoSaveT);
    deleted = vort::docfiles::cleanAutosaveFolder(dir, days_, today_);
    vort::docfiles::removeStaleSaveTemps(dir, staleBefore_, false);
    // Recursive because documents lie in sub-folders; without a documents folder set, this does
    // nothing.
    vort::docfiles::removeStaleSaveTemps(docsDir_, staleBefore_, true);
}
