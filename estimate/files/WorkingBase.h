#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

class TDocGrid;

namespace vort {
class SqlDb;
class TPartyReader;
}
class TAppSettings;

// The working base holds the open document; a document file is a copy of it. The rows and their
// order written here are the document file format.
namespace vort::docfiles {

// Positions of the header rows of table parametrs (0-based; the stored order is the format).
enum ParamIndex {
    PDateEdit = 0,
    PComboBox3,
    PComboBoxShablon,
    PNumericSmetaWord,
    PNumericSmeta,
    PEdit5,
    PEdit6,
    PEdit4,
    PZakaz,
    PObject,
    PPodryad,
    PNameWork,
    PEditProveril,  // 12: first row of the extras block
    PEditSostavil,
    PCheckBoxProveril,
    PCheckBoxSostavil,
    PEditValuta,  // 16
    PEditPrihod,
    PEditKomPrihod,
    PEditZarplata,
    PEditKomZarplata,
    PEditCheki,
    PEditProchii,
    PEditKomPro,
    PEditDostavka,
    PEditOstatok,
    PCheckBoxOstatok,
    PEditAvans,
    PEditKomAva,
    PEditPodem,
    PEditPodTonn,
    PEditPodCena,
    PEditPodEtazh,
    PComboBoxTonn,  // 33
    PEditZakupka,
    PSpinEditZakupka,
    PCheckBoxZakupkaAuto,
    PEditKomVse,
    PCheckBoxKomVse,
    PCheckBoxFooter,
    PComboBoxPodryadFooter,
    PComboBoxZakazFooter,  // 41: last row of the extras block
    PEditSmetaName,
    PEditSmeta,
    PLabel5,
    PZakazUridDan,
    PPodryadUridDan,
    PTabIndex,
    PEditPodryad,
    PSummaWord,
    PEmail,  // 50
    ParamCount
};

// The names of the header rows in their stored order.
const QStringList& paramNames();

// Document kinds (index of the kind box).
enum DocKind { KindSmeta = 0, KindAkt = 1, KindKS2 = 2, KindKS3 = 3 };
const QStringList& kindTexts();  // "СМЕТА", "АКТ", "АКТ КС-2", "АКТ КС-3"

// The header of the document: one value per row of parametrs, by position.
struct TDocParams {
    QStringList values;  // always ParamCount entries

    TDocParams();
    QString& operator[](int i) { return values[i]; }
    const QString& operator[](int i) const { return values[i]; }

    // The extras block (rows 13 to 42) as written when the extras page does not exist.
    void setExtrasDefaults();

