/*
 * Keeps folders and message rows of one mail account in an SQL database, and translates folder
 * names and message headers into the form stored there. Mailbox names are stored in their raw
 * server form beside a display name, and rows are built from headers by rowFromHeader and
 * rowFromSummary before insertMessages stores them. A UID has meaning only together with the
 * UIDVALIDITY it was read under, so callers should check rowsCurrent before they rely on cached
 * UIDs, and drop stale rows before filling a folder again. Rows without a UID are local copies of
 * sent mail and survive the clean-up of server rows.
 */
#include "online/mail/MailCache.h"
#include "online/mail/MimeView.h"

#include "dbstore/ModuleSQL_m.h"
#include "platform/Sql.h"

#include <vmime/vmime.hpp>

#include <QTimeZone>

namespace vort::mail {

// ---- modified UTF-7 ----

namespace {
// The base64 alphabet of IMAP mailbox names ends in a comma instead of a slash, because a slash
// often separates folder levels.
const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

int b64Value(char c) {
    const char* p = std::strchr(kB64, c);
    // strchr also finds the terminating zero, so without the test of c a zero byte would return
    // 64, outside the six-bit range.
    return c && p ? int(p - kB64) : -1;
}
} // namespace

QString decodeMailboxName(const QByteArray& raw) {
    QString out;
    for (int i = 0; i < raw.size();) {
        const char c = raw[i];
        if (c != '&') {
            out += QLatin1Char(c);
            ++i;
            continue;
        }
        const int end = raw.indexOf('-', i + 1);
        if (end < 0) {  // not valid: keep the rest as it stands
            out += QString::fromLatin1(raw.mid(i));
            break;
        }
        // "&-" is the escaped form of a plain ampersand.
        if (end == i + 1) {
            out += QLatin1Char('&');
            i = end + 1;
            continue;
        }
        // The text between '&' and '-' carries UTF-16 units, high byte first. For "&BB4-" the
        // values 1, 1 and 56 make 18 bits: the bytes 04 and 1E come out, the last two bits are
        // padding, and the result is U+041E.
        QByteArray bytes;
        quint32 acc = 0;
        int bits = 0;
        bool ok = true;
        for (int k = i + 1; k < end; ++k) {
            const int v = b64Value(raw[k]);
            if (v < 0) {
                ok = false;
                break;
            }
            // Old bits may run off the top of the accumulator; at most the low 12 bits are still
            // needed when a byte is taken.
            acc = (acc << 6) | quint32(v);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                bytes += char((acc >> bits) & 0xFF);
            }
        }
        // A sequence with a foreign character or half a UTF-16 unit is shown raw, with its '&' and
        // '-', so the folder still has a name to display.
        if (!ok || bytes.size() % 2) {
            out += QString::fromLatin1(raw.mid(i, end - i + 1));
        } else {
            QString seg;
            for (int k = 0; k + 1 < bytes.size(); k += 2)
                seg += QChar(char16_t((quint8(bytes[k]) << 8) | quint8(bytes[k + 1])));
            out += seg;
        }
        i = end + 1;
    }
    return out;
}

QByteArray encodeMailboxName(const QString& name) {
    QByteArray out;
    for (int i = 0; i < name.size();) {
        const QChar ch = name[i];
        if (ch.unicode() >= 0x20 && ch.unicode() <= 0x7e) {
            out += ch == QLatin1Char('&') ? QByteArray("&-") : QByteArray(1, char(ch.unicode()));
            ++i;
            continue;
        }
        // A whole run of characters outside printable ASCII goes into one '&...-' sequence.
        // Surrogate pairs need no special care, since both halves fall into the same run and are
        // written as two units.
        QByteArray bytes;
        while (i < name.size() && !(name[i].unicode() >= 0x20 && name[i].unicode() <= 0x7e)) {
            bytes += char(name[i].unicode() >> 8);
            bytes += char(name[i].unicode() & 0xFF);
            ++i;
        }
        out += '&';
        quint32 acc = 0;
        int bits = 0;
        for (char b : bytes) {
            acc = (acc << 8) | quint8(b);
            bits += 8;
            while (bits >= 6) {
                bits -= 6;
                out += kB64[(acc >> bits) & 0x3F];
            }
        }
        // Leftover bits are shifted up and filled with zeros to make one last character. For
        // U+041E the bytes 04 1E give B, B and the remainder 1110, which becomes 111000 = 56, the
        // character 4.
        if (bits > 0)
            out += kB64[(acc << (6 - bits)) & 0x3F];
        out += '-';
    }
    return out;
}

