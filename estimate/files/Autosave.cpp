#include "Autosave.h"
#include "DocNumbers.h"

#include "Errors.h"
#include "FileUtil.h"
#include "Sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vort::docfiles {

QString autosaveFileName(const QDateTime& now, const QString& kindText, const QString& numberWord,
                         const QString& number, const QString& customer, const QString& object) {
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
    s = fileutil::fitUtf8(s, kMaxBaseNameBytes);
    static const QString bad = QStringLiteral("/\\\"|*?:<>%");
    for (QChar& c : s)
        if (bad.contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('`');
    return s + QStringLiteral(".sim");
}

QString autosaveDir(const QString& root) {
    return root + QStringLiteral("/Sm/Autosave");
}

QStringList cleanAutosaveFolder(const QString& dir, int days, const QDate& today) {
    QStringList deleted;
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        // A stray file without a date in front is left alone; the pass goes on.
        bool okY = false, okM = false, okD = false;
        const int y = name.mid(0, 4).toInt(&okY);
        const int m = name.mid(5, 2).toInt(&okM);
        const int d = name.mid(8, 2).toInt(&okD);
        if (!okY || !okM || !okD)
            continue;
        const QDate date(y, m, d);
        if (!date.isValid())
            continue;
        if (qAbs(date.daysTo(today)) >= days && QFile::remove(QDir(dir).filePath(name)))
            deleted << name;
    }
    return deleted;
}

void snapshotBase(const QString& sourceBase, const QString& target) {
    QDir().mkpath(QFileInfo(target).absolutePath());
    const QString tmp = fileutil::tempPathFor(target);
    try {
        SqlDb src;
        src.open(sourceBase, true);
        src.backupTo(tmp);
        src.close();
        fileutil::commitAtomic(tmp, target);
    } catch (...) {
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
            db.open(source_);
            vort::docfiles::writeWorkingBase(db, *doc_);
            db.close();
        }
        vort::docfiles::snapshotBase(source_, target_);
        ok_ = true;
    } catch (const vort::AppError& e) {
        error_ = e.message();
    } catch (const std::exception& e) {
        error_ = QString::fromUtf8(e.what());
    }
}

ThreadDelAutosave::ThreadDelAutosave(QString root, int days, QDate today, QObject* parent)
    : QThread(parent), DirAutoSaveT(std::move(root)), days_(days), today_(today) {}

void ThreadDelAutosave::run() {
    deleted = vort::docfiles::cleanAutosaveFolder(vort::docfiles::autosaveDir(DirAutoSaveT), days_, today_);
}
