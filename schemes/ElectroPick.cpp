/*
 * Converts choices in the device picker and the block composer into device lines of a wall, with
 * no state kept between calls. addDevice takes a picker item through deviceDefaults, oncePerWall
 * and canAddLine and changes the caller's lines. For a block, addBlockDevice first collects device
 * names, and blockLine then turns them into one line under a number such as nextBlockNumber gives.
 * The takeoff and the sketch match the resulting names and codes as exact text.
 */
#include "schemes/ElectroPick.h"

namespace vort::schemes {

QString placesText(int places) {
    static const QStringList t{QStringLiteral("1 место"), QStringLiteral("2 места"), QStringLiteral("3 места"),
                               QStringLiteral("4 места"), QStringLiteral("5 мест")};
    return places >= 1 && places <= 5 ? t[places - 1] : QString();
}

std::optional<TDeviceDefaults> deviceDefaults(const QString& item) {
    struct Row {
        const char* item;
        int icon;
        const char *name, *places, *height, *count;
    };
    // item is the picker's caption and name is what the line stores; they differ for switches,
    // where "Две клавиши" becomes "Выключатель 2-х кл.". The icon numbers equal the positions in
    // deviceIconOf, so the two must change together.
    static const Row rows[] = {
        {"Розетка ~220В", 0, "Розетка ~220В", "1 место", "0,30", ""},
        {"Internet", 1, "Internet", "1 место", "0,30", ""},
        {"TV", 2, "TV", "1 место", "0,30", ""},
        {"Одна клавиша", 3, "Выключатель", "1 место", "0,80", ""},
        {"Две клавиши", 4, "Выключатель 2-х кл.", "1 место", "0,80", ""},
        {"Три клавиши", 5, "Выключатель 3-х кл.", "1 место", "0,80", ""},
        {"Кондиционер", 6, "Кондиционер", "", "", "1"},
        {"Потолочный светильник", 9, "Потолочный светильник", "", "", ""},
        {"Бра", 8, "Бра", "", "2,10", ""},
        {"Люстра", 7, "Люстра", "", "", "1"},
    };
    for (const Row& r : rows)
        if (item == QString::fromUtf8(r.item)) {
            TDeviceDefaults d;
            d.icon = r.icon;
            // Filled by position as places, height, count, name and block, so this depends on the
            // field order of TDevice.
            d.line = {QString::fromUtf8(r.places), QString::fromUtf8(r.height), QString::fromUtf8(r.count),
                      QString::fromUtf8(r.name), QString()};
            // True for the air conditioner and the chandelier, whose count is preset to 1; the
            // other rows leave the count empty.
            d.storedAtOnce = !d.line.count.isEmpty();
            return d;
        }
    return std::nullopt;
}

bool oncePerWall(const QString& name) {
    return name == QStringLiteral("Кондиционер") || name == QStringLiteral("Потолочный светильник") ||
           name == QStringLiteral("Бра") || name == QStringLiteral("Люстра");
}

TAddedLine addDevice(QVector<TDevice>& lines, const QString& item) {
    const auto d = deviceDefaults(item);
    if (!d)
        return {};
    if (oncePerWall(d->line.name))
        for (int r = lines.size() - 1; r >= 0; --r)
            if (lines[r].name == d->line.name) {
                // Keeps an empty line at the end if the limit allows. store stays false because no
                // device line has changed.
                if (!lines.last().name.isEmpty() && canAddLine(lines))
                    lines.append(TDevice{});
                return {r, false};
            }
    if (!canAddLine(lines))
        return {};
    // An empty last line is filled in place, so a wall at its limit can still take a device there
    // without growing.
    if (lines.isEmpty() || !lines.last().name.isEmpty())
        lines.append(TDevice{});
    lines.last() = d->line;
    return {int(lines.size()) - 1, d->storedAtOnce};
}

// The size test must come first: last() needs a non-empty list, and an empty one already passes on
// its size while the limit is above zero.
bool canAddLine(const QVector<TDevice>& lines) {
    return lines.size() < kMaxDeviceLines || lines.last().name.isEmpty();
}

QString composerDevice(const QString& item) {
    if (item == QStringLiteral("Розетка ~220В") || item == QLatin1String("Internet") || item == QLatin1String("TV"))
        return item;
    if (item == QStringLiteral("Одна клавиша"))
        return QStringLiteral("Выключатель");
    if (item == QStringLiteral("Две клавиши"))
        return QStringLiteral("Выключатель 2-х кл.");
    if (item == QStringLiteral("Три клавиши"))
        return QStringLiteral("Выключатель 3-х кл.");
    return {};
}

// ElectroCalc and blockCodeKind look for exactly these Cyrillic codes. An unknown device gives an
// empty one.
QString blockCode(const QString& device) {
    if (device == QStringLiteral("Розетка ~220В"))
        return QStringLiteral("Р");
    if (device == QLatin1String("Internet"))
        return QStringLiteral("И");
    if (device == QLatin1String("TV"))
        return QStringLiteral("Т");
    if (device == QStringLiteral("Выключатель"))
        return QStringLiteral("В1");
    if (device == QStringLiteral("Выключатель 2-х кл."))
        return QStringLiteral("В2");
    if (device == QStringLiteral("Выключатель 3-х кл."))
        return QStringLiteral("В3");
    return {};
}

bool addBlockDevice(QStringList& block, const QString& item) {
    const QString device = composerDevice(item);
    // Items that cannot be part of a block, such as "Люстра", come back empty from composerDevice;
    // a refusal leaves the block as it was.
    if (block.size() >= kMaxBlockPlaces || device.isEmpty())
        return false;
    block.append(device);
    return true;
}

int nextBlockNumber(const QVector<TDevice>& lines) {
    // If the last numbered line has block "2", the result is 3. A block text that is not a number
    // reads as 0 and gives 1.
    for (int r = lines.size() - 1; r >= 0; --r)
        if (!lines[r].block.isEmpty())
            return lines[r].block.toInt() + 1;
    return 1;
}

TDevice blockLine(const QStringList& devices, int number) {
    QStringList codes;
    for (const QString& d : devices)
        codes << blockCode(d);
    // A socket, Internet and a one-key switch give "Блок Р-И-В1". ElectroCalc and sketchItems skip
    // the first five characters, so the prefix must keep its length.
    const QString name = QStringLiteral("Блок ") + codes.join(QLatin1Char('-'));
    // The prefix has no "В" in it, so a match can only come from a switch code.
    const bool sw = name.contains(QStringLiteral("В"));
    return {placesText(int(devices.size())), sw ? QStringLiteral("0,80") : QStringLiteral("0,30"), QStringLiteral("1"),
            name, QString::number(number)};
}

} // namespace vort::schemes