// ---- display names ----

namespace {
struct MapRow {
    const char* server;
    const char* display;
    int pos;
};
// The first matching prefix wins, so "SentBox" must stand before "Sent"; otherwise it would be
// shown as "ОтправленныеBox". The number is the folder's place in the list, and two server names
// may share one display name.
const MapRow kForward[] = {
    {"INBOX", "Входящие", 1},   {"Archives", "Архивы", 5},  {"Spam", "Спам", 6},
    {"Trash", "Корзина", 7},    {"Outbox", "Исходящие", 3}, {"DraftBox", "Черновики", 4},
    {"Drafts", "Черновики", 4}, {"SentBox", "Отправленные", 2}, {"Sent", "Отправленные", 2},
};

QString loginDomain(const QString& login) {
    const int at = login.lastIndexOf(QLatin1Char('@'));
    return at < 0 ? QString() : login.mid(at + 1).trimmed().toLower();
}
} // namespace

FolderDisplay displayFolderName(const QString& serverName) {
    for (const MapRow& r : kForward) {
        const QString w = QString::fromUtf8(r.server);
        // The match is case-sensitive and one table row is applied per name: "INBOX.Sent" matches
        // INBOX first and becomes "Входящие.Sent" with position 1.
        if (serverName.startsWith(w)) {
            QString n = serverName;
            n.replace(w, QString::fromUtf8(r.display));
            return {n, r.pos};
        }
    }
    // Unknown folders keep their name and sort after the known ones.
    return {serverName, 99};
}

QStringList boxNamingDomains() {
    return {QStringLiteral("mail.ru"), QStringLiteral("inbox.ru"), QStringLiteral("list.ru"), QStringLiteral("bk.ru"),
            QStringLiteral("internet.ru")};
}

// Derives a server name by rule from the login, whereas serverNameOf looks up the pair stored in
// the cache. For a login on another domain only the inbox and the archive are translated.
QString reverseFolderName(const QString& displayPath, const QString& login) {
    const bool family = boxNamingDomains().contains(loginDomain(login));
    const bool noAt = !login.contains(QLatin1Char('@'));
    struct Rev {
        const char* display;
        const char* server;
        bool applies;
        bool all;
    };
    // A login cannot be both in the family and without '@', so at most one row applies for sent
    // mail and one for drafts. "Входящие.Отправленные" becomes "INBOX.SentBox" for the family and
    // "INBOX.Sent" for a login without '@'.
    const Rev rows[] = {
        {"Входящие", "INBOX", true, true},           {"Архивы", "Archives", true, true},
        {"Спам", "Spam", family || noAt, false},      {"Корзина", "Trash", family || noAt, false},
        {"Отправленные", "SentBox", family, false},   {"Черновики", "DraftBox", family, false},
        {"Отправленные", "Sent", noAt, false},        {"Черновики", "Drafts", noAt, false},
        {"Исходящие", "Outbox", noAt, false},
    };
    QString out = displayPath;
    for (const Rev& r : rows) {
        const QString d = QString::fromUtf8(r.display);
        if (!r.applies || !out.contains(d))
            continue;
        // The inbox and archive words are replaced wherever they occur; the others only at their
        // first occurrence, so a subfolder repeating the word keeps it.
        if (r.all)
            out.replace(d, QString::fromUtf8(r.server));
        else
            out.replace(out.indexOf(d), d.size(), QString::fromUtf8(r.server));
    }
    return out;
}

// ---- rows from messages ----

QString flagText(const QStringList& flags) {
    QStringList out;
    // The result follows this order and spelling whatever the server sent, and other flags are
    // dropped: \seen, $Label, \Answered gives "\Answered \Seen".
    for (const char* f : {"\\Answered", "\\Flagged", "\\Deleted", "\\Seen", "\\Draft", "\\Recent"}) {
        const QString name = QString::fromLatin1(f);
        for (const QString& g : flags)
            if (g.compare(name, Qt::CaseInsensitive) == 0) {
                out << name;
                break;
            }
    }
    return out.join(QLatin1Char(' '));
}

