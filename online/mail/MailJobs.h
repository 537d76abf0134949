#pragma once
#include "online/mail/MailCache.h"
#include "online/mail/MailSession.h"

#include <QSet>

#include <atomic>
#include <functional>

namespace vort::mail {

// What a background mail job is given. The network work runs on the job's thread; every use of
// the cache goes through handOff, which runs it where mail.db lives (the window's thread) and
// waits; it returns false when the window is gone, and the job then ends without writing.
struct JobEnv {
    IImapSession* imap = nullptr;
    TMailCache* cache = nullptr;
    std::function<bool()> online = [] { return true; };
    const std::atomic<bool>* cancel = nullptr;
    std::function<bool(const std::function<void()>&)> handOff = [](const std::function<void()>& f) {
        f();
        return true;
    };
    Progress progress;       // per message, from the job's thread
    int pauseMs = 1000;      // the first fill's pause between reconnects
    int fillBatch = 50;      // the first fill reconnects after this many messages
    int fetchBatch = 500;    // UIDs per FETCH for the new-mail check and the synchronisation

    bool cancelled() const { return cancel && cancel->load(); }
};

struct FolderListResult {
    bool fromServer = false;
    QVector<FolderRow> rows;  // the account's rows for the tree, ordered by numPos
    QSet<QByteArray> trashBoxes;  // mailboxes the server marks \Trash (known when listed from it)
};
// The folder list: the cached rows when there are any, else LIST/LSUB from the server, every
// unsubscribed mailbox subscribed, the rows replaced in one batch.
// fromServer: read the server's list even when rows are cached ("Обновить дерево папок"); the
// stored UIDVALIDITY of the folders still listed is kept.
FolderListResult runFolderList(JobEnv& env, bool fromServer = false);

struct FillResult {
    bool completed = false;
    int count = 0;
};
// The first fill of a folder: the UID list taken once, headers, flags, size and attachment names
// fetched by UID with PEEK in batches, reconnecting with a pause between batches; all rows
// written in one transaction at the end or none.
FillResult runFill(JobEnv& env, const QByteArray& box);

struct NewMailResult {
    bool ran = false;
    int count = 0;
    QStringList firstTen;  // "Тема: <subject> от <address>"
    qint64 firstNumMess = 0;
};
// New mail: the messages whose UID is above the highest cached one, written with `new` "1".
NewMailResult runNewMail(JobEnv& env, const QByteArray& box);

struct SyncResult {
    bool ran = false;
    int added = 0;
    int removed = 0;
    bool refilled = false;
};
// Synchronisation by UID: messages missing from the cache are added, cached rows whose UID the
// server no longer has are removed (kept sent copies without a UID stay); a changed UIDVALIDITY
// drops the folder's server rows and fills it anew.
SyncResult runSync(JobEnv& env, const QByteArray& box);

} // namespace vort::mail
