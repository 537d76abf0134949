#pragma once
#include "platform/Errors.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QStringList>
#include <QVector>
#include <array>
#include <functional>

class TSqlConnection;
namespace vort {
class SqlDb;
}

// The room-scheme store: table shema of Sp/schema.db. Every row is text; a scheme is addressed
// by its name (writers) or its 1-based position (readers), kept equal to the tab order.
namespace vort::schemes {

inline constexpr int kMaxSchemes = 50;
// The limits the editors and the reader share: what an editor lets the user make is read back.
// Doors and windows per wall, walls per scheme: the editors stop there (a typo must not build
// thousands of widgets); a file asking for more is read with the surplus left out.
inline constexpr int kMaxOpenings = 30;
inline constexpr int kMaxWalls = 30;
// Device lines of a wall (the picker adds no more; a file's surplus is left out) and the count of
// one line (the "Шт" cell refuses more; a file with more is refused).
inline constexpr int kMaxDeviceLines = 200;
inline constexpr int kMaxDeviceCount = 999;

// A size as a size edit holds it: up to four integer digits, up to two decimals, never negative;
// empty counts as 0. Also the rule of a device line's mounting height.
bool isSizeText(const QString& s);
// isSizeText as a pattern, for the size edits' validators.
QString sizeTextPattern();
// A device line's count: digits only, at most kMaxDeviceCount; empty is a line not yet counted.
bool isCountText(const QString& s);

// The nine corrected totals in their stored order.
enum CorrKey { CSPola = 0, CSSten, CPmPotolok, CPmPola, COtkos, CSOkon, CSGKL, CZug, CPZug, CorrCount };
const QStringList& correctionKeys();  // "SPola" ... "PZug"

// One stored row, columns in table order.
struct TShemaRow {
    QString number, name, stena, type, width, height, otkos, sill, bblock;
    QStringList toList() const { return {number, name, stena, type, width, height, otkos, sill, bblock}; }
    static TShemaRow fromList(const QStringList& l);
    bool operator==(const TShemaRow&) const = default;
};

struct TDoor {
    QString width = QStringLiteral("0"), height = QStringLiteral("0");
    bool otkos = false, bblock = false;
};
struct TWindow {
    QString width = QStringLiteral("0"), height = QStringLiteral("0");
    bool otkos = true, sill = true, bblock = false;
};
// An electrics line of a wall: places ("1 место"), mounting height, count, device or block name,
// block number.
struct TDevice {
    QString places, height, count, name, block;
    bool operator==(const TDevice&) const = default;
};
struct TWall {
    QString length = QStringLiteral("0"), height = QStringLiteral("0");
    QVector<TDoor> doors;      // door 1 first; a wall always has its D1 row
    QVector<TWindow> windows;  // window 1 first
    QVector<TDevice> devices;
};
struct TCorrection {
    QString sign = QStringLiteral("+"), value = QStringLiteral("0");
};
struct TWallBox {
    QString a = QStringLiteral("0"), b = QStringLiteral("0");  // sides A and Б
    int comboA = 0, comboB = 0;  // 0 running metres, 1 "м2 (в т.ч.)"
    bool on = false;
};
struct TCeilBox {
    QString width = QStringLiteral("0");
    bool on = false;
};

// A scheme as the store holds it, read by key.
struct TScheme {
    int number = 0;
    QString name;
    int wallCount = 4;
    QVector<TWall> walls;  // walls 1..wallCount; a missing wall row reads as zero sizes
    std::array<TCorrection, CorrCount> corr;
    std::array<bool, 4> wallBoxRow{};  // which K rows exist
    std::array<TWallBox, 4> boxes;
    std::array<bool, 4> ceilBoxRow{};
    std::array<TCeilBox, 4> ceil;
    bool circleRow = false;
    TCeilBox circle;

    bool hasWallBoxes() const { return wallBoxRow[0] || wallBoxRow[1] || wallBoxRow[2] || wallBoxRow[3]; }
    bool hasCeilBoxes() const { return ceilBoxRow[0] || ceilBoxRow[1] || ceilBoxRow[2] || ceilBoxRow[3]; }
};

QString wallCaption(int wall);  // "Стена L3"

struct TNewScheme {
    int number = 0;
    QString name;
    int tag = 0;
};

// What a scheme-file or document read refused.
inline QString damagedText() { return QStringLiteral("Файл схем повреждён"); }
// What a read reports when it left out walls, openings or device lines beyond the editors' limits.
inline QString cappedText() {
    return QStringLiteral("В файле схем больше стен, дверей, окон или устройств, чем допускает редактор. "
                          "Лишние не загружены.");
}

class TSchemeStore {
public:
    explicit TSchemeStore(TSqlConnection& conn);
    // For tests and tools: a store over a base that is already open.
    explicit TSchemeStore(std::function<SqlDb&()> db);

    SqlDb& db();

    // Runs several writes of one user action as one transaction (nested ones join it).
    void atomically(const std::function<void()>& writes);