namespace {
QString utf8(const vmime::text& t) { return DecodeHeaderText(t).trimmed(); }

QString mailboxText(const vmime::mailbox& m) {
    const QString email = QString::fromStdString(m.getEmail().toString());
    const QString name = utf8(m.getName());
    return name.isEmpty() ? email : name + QStringLiteral(" <") + email + QLatin1Char('>');
}
} // namespace

MessageRow rowFromHeader(const QByteArray& header) {
    MessageRow r;
    // A message without a usable date keeps "0", which sorts before any real value.
    r.datecompare = QStringLiteral("0");
    try {
        vmime::header h;
        h.parse(header.toStdString());
        if (h.hasField("Subject"))
            r.subject = utf8(*h.findField("Subject")->getValue<vmime::text>());
        if (h.hasField("From")) {
            if (auto mb = h.findField("From")->getValue<vmime::mailbox>()) {
                r.namefrom = utf8(mb->getName());
                r.emailfrom = QString::fromStdString(mb->getEmail().toString());
            }
        }
        if (h.hasField("To")) {
            if (auto al = h.findField("To")->getValue<vmime::addressList>()) {
                QStringList to;
                if (auto ml = al->toMailboxList())
                    for (size_t i = 0; i < ml->getMailboxCount(); ++i)
                        to << mailboxText(*ml->getMailboxAt(i));
                r.emailto = to.join(QStringLiteral(", "));
            }
        }
        if (h.hasField("Message-Id")) {
            if (auto id = h.findField("Message-Id")->getValue<vmime::messageId>()) {
                const QString v = QString::fromStdString(id->getId());
                // The identifier is stored with its angle brackets, and an empty one leaves the
                // field empty rather than "<>". SameMessage and the row key rely on that.
                if (!v.isEmpty())
                    r.messId = QLatin1Char('<') + v + QLatin1Char('>');
            }
        }
        if (h.hasField("Date")) {
            if (auto d = h.findField("Date")->getValue<vmime::datetime>()) {
                const QDate day(d->getYear(), d->getMonth(), d->getDay());
                const QTime time(d->getHour(), d->getMinute(), d->getSecond());
                // Years up to 1970 are treated as no date.
                if (day.isValid() && time.isValid() && d->getYear() > 1970) {
                    const QDateTime local =
                        QDateTime(day, time, Qt::OffsetFromUTC, d->getZone() * 60).toLocalTime();
                    r.date = local.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
                    // Fixed-width fields from year to second make text order equal to time order;
                    // the displayed date above has the day first and cannot serve for sorting.
                    r.datecompare = local.toString(QStringLiteral("yyyyMMddHHmmss"));
                }
            }
        }
    } catch (const std::exception&) {
        // A header vmime cannot read still lists with what was taken so far.
    }
    return r;
}

// The UIDVALIDITY is not part of the summary, so it is left for the caller to set before the row
// is stored.
MessageRow rowFromSummary(const ImapSummary& s, qint64 numMess) {
    MessageRow r = rowFromHeader(s.header);
    r.flag = flagText(s.flags);
    r.uId = QString::number(s.uid);
    r.size = qint64(s.size);
    r.numMess = numMess;
    for (const QString& a : s.attachments)
        r.attachment += a + QStringLiteral("\r\n");
    return r;
}

bool SameMessage(const MessageRow& row, const ImapSummary& s) {
    const MessageRow listed = rowFromHeader(s.header);
    // When the row has a Message-ID, that alone decides; size and date are not looked at.
    if (!row.messId.trimmed().isEmpty())
        return listed.messId == row.messId;
    // Without a Message-ID only what the row knew of the message can tell it; an unknown size
    // proves nothing.
    return listed.messId.isEmpty() && row.size >= 0 && quint64(row.size) == s.size
           && listed.datecompare == row.datecompare;
}

// ---- the base ----

TMailCache::TMailCache(vort::SqlDb& db, QString account) : db_(db), account_(std::move(account)) { upgrade(db_); }

