/*
 * Brings cached folder lists and messages in line with an IMAP server, with one entry point each
 * for listing folders, filling a folder, picking up new mail and reconciling a folder both ways.
 * The message jobs share one path: connect, select the mailbox, fetch rows over the network, then
 * store them. The cache is touched only inside env.handOff, whose callbacks write to locals the
 * job reads right afterwards. The UIDVALIDITY of the first select ties the steps together: rows
 * are stamped with it, and it is compared again before they are stored. A MailError closes the
 * connection and leaves the result as filled so far.
 */
#include "online/mail/MailJobs.h"

#include <vmime/vmime.hpp>

#include <QDate>
#include <QThread>

#include <algorithm>

namespace vort::mail {
namespace {

// Attachment names of a whole message, for the rare message whose structure the server's
// BODYSTRUCTURE did not give.
QStringList attachmentNamesOf(const QByteArray& raw) {
    // A message that cannot be parsed gives an empty list instead of an error, so its row is still
    // made. An attachment without a name gets a placeholder and so stays visible in the list.
    QStringList out;
    try {
        auto msg = vmime::make_shared<vmime::message>();
        msg->parse(raw.toStdString());
        vmime::messageParser mp(msg);
        for (const auto& a : mp.getAttachmentList()) {
            const QString n = QString::fromStdString(a->getName().getConvertedText(vmime::charset("utf-8")));
            out << (n.isEmpty() ? QStringLiteral("noname") : n);
        }
    } catch (const std::exception&) {
    }
    return out;
}

// Sleeps in slices of at most 50 ms so that a cancel is noticed soon: 120 ms becomes 50, 50 and
// 20.
void pause(const JobEnv& env, int ms) {
    for (int waited = 0; waited < ms && !env.cancelled(); waited += 50)
        QThread::msleep(static_cast<unsigned long>(std::min(50, ms - waited)));
}

void ensureConnected(JobEnv& env) {
    if (!env.imap->connected())
        env.imap->connect();
}

// Summaries of these UIDs as cache rows read under the mailbox's UIDVALIDITY; numMess is the
// position in the server's UID list.
QVector<MessageRow> fetchRows(JobEnv& env, const std::vector<quint32>& uids, const QHash<quint32, qint64>& position,
                              quint64& done, quint64 total, quint32 uidValidity) {
    QVector<MessageRow> rows;
    // The batch size must be positive or the loop would not advance. Five UIDs in batches of two
    // give the ranges 0-2, 2-4 and 4-5, ends excluded.
    for (size_t i = 0; i < uids.size(); i += size_t(env.fetchBatch)) {
        // Thrown as a MailError so that a cancel unwinds into the calling job's handler, which
        // closes the connection; the rows gathered so far are dropped.
        if (env.cancelled())
            throw MailError(QStringLiteral("Прервано"));
        const std::vector<quint32> part(uids.begin() + long(i),
                                        uids.begin() + long(std::min(uids.size(), i + size_t(env.fetchBatch))));
        for (ImapSummary& s : env.imap->fetchSummaries(part)) {
            // Costs a download of the whole message, hence only where the summary has no
            // structure.
            if (!s.structureParsed)
                s.attachments = attachmentNamesOf(env.imap->fetchMessage(s.uid));
            rows.push_back(rowFromSummary(s, position.value(s.uid)));
            rows.back().uidValidity = uidValidity;
            // The counter belongs to the caller, so progress runs on across the batches of a fill
            // instead of starting again.
            if (env.progress)
                env.progress(++done, total);
        }
    }
    return rows;
}

// Whether the mailbox is still the one whose UIDs were read: another client that deletes and
// makes it again meanwhile would have them name other messages.
bool stillValid(JobEnv& env, const QByteArray& box, const ImapSelected& sel) {
    // Needs an open connection, so callers ask before they close it.
    return env.imap->select(box).uidValidity == sel.uidValidity;
}

QHash<quint32, qint64> positions(const std::vector<quint32>& all) {
    QHash<quint32, qint64> p;
    p.reserve(int(all.size()));
    // Positions count from 1: UIDs 7, 9, 12 map to 1, 2, 3.
    for (size_t i = 0; i < all.size(); ++i)
        p.insert(all[i], qint64(i) + 1);
    return p;
}

} // namespace

FolderListResult runFolderList(JobEnv& env, bool fromServer) {
    FolderListResult r;
    // Read first, so that the caller has the cached folders even when offline or when the server
    // fails.
    if (!env.handOff([&] { r.rows = env.cache->folders(); }))
        return r;
    // A connection that is already open is left alone, because this job opens and closes its own.
    if ((!r.rows.isEmpty() && !fromServer) || !env.online() || env.imap->connected())
        return r;
    try {
        env.imap->connect();
        const std::vector<ImapMailbox> boxes = env.imap->list();
        for (const ImapMailbox& b : boxes)
            if (!b.subscribed && !b.flags.contains(QStringLiteral("\\Noselect"), Qt::CaseInsensitive))
                env.imap->subscribe(b.name);
        env.imap->close();
        // An empty answer must not reach replaceFolders, or it would wipe the cached tree.
        if (boxes.empty())
            return r;
        QVector<FolderRow> rows;
        for (const ImapMailbox& b : boxes) {
            // Only the display name is decoded; the raw name is kept in the row because the server
            // knows the mailbox by it.
            const FolderDisplay d = displayFolderName(decodeMailboxName(b.name));
            rows.push_back({b.name, d.name, b.separator, d.numPos});
            if (b.flags.contains(QStringLiteral("\\Trash"), Qt::CaseInsensitive))
                r.trashBoxes.insert(b.name);
        }
        if (env.cancelled())
            return r;
        // Read back after the write so that the result has the cache's order, not the server's.
        if (env.handOff([&] {
                env.cache->replaceFolders(rows);
                r.rows = env.cache->folders();
            }))
            r.fromServer = true;
    } catch (const MailError&) {
        env.imap->close();
    }
    return r;
}

FillResult runFill(JobEnv& env, const QByteArray& box) {
    FillResult r;
    if (!env.online())
        return r;
    // Rows are collected here and stored only at the end, so an interrupted fill leaves no partial
    // folder behind.
    QVector<MessageRow> rows;
    try {
        ensureConnected(env);
        const ImapSelected sel = env.imap->select(box);
        const std::vector<quint32> uids = sel.exists ? env.imap->uidSearchAll() : std::vector<quint32>{};
        const QHash<quint32, qint64> pos = positions(uids);
        quint64 done = 0;
        bool ok = true;
        // With 250 UIDs and a fillBatch of 100 the parts are 100, 100 and 50, with a reconnect
        // before the second and the third.
        for (size_t i = 0; i < uids.size() && ok; i += size_t(env.fillBatch)) {
            if (i > 0) {
                // The connection is renewed between batches so that a long fill does not hold one
                // session for minutes.
                env.imap->close();
                pause(env, env.pauseMs);
                if (env.cancelled() || !env.online()) {
                    ok = false;
                    break;
                }
                // A new session has no mailbox selected, so the select below is needed for
                // fetching as well as for the check.
                env.imap->connect();
                if (env.imap->select(box).uidValidity != sel.uidValidity) {
                    ok = false;  // the mailbox was recreated meanwhile: these UIDs mean nothing now
                    break;
                }
            }
            const std::vector<quint32> part(uids.begin() + long(i),
                                            uids.begin() + long(std::min(uids.size(), i + size_t(env.fillBatch))));
            // A copy with the larger batch makes fetchRows take the part in one request, while the
            // caller's fetchBatch stays as it was.
            JobEnv batchEnv = env;
            batchEnv.fetchBatch = env.fillBatch;
            rows += fetchRows(batchEnv, part, pos, done, quint64(uids.size()), sel.uidValidity);
        }
        // The order matters: after an early exit the connection may be closed, and then stillValid
        // is not called.
        ok = ok && stillValid(env, box, sel);
        env.imap->close();
        if (ok && !env.cancelled()) {
            if (env.handOff([&] {
                    env.cache->setUidValidity(box, sel.uidValidity);
                    env.cache->insertMessages(box, rows);
                })) {
                r.completed = true;
                r.count = rows.size();
            }
        }
    } catch (const MailError&) {
        env.imap->close();
    }
    // Reached after a failed fill too, so the date marks an attempt; only an offline or cancelled
    // run leaves it unchanged.
    if (!env.cancelled())
        env.handOff([&] { env.cache->setSyncDate(box, QDate::currentDate()); });
    return r;
}

NewMailResult runNewMail(JobEnv& env, const QByteArray& box) {
    NewMailResult r;
    if (!env.online())
        return r;
    r.ran = true;
    try {
        ensureConnected(env);
        const ImapSelected sel = env.imap->select(box);
        quint32 maxUid = 0;
        bool current = false;
        // Both values come from one hand-off, so they describe the same state of the cache.
        if (!env.handOff([&] {
                maxUid = env.cache->maxUid(box);
                current = env.cache->rowsCurrent(box, sel.uidValidity);
            }))
            return r;
        // Rows of another or an unknown UIDVALIDITY are the synchronisation's business (it refills).
        if (sel.exists == 0 || !current) {
            env.imap->close();
            return r;
        }
        const std::vector<quint32> all = env.imap->uidSearchAll();
        std::vector<quint32> fresh;
        // UIDs only grow under one UIDVALIDITY, so anything above the highest cached one is new:
        // with 40 cached and 38, 40, 43 on the server, only 43 is fetched. Removals are left to
        // runSync.
        for (quint32 u : all)
            if (u > maxUid)
                fresh.push_back(u);
        quint64 done = 0;
        // Positions come from the full list, not the fresh one, so 43 in that example is number 3.
        QVector<MessageRow> rows = fetchRows(env, fresh, positions(all), done, fresh.size(), sel.uidValidity);
        if (!stillValid(env, box, sel))
            rows.clear();
        env.imap->close();
        for (MessageRow& row : rows) {
            row.isNew = QStringLiteral("1");
            row.newIsNull = false;
            if (r.firstTen.size() < 10)
                r.firstTen << QStringLiteral("Тема: ") + row.subject + QStringLiteral(" от ") + row.emailfrom;
        }
        if (rows.isEmpty() || env.cancelled())
            return r;
        if (env.handOff([&] {
                // A command may have found a row naming another message meanwhile: then the rows
                // wait for the refill instead of mixing with new ones.
                if (!env.cache->rowsCurrent(box, sel.uidValidity))
                    return;
                env.cache->setUidValidity(box, sel.uidValidity);
                env.cache->insertMessages(box, rows);
            })) {
            r.count = rows.size();
            r.firstNumMess = rows.first().numMess;
        }
    } catch (const MailError&) {
        env.imap->close();
    }
    return r;
}

SyncResult runSync(JobEnv& env, const QByteArray& box) {
    SyncResult r;
    if (!env.online())
        return r;
    r.ran = true;
    try {
        ensureConnected(env);
        const ImapSelected sel = env.imap->select(box);
        bool current = false;
        QSet<quint32> cached;
        if (!env.handOff([&] {
                current = env.cache->rowsCurrent(box, sel.uidValidity);
                cached = env.cache->cachedUids(box);
            }))
            return r;
        // Rows read under another UIDVALIDITY, or under one not known, may name other messages by
        // their UIDs: the folder is filled anew.
        r.refilled = !current;
        // With nothing counted as cached, every server UID is missing and none is gone; the old
        // rows are dropped later, at the write.
        if (r.refilled)
            cached.clear();
        // An empty mailbox skips the search, and every cached UID then counts as gone.
        const std::vector<quint32> all = sel.exists ? env.imap->uidSearchAll() : std::vector<quint32>{};
        QSet<quint32> onServer;
        std::vector<quint32> missing;
        for (quint32 u : all) {
            onServer.insert(u);
            if (!cached.contains(u))
                missing.push_back(u);
        }
        quint64 done = 0;
        const QVector<MessageRow> rows = fetchRows(env, missing, positions(all), done, missing.size(), sel.uidValidity);
        const bool valid = stillValid(env, box, sel);
        env.imap->close();
        if (env.cancelled() || !valid)
            return r;
        // With 3, 5, 8 cached and 5, 8, 9 on the server, 9 is added and 3 is removed.
        QSet<quint32> gone;
        for (quint32 u : cached)
            if (!onServer.contains(u))
                gone.insert(u);
        // The callback can leave early, so this flag tells whether the rows were really stored.
        bool wrote = false;
        env.handOff([&] {
            if (!r.refilled && !env.cache->rowsCurrent(box, sel.uidValidity))
                return;  // invalidated meanwhile: the next run refills
            // Must come before the insert: the new rows have UIDs too and would be dropped with
            // the old.
            if (r.refilled)
                env.cache->dropServerRows(box);
            env.cache->setUidValidity(box, sel.uidValidity);
            env.cache->insertMessages(box, rows);
            r.removed = env.cache->deleteUids(box, gone);
            env.cache->setSyncDate(box, QDate::currentDate());
            wrote = true;
        });
        r.added = wrote ? rows.size() : 0;
    } catch (const MailError&) {
        env.imap->close();
    }
    return r;
}

} // namespace vort::mail
