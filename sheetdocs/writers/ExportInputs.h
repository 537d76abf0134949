#pragma once
#include "estimate/DocKind.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <optional>

class TDocGrid;
struct TDocState;
class TAppSettings;
struct TTextKey;

namespace vort {
class SqlDb;
class TPartyReader;
}

// What the estimate and act writer reads besides the workbook: the document rows, the main
// window's header controls, the extras page, the settings and the bases. Plain values, so that a
// test can build a whole document in code.
namespace vort::writers {

// One row of table smeta as the writer uses it (texts as stored, decimal comma).
struct TSmetaRow {
    QString edras, nameras, edizm, kolvo, price, summa, mat, idRas, NamePrice;
    QString numpos, section;  // row number and row-kind marker ("br", "ir", "bp", "ip" or empty)
};

// Rows of the working base's smeta table in stored order.
QVector<TSmetaRow> readSmetaRows(vort::SqlDb& working);
// The same rows taken straight from the grid (data rows from row 2).
QVector<TSmetaRow> smetaRowsFromGrid(const TDocGrid& grid);

// One row of table materials.
struct TMaterialRow {
    QString namemat, edizm, kolvo, price, summa, note;
    bool isCustomers() const { return note == QStringLiteral("z"); }
};
// Every material in the order of the materials tab (its positions, then rows not yet placed).
QVector<TMaterialRow> readMaterials(vort::SqlDb& working);

// One ticked row of table koef, as the sheet needs it.
struct TSheetKoefRow {
    QString title, value, type, actionn, NumOrProc, radio;
};
// Ticked rows of one type and action, in stored order (a base without the table has none).
QVector<TSheetKoefRow> readKoef(vort::SqlDb& koefDb, const QString& type, const QString& action);
bool anyKoefChecked(vort::SqlDb& koefDb);

// The extras page (Form2) as the sheet reads it.
struct TExtras {
    QString EditPrihod, EditKomPrihod;
    QString EditZarplata, EditKomZarplata;
    QString EditCheki;
    QString EditProchii, EditKomPro;
    QString EditDostavka, deliveryComment;
    QString EditOstatok;
    bool CheckBoxOstatok = false;
    QString EditAvans, EditKomAva;
    QString EditPodem, EditPodTonn, EditPodCena, EditPodEtazh;
    QString ComboBoxTonn = QStringLiteral("Тонн");
    QString EditZakupka;
    QString SpinEditZakupka = QStringLiteral("5");
    bool CheckBoxCheckBoxZakupkaAuto = false;
    bool CheckBoxKomVse = false;
    QString EditKomVse;
    bool CheckBoxProveril = false;
    QString EditProveril;
    bool CheckBoxSostavil = false;
    QString EditSostavil;
    bool CheckBoxFooter = false;
    QString ComboBoxPodryadFooter = QStringLiteral("[Подрядчик]");
    QString ComboBoxZakazFooter = QStringLiteral("[Заказчик]");
};

// Settings the writer reads: the template headings (section View) and the sign-off and footer
// choices used when the extras page was never made (section Param).
struct TSheetSettings {
    QString EditSmetaName = QStringLiteral("СМЕТА");
    QString EditSmeta = QStringLiteral("На строительно-монтажные работы");
    QString EditAktName = QStringLiteral("АКТ");
    QString EditAkt = QStringLiteral("Выполненных монтажно-строительных работ");
    QString EditLocal = QStringLiteral("ЛОКАЛЬНЫЙ РЕСУРСНЫЙ СМЕТНЫЙ РАСЧЕТ");
    QString EditAfterLocal = QStringLiteral("(ЛОКАЛЬНАЯ РЕСУРСНАЯ СМЕТА)");
    QString EditPodryad = QStringLiteral("Подрядчик");

    bool CheckBoxFooter = false;
    QString ComboBoxPodryadFooter, ComboBoxZakazFooter;
    bool CheckBoxSost = false;
    QString EditSostavil;
    bool CheckBoxProveril = false;
    QString EditProveril;
};
TSheetSettings readSheetSettings(const TAppSettings& ini);
// The seven heading keys, in dialog order.
const std::array<const TTextKey*, 7>& headingKeys();

// Header controls of the main window at the time of the export.
struct TExportHeader {
    DocKind kind = DocKind::Estimate;
    QString kindText = QStringLiteral("СМЕТА");
    DocLayout layout = DocLayout::Standard;
    QString NumericSmeta, NumericSmetaWord;
    QDate DateEdit = QDate::currentDate();
    QString EditNameWork;
    QString ComboBoxZakaz, ComboBoxObject, ComboBoxPodryad;
    long double materialsTotal = 0;   // materials total as shown
    long double worksTotal = 0;   // work total as shown
    long double MatBase = 0; // materials before their coefficients (M)
    long double documentTotal = 0;   // document total as shown
    long double SummaNDS = 0; // VAT amount of the last total
    QString SummaWord;       // the total in words
    QString documentTotalLabel = QStringLiteral("Сметная стоимость");
    bool ZCheckBoxUridDan = false;
    bool MPCheckBoxUridDan = false;

    // Kind, layout and figures from the document state (names and numbers stay as given).
    void takeFrom(const TDocState& st);
};

// "№ [word-]number  от  date" of the sheet head.
QString numberText(const TExportHeader& h);
// Month 1..12 in the genitive as a Russian date writes it, lower case ("декабря"); empty otherwise.
QString monthGenitive(int month);

// Party records the sheet prints. All lookups bind their values.
struct TCustomerRecord {
    QString id, note, phone, email, Agent;
};
struct TRequisite {
    QString note, boss;
};
struct TExportSources;
// The customer of that name (display form), through the sources' party reader.
std::optional<TCustomerRecord> findCustomer(const TExportSources& src, const QString& name);
// Contractor id by its short name (display form).
std::optional<QString> findContractorId(const TExportSources& src, const QString& shortName);
std::optional<TRequisite> findRequisite(const TExportSources& src, const QString& contractorId);
std::optional<TRequisite> findRequisiteZak(const TExportSources& src, const QString& customerId);

// Resource rows of a rate: the table name must be one of the resource tables.
struct TResourceRow {
    QString name, edizm, norma, cena;
};
bool isResourceTable(const QString& name);
QVector<TResourceRow> readResources(vort::SqlDb* price, const QString& table, const QString& idRas);

// Everything the writer reads, in one place.
struct TExportSources {
    QVector<TSmetaRow> rows;
    TExportHeader header;
    TSheetSettings settings;
    std::optional<TExtras> extras;  // the extras page, when it exists
    vort::SqlDb* working = nullptr;  // materials
    vort::SqlDb* koef = nullptr;     // the current coefficient set
    vort::SqlDb* price = nullptr;    // resource tables
    vort::SqlDb* people = nullptr;
    vort::SqlDb* cash = nullptr;
    // Reads the parties from people and cash; without it no party is printed.
    const vort::TPartyReader* parties = nullptr;
};

// The sources as the output commands take them: document rows, materials and coefficients from
// the working base (just written from the window), resources from the price base, parties from
// the people and cash bases. koefDb is the base the coefficient query works on.
TExportSources sourcesFromBases(vort::SqlDb& working, vort::SqlDb& koefDb, vort::SqlDb* price,
                                vort::SqlDb* people, vort::SqlDb* cash, const vort::TPartyReader* parties,
                                const TExportHeader& header,
                                const TSheetSettings& settings, std::optional<TExtras> extras);

} // namespace vort::writers
