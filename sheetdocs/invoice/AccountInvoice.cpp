/*
 * Builds an invoice for payment from an estimate document and writes it out as a workbook, a
 * preview or a PDF. FrameEnter loads the document's figures, the parties and the stored lines;
 * edits then pass through Calc and vatModeChanged, which keep the sum and its wording in step.
 * Both outputs go through writeWorkbook, where BeforeExportAccount puts the form into the Account
 * table and AccountExcelW fills the template from it. Account also keeps the lines the user typed,
 * marked Row1 to Row3 in note, between visits.
 */
#include "sheetdocs/invoice/AccountInvoice.h"
#include "platform/Failure.h"
#include "platform/StoredName.h"

#include "sheetdocs/invoice/AccountSheet.h"
#include "platform/Errors.h"
#include "sheetdocs/writers/ExportPipeline.h"
#include "platform/FileUtil.h"
#include "dbstore/SettingKeys.h"
#include "dbstore/OpenDocument.h"
#include "estimate/DocState.h"
#include "platform/NumText.h"
#include "platform/Services.h"
#include "sheetdocs/writers/SheetWriter.h"
#include "platform/Sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vort::invoice {

namespace {

const QString kAuto[] = {QStringLiteral("Стоимость работ"), QStringLiteral("Стоимость материалов"),
                         QStringLiteral("Проценты")};

// Tells lines the document supplies from lines the user typed, because refillDocumentLines clears
// the former. The estimate line is matched by a part of its text, since the object's name follows
// it; the others must match exactly, so Стоимость работ по договору counts as typed.
bool isAutoLine(const QString& name)
{
    if (name.contains(QStringLiteral("Сметная стоимость")))
        return true;
    for (const QString& a : kAuto)
        if (name == a)
            return true;
    return false;
}

} // namespace

QString templatePath(const QString& homeDir) { return QDir(homeDir).filePath(QStringLiteral("Sh/") + templateFileName()); }

// A numbered invoice gets the same name each time for the same number and date. Without a number
// the time tells files apart; its colons are removed because Windows allows none in a file name,
// so 09:05:07 becomes 090507.
QString outputFileName(const QString& folder, const QString& number, const QDate& date, const QDateTime& now)
{
    QString name;
    if (!number.isEmpty())
        name = QStringLiteral("Счет на оплату №") + number + QStringLiteral(" от ") + numtext::shortDate(date);
    else
        name = QStringLiteral("Счет на оплату ") + now.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")).remove(QLatin1Char(':'));
    return QDir(folder).filePath(fileutil::cleanFileName(name) + QStringLiteral(".xlsx"));
}

const QStringList& currencyItems()
{
    static const QStringList items{QStringLiteral("Рубль РФ"), QStringLiteral("Доллар США"), QStringLiteral("Гривна"),
                                   QStringLiteral("Белорусский рубль"), QStringLiteral("Тенге")};
    return items;
}

// Keeps apart the materials already priced inside the work rows, so documentShares can take them
// out of the works and not bill them twice. For an act the total is taken to hold no separate
// materials.
void takeDocumentFigures(TInvoiceSource& s, const TDocState& st)
{
    s.radioGroupNDS = st.RadioGroupNDS;
    s.materialsTotal = st.materialsTotal;
    s.documentTotal = st.documentTotal;
    s.worksTotal = st.worksTotal;
    s.SummaNDS = st.SummaNDS;
    s.materialsInWorks = st.hasMaterialsInRows() ? st.MatBase : 0;
    s.totalHasMaterials = !st.isAct();
}

// Splits the document total into works, materials and percent. With a total of 1000, works of 700
// and materials of 200, the remaining 100 becomes percent. With a total of 900, works of 800 and
// materials of 400, the parts exceed the total by 300, so both are scaled down to 600 and 300 and
// percent is 0.
TDocumentShares documentShares(const TInvoiceSource& src)
{
    // In kopecks, so the lines add up to the total exactly.
    const auto kop = [](long double v) { return static_cast<long long>(std::llround(v * 100)); };
    const long long total = kop(src.documentTotal);
    long long works = std::max(0LL, kop(src.worksTotal - src.materialsInWorks));
    const long long materials = src.totalHasMaterials ? std::max(0LL, kop(src.materialsTotal)) : 0;
    TDocumentShares out;
    if (total <= 0) {
        out.works = total / 100.0L;
        return out;
    }
    long long rest = total - works - materials;
    // The total is rounded from unrounded parts: a kopeck either way is no coefficient.
    if (rest != 0 && std::llabs(rest) <= 1 && works + rest >= 0) {
        works += rest;
        rest = 0;
    }
    long long mat = materials;
    // Here works + materials is greater than a positive total, so the divisor is not zero.
    // Materials take what is left after rounding, which keeps the sum exact.
    if (rest < 0) {
        works = std::llround(static_cast<long double>(works) * total / (works + materials));
        mat = total - works;
        rest = 0;
    }
    out.works = works / 100.0L;
    out.materials = mat / 100.0L;
    out.percent = rest / 100.0L;
    return out;
}