void TMailCache::upgrade(vort::SqlDb& db) {
    // The folders table is upgraded first, because the update of messages below reads its new
    // column. Checking the columns makes repeated calls harmless to existing data.
    if (!db.columns(QStringLiteral("folders")).contains(QStringLiteral("uidvalidity")))
        columnUpgrade(db, QStringLiteral("folders"), {{QStringLiteral("uidvalidity"), QStringLiteral("TEXT")}});
    // Each row keeps the UIDVALIDITY its UID was read under, so that no refresh of the tree can
    // part the two; older rows take their folder's stored value (none: the folder is refilled).
    if (!db.columns(QStringLiteral("messages")).contains(QStringLiteral("uidvalidity"))) {
        // Both columns are added in one step, so the presence of uidvalidity stands for msgsize
        // too. The fill that follows runs only on this first upgrade and does not touch values
        // stored later.
        columnUpgrade(db, QStringLiteral("messages"),
                      {{QStringLiteral("uidvalidity"), QStringLiteral("TEXT")},
                       {QStringLiteral("msgsize"), QStringLiteral("TEXT")}});
        db.exec(QStringLiteral(
            "UPDATE messages SET uidvalidity = (SELECT f.uidvalidity FROM folders f WHERE f.useraccount = messages.useraccount "
            "AND f.namebox = messages.namebox AND f.uidvalidity IS NOT NULL AND f.uidvalidity <> '' ORDER BY f._id LIMIT 1) "
            "WHERE uId IS NOT NULL AND uId <> ''"));
    }
}

QVector<FolderRow> TMailCache::folders() const {
    QVector<FolderRow> out;
    auto st = db_.prepare(QStringLiteral("SELECT namebox, nameboxrus, separator, numPos FROM folders "
                                         "WHERE useraccount = ? ORDER BY numPos, _id"));
    st.bind(1, account_);
    while (st.step())
        out.push_back({st.text(0).toLatin1(), st.text(1), st.text(2), int(st.int64(3))});
    return out;
}

// The rows must be the complete list from the server: a folder missing from it loses its cached
// server messages, and an empty list clears them for the whole account. One transaction keeps the
// tree and the messages in step if a statement fails.
void TMailCache::replaceFolders(const QVector<FolderRow>& rows) {
    vort::SqlTransaction tr(db_);
    // UIDVALIDITY survives a refresh of the tree for the folders that are still there.
    QHash<QString, QString> validity;
    // These values are read before the folders are deleted below, since they are kept nowhere else
    // for the folder as a whole.
    for (const QStringList& r : db_.rows(QStringLiteral("SELECT namebox, uidvalidity FROM folders WHERE useraccount = ?"),
                                         {account_}))
        validity.insert(r[0], r[1]);
    // A folder the server no longer lists is gone: its UIDs mean nothing, and a folder made again
    // under that name is filled anew. Kept copies of sent mail (no UID) stay.
    QSet<QString> listed;
    for (const FolderRow& f : rows)
        listed.insert(QString::fromLatin1(f.namebox));
    {
        auto drop = db_.prepare(QStringLiteral(
            "DELETE FROM messages WHERE useraccount = ? AND namebox = ? AND uId IS NOT NULL AND uId <> ''"));
        for (const QStringList& r : db_.rows(QStringLiteral("SELECT DISTINCT namebox FROM messages WHERE useraccount = ?"),
                                             {account_})) {
            if (listed.contains(r.value(0)))
                continue;
            drop.bind(1, account_).bind(2, r.value(0)).exec();
            drop.reset();
            validity.remove(r.value(0));
        }
    }
    db_.exec(QStringLiteral("DELETE FROM folders WHERE useraccount = ?"), {account_});
    auto st = db_.prepare(QStringLiteral("INSERT INTO folders (useraccount, namebox, nameboxrus, separator, numPos, "
                                         "uidvalidity) VALUES (?, ?, ?, ?, ?, ?)"));
    for (const FolderRow& f : rows) {
        const QString nb = QString::fromLatin1(f.namebox);
        st.bind(1, account_).bind(2, nb).bind(3, f.nameboxrus).bind(4, f.separator).bind(5, qint64(f.numPos));
        // A folder new to the tree gets NULL, which uidValidity reports as 0.
        if (validity.contains(nb))
            st.bind(6, validity.value(nb));
        else
            st.bindNull(6);
        st.exec();
        st.reset();
    }
    tr.commit();
}

std::optional<QByteArray> TMailCache::serverNameOf(const QString& displayPath) const {
    // Two server folders may share a display name, as Drafts and DraftBox do; the one with the
    // lower position wins, then the one inserted first.
    const QVariant v = db_.scalar(QStringLiteral("SELECT namebox FROM folders WHERE useraccount = ? AND nameboxrus = ? "
                                                 "ORDER BY numPos, _id LIMIT 1"),
                                  {account_, displayPath});
    if (!v.isValid())
        return std::nullopt;
    return v.toString().toLatin1();
}

