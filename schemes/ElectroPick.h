#pragma once
#include "schemes/SchemeStore.h"

#include <QStringList>
#include <QVector>
#include <optional>

// What the device picker and the block composer put into a wall's electrics lines.
namespace vort::schemes {

inline constexpr int kMaxBlockPlaces = 5;

// "1 место" ... "5 мест"; empty outside 1..5.
QString placesText(int places);

// A picker item ("Розетка ~220В", "Одна клавиша", "Кондиционер", ...) as a new line: icon index,
// name, places, height, count; nothing for "Собрать блок" or an unknown item.
struct TDeviceDefaults {
    int icon = -1;
    TDevice line;
    bool storedAtOnce = false;  // lines made with a count are written at once
};
std::optional<TDeviceDefaults> deviceDefaults(const QString& item);

// The air conditioner, ceiling lamp, wall light and chandelier exist once per wall.
bool oncePerWall(const QString& name);

struct TAddedLine {
    int row = -1;        // the line the cursor goes to (count column)
    bool store = false;  // the wall's lines are to be written now
};
// Adds a picker item to the grid lines as the picker does: a line is appended unless the last one
// is empty; a once-per-wall device already on the wall only points at its last line. Nothing for
// an item without defaults, nor for a new line on a wall that has kMaxDeviceLines.
TAddedLine addDevice(QVector<TDevice>& lines, const QString& item);
// A new line may be made: the wall has fewer than kMaxDeviceLines, or its last line is empty.
bool canAddLine(const QVector<TDevice>& lines);

// Composer items ("Розетка ~220В", "Одна клавиша", ...) to the device names of a block, and those
// to their codes ("Р", "И", "Т", "В1", "В2", "В3").
QString composerDevice(const QString& item);
QString blockCode(const QString& device);
// Appends a composer item to the block; refused at five devices or for an unknown item.
bool addBlockDevice(QStringList& block, const QString& item);

// One more than the block number of the last line that has one; 1 without any.
int nextBlockNumber(const QVector<TDevice>& lines);
// The line of a composed block: "Блок Р-И-В1", places by device count, "0,80" with a switch else
// "0,30", count 1, its number.
TDevice blockLine(const QStringList& devices, int number);

} // namespace vort::schemes