TAccountInvoice::TAccountInvoice(TInvoiceEnv env) : env_(std::move(env)) {}
TAccountInvoice::~TAccountInvoice() = default;

void TAccountInvoice::changed()
{
    if (onChanged)
        onChanged();
}

// ---------------------------------------------------------------- entry

void TAccountInvoice::FrameEnter()
{
    // With no source set, the form opens on an empty one. The order below matters: document
    // figures and parties come first, then the toggle, then the lines, and last the VAT rate,
    // since later steps read what earlier ones set.
    src_ = env_.source ? env_.source() : TInvoiceSource{};
    InWord = src_.words;
    SummaNDS = src_.SummaNDS;

    DateEdit = src_.date;
    edNumber = (src_.numberWord.isEmpty() ? QString() : src_.numberWord + QStringLiteral("-")) + src_.number;
    PodryadItems = src_.contractorItems;
    ComboBoxPodryad = src_.contractorText;
    ComboBoxPodryadChange();
    ZakazItems = src_.customerItems;
    ComboBoxZakaz = src_.customerText;
    PodryadCheckBoxUridDan = src_.contractorLegal;
    ZCheckBoxUridDan = src_.customerLegal;
    // Choosing the item runs the VAT step, as a click on it does.
    RadioGroupNDS = src_.radioGroupNDS == 0 ? 0 : 1;
    vatModeChanged();

    SqlDb& w = env_.working();
    bool on = false;
    const QVector<QStringList> toggle =
        w.rows(QStringLiteral("SELECT value FROM Account WHERE name=? ORDER BY id"), {QStringLiteral("ToggleSwitch1")});
    // Exactly one stored row decides the toggle; with none or several the saved setting does, and
    // if that cannot be read the toggle is set to off.
    if (toggle.size() == 1) {
        on = toggle[0].value(0) == QStringLiteral("1");
    } else {
        try {
            if (env_.settings)
                on = env_.settings->get(setting::invoiceToggle);
        } catch (const std::exception&) {
        }
    }
    setToggle(on);

    const QVector<QStringList> saved = w.rows(
        QStringLiteral("SELECT name, value, note FROM Account WHERE note LIKE 'Row%' ORDER BY id"));
    if (!saved.isEmpty()) {
        // Each typed line goes back to its own row.
        for (const QStringList& r : saved) {
            bool ok = false;
            const int n = r.value(2).mid(3).toInt(&ok);
            if (ok && n >= 1 && n <= 3)
                Uslugi[size_t(n - 1)] = {r.value(0), r.value(1)};
        }
        Calc();
    } else {
        refillDocumentLines();
    }
    InvoiceBaseSum = numtext::toNum(edSumma);

    // A ticked VAT coefficient of the document fixes the rate and leaves the VAT to the document.
    VatControlsEnabled = true;
    const QVector<QStringList> vat =
        env_.koef().rows(QStringLiteral("SELECT title, value FROM koef WHERE EditComment=? AND checked=? ORDER BY rowid"),
                         {QStringLiteral("RadioButton"), QStringLiteral("-1")});
    // The first ticked coefficient by rowid decides. One whose title holds ндс, in whatever letter
    // case, locks the controls and supplies the rate, or leaves the present rate if its value is
    // unreadable; one with another title unlocks them again. The lock is set before
    // vatModeChanged, which reads it.
    if (!vat.isEmpty()) {
        VatControlsEnabled = false;
        if (vat[0].value(0).toLower().contains(QStringLiteral("ндс"))) {
            SpinEditNDS = int(numtext::toNum(vat[0].value(1), SpinEditNDS));
            vatModeChanged();
        } else {
            VatControlsEnabled = true;
        }
    }
    changed();
}

