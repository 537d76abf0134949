#pragma once
#include "online/mail/ui/Email_frame.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTreeWidget>

namespace vort::mail::test {

// Runs the event loop until the window reports a finished job of that kind.
inline bool waitForJob(TEmail& w, const QString& kind, int ms = 60000) {
    bool seen = false;
    const auto c = QObject::connect(&w, &TEmail::jobFinished, [&](const QString& k) { seen = seen || k == kind; });
    QDeadlineTimer t(ms);
    while (!seen && !t.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QObject::disconnect(c);
    return seen;
}

inline QTreeWidgetItem* folderItem(TEmail& w, const QString& text) {
    const auto found = w.tvFolders->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace vort::mail::test
