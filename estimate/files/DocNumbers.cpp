/*
 * Works out the number a document gets and the names of its file and folder. Issued numbers are
 * rows of the numdoc table, and the newest row for a customer and object is the one read back,
 * while TKindNumbers holds in memory the numbers of one open document per kind. Both compare
 * customer and object through numDocKey, so spacing differences do not start a second sequence.
 * SetDirectoryCustomerAndObject joins the base name from docBaseNameOf with sub-folders taken from
 * the customer's address, and tries to create that folder when it is missing.
 */
#include "estimate/files/DocNumbers.h"
#include "platform/StoredName.h"
#include "dbstore/PartyReader.h"

#include "platform/FileUtil.h"
#include "platform/NumText.h"
#include "platform/Sql.h"

#include <QDir>

namespace vort::docfiles {

namespace {

QString replaceAll(QString s, const QString& chars, QChar by) {
    for (QChar& c : s)
        if (chars.contains(c))
            c = by;
    return s;
}

// Characters no file name may hold on any platform we run on, beyond the sets replaced by name.
QString withoutControls(QString s) {
    for (QChar& c : s)
        if (c.unicode() < 0x20 || c == QLatin1Char('\\') || c == QLatin1Char('/'))
            c = QLatin1Char('`');
    return s;
}

const QString kBq = QStringLiteral("`");

} // namespace

// Plain spaces go wherever they stand, other white space such as tabs only at the ends: "Дом 5"
// and "Дом5" give one key. Rows are stored under this key, so changing the rule would cut existing
// rows off from their customers.
QString numDocKey(const QString& s) {
    QString r = s;
    r.remove(QLatin1Char(' '));
    return r.trimmed();
}

// If the pair's rows are estimate 5 and then act 2, asking for the estimate reads the empty smeta
// cell of the act row and gives 0, not 5. Text that is not a whole number also gives 0.
int GetLastNumDoc(SqlDb& people, const QString& customer, const QString& object, std::optional<DocKind> kind) {
    if (customer.isEmpty() || object.isEmpty())
        return 0;
    QString column;
    if (kind == DocKind::Estimate)
        column = QStringLiteral("smeta");
    else if (kind == DocKind::Act)
        column = QStringLiteral("act");
    else
        return 0;
    const auto rows = people.rows(QStringLiteral("SELECT ") + column +
                                      QStringLiteral(" FROM numdoc WHERE client=? and object=? ORDER BY id"),
                                  {numDocKey(customer), numDocKey(object)});
    // Only the newest row of the pair counts.
    if (rows.isEmpty())
        return 0;
    return rows.last().value(0).trimmed().toInt();
}

// Saving again under the last number adds nothing, but going back does: with 8 on record, saving
// as 5 adds a row and 5 becomes the last number.
bool recordDocNumber(SqlDb& people, const QString& customer, const QString& object, std::optional<DocKind> kind,
                     const QString& number) {
    if (customer.isEmpty() || object.isEmpty() || number.isEmpty())
        return false;
    if (!kind || !isEstimateOrAct(*kind))
        return false;
    if (QString::number(GetLastNumDoc(people, customer, object, kind)) == number)
        return false;
    // The spelling differs from the query in GetLastNumDoc, which is harmless because SQLite
    // ignores case in column names. The name comes from these two literals, so it can be joined
    // into the SQL; the values are bound.
    const QString column = kind == DocKind::Estimate ? QStringLiteral("Smeta") : QStringLiteral("Act");
    people.exec(QStringLiteral("INSERT INTO NumDoc (Client, Object, ") + column + QStringLiteral(") values (?, ?, ?)"),
                {numDocKey(customer), numDocKey(object), number.trimmed()});
    return true;
}

// The parties are not recorded, because known() no longer compares them once the saved flag is
// set.
void TKindNumbers::saved(DocKind kind, const QString& number) {
    Entry& e = kinds_[kind];
    e.number = number;
    e.saved = true;
}

// Leaves the saved flag as it is, so a kind that was saved before goes on ignoring the parties in
// known().
void TKindNumbers::drawn(DocKind kind, const QString& number, const QString& customer, const QString& object) {
    Entry& e = kinds_[kind];
    e.number = number;
    e.customer = numDocKey(customer);
    e.object = numDocKey(object);
}

// For a kind that has an entry only the number changes; the parties it was drawn for stay. Without
// adopt, a kind that has no entry remains unknown.
void TKindNumbers::shown(DocKind kind, const QString& number, const QString& customer, const QString& object,
                         bool adopt) {
    const auto it = kinds_.find(kind);
    if (it != kinds_.end())
        it->number = number;
    else if (adopt)
        drawn(kind, number, customer, object);
}

// A 7 drawn for one customer and object is returned for that pair and not for another; after
// saved() it is returned whatever the parties are.
std::optional<QString> TKindNumbers::known(DocKind kind, const QString& customer, const QString& object) const {
    const auto it = kinds_.constFind(kind);
    if (it == kinds_.cend())
        return std::nullopt;
    // Numbers run per customer and object: one drawn for other parties is drawn again.
    if (it->saved || (it->customer == numDocKey(customer) && it->object == numDocKey(object)))
        return it->number;
    return std::nullopt;
}

QString docBaseNameOf(DocKind kind, const QString& numberWord, const QString& number, const QDate& date,
                      const QString& nameWork) {
    static const QStringList prefixes{QStringLiteral("Смета №"), QStringLiteral("Акт №"),
                                      QStringLiteral("Акт КС-2 №"), QStringLiteral("Акт КС-3 №")};
    // The order must follow the stored kind numbers; a number outside the list gives an empty
    // prefix instead of failing.
    QString s = prefixes.value(storedNumber(kind));
    if (!numberWord.isEmpty())
        s += numberWord + QStringLiteral("-");
    s += number + QStringLiteral(" от ") + numtext::shortDate(date);
    if (!nameWork.isEmpty()) {
        // The 2 covers the two spaces before the name. "Смета №7 от 05.03.2024" takes 31 bytes in
        // UTF-8, which leaves 167 for the name, or 83 Cyrillic letters.
        const int room = kMaxBaseNameBytes - int(s.toUtf8().size()) - 2;
        const QString name = fileutil::fitUtf8(nameWork, room);
        if (!name.isEmpty())
            s += QStringLiteral("  ") + QString(name).replace(QLatin1Char('\\'), QLatin1Char('`'));
    }
    // The replacements after this cut swap one single-byte character for another, so the byte
    // length stays within the limit.
    s = fileutil::fitUtf8(s, kMaxBaseNameBytes);
    // Has to come before withoutControls, which would turn the slash into a backquote instead of a
    // dot.
    s.replace(QLatin1Char('/'), QLatin1Char('.'));
    s = replaceAll(s, QStringLiteral("\"|*?"), QLatin1Char('`'));
    s.replace(QLatin1Char(':'), QLatin1Char('-'));
    s = replaceAll(s, QStringLiteral("<>"), QLatin1Char('`'));
    s.replace(QLatin1Char('%'), QLatin1Char('_'));
    return withoutControls(s);
}

TFolderResult SetDirectoryCustomerAndObject(const TFolderInput& in, SqlDb* people, const TPartyReader& parties) {
    TFolderResult out;
    out.baseName = docBaseNameOf(in.kind, in.numberWord, in.number, in.date, in.nameWork);

    QString cAddress = in.captionAddress, cRegion = in.captionRegion, cArea = in.captionArea, cCity = in.captionCity,
            cStreet = in.captionStreet, cHouse = in.captionHouse, cApartment = in.captionApartment;
    // Address parts found for the customer replace the captions passed in. When the customer is
    // not found or the lookup throws, those captions stay in force and out.captions remains unset.
    if (!in.customer.isEmpty()) {
        try {
            if (const auto c = parties.customerNamed(people, vort::storedName(in.customer))) {
                auto bq = [](QString s) { return s.replace(QLatin1Char('\\'), QLatin1Char('`')); };
                auto dash = [](QString s) { return s.replace(QLatin1Char('\\'), QLatin1Char('-')); };
                cAddress = bq(c->address);
                cRegion = bq(c->region);
                cArea = bq(c->area);
                cCity = bq(c->city);
                cStreet = bq(c->street);
                cHouse = dash(c->house);
                cApartment = dash(c->numroom);
                out.captions = QStringList{cAddress, cRegion, cArea, cCity, cStreet, cHouse, cApartment};
            }
        } catch (const AppError&) {
        }
    }

    // Sub-folders as separate names, so that a "/" inside a name can never make another level.
    QStringList parts;
    // Ticked address parts are used when detailAddress is on, otherwise the whole address,
    // otherwise the object's name. With detailAddress on and no usable part, the documents folder
    // itself is the result.
    if (in.bossDir) {
        if (in.detailAddress) {
            // A caption equal to its design name means that no address was filled in, so it must
            // not become a folder.
            auto use = [](bool ticked, const QString& caption, const QString& design) {
                return ticked && !caption.isEmpty() && caption != design;
            };
            auto bq = [](QString s) { return s.replace(QLatin1Char('\\'), QLatin1Char('`')); };
            auto dash = [](QString s) { return s.replace(QLatin1Char('\\'), QLatin1Char('-')); };
            if (use(in.region, cRegion, QStringLiteral("CheckBoxRegion")))
                parts << bq(cRegion) + QStringLiteral(" обл.");
            if (use(in.area, cArea, QStringLiteral("CheckBoxArea")))
                parts << bq(cArea) + QStringLiteral(" р-он.");
            if (use(in.city, cCity, QStringLiteral("CheckBoxCity")))
                parts << QStringLiteral("г.") + bq(cCity);
            if (use(in.street, cStreet, QStringLiteral("CheckBoxStreet")))
                parts << QStringLiteral("ул. ") + bq(cStreet);
            if (use(in.house, cHouse, QStringLiteral("CheckBoxHouse")))
                parts << QStringLiteral("д.") + dash(cHouse);
            if (use(in.apartment, cApartment, QStringLiteral("CheckBoxApartment")))
                parts << QStringLiteral("кв.") + dash(cApartment);
        } else if (cAddress != QLatin1String("Address") && !cAddress.trimmed().isEmpty()) {
            parts << QString(cAddress).replace(QLatin1Char('\\'), QLatin1Char('`'));
        } else if (!in.object.isEmpty()) {
            parts << QString(in.object).replace(QLatin1Char('\\'), QLatin1Char('`'));
        }
    }
    QStringList clean;
    for (QString p : parts) {
        p = replaceAll(p, QStringLiteral("/\"|*?:<>"), QLatin1Char('`'));
        p.remove(QLatin1Char('%'));
        p = withoutControls(fileutil::fitUtf8(p, kMaxBaseNameBytes));
        // "." and ".." would name the current or the parent folder instead of a new level.
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String(".."))
            continue;
        clean << p;
    }

    QString folder = in.documentsDir;
    if (!clean.isEmpty())
        folder += QLatin1Char('/') + clean.join(QLatin1Char('/'));
    out.saveFolder = folder;
    out.openFolder = folder;
    // Folder creation failures are not reported: the dialog then starts where the platform puts it.
    // Only inside a documents folder that is there: one that has gone is not made again.
    if (!folder.isEmpty() && !QDir(folder).exists() && fileutil::makeFolderWithin(folder, in.documentsDir))
        QDir().mkpath(folder + QStringLiteral("/Picture"));
    // Drafts share one folder whatever the address; openFolder keeps the address folder.
    if (in.isDraft) {
        out.saveFolder = in.documentsDir + QStringLiteral("/Drafts");
        out.title = QStringLiteral("Сохранить черновик");
    } else {
        out.title = QStringLiteral("Сохранить документ");
    }
    out.outputBase = out.saveFolder + QLatin1Char('/') + out.baseName + QStringLiteral(".xlsx");
    return out;
}

} // namespace vort::docfiles