// ---------------------------------------------------------------- services and sums

void TAccountInvoice::refillDocumentLines()
{
    // Old document lines go first, which frees their rows and makes repeated calls give the same
    // result. Typed lines keep their places and the new ones fill the gaps in order.
    for (TServiceRow& r : Uslugi)
        if (isAutoLine(r.name))
            r = {};
    auto nextEmpty = [this]() -> TServiceRow* {
        for (TServiceRow& r : Uslugi)
            if (r.name.isEmpty())
                return &r;
        return nullptr;
    };
    // With no row of empty name left the line is dropped, so typed lines win over the document's.
    auto put = [&](const QString& name, long double price) {
        if (TServiceRow* r = nextEmpty())
            *r = {name, numtext::fmt(price)};
    };
    if (ToggleSwitch1) {
        put(QStringLiteral("Сметная стоимость объекта ") + src_.objectText, src_.documentTotal);
    } else {
        const TDocumentShares share = documentShares(src_);
        if (CheckBoxWork)
            put(QStringLiteral("Стоимость работ"), share.works);
        // A document without materials bills no zero line for them.
        if (CheckBoxMat && numtext::roundTo(share.materials, 2) != 0)
            put(QStringLiteral("Стоимость материалов"), share.materials);
        if (CheckBoxWork && share.percent > 0)
            put(QStringLiteral("Проценты"), share.percent);
    }
    Calc();

    try {
        if (env_.settings)
            env_.settings->set(setting::invoiceToggle, ToggleSwitch1);
    } catch (const std::exception&) {
        // The document keeps the state itself.
    }
    SqlDb& w = env_.working();
    const QString v = ToggleSwitch1 ? QStringLiteral("1") : QStringLiteral("0");
    w.exec(QStringLiteral("UPDATE Account SET value=? WHERE name=?"), {v, QStringLiteral("ToggleSwitch1")});
    if (w.changes() == 0)
        w.exec(QStringLiteral("INSERT INTO Account (name, value, note) VALUES (?, ?, '')"),
               {QStringLiteral("ToggleSwitch1"), v});
    changed();
}

void TAccountInvoice::setToggle(bool on)
{
    if (on == ToggleSwitch1)
        return;
    ToggleSwitch1 = on;
    refillDocumentLines();
}

// setToggle refills just when the toggle was on, so the second call is what updates the lines when
// it was off already. After a real switch the refill runs twice, with the same result.
void TAccountInvoice::materialsLineChanged()
{
    setToggle(false);
    refillDocumentLines();
}

void TAccountInvoice::Calc()
{
    EditItogo = 0;
    for (const TServiceRow& r : Uslugi)
        EditItogo += numtext::toNum(r.price, 0);
    vatModeChanged();
}

// Works out the printed figures from the lines and not from edSumma. With lines of 1200 and a rate
// of 20, VAT on top is 240 and 1440 is to be paid; VAT included is 1200 - 1200 / 1.2 = 200 and
// 1200 is to be paid. The branches go from the invoice's own VAT to the document's exact VAT, then
// its rate, then its share, and the first that fits wins.
TAccountInvoice::Totals TAccountInvoice::printedTotals() const
{
    Totals t;
    for (const TServiceRow& r : Uslugi)
        t.lines += numtext::toNum(r.price, 0);
    const long double rate = SpinEditNDS;
    // Lines that bill the document's total carry the document's own VAT.
    const bool wholeDocument = std::llround(t.lines * 100) == std::llround(src_.documentTotal * 100);
    if (CheckBoxNDS && VatControlsEnabled) {
        t.vatOnTop = RadioGroupNDS == 0;
        t.vat = t.vatOnTop ? rate / 100 * t.lines : t.lines - t.lines / (rate / 100 + 1);
    } else if (wholeDocument && src_.documentTotal > 0 && (!VatControlsEnabled || src_.SummaNDS > 0)) {
        t.vat = src_.SummaNDS;
    } else if (!VatControlsEnabled) {
        // The document's VAT applies at its rate, worked out on the invoice's own lines: they are
        // what is to be paid, so the VAT is the part of them it makes up.
        t.vat = t.lines - t.lines / (rate / 100 + 1);
    } else if (src_.documentTotal > 0 && src_.SummaNDS > 0) {
        // A document VAT of unknown rate: the share of the document total it makes up.
        t.vat = t.lines * std::min<long double>(src_.SummaNDS / src_.documentTotal, 1);
    }
    // Only VAT on top raises the sum to pay; otherwise it is already inside the lines. The share
    // case gives, for a document VAT of 100 in 600 and lines of 300, a VAT of 50.
    t.toPay = t.lines + (t.vatOnTop ? t.vat : 0);
    return t;
}

