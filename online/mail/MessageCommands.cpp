/*
 * Carries out commands on messages and on the trash folder, first on the server and then in the
 * local cache, so a failing server command leaves the cached rows as they were. A command on one
 * message first turns its cached row into a verified UID, which also selects the folder that the
 * following UID commands act on. Moves and deletions then drop the cached row and number the
 * folder's remaining rows afresh. A row that no longer matches its message ends the command with
 * an exception.
 */
#include "online/mail/MessageCommands.h"
#include "platform/Sql.h"

namespace vort::mail {

namespace {
const QString kNoNumber = QStringLiteral("Не найден номер сообщения");
const QString kUnavailable = QStringLiteral("Операция недоступна");

QByteArray messageIdOf(const QByteArray& header)
{
    // Unfolded header lines; the Message-ID's value with its angle brackets.
    QByteArray h = header;
    h.replace("\r\n ", " ").replace("\r\n\t", " ").replace("\n ", " ");
    // The header name is compared without regard to case, the value keeps its own; trimmed() also
    // takes the CR left by the split.
    for (const QByteArray& line : h.split('\n')) {
        if (line.size() > 11 && line.left(11).toLower() == "message-id:")
            return line.mid(11).trimmed();
    }
    return {};
}
} // namespace

TMessageCommands::TMessageCommands(IImapSession& imap, vort::SqlDb& db, TMailCache& cache)
    : imap_(imap), db_(db), cache_(cache)
{
}

QString TMessageCommands::toggleStar(const QByteArray& box, const MessageRow& row)
{
    const quint32 uid = CheckedUid(imap_, box, row);
    // The cached flag text decides the direction: "\Seen\Flagged" sends '-' and becomes "\Seen",
    // while "\Seen" sends '+' and becomes "\Seen\Flagged".
    const bool starred = row.flag.contains(QStringLiteral("Flagged"));
    imap_.uidStore({uid}, starred ? '-' : '+', {QStringLiteral("\\Flagged")});
    QString text = row.flag;
    if (starred)
        text.remove(QStringLiteral("\\Flagged"));
    else
        text += QStringLiteral("\\Flagged");
    cache_.setFlag(box, row, text);
    return text;
}

// Acts on the selected mailbox, so CheckedUid must have run for the source folder first.
void TMessageCommands::transfer(const QByteArray& box, quint32 uid, const QByteArray& dest)
{
    if (imap_.hasCapability(QStringLiteral("MOVE"))) {
        imap_.uidMove({uid}, dest);
        return;
    }
    // Copied before it is marked: if the copy fails, the original stays untouched.
    imap_.uidCopy({uid}, dest);
    imap_.uidStore({uid}, '+', {QStringLiteral("\\Deleted")});
    // Without UIDPLUS only a plain EXPUNGE is left, which also takes what others marked deleted.
    if (imap_.hasCapability(QStringLiteral("UIDPLUS")))
        imap_.uidExpunge({uid});
    else
        imap_.expunge();
    (void)box;
}

void TMessageCommands::deleteMessage(const QByteArray& box, const MessageRow& row, bool trashless)
{
    const QByteArray trash = trashless ? QByteArray() : trashMailbox();
    const quint32 uid = CheckedUid(imap_, box, row);
    // A message already in the trash has nowhere further to go, so it is expunged for good.
    if (trashless || trash == box) {
        imap_.uidStore({uid}, '+', {QStringLiteral("\\Deleted")});
        if (imap_.hasCapability(QStringLiteral("UIDPLUS")))
            imap_.uidExpunge({uid});
        else
            imap_.expunge();
    } else {
        transfer(box, uid, trash);
    }
    cache_.removeMessage(box, row);
    if (row.uId.trimmed().isEmpty())
        cache_.deleteUids(box, {uid});  // found by its Message-ID: its cached copy goes too
    renumber(box);
}

void TMessageCommands::moveToInbox(const QByteArray& box, const MessageRow& row)
{
    const QByteArray inbox = inboxMailbox();
    if (inbox.isEmpty() || inbox == box)
        throw MailError(kUnavailable);
    const quint32 uid = CheckedUid(imap_, box, row);
    transfer(box, uid, inbox);
    cache_.removeMessage(box, row);
    if (row.uId.trimmed().isEmpty())
        cache_.deleteUids(box, {uid});  // found by its Message-ID: its cached copy goes too
    renumber(box);
}

bool TMessageCommands::emptyTrash(const QByteArray& box, const QString& shownName, vort::IMessageService& messages)
{
    if (messages.ask(QStringLiteral("Удаление"), QStringLiteral("Удалить все письма в папке \"%1\"?").arg(shownName))
        != vort::Answer::Yes)
        return false;
    const ImapSelected sel = imap_.select(box);
    if (sel.exists) {
        const auto uids = imap_.uidSearchAll();
        if (!uids.empty()) {
            imap_.uidStore(uids, '+', {QStringLiteral("\\Deleted")});  // one STORE over the compact set
            imap_.expunge();
        }
    }
    // Runs even when the server's folder was already empty, and takes the folder's rows without a
    // UID as well.
    auto st = db_.prepare(QStringLiteral("DELETE FROM messages WHERE useraccount = ? AND namebox = ?"));
    st.bind(1, cache_.account()).bind(2, QString::fromLatin1(box)).exec();
    return true;
}

QByteArray TMessageCommands::trashMailbox()
{
    const auto listed = imap_.list();
    for (const ImapMailbox& m : listed)
        if (m.flags.contains(QStringLiteral("\\Trash"), Qt::CaseInsensitive))
            return m.name;
    const auto folders = cache_.folders();
    // The name is the outer loop, so "Корзина" wins over "Удалённые" wherever the two stand in the
    // folder list.
    for (const char* shown : {"Корзина", "Удалённые"})
        for (const FolderRow& r : folders)
            if (r.nameboxrus == QString::fromUtf8(shown))
                return r.namebox;
    return "INBOX" + cache_.separator().toLatin1() + "Trash";
}

QByteArray TMessageCommands::inboxMailbox() const
{
    for (const FolderRow& r : cache_.folders())
        if (r.nameboxrus == QStringLiteral("Входящие"))
            return r.namebox;
    return "INBOX";
}

// Gives the folder's rows the numbers 1, 2, 3 and so on in _id order: when 5 is gone from the ids
// 3, 5, 7, 9, the rest get 1, 2, 3.
void TMessageCommands::renumber(const QByteArray& box)
{
    vort::SqlTransaction tr(db_);
    // The ids are read to the end first, so no query is open on the table while its rows are
    // updated.
    std::vector<qint64> ids;
    {
        auto q = db_.prepare(QStringLiteral("SELECT _id FROM messages WHERE useraccount = ? AND namebox = ? ORDER BY _id"));
        q.bind(1, cache_.account()).bind(2, QString::fromLatin1(box));
        while (q.step())
            ids.push_back(q.int64(0));
    }
    auto up = db_.prepare(QStringLiteral("UPDATE messages SET numMess = ? WHERE _id = ?"));
    qint64 n = 0;
    for (qint64 id : ids) {
        up.bind(1, ++n).bind(2, id).exec();
        up.reset();
    }
    tr.commit();
}

quint32 CheckedUid(IImapSession& imap, const QByteArray& box, const MessageRow& row)
{
    const ImapSelected sel = imap.select(box);
    bool ok = false;
    const quint32 uid = row.uId.trimmed().toUInt(&ok);
    // An IMAP UID is never 0, so 0 counts as unknown just as an empty text does.
    if (!ok || !uid) {
        if (const quint32 found = FindUidByMessageId(imap, row.messId))
            return found;
        throw StaleUidsError(kNoNumber, false);
    }
    // A UID has meaning only under the UIDVALIDITY it was read with; a stored 0 is unknown and is
    // treated like a changed one.
    if (!row.uidValidity || row.uidValidity != sel.uidValidity)
        throw StaleUidsError(kNoNumber, true);
    const std::vector<ImapSummary> listed = imap.fetchSummaries({uid});
    if (listed.empty() || listed.front().uid != uid)
        throw StaleUidsError(kNoNumber, false);  // expunged by another client
    if (!SameMessage(row, listed.front()))
        throw StaleUidsError(kNoNumber, true);
    return uid;
}

QByteArray FetchCheckedSource(IImapSession& imap, const QByteArray& box, const MessageRow& row, const Progress& progress)
{
    const quint32 uid = CheckedUid(imap, box, row);
    QByteArray source = imap.fetchMessage(uid, progress);
    // The source itself must be the row's message before anything keeps it for that row.
    ImapSummary s;
    s.uid = uid;
    s.size = quint64(source.size());
    const qsizetype end = source.indexOf("\r\n\r\n");
    s.header = end < 0 ? source : source.left(end + 4);
    MessageRow checked = row;
    // The stored size is kept for the comparison only when it is known and the row has no
    // Message-ID: such a row of 5000 bytes meets a download of 4800 as a difference, while any
    // other row takes over the 4800.
    if (checked.size < 0 || !checked.messId.trimmed().isEmpty())
        checked.size = qint64(source.size());
    if (!SameMessage(checked, s))
        throw StaleUidsError(kNoNumber, true);
    return source;
}

bool IsTrashFolder(const QString& shownName, const QStringList& serverFlags)
{
    if (serverFlags.contains(QStringLiteral("\\Trash"), Qt::CaseInsensitive))
        return true;
    // The name is matched by parts and in lower case, so "Корзина (2)" counts as a trash too.
    const QString l = shownName.toLower();
    return l.contains(QStringLiteral("удалённые")) || l.contains(QStringLiteral("корзина")) || l.contains(QStringLiteral("trash"));
}

quint32 FindUidByMessageId(IImapSession& imap, const QString& messId)
{
    const QByteArray want = messId.trimmed().toUtf8();
    // Without this, a message lacking the header would match, since messageIdOf returns an empty
    // value for it.
    if (want.isEmpty())
        return 0;
    const auto uids = imap.uidSearchAll();
    // In batches so a big folder does not make one huge response.
    for (size_t i = 0; i < uids.size(); i += 500) {
        // The last batch stops at the end of the list: 1200 UIDs go as 500, 500 and 200. The first
        // match ends the search.
        std::vector<quint32> part(uids.begin() + i, uids.begin() + std::min(uids.size(), i + 500));
        for (const ImapSummary& s : imap.fetchSummaries(part))
            if (messageIdOf(s.header) == want)
                return s.uid;
    }
    return 0;
}

bool IsTrashlessAccount(const QString& login, const QStringList& domains)
{
    // Blank entries are skipped, since "@" alone would match any login that contains one.
    for (const QString& d : domains)
        if (!d.trimmed().isEmpty() && login.contains(u'@' + d.trimmed(), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace vort::mail