    int kind() const;  // -1 when not a number
    QString kindText() const;
    QDate date() const;
};

// Settings that supply the title rows (43, 44) and rows 49 and 51.
struct TTitleSettings {
    QString editSmetaName = QStringLiteral("СМЕТА");
    QString editSmeta = QStringLiteral("На строительно-монтажные работы");
    QString editAktName = QStringLiteral("АКТ");
    QString editAkt = QStringLiteral("Выполненных монтажно-строительных работ");
    QString editLocal = QStringLiteral("ЛОКАЛЬНЫЙ РЕСУРСНЫЙ СМЕТНЫЙ РАСЧЕТ");
    QString editAfterLocal = QStringLiteral("(ЛОКАЛЬНАЯ РЕСУРСНАЯ СМЕТА)");
    QString editPodryad = QStringLiteral("Подрядчик");
    QString email;
};

// The title settings from the settings store (section View, Email of section Param).
TTitleSettings readTitleSettings(const TAppSettings& ini);

// Fills the rows that come from the settings and the fixed rows (43, 44, 46, 47, 49, 51); an empty
// layout becomes 0 first.
void applyTitleRows(TDocParams& p, const TTitleSettings& s);

// Columns of table smeta in the order the writer inserts them.
enum SmetaCol {
    SNumpos = 0, SEdras, SNameras, SEdizm, SKolvo, SPrice, SSumma, SIdRas, SNamePrice, SKoefBrig,
    SSection, SMachine, SMat, STotal, SIdwork, SmetaColCount
};
const QStringList& smetaColumns();

// Snapshots of the people and requisite records (written, never read back).
struct TSnapshots {
    std::optional<QStringList> customer;      // 15 values: fio .. House
    std::optional<QStringList> requisiteZak;  // 16 values: id .. note
    std::optional<QStringList> requisite;     // 16 values
    std::optional<QStringList> object;        // 5 values: object, fio, namebuild, addressbuild, note
};

// Looks the snapshots up in the people and cash bases (either may be null) through parties.
TSnapshots lookupSnapshots(vort::SqlDb* people, vort::SqlDb* cash, const vort::TPartyReader& parties,
                           const QString& customer, const QString& object, const QString& contractor);

// Everything one write puts into the working base.
struct TWorkingDoc {
    TDocParams params;
    QVector<QStringList> smeta;                 // SmetaColCount values per row, grid order
    std::optional<QVector<QStringList>> shema;  // 9 values per row; written only when set
    TSnapshots snapshots;
    bool afilesWithName = false;                // false for a document never saved
    QString afilesName, afilesTemplate;
    std::optional<QVector<QStringList>> koef;   // new-document coefficient set (14 values per row)
};

// What a read brings back.
struct TReadDoc {
    TDocParams params;
    int paramsRead = 0;  // rows read; the rest of params keep their defaults
    QVector<QStringList> smeta;  // SmetaColCount values, idwork filled from _id when empty
    QVector<QStringList> shema;
    QString mydocNote;  // "doc", "draft" or empty
    // Read with a row limit: the rowid of the last row read while more rows follow it, else 0.
    qint64 smetaMoreAfter = 0;
};

// Creates every table of the working base that is missing.
void createWorkingTables(vort::SqlDb& db);
// Adds the columns that older documents lack (smeta.idwork, materials.numpos).
void upgradeDocumentBase(vort::SqlDb& db);

// Rewrites the document tables in one transaction: a failure leaves the previous content.
void writeWorkingBase(vort::SqlDb& db, const TWorkingDoc& doc);
TReadDoc readWorkingBase(vort::SqlDb& db);
// The same with at most firstRows rows of the estimate (the first screen of a large document).
TReadDoc readWorkingBase(vort::SqlDb& db, int firstRows);
// The estimate's rows after rowid `after`, at most `limit`, as readWorkingBase gives them;
// `last` gets the rowid of the last row read.
QVector<QStringList> readSmetaRowsAfter(vort::SqlDb& db, qint64 after, int limit, qint64& last);

// Empties the tables a new document starts without (materials, koef, ks2, mydoc, cashstorage,
// Account), in one transaction.
void clearForNewDocument(vort::SqlDb& db);

// The five ks2 rows refreshed on every write.
void updateKs2(vort::SqlDb& db, const TDocParams& p);

// Grid <-> smeta rows. koefBrig holds the brigade factor per data row (may be shorter).
QVector<QStringList> gridToSmetaRows(const TDocGrid& grid, const QStringList& koefBrig);
// Fills the grid from read rows (derived columns 14 and 16 included); returns the brigade factors.
QStringList smetaRowsToGrid(const QVector<QStringList>& rows, TDocGrid& grid);
// Appends rows read later to the grid's end; returns their brigade coefficients.
QStringList appendSmetaRowsToGrid(const QVector<QStringList>& rows, TDocGrid& grid);

// Template path of the Afiles row by layout and kind.
QString afilesTemplate(const QString& homeDir, int layout, int kind);

// Journal entry of a saved estimate in mydoc.db (documents or drafts), linked by the working base's
// mydoc row. A file has one entry: the one the link names while it still lists this file (or a file
// that is gone: the document was moved), else the one that already lists this file, else a new one;
// other entries that list the file describe what the save replaces and go. Returns true when the
// journal base changed.
struct TJournalInput {
    QString docFileName;
    bool isDraft = false;
    TDocParams params;
};
bool writeJournalEntry(vort::SqlDb& working, vort::SqlDb& mydoc, const TJournalInput& in);

// Rebuilds the scheme base from the document's shema rows (atomically, as a new file).
void writeSchemaBase(const QString& schemaPath, const QVector<QStringList>& rows);
QVector<QStringList> readSchemaRows(vort::SqlDb& schemaDb);

} // namespace vort::docfiles