void TAccountInvoice::vatModeChanged()
{
    const long double r = SpinEditNDS;
    const long double B = InvoiceBaseSum;
    // InvoiceBaseSum is read and not changed in this branch, so with a base of 1000 and 20 percent
    // on top each call gives 1200. Working from edSumma would add the VAT again on each call. With
    // VAT included the sum stays the base and just the VAT share is worked out.
    if (CheckBoxNDS && VatControlsEnabled) {
        if (RadioGroupNDS == 0) {
            SummaNDS = r / 100 * B;
            setSumma(numtext::fmt(B + SummaNDS));
        } else {
            SummaNDS = B - B / (r / 100 + 1);
            setSumma(numtext::fmt(B));
        }
    } else if (documentTotal() != 0) {
        setSumma(numtext::fmt(documentTotal()));
        InvoiceBaseSum = numtext::toNum(edSumma);
    }
    changed();
}

void TAccountInvoice::setSumma(const QString& text)
{
    edSumma = text;
    edSummaChange();
}

void TAccountInvoice::edSummaChange()
{
    InWord.setValue(numtext::toNum(edSumma, 0));
}

// The choice is stored even when the currency has no language file. The sum is set again after
// loading and before BuildText, so the text is built from both the new language and the present
// sum. A failed load is reported and does not undo the choice.
void TAccountInvoice::EditValutaChange(int index)
{
    EditValuta = index;
    const QString file = estimate::languageFileName(index);
    if (file.isEmpty())
        return;
    try {
        InWord.LoadFromFile(QDir(env_.homeDir).filePath(QStringLiteral("Language/") + file));
        InWord.setValue(numtext::toNum(edSumma, 0));
        InWord.BuildText();
    } catch (const AppError& e) {
        if (env_.msgs)
            env_.msgs->error(e.message());
    }
    changed();
}

// The total is tested as it would be printed, so one that rounds to 0,00 does not replace the
// present sum.
void TAccountInvoice::takeDocumentTotal()
{
    if (numtext::fmt(documentTotal()) != QStringLiteral("0,00")) {
        setSumma(numtext::fmt(documentTotal()));
        InvoiceBaseSum = numtext::toNum(edSumma);
    }
    changed();
}

// ---------------------------------------------------------------- parties

// The name is matched as it is given: by the short name first, then by the long one.
std::optional<TPartyContractor> TAccountInvoice::findContractor(const QString& name) const
{
    SqlDb* people = env_.people ? env_.people() : nullptr;
    if (!people || !env_.parties || name.isEmpty())
        return std::nullopt;
    if (auto c = env_.parties->contractorNamed(people, name))
        return c;
    return env_.parties->contractorByLongName(people, name);
}

// Callers reach these values by position: ComboBoxPodryadChange copies the leading ones into
// BankDetails and BeforeExportAccount takes the note at index 8, so a change of order here must be
// made there too. Without a contractor the id is 0 and the last argument false.
std::optional<QStringList> TAccountInvoice::requisiteOf(const std::optional<TPartyContractor>& c)
{
    SqlDb* cash = env_.cash ? env_.cash() : nullptr;
    if (!cash || !env_.parties)
        return std::nullopt;
    const auto r = env_.parties->contractorRequisites(cash, c ? c->id : QStringLiteral("0"), c.has_value());
    if (!r)
        return std::nullopt;
    // In the order of Bank, then the note the legal-data line prints.
    return QStringList{r->inn, r->kpp, r->boss, r->glavbuh, r->account, r->bank, r->bik, r->koraccount, r->note};
}

void TAccountInvoice::ComboBoxPodryadChange()
{
    const QString name = ComboBoxPodryad.section(QLatin1Char(','), 0, 0);
    try {
        contractor_ = findContractor(name);
        const auto req = requisiteOf(contractor_);
        // Without requisites each field is blanked, so the details of the previous contractor
        // cannot end up on the invoice.
        for (int i = 0; i < BankFieldCount; ++i)
            BankDetails[size_t(i)] = req ? req->value(i) : QString();
    } catch (const std::exception& e) {
        contractor_.reset();
        BankDetails = {};
        if (env_.msgs)
            env_.msgs->error(vort::failureText(e));
    }
    changed();
}