    // Reading.
    int count();                  // the count row's width; 0 without one
    QStringList names();          // scheme names by position
    QVector<TShemaRow> rows();    // every row in table order
    TScheme read(int number);
    TScheme read(const QString& name);
    QVector<TScheme> readAll();
    // read(name) of each name, in one pass over the store.
    QHash<QString, TScheme> readEach(const QStringList& names);

    // A new scheme at the end: count row, header, four walls with D1 and W1, nine corrections,
    // in one transaction. Tab captions give the name "Схема N" not yet taken. Throws AppError
    // "Максимальное количество схем - 50" when the store holds 50.
    TNewScheme addScheme(const QStringList& tabCaptions);
    // Deletes every row of the scheme and renumbers the ones after it, in one transaction.
    void deleteScheme(const QString& name);
    // First letter upper-cased; throws on an empty or taken name. Returns the stored name.
    QString rename(const QString& oldName, const QString& newName);
    // Wall count of a scheme (1..kMaxWalls): removes the rows of surplus walls or adds wall, D1
    // and W1 rows for the new ones, and stores the count, in one transaction.
    int setWallCount(const QString& name, int walls);

    // Wall sizes with the mirroring of the editors: in a four-wall room a length on wall 1 or 2
    // also goes to the opposite wall; a height on wall n holds for walls n..N.
    void setLength(const QString& name, int wall, const QString& text);
    void setHeight(const QString& name, int wall, const QString& text);
    // The ceiling height of the floor plan: wall 1 only.
    void setRoomHeight(const QString& name, const QString& text);
    // A door or window cell ("width", "height"); k from 1.
    void setDoorSize(const QString& name, int wall, int k, bool height, const QString& text);
    void setWindowSize(const QString& name, int wall, int k, bool height, const QString& text);
    void setDoorReveals(const QString& name, int wall, int k, bool on);
    void setWindowReveals(const QString& name, int wall, int k, bool on);
    void setWindowSill(const QString& name, int wall, int k, bool on);
    // Door and window counts (0..kMaxOpenings): rows 2 and up added or removed; row 1 stays and is
    // zeroed (with its switches) when the count goes to 0. One transaction each.
    void setDoorCount(const QString& name, int wall, int count);
    void setWindowCount(const QString& name, int wall, int count, bool switchedOn = false);
    // Balcony block of door 1 and window 1: ticking it makes both exist and turns their reveals on.
    void setBalcony(const QString& name, int wall, bool on);
    void setBalconyReveals(const QString& name, int wall, bool on);

    // Corrections, by key; a missing row is created with its defaults first.
    void setCorrection(const QString& name, int key, const QString& sign, const QString& value);
    // Wall box n (1..4) takes these values; the scheme's four box rows are made on the first input.
    void setWallBox(const QString& name, int n, const TWallBox& box, const std::array<TWallBox, 4>& all);
    void setCeilBox(const QString& name, int n, const TCeilBox& box, const std::array<TCeilBox, 4>& all);
    void setCircle(const QString& name, const TCeilBox& circle);
    // The clear buttons: every wall box off with zero sides; every ceiling box and the circle off
    // with zero widths. Rows that do not exist stay absent.
    void clearWallBoxes(const QString& name);
    void clearCeiling(const QString& name);

    // Schemes stored with some of their correction rows (older files have seven) get the missing
    // ones appended in key order with "+" and "0"; one transaction. Returns the rows added.
    int addMissingCorrections();

    // All device lines of a wall replaced, in one transaction.
    void writeDevices(const QString& name, int wall, const QVector<TDevice>& devices);

private:
    int numberOf(const QString& name);
    int wallCountOf(const QString& name);
    void insertRow(const TShemaRow& r);
    void insertWallRows(int number, const QString& name, int wall);
    void update(const QString& set, const QString& where, const QVariantList& values);
    void ensureCorrection(const QString& name, int key);
    void setOpeningCount(const QString& name, int wall, int count, bool doors);

    std::function<SqlDb&()> db_;
};

struct TCheckedRows {
    QVector<TShemaRow> rows;
    bool capped = false;  // walls, openings or device lines beyond the limits were left out
};
// Checks rows read from a scheme file or a document before they become the store: the count row,
// a header and every wall of each counted scheme, sizes and counts as the editors make them.
// Walls, doors, windows and device lines beyond the editors' limits are left out (capped); any
// other fault throws AppError(damagedText()).
TCheckedRows checkRows(const QVector<TShemaRow>& rows);
// The rows of a scheme file as they stand, unchecked (not a base, no table, missing columns:
// AppError(damagedText())). Read from a private copy; the file is not touched.
QVector<TShemaRow> readRawSchemeFile(const QString& path);
// readRawSchemeFile, then checkRows.
TCheckedRows readSchemeFile(const QString& path);
// Writes a fresh store file with these rows and renames it over target: old or new, never torn.
void writeStoreFile(const QString& target, const QVector<TShemaRow>& rows);

} // namespace vort::schemes