QString TMailCache::separator() const {
    const QVariant v = db_.scalar(
        QStringLiteral("SELECT separator FROM folders WHERE useraccount = ? ORDER BY numPos, _id LIMIT 1"), {account_});
    // The separator of the first folder speaks for the whole account. A dot is used when there is
    // no folder or its separator is empty.
    return v.isValid() && !v.toString().isEmpty() ? v.toString() : QStringLiteral(".");
}

void TMailCache::setSyncDate(const QByteArray& box, const QDate& day) {
    // A folder that is not in the table is not added here; the update then changes nothing.
    db_.exec(QStringLiteral("UPDATE folders SET sync = ? WHERE useraccount = ? AND namebox = ?"),
             {day.toString(QStringLiteral("dd.MM.yyyy")), account_, QString::fromLatin1(box)});
}

quint32 TMailCache::uidValidity(const QByteArray& box) const {
    // Returns 0 both for an unknown folder and for one without a stored value.
    return db_.scalar(QStringLiteral("SELECT uidvalidity FROM folders WHERE useraccount = ? AND namebox = ? LIMIT 1"),
                      {account_, QString::fromLatin1(box)})
        .toString()
        .toUInt();
}

void TMailCache::setUidValidity(const QByteArray& box, quint32 v) {
    db_.exec(QStringLiteral("UPDATE folders SET uidvalidity = ? WHERE useraccount = ? AND namebox = ?"),
             {QString::number(v), account_, QString::fromLatin1(box)});
    if (db_.changes() == 0)  // a folder not in the tree (yet): remember it anyway
        db_.exec(QStringLiteral("INSERT INTO folders (useraccount, namebox, nameboxrus, separator, numPos, uidvalidity) "
                                "VALUES (?, ?, ?, '', 99, ?)"),
                 {account_, QString::fromLatin1(box), decodeMailboxName(box), QString::number(v)});
}

bool TMailCache::rowsCurrent(const QByteArray& box, quint32 serverValidity) const {
    // Looks for one row that does not fit. An empty folder and one with only local copies count as
    // current, while a single NULL or different value makes the whole folder stale.
    return !db_.scalar(QStringLiteral("SELECT 1 FROM messages WHERE useraccount = ? AND namebox = ? AND uId IS NOT NULL "
                                      "AND uId <> '' AND (uidvalidity IS NULL OR uidvalidity <> ?) LIMIT 1"),
                       {account_, QString::fromLatin1(box), QString::number(serverValidity)})
                .isValid();
}

void TMailCache::invalidateRows(const QByteArray& box) {
    // The rows stay readable, but rowsCurrent now fails for whatever value the server reports. A
    // MessageRow read earlier still holds the old UIDVALIDITY and no longer matches its row, so it
    // must be read again before an update.
    db_.exec(QStringLiteral("UPDATE messages SET uidvalidity = NULL WHERE useraccount = ? AND namebox = ? "
                            "AND uId IS NOT NULL AND uId <> ''"),
             {account_, QString::fromLatin1(box)});
}

bool TMailCache::hasMessages(const QByteArray& box) const {
    // Local copies without a UID count here as well.
    return db_.scalar(QStringLiteral("SELECT 1 FROM messages WHERE useraccount = ? AND namebox = ? LIMIT 1"),
                      {account_, QString::fromLatin1(box)})
        .isValid();
}

QSet<quint32> TMailCache::cachedUids(const QByteArray& box) const {
    QSet<quint32> out;
    auto st = db_.prepare(QStringLiteral("SELECT uId FROM messages WHERE useraccount = ? AND namebox = ?"));
    st.bind(1, account_).bind(2, QString::fromLatin1(box));
    while (st.step()) {
        bool ok = false;
        // Rows without a UID fail the conversion and are left out. UIDVALIDITY is not considered,
        // so the set can be compared with the server only when rowsCurrent holds.
        const quint32 u = st.text(0).toUInt(&ok);
        if (ok)
            out.insert(u);
    }
    return out;
}

quint32 TMailCache::maxUid(const QByteArray& box) const {
    // Zero means that nothing is cached, since IMAP UIDs start at 1.
    quint32 m = 0;
    for (quint32 u : cachedUids(box))
        m = std::max(m, u);
    return m;
}