// Swaps the shown name between short and long; text other than the short name turns into the short
// one. contractor_ and BankDetails stay, as both names belong to the same contractor.
void TAccountInvoice::switchContractorName()
{
    if (!contractor_)
        return;
    ComboBoxPodryad = ComboBoxPodryad != contractor_->shotname ? contractor_->shotname : contractor_->longname;
    changed();
}

void TAccountInvoice::ComboBoxZakazCloseUp()
{
    if (env_.setMainCustomer)
        env_.setMainCustomer(ComboBoxZakaz);
}

// The flag changes before the setting is saved, so a failed save costs just the stored choice and
// not the present invoice.
void TAccountInvoice::legalDataBoxChanged(const QString& boxName, bool checked)
{
    if (boxName == QStringLiteral("PodryadCheckBoxUridDan"))
        PodryadCheckBoxUridDan = checked;
    else if (boxName == QStringLiteral("ZCheckBoxUridDan"))
        ZCheckBoxUridDan = checked;
    else
        return;
    try {
        if (env_.settings)
            env_.settings->set(boxName == QStringLiteral("ZCheckBoxUridDan") ? setting::customerLegalData
                                                                               : setting::contractorLegalData,
                               checked);
    } catch (const std::exception&) {
    }
}

// Without a message service nobody can confirm, so nothing is cleared. The boxes are emptied and
// the VAT tick removed before ComboBoxPodryadChange and Calc run, because these two work from the
// fields as they find them.
bool TAccountInvoice::clearForm()
{
    if (!env_.msgs ||
        env_.msgs->ask(QStringLiteral("Удаление"), QStringLiteral("Очистить платёжную форму?")) != Answer::Yes)
        return false;
    DateEdit = env_.now ? env_.now().date() : QDate::currentDate();
    setSumma(QStringLiteral("0,00"));
    ComboBoxPodryad.clear();
    ComboBoxZakaz.clear();
    CheckBoxNDS = false;
    Uslugi = {};
    ComboBoxPodryadChange();
    Calc();
    edNumber.clear();
    changed();
    return true;
}

// Grid rows count from 1, the array from 0. Only column 2, the price, affects the sums. Lines set
// by the program are not stored here, so the Row notes in Account mark what the user typed.
void TAccountInvoice::StringGridUslugEditCellDone(int row, int col, bool userEdit)
{
    if (row < 1 || row > 3)
        return;
    if (col == 2)
        Calc();
    if (userEdit) {
        const TServiceRow& r = Uslugi[size_t(row - 1)];
        storeRow(r.name, r.price, QStringLiteral("Row") + QString::number(row));
    }
}

// Keeps one row per note: the UPDATE is tried first, and changes() must be read before another
// statement runs to tell whether there was a row to replace.
void TAccountInvoice::storeRow(const QString& name, const QString& value, const QString& note)
{
    SqlDb& w = env_.working();
    SqlTransaction t(w);
    w.exec(QStringLiteral("UPDATE Account SET name=?, value=? WHERE note=?"), {name, value, note});
    if (w.changes() == 0)
        w.exec(QStringLiteral("INSERT INTO Account (name, value, note) VALUES (?, ?, ?)"), {name, value, note});
    t.commit();
}

// In the price column a dot becomes the decimal comma; digits, the comma, backspace (8), tab (9)
// and Enter (13) pass, and nullopt stands for a key to be dropped.
std::optional<QChar> TAccountInvoice::StringGridUslugKeyPress(int col, QChar key)
{
    if (col != 2)
        return key;
    if (key == QLatin1Char('.'))
        return QLatin1Char(',');
    if (key.isDigit() || key == QLatin1Char(',') || key == QChar(8) || key == QChar(9) || key == QChar(13))
        return key;
    return std::nullopt;
}

// ---------------------------------------------------------------- outputs

