/*
 * Holds the fields of the act page in f, fills them on entry and stores them on exit. FrameEnter
 * takes lists and names from the window, reads the stored record from the working base, then
 * completes it from the heading kind, the customer and the contractor; FrameExit writes the record
 * back. Between the two, the Select methods pass a user's choice to the window and read the
 * party's data again. On entry directory data may fill in the act but does not blank out stored
 * values, while a new choice replaces them. The window's loading flag keeps such filling from
 * counting as an edit.
 */
#include "sheetdocs/ks/Ks2Act.h"
#include "platform/StoredName.h"

#include "dbstore/PartyReader.h"
#include "dbstore/SettingKeys.h"
#include "sheetdocs/writers/Ks2Table.h"
#include "platform/NumText.h"
#include "platform/Services.h"
#include "platform/Sql.h"

namespace vort::ks {

using vort::writers::ks2Bool;
using vort::writers::ks2Date;

namespace {

// This text is both shown in the list and compared with the stored heading, so after a change to
// it, acts stored with the old text would be read as the other kind.
const QString kBasis = QStringLiteral("Основание");

using vort::shownName;
using vort::storedName;


// A stored date: empty stays empty, a text that is not a date shows today.
QString dateText(const QDate& d)
{
    return d.isValid() ? numtext::shortDate(d) : QString();
}

} // namespace

// The three bases have separate roles: working holds the act's own table, while people and cash
// are handed to the party reader, the first for customers, objects and contractors, the second for
// requisites.
TKs2Act::TKs2Act(IKs2Window& window, SqlDb& working, SqlDb* people, SqlDb* cash, const TPartyReader& parties,
                 std::shared_ptr<TAppSettings> settings, IMessageService& messages)
    : win_(window), working_(working), people_(people), cash_(cash), parties_(parties), settings_(std::move(settings)),
      msgs_(messages)
{
}

// The position is the meaning of ComboBoxTypeWork: 0 names the construction, 1 gives the basis.
// FrameExit stores the text found at that position.
QStringList TKs2Act::typeWorkItems()
{
    return {QStringLiteral("Наименование") + QChar(0x00A0) + QStringLiteral("стройки"), kBasis};
}

const QStringList& TKs2Act::signerPositions()
{
    static const QStringList p{QStringLiteral("Ген. директор"), QStringLiteral("Директор"),
                               QStringLiteral("Представитель"), QStringLiteral("Прораб"), QStringLiteral("Мастер")};
    return p;
}

const QStringList& TKs2Act::acceptorPositions()
{
    static const QStringList p{QStringLiteral("Ген. директор"), QStringLiteral("Директор"),
                               QStringLiteral("Представитель")};
    return p;
}

// Builds the work name for the basis kind. With word "А", number "12" and contract "7" it gives
// "Смета № А-12, договор № 7"; without the word, the hyphen goes too and it starts "Смета № 12".
QString TKs2Act::basisName() const
{
    QString n = QStringLiteral("Смета № ");
    if (!win_.numericSmetaWord().isEmpty())
        n += win_.numericSmetaWord() + QStringLiteral("-");
    return n + win_.numericSmeta() + QStringLiteral(", договор № ") + f.EditNumDoc;
}

// Does nothing while the window is loading, so fields filled by code do not enable saving.
void TKs2Act::markChanged()
{
    if (!win_.docLoading())
        win_.EnableSave();
}

// Returns the five values in the fixed order that readCustomer takes them. An empty list means the
// customer was not found; a customer with blank details still gives five entries, and the two
// cases are handled differently.
QStringList TKs2Act::customerRow(const QString& name)
{
    if (const auto c = parties_.customerNamed(people_, storedName(name)))
        return {c->address, c->phone, c->fax, c->function, c->numroom};
    return {};
}

// The order is object, building name, building address, and callers pick them by position. As
// above, an empty list means nothing was found.
QStringList TKs2Act::firstObject(const QString& customer)
{
    if (const auto o = parties_.firstObjectOf(people_, storedName(customer)))
        return {o->object, o->namebuild, o->addressbuild};
    return {};
}

// The order matters: the stored record comes first, then the gaps are filled from the heading
// kind, then from the directories, and the loading flag is dropped at the very end. If the table
// has no rows, the fields read from it keep what f already held.
void TKs2Act::FrameEnter()
{
    f.zakazItems = win_.customerItems();
    f.objectItems = win_.objectItems();
    f.podryadItems = win_.contractorItems();
    f.ComboBoxZakaz = win_.customerText();
    f.ComboBoxPodryad = win_.contractorText();
    f.ComboBoxObject = win_.objectText();

    // Read by position: the table's order is its format.
    const auto rows = vort::writers::readKs2(working_);
    if (!rows.isEmpty()) {
        const vort::writers::TKs2Record r = vort::writers::ks2Record(rows);
        // A date that cannot be read becomes today, so the page has a valid date to show and
        // FrameExit stores that one.
        auto dateOr = [](const QString& v) { return ks2Date(v).isValid() ? ks2Date(v) : QDate::currentDate(); };
        f.ZEditAddress = r.customerAddress;
        f.ZEditPhone = r.customerPhone;
        f.ZEditFax = r.customerFax;
        f.PEditAddress = r.contractorAddress;
        f.PEditPhone = r.contractorPhone;
        // Despite its name, PEditFax carries the contractor's e-mail in the stored record, which
        // is why FrameExit trims it and puts it in lower case.
        f.PEditFax = r.contractorEmail;
        f.ComboBoxTypeWork = r.heading.trimmed() == kBasis ? 1 : 0;
        f.EditNameWork = r.workName;
        f.AddressWork = r.workAddress;
        f.EditNumDoc = r.contractNumber;
        f.DateEditContract = dateOr(r.contractDate);
        // The total is taken from the window rather than from the record, so it follows the
        // estimate as it is now. The amount in words below is treated the same way.
        f.EditSumSmet = win_.edit5Text();
        f.EditSdal = r.handedOverBy;
        f.EditDolSdal = r.handedOverPosition;
        f.EditPrinal = r.acceptedBy;
        f.EditDolPrinal = r.acceptedPosition;
        f.EditNumKv = r.flatNumber;
        f.DateEditPeriodS = dateOr(r.periodFrom);
        f.DateEditPeriodPo = dateOr(r.periodTo);
        // An older table without the row counts as organisations.
        f.forOrganisations = rows.size() <= vort::writers::ks2Position(&vort::writers::TKs2Record::forOrganisations) ||
                             ks2Bool(r.forOrganisations);
        f.EditSummaWord = win_.inWordText();
    }
    f.AddressWorkEnabled = f.ComboBoxTypeWork == 0;
    // Exactly one of the two rows is visible: 32 and 0 for organisations, 0 and 32 otherwise.
    f.row3Height = f.forOrganisations ? 32 : 0;
    f.row4Height = f.forOrganisations ? 0 : 32;

    if (!win_.docLoading()) {
        try {
            // Outside loading, the kind remembered in the settings overrides the one read from the
            // stored heading; a number other than 1 counts as 0. If the read throws, the kind from
            // the record stays.
            f.ComboBoxTypeWork = int(settings_->get(setting::ks2WorkKind)) == 1 ? 1 : 0;
            // The user's own address stands in only while the act has none.
            if (f.PEditFax.trimmed().isEmpty())
                f.PEditFax = settings_->get(setting::ownEmail);
        } catch (const std::exception&) {
        }
        f.AddressWorkEnabled = f.ComboBoxTypeWork == 0;
        if (deriveFromHeading(true))
            markChanged();
    }
    // Runs after the kind is settled, because readCustomer chooses the source of the work name by
    // it.
    readCustomer(true);
    readContractor(true);
    win_.setDocLoading(false);
}

// Collects the page into one record and writes it to the working base. Only then is the mail
// setting tried, so a failure there cannot stop the act from being written.
void TKs2Act::FrameExit()
{
    const QString email = f.PEditFax.trimmed().toLower();
    f.PEditFax = email;
    vort::writers::TKs2Record r;
    r.customer = f.ComboBoxZakaz;
    r.customerAddress = f.ZEditAddress;
    r.customerPhone = f.ZEditPhone;
    r.customerFax = f.ZEditFax;
    r.object = f.ComboBoxObject;
    r.contractor = f.ComboBoxPodryad;
    r.contractorAddress = f.PEditAddress;
    r.contractorPhone = f.PEditPhone;
    r.contractorEmail = email;
    r.heading = typeWorkItems().value(f.ComboBoxTypeWork);
    r.workName = f.EditNameWork;
    r.workAddress = f.AddressWork;
    r.contractNumber = f.EditNumDoc;
    r.contractDate = dateText(f.DateEditContract);
    r.estimateTotal = f.EditSumSmet;
    r.handedOverBy = f.EditSdal;
    r.handedOverPosition = f.EditDolSdal;
    r.acceptedBy = f.EditPrinal;
    r.acceptedPosition = f.EditDolPrinal;
    r.flatNumber = f.EditNumKv;
    r.periodFrom = dateText(f.DateEditPeriodS);
    r.periodTo = dateText(f.DateEditPeriodPo);
    // The flag is kept as text, -1 for yes and 0 for no, and FrameEnter reads it back through
    // ks2Bool.
    r.forOrganisations = f.forOrganisations ? QStringLiteral("-1") : QStringLiteral("0");
    r.amountInWords = f.EditSummaWord;
    vort::writers::updateKs2(working_, r);
    // The user's own mail setting is only filled in, never replaced by a contractor's address.
    if (!email.isEmpty()) {
        try {
            if (settings_->get(setting::ownEmail).trimmed().isEmpty())
                settings_->set(setting::ownEmail, email);
        } catch (const std::exception&) {
        }
    }
}

// Fills the work name, address and object for the chosen kind. With onlyEmpty it completes blank
// fields, as on entry; without it the name and address are cleared first. The result tells whether
// any of the three texts changed, and marking the document is left to the caller.
bool TKs2Act::deriveFromHeading(bool onlyEmpty)
{
    // Copied before the clearing, so a field that is emptied and refilled with the same text does
    // not count as changed.
    const QString name0 = f.EditNameWork, address0 = f.AddressWork, object0 = f.ComboBoxObject;
    if (!onlyEmpty) {
        f.EditNameWork.clear();
        f.AddressWork.clear();
    }
    if (f.ComboBoxTypeWork == 1) {
        f.AddressWorkEnabled = false;
        if (f.EditNameWork.isEmpty())
            f.EditNameWork = basisName();
    } else {
        f.AddressWorkEnabled = true;
        const QStringList o = firstObject(f.ComboBoxZakaz);
        if (!o.isEmpty()) {
            // A change of kind takes the customer's first object even over another one already
            // set; on entry an object that is present stays.
            if (!onlyEmpty || f.ComboBoxObject.isEmpty()) {
                f.ComboBoxObject = shownName(o.value(0));
                win_.setObject(f.ComboBoxObject);
            }
            if (f.EditNameWork.isEmpty())
                f.EditNameWork = o.value(1);
            if (f.AddressWork.isEmpty())
                f.AddressWork = o.value(2);
        }
    }
    // Remembers the kind for the next FrameEnter. A failed write loses only that memory, so it is
    // ignored.
    try {
        settings_->set(setting::ks2WorkKind, f.ComboBoxTypeWork);
    } catch (const std::exception&) {
    }
    return f.EditNameWork != name0 || f.AddressWork != address0 || f.ComboBoxObject != object0;
}

void TKs2Act::ComboBoxTypeWorkSelect()
{
    deriveFromHeading(false);
    markChanged();
}

// Works in two directions: a user's choice goes from the page to the window, otherwise the
// window's customer comes to the page. The customer's data is read again in both cases, even when
// the name is the same.
void TKs2Act::ComboBoxZakazSelect(bool userChoice)
{
    if (userChoice) {
        if (f.ComboBoxZakaz != win_.customerText()) {
            // Chosen by its text: the lists may have changed since the page copied them.
            win_.setCustomer(f.ComboBoxZakaz);
            // In a tab still titled as a new document or a new draft, choosing a party does not
            // mark the document as changed.
            if (!(win_.tabCaption() == QStringLiteral("Новый документ") ||
                  win_.tabCaption() == QStringLiteral("Новый черновик")))
                markChanged();
        }
    } else {
        f.ComboBoxZakaz = win_.customerText();
    }
    ReadBaseZakaz();
}

// The same two directions as for the customer, with the contractor's own directory read at the
// end.
void TKs2Act::ComboBoxPodryadSelect(bool userChoice)
{
    if (userChoice) {
        if (f.ComboBoxPodryad != win_.contractorText()) {
            win_.setContractor(f.ComboBoxPodryad);
            if (!(win_.tabCaption() == QStringLiteral("Новый документ") ||
                  win_.tabCaption() == QStringLiteral("Новый черновик")))
                markChanged();
        }
    } else {
        f.ComboBoxPodryad = win_.contractorText();
    }
    ReadBaseContractor();
}

// Goes from the object to its customer, the reverse of readCustomer. The customer must also be in
// the page's list; otherwise the user is warned and the field is emptied.
void TKs2Act::ComboBoxObjectSelect()
{
    if (!(win_.tabCaption() == QStringLiteral("Новый документ") ||
          win_.tabCaption() == QStringLiteral("Новый черновик")))
        markChanged();
    // Names are searched in their stored form and compared with the list in their shown form, so
    // both conversions are needed.
    const auto o = parties_.objectNamed(people_, storedName(f.ComboBoxObject));
    const QString fio = o ? shownName(o->fio) : QString();
    if (!fio.isEmpty() && f.zakazItems.contains(fio)) {
        f.ComboBoxZakaz = fio;
    } else {
        msgs_.warning(QStringLiteral("Заказчик не найден"));
        f.ComboBoxZakaz.clear();
    }
    // The window gets both values, so it stays in step with the page even when the customer was
    // just cleared.
    win_.setCustomer(f.ComboBoxZakaz);
    win_.setObject(f.ComboBoxObject);
}

void TKs2Act::ReadBaseZakaz()
{
    readCustomer(false);
}

void TKs2Act::readCustomer(bool entry)
{
    // Nothing read from the directories counts as a user change; the flag is given back after.
    const bool wasLoading = win_.docLoading();
    win_.setDocLoading(true);
    const QStringList c = customerRow(f.ComboBoxZakaz);
    if (c.isEmpty()) {
        // On entry the act keeps what it stores; a customer chosen now starts the act afresh.
        if (!entry) {
            f.ZEditAddress.clear();
            f.ZEditPhone.clear();
            f.ZEditFax.clear();
            f.EditDolPrinal.clear();
            f.EditNumKv.clear();
            f.ComboBoxObject.clear();
            f.EditNumDoc.clear();
            f.EditSumSmet.clear();
            // The work name and address go back to what the working base holds instead of being
            // cleared.
            f.EditNameWork = vort::writers::ks2Value(&working_, &vort::writers::TKs2Record::workName);
            f.AddressWork = vort::writers::ks2Value(&working_, &vort::writers::TKs2Record::workAddress);
            f.DateEditContract = win_.docDate();
        }
    } else {
        // With a stored phone "123" and a blank one in the directory, entry keeps "123", while a
        // new choice clears it so that the previous customer's phone does not remain.
        auto take = [&](QString& field, const QString& value) {
            if (!entry || !value.isEmpty())
                field = value;
        };
        take(f.ZEditAddress, c.value(0));
        take(f.ZEditPhone, c.value(1));
        take(f.ZEditFax, c.value(2));
        take(f.EditDolPrinal, c.value(3));
        take(f.EditNumKv, c.value(4));
        const QStringList o = firstObject(f.ComboBoxZakaz);
        if (!o.isEmpty()) {
            if (!entry || f.ComboBoxObject.isEmpty()) {
                f.ComboBoxObject = shownName(o.value(0));
                win_.setObject(f.ComboBoxObject);
            }
            QString name, address;
            // For the basis kind the name describes the estimate and contract, not the building,
            // so it comes from the stored act and not from the object.
            if (f.ComboBoxTypeWork == 1) {
                name = vort::writers::ks2Value(&working_, &vort::writers::TKs2Record::workName);
                address = vort::writers::ks2Value(&working_, &vort::writers::TKs2Record::workAddress);
            } else {
                name = o.value(1);
                address = o.value(2);
            }
            // Stricter than take: on entry even a non-empty name from the directory does not
            // replace one the act already has.
            if (!entry || f.EditNameWork.isEmpty())
                f.EditNameWork = name;
            if (!entry || f.AddressWork.isEmpty())
                f.AddressWork = address;
        }
    }
    // Puts back the earlier value rather than false, because FrameEnter calls this while loading
    // may still be on and has readContractor to run.
    win_.setDocLoading(wasLoading);
}

void TKs2Act::ReadBaseContractor()
{
    readContractor(false);
}

// Takes the phone from the contractor's own row and the address and fax from the requisites. On
// entry blank values are skipped and an unknown contractor changes nothing; after a choice, an
// unknown one clears the three fields.
void TKs2Act::readContractor(bool entry)
{
    const auto found = parties_.contractorNamed(people_, storedName(f.ComboBoxPodryad));
    if (!found) {
        if (!entry) {
            f.PEditPhone.clear();
            f.PEditAddress.clear();
            f.PEditFax.clear();
        }
        return;
    }
    // The page switches to the long name where there is one, on entry too. The search above has
    // already used the name that stood there before.
    if (!found->longname.isEmpty())
        f.ComboBoxPodryad = shownName(found->longname);
    if (!entry || !found->phone.isEmpty())
        f.PEditPhone = found->phone;
    // A contractor without requisites gets an empty row, as the requisites card expects.
    const auto rq = parties_.contractorRequisites(cash_, found->id, true);
    if (!rq)
        return;
    if (!entry || !rq->adres.isEmpty())
        f.PEditAddress = rq->adres;
    if (!entry || !rq->fax.isEmpty())
        f.PEditFax = rq->fax;
}

// Repeats the height rule of FrameEnter after the user changes the form of the act; the two places
// must agree.
void TKs2Act::rowLayoutChanged()
{
    f.row3Height = f.forOrganisations ? 32 : 0;
    f.row4Height = f.forOrganisations ? 0 : 32;
    markChanged();
}

// Takes the name as the page shows it, which is the long one if readContractor has put it there.
void TKs2Act::takeContractorAsSender()
{
    f.EditSdal = f.ComboBoxPodryad;
}

void TKs2Act::userEdited()
{
    markChanged();
}

void TKs2Act::takeCustomerAsReceiver()
{
    f.EditPrinal = f.ComboBoxZakaz;
}

} // namespace vort::ks