void TMailCache::insertMessages(const QByteArray& box, const QVector<MessageRow>& rows) {
    if (rows.isEmpty())
        return;
    vort::SqlTransaction tr(db_);
    const QString nb = QString::fromLatin1(box);
    // Two jobs that fetched the same messages must not list them twice: a UID already cached in
    // this folder is skipped, checked inside the same transaction as the insert.
    QSet<QString> have;
    {
        // The check compares UIDs without their UIDVALIDITY. Rows from an earlier UIDVALIDITY must
        // be removed first, or a new message with the same number would be skipped.
        auto q = db_.prepare(QStringLiteral(
            "SELECT uId FROM messages WHERE useraccount = ? AND namebox = ? AND uId IS NOT NULL AND uId <> ''"));
        q.bind(1, account_).bind(2, nb);
        while (q.step())
            have.insert(q.text(0));
    }
    auto st = db_.prepare(QStringLiteral(
        "INSERT INTO messages (useraccount, namebox, emailto, namefrom, emailfrom, subject, body, attachment, date, "
        "flag, messId, uId, datecompare, numMess, new, uidvalidity, msgsize) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const MessageRow& r : rows) {
        if (!r.uId.isEmpty()) {
            if (have.contains(r.uId))
                continue;
            // Adding the UID at once also catches a message that occurs twice in the same batch.
            // Rows without a UID are always inserted.
            have.insert(r.uId);
        }
        st.bind(1, account_).bind(2, nb).bind(3, r.emailto).bind(4, r.namefrom).bind(5, r.emailfrom).bind(6, r.subject);
        st.bind(7, r.body).bind(8, r.attachment).bind(9, r.date).bind(10, r.flag).bind(11, r.messId).bind(12, r.uId);
        st.bind(13, r.datecompare).bind(14, r.numMess);
        // NULL and an empty text are different states of this column; clearNew writes the empty
        // text, and rowOf returns the distinction in newIsNull.
        if (r.newIsNull)
            st.bindNull(15);
        else
            st.bind(15, r.isNew);
        // A zero value is stored as NULL, the same form keyOf produces for it, so that the row can
        // be found again.
        if (r.uidValidity && !r.uId.isEmpty())
            st.bind(16, QString::number(r.uidValidity));
        else
            st.bindNull(16);
        // A negative size means unknown and is stored as NULL; rowOf turns it back into -1, which
        // SameMessage refuses as proof.
        if (r.size >= 0)
            st.bind(17, QString::number(r.size));
        else
            st.bindNull(17);
        st.exec();
        st.reset();
    }
    tr.commit();
}

int TMailCache::deleteUids(const QByteArray& box, const QSet<quint32>& uids) {
    if (uids.isEmpty())
        return 0;
    vort::SqlTransaction tr(db_);
    auto st = db_.prepare(
        QStringLiteral("DELETE FROM messages WHERE useraccount = ? AND namebox = ? AND uId = ? AND uId <> ''"));
    int n = 0;
    for (quint32 u : uids) {
        // UIDs are stored as text, so the number is bound as text too.
        st.bind(1, account_).bind(2, QString::fromLatin1(box)).bind(3, QString::number(u));
        st.exec();
        // The count is taken right after each statement because it refers to the latest one. UIDs
        // that are not cached add nothing to the result.
        n += db_.changes();
        st.reset();
    }
    tr.commit();
    return n;
}

void TMailCache::dropServerRows(const QByteArray& box) {
    // For a folder whose UIDs have lost their meaning: its local copies of sent mail stay, and
    // insertMessages can then fill it anew.
    db_.exec(QStringLiteral("DELETE FROM messages WHERE useraccount = ? AND namebox = ? AND uId IS NOT NULL AND uId <> ''"),
             {account_, QString::fromLatin1(box)});
}

namespace {
// The row's columns in the order both readers select them.
MessageRow rowOf(vort::SqlStmt& st) {
    // Columns are read by position, so a change here must be made in the SELECT of both messages
    // and message. The body is not among them; message reads it from column 14, after these
    // fourteen.
    MessageRow r;
    r.emailto = st.text(0);
    r.namefrom = st.text(1);
    r.emailfrom = st.text(2);
    r.subject = st.text(3);
    r.attachment = st.text(4);
    r.date = st.text(5);
    r.flag = st.text(6);
    r.messId = st.text(7);
    r.uId = st.text(8);
    r.datecompare = st.text(9);
    r.numMess = st.int64(10);
    r.newIsNull = st.isNull(11);
    r.isNew = st.text(11);
    r.uidValidity = st.text(12).toUInt();
    r.size = st.isNull(13) ? -1 : st.text(13).toLongLong();
    return r;
}
} // namespace

QVector<MessageRow> TMailCache::messages(const QByteArray& box) const {
    QVector<MessageRow> out;
    // Bodies are not loaded for a list, so the body of these rows is empty; use message to get
    // one. Rows come in the order they were inserted.
    auto st = db_.prepare(QStringLiteral(
        "SELECT emailto, namefrom, emailfrom, subject, attachment, date, flag, messId, uId, datecompare, numMess, new, "
        "uidvalidity, msgsize FROM messages WHERE useraccount = ? AND namebox = ? ORDER BY _id"));
    st.bind(1, account_).bind(2, QString::fromLatin1(box));
    while (st.step())
        out.push_back(rowOf(st));
    return out;
}

void TMailCache::clearNew(const QByteArray& box, const QString& messId) {
    // The Message-ID alone selects the rows, so copies of one message in the same folder all lose
    // the mark.
    db_.exec(QStringLiteral("UPDATE messages SET new = '' WHERE useraccount = ? AND namebox = ? AND messId = ?"),
             {account_, QString::fromLatin1(box), messId});
}

namespace {
// A row's identity: UID, Message-ID and UIDVALIDITY where the message has a UID, else the
// Message-ID of a row without a UID (a kept copy of sent mail).
const char* const kRowKey =
    "useraccount = ? AND namebox = ? AND (? <> '' AND uId = ? AND IFNULL(messId, '') = ? AND uidvalidity IS ? "
    "OR ? = '' AND (uId = '' OR uId IS NULL) AND IFNULL(messId, '') = ?)";

// Supplies the eight values of kRowKey in placeholder order: the UID appears three times and the
// Message-ID twice, to serve both alternatives of the condition. A change to the text of the key
// must be matched here.
QVariantList keyOf(const QString& account, const QByteArray& box, const QString& uId, const QString& messId,
                   quint32 validity) {
    // A zero UIDVALIDITY becomes NULL. The key compares this column with IS, which lets NULL match
    // NULL; an equals sign would never find such a row.
    const QVariant v = validity ? QVariant(QString::number(validity)) : QVariant();
    return {account, QString::fromLatin1(box), uId, uId, messId, v, uId, messId};
}
} // namespace

std::optional<MessageRow> TMailCache::message(const QByteArray& box, const QString& uId, const QString& messId,
                                              quint32 uidValidity) const {
    const QVariantList key = keyOf(account_, box, uId, messId, uidValidity);
    auto st = db_.prepare(QStringLiteral(
        "SELECT emailto, namefrom, emailfrom, subject, attachment, date, flag, messId, uId, datecompare, numMess, new, "
        "uidvalidity, msgsize, body FROM messages WHERE %1 ORDER BY _id LIMIT 1").arg(QLatin1String(kRowKey)));
    st.bindAll(key);
    // No row is the answer when the message was removed or its UIDVALIDITY has changed since the
    // caller read it. If several match, the oldest is returned.
    if (!st.step())
        return std::nullopt;
    MessageRow r = rowOf(st);
    r.body = st.text(14);
    return r;
}

void TMailCache::storeBody(const QByteArray& box, const MessageRow& id, const QString& body, const QString& attachment) {
    db_.exec(QStringLiteral("UPDATE messages SET body = ?, attachment = ? WHERE %1").arg(QLatin1String(kRowKey)),
             QVariantList{body, attachment} + keyOf(account_, box, id.uId, id.messId, id.uidValidity));
}

void TMailCache::setFlag(const QByteArray& box, const MessageRow& id, const QString& flag) {
    // The text replaces the whole flag column, so it must include the flags that are to stay.
    db_.exec(QStringLiteral("UPDATE messages SET flag = ? WHERE %1").arg(QLatin1String(kRowKey)),
             QVariantList{flag} + keyOf(account_, box, id.uId, id.messId, id.uidValidity));
}

void TMailCache::removeMessage(const QByteArray& box, const MessageRow& id) {
    // Removes the cached row and nothing on the server. Local copies are told apart only by their
    // Message-ID, so those with the same one in this folder go together.
    db_.exec(QStringLiteral("DELETE FROM messages WHERE %1").arg(QLatin1String(kRowKey)),
             keyOf(account_, box, id.uId, id.messId, id.uidValidity));
}

} // namespace vort::mail