void TAccountInvoice::BeforeExportAccount()
{
    // Seller: found by the name with double quotes kept as back-quotes.
    const QString S = vort::storedName(ComboBoxPodryad);
    const auto seller = findContractor(S);
    const auto req = requisiteOf(seller);
    const QString sellerValue = PodryadCheckBoxUridDan ? vort::shownName(ComboBoxPodryad) + QStringLiteral(", ") +
                                                             (req ? req->value(8) : QString())
                                                       : vort::shownName(S);

    const QString Z = vort::storedName(ComboBoxZakaz);
    QString buyerValue = vort::shownName(Z);
    if (SqlDb* people = env_.people ? env_.people() : nullptr; people && env_.parties) {
        const auto c = env_.parties->customerNamed(people, Z);
        if (c && ZCheckBoxUridDan)
            buyerValue = vort::shownName(ComboBoxZakaz) + QStringLiteral(", ") + c->note;
    }

    // The sheet prints the lines' sum and the VAT on it; the words name the sum to pay.
    const Totals totals = printedTotals();
    // A copy is used because the form's own words go on naming edSumma. With lines of 1000 and 200
    // of VAT on top, the printed words name 1200.
    TInWord words = InWord;
    words.setValue(totals.toPay);

    // The toggle is written as 1 or 0 and not through sw, because FrameEnter compares it with 1.
    const auto sw = [](bool b) { return numtext::fromBool(b); };
    const QList<QPair<QString, QString>> rows{
        {QStringLiteral("edNumber"), edNumber},
        {QStringLiteral("DateEdit"), numtext::shortDate(DateEdit)},
        {QStringLiteral("edSumma"), edSumma},
        {QStringLiteral("EditValuta"), QString::number(EditValuta)},
        {QStringLiteral("ComboBoxPodryad"), sellerValue},
        {QStringLiteral("ComboBoxZakaz"), buyerValue},
        {QStringLiteral("ComboBoxNameWork"), Uslugi[0].name},
        {QStringLiteral("edSumma1"), Uslugi[0].price},
        {QStringLiteral("EditNameWork2"), Uslugi[1].name},
        {QStringLiteral("edSumma2"), Uslugi[1].price},
        {QStringLiteral("EditNameWork3"), Uslugi[2].name},
        {QStringLiteral("edSumma3"), Uslugi[2].price},
        // Whether the invoice's own VAT applies (a document VAT coefficient overrides the box).
        {QStringLiteral("CheckBoxNDS"), sw(CheckBoxNDS && VatControlsEnabled)},
        {QStringLiteral("SpinEditNDS"), QString::number(SpinEditNDS)},
        {QStringLiteral("rbtSumma"), sw(RadioGroupNDS == 0)},
        {QStringLiteral("inn"), BankDetails[Inn]},
        {QStringLiteral("kpp"), BankDetails[Kpp]},
        {QStringLiteral("boss"), BankDetails[Boss]},
        {QStringLiteral("glavbuh"), BankDetails[Glavbuh]},
        {QStringLiteral("account"), BankDetails[Account]},
        {QStringLiteral("bank"), BankDetails[BankName]},
        {QStringLiteral("bik"), BankDetails[Bik]},
        {QStringLiteral("koraccount"), BankDetails[KorAccount]},
        {QStringLiteral("summaword"), words.text()},
        {QStringLiteral("nds"), numtext::fmtShort(totals.vat)},
        {QStringLiteral("CheckBoxWork"), sw(CheckBoxWork)},
        {QStringLiteral("CheckBoxMat"), sw(CheckBoxMat)},
        {QStringLiteral("ToggleSwitch1"), ToggleSwitch1 ? QStringLiteral("1") : QStringLiteral("0")},
    };

    // The rows are replaced in one go; the lines the user typed stay behind the 28 rows.
    SqlDb& w = env_.working();
    // Typed lines are read before the DELETE removes them, and put back with their Row notes so
    // that FrameEnter finds them again. Delete and inserts share one transaction, so a failure
    // halfway does not leave half an invoice.
    const QVector<QStringList> typed =
        w.rows(QStringLiteral("SELECT name, value, note FROM Account WHERE note LIKE 'Row%' ORDER BY id"));
    SqlTransaction t(w);
    w.exec(QStringLiteral("DELETE FROM Account"));
    SqlStmt ins = w.prepare(QStringLiteral("INSERT INTO Account (name, value, note) VALUES (?, ?, ?)"));
    for (const auto& [name, value] : rows) {
        ins.bind(1, name).bind(2, value).bind(3, QString());
        ins.exec();
        ins.reset();
    }
    for (const QStringList& r : typed) {
        ins.bind(1, r.value(0)).bind(2, r.value(1)).bind(3, r.value(2));
        ins.exec();
        ins.reset();
    }
    t.commit();
}

// The first folder that is set wins: SaveFolder, the callback's, the documents folder, then Sm of
// the home folder. It is created if absent.
QString TAccountInvoice::outputFolder() const
{
    QString f = SaveFolder;
    if (f.isEmpty() && env_.saveFolder)
        f = env_.saveFolder();
    if (f.isEmpty())
        f = env_.documentsDir;
    if (f.isEmpty())
        f = QDir(env_.homeDir).filePath(QStringLiteral("Sm"));
    QDir().mkpath(f);
    return f;
}

bool TAccountInvoice::templateMissing()
{
    const QString path = templatePath(env_.homeDir);
    if (QFileInfo::exists(path))
        return false;
    if (env_.msgs)
        env_.msgs->show(QStringLiteral("Сообщение"), QStringLiteral("Отсутствует файл ") + path, Icon::Information,
                        Buttons::Ok);
    return true;
}

// The template is loaded first, so one that cannot be read leaves Account as it was.
// BeforeExportAccount must come before AccountExcelW, which takes its values from Account. none
// stands in when there is no message service, as the writer needs a reference. Exceptions pass to
// the caller.
std::unique_ptr<writers::TFrameExcel> TAccountInvoice::writeWorkbook()
{
    auto fe = std::make_unique<writers::TFrameExcel>(sheet::Workbook::fromFile(templatePath(env_.homeDir)));
    BeforeExportAccount();
    ScriptedMessages none;
    AccountExcelW(*fe, env_.working(), env_.msgs ? *env_.msgs : static_cast<IMessageService&>(none));
    return fe;
}

QString TAccountInvoice::exportWorkbook()
{
    if (templateMissing())
        return {};
    const QString file = !OutputFile.isEmpty()
                             ? OutputFile
                             : outputFileName(outputFolder(), edNumber, DateEdit,
                                              env_.now ? env_.now() : QDateTime::currentDateTime());
    const bool silent = env_.silentPdf && env_.silentPdf();
    // Asked before the base name or frameExcel_ changes, so a refusal leaves both as they were.
    if (!writers::mayWriteWorkbook(env_.msgs, file, silent))
        return {};
    if (env_.document)
        env_.document->setBaseName(file);
    // The earlier workbook is dropped first, so a failure in writeWorkbook cannot leave an old
    // invoice to be taken for this one.
    frameExcel_.reset();
    try {
        frameExcel_ = writeWorkbook();
        frameExcel_->XSS.save(file);
    } catch (const std::exception& e) {
        if (env_.msgs)
            env_.msgs->error(vort::failureText(e), QStringLiteral("Счет на оплату"));
        return {};
    }
    LastOutput = file;
    if (!silent && env_.shell)
        env_.shell->open(file);
    return file;
}

// Action 0 shows the preview and 2 writes a PDF; another value just loads the preview. The
// workbook is saved to a temporary file, while file supplies the name and folder. Account is
// rewritten even when there is no preview.
void TAccountInvoice::PrintAndPdf(int action)
{
    if (templateMissing())
        return;
    writers::IPreviewTarget* preview = env_.preview ? env_.preview() : nullptr;
    const QString file = outputFileName(outputFolder(), edNumber, DateEdit,
                                        env_.now ? env_.now() : QDateTime::currentDateTime());
    if (env_.document)
        env_.document->setBaseName(file);
    frameExcel_.reset();
    try {
        auto fe = writeWorkbook();
        const writers::TPreviewFile tmp;
        fe->XSS.save(tmp.path());
        if (preview) {
            preview->LoadFile(tmp.path(), file);
            if (action == 0) {
                preview->setExcelCode(3);
                preview->showModal();
            } else if (action == 2) {
                const bool silent = env_.silentPdf && env_.silentPdf();
                // A silent export passes an empty name; otherwise the PDF takes the workbook's
                // name with the pdf extension.
                const QString folder = QFileInfo(file).path();
                preview->exportPdf(folder, silent ? QString()
                                                  : QFileInfo(writers::outputPath(file, QStringLiteral("pdf"))).fileName());
            }
        }
    } catch (const std::exception& e) {
        if (env_.msgs)
            env_.msgs->error(vort::failureText(e), QStringLiteral("Счет на оплату"));
    }
}

} // namespace vort::invoice
