/*
 * Works out which pictures stand for a wall's device lines, and which cells of those lines may be
 * edited and with what characters. sketchItems goes over the lines in several passes: large
 * devices, TV, sockets with switches, Internet, then blocks; its result follows these passes
 * rather than the order of the lines. An item carries either one icon number or the frame pieces
 * made by framePieces. No state is kept between calls.
 */
#include "schemes/ElectroSketch.h"

namespace vort::schemes {

// The position is the icon number and equals the one in deviceDefaults (Люстра 7, Бра 8), so the
// order is fixed. An unlisted name gives -1.
int deviceIconOf(const QString& name)
{
    static const QStringList names = {QStringLiteral("Розетка ~220В"), QStringLiteral("Internet"), QStringLiteral("TV"),
                                      QStringLiteral("Выключатель"), QStringLiteral("Выключатель 2-х кл."),
                                      QStringLiteral("Выключатель 3-х кл."), QStringLiteral("Кондиционер"),
                                      QStringLiteral("Люстра"), QStringLiteral("Бра"),
                                      QStringLiteral("Потолочный светильник")};
    return int(names.indexOf(name));
}

// sketchItems writes the same kind numbers directly for plain lines: 0 socket, 1 Internet, 2 TV, 3
// to 5 switches by keys. Reordering the codes would break that match.
int blockCodeKind(const QString& code)
{
    static const QStringList codes = {QStringLiteral("Р"), QStringLiteral("И"), QStringLiteral("Т"),
                                      QStringLiteral("В1"), QStringLiteral("В2"), QStringLiteral("В3")};
    return int(codes.indexOf(code));
}

// A lone device gets Icon, two get Left and Right, and Center appears only from three on. An empty
// list gives no pieces.
QVector<TSketchPiece> framePieces(const QVector<int>& kinds)
{
    QVector<TSketchPiece> out;
    const int m = int(kinds.size());
    for (int j = 0; j < m; ++j)
        out.append({kinds[j], m == 1 ? TPiece::Icon : j == 0 ? TPiece::Left : j == m - 1 ? TPiece::Right : TPiece::Center});
    return out;
}

namespace {

int placesOf(const TDevice& d)
{
    // A first character that is not a digit reads as 0, which the callers take as nothing to draw.
    const int p = d.places.isEmpty() ? 0 : d.places.left(1).toInt();
    return p >= 1 && p <= 5 ? p : 0;
}

int switchKeys(const QString& name)
{
    if (name.contains(QStringLiteral("2-х кл.")))
        return 2;
    if (name.contains(QStringLiteral("3-х кл.")))
        return 3;
    return 1;
}

} // namespace

QVector<TSketchItem> sketchItems(const QVector<TDevice>& lines)
{
    QVector<TSketchItem> out;
    // Item names double as keys: a later line that would give the same picture adds nothing.
    auto has = [&out](const QString& name) {
        for (const TSketchItem& i : out)
            if (i.name == name)
                return true;
        return false;
    };
    auto group = [&](const QString& name, TSketchPanel panel, int kind, int p) {
        if (has(name))
            return;
        // A two-place socket becomes imgRoset2 with Left and Right of kind 0. The icon is -1
        // because the item is drawn from pieces.
        out.append({name, panel, framePieces(QVector<int>(p, kind)), -1});
    };
    // Large devices: in the order the editor draws them, each at most once.
    const std::pair<const char*, const char*> large[] = {{"Бра", "imgBra"},
                                                         {"Люстра", "imgLight"},
                                                         {"Кондиционер", "imgConditioner"},
                                                         {"Потолочный светильник", "imgLamp"}};
    // The table is the outer loop, so its order decides and not that of the lines. The count is
    // not looked at here.
    for (const auto& [device, img] : large)
        for (const TDevice& d : lines)
            if (d.name == QString::fromUtf8(device) && !has(QString::fromLatin1(img)))
                out.append({QString::fromLatin1(img), TSketchPanel::Free, {}, deviceIconOf(d.name)});
    for (const TDevice& d : lines)
        if (d.name == QLatin1String("TV") && d.count.toInt() > 0 && !has(QStringLiteral("imgTV")))
            out.append({QStringLiteral("imgTV"), TSketchPanel::Roset, {{2, TPiece::Icon}}, -1});
    for (const TDevice& d : lines) {
        // Blocks have a pass of their own below, and a line whose count is still empty is not
        // drawn.
        if (d.count.isEmpty() || !d.block.isEmpty())
            continue;
        const int p = placesOf(d);
        if (p == 0)
            continue;
        if (d.name == QStringLiteral("Розетка ~220В"))
            group(QStringLiteral("imgRoset%1").arg(p), TSketchPanel::Roset, 0, p);
        else if (d.name.contains(QStringLiteral("Выключатель"))) {
            // One to three keys become kinds 3 to 5: two keys in three places give imgSwitch23
            // with kind 4.
            const int k = switchKeys(d.name);
            group(QStringLiteral("imgSwitch%1%2").arg(k).arg(p), TSketchPanel::Switch, 2 + k, p);
        }
    }
    for (const TDevice& d : lines)
        if (d.name == QLatin1String("Internet") && !d.count.isEmpty() && placesOf(d) > 0)
            group(QStringLiteral("imgInternet%1").arg(placesOf(d)), TSketchPanel::Roset, 1, placesOf(d));
    for (const TDevice& d : lines) {
        if (d.block.isEmpty())
            continue;
        QVector<int> kinds;
        // Codes that blockCodeKind does not know are dropped; "Блок Р-И-В1" gives the kinds 0, 1
        // and 3.
        for (const QString& code : d.name.mid(5).split(QLatin1Char('-'), Qt::SkipEmptyParts))
            if (const int k = blockCodeKind(code); k >= 0)
                kinds << k;
        // Named by block number, so two blocks of the same devices under different numbers are
        // both drawn.
        const QString name = QStringLiteral("imgBlock") + d.block;
        if (kinds.isEmpty() || has(name))
            continue;
        out.append({name, d.name.contains(QStringLiteral("В")) ? TSketchPanel::Switch : TSketchPanel::Roset,
                    framePieces(kinds), -1});
    }
    return out;
}

namespace {

bool fixedDevice(const QString& name)
{
    return name.contains(QStringLiteral("Потолочный")) || name.contains(QStringLiteral("Кондиционер")) ||
           name.contains(QStringLiteral("Люстра"));
}

} // namespace

// TV, wall lights and blocks keep an editable height but not editable places. The count is open
// even on a line without a name.
bool deviceCellEditable(const TDevice& line, int col)
{
    switch (col) {
    case ElPlaces:
        return !line.name.isEmpty() && !fixedDevice(line.name) && line.name != QLatin1String("TV") &&
               line.name != QStringLiteral("Бра") && line.block.isEmpty();
    case ElHeight:
        return !line.name.isEmpty() && !fixedDevice(line.name);
    case ElCount:
        return true;
    default:
        return false;
    }
}

bool placesDropDown(const TDevice& line)
{
    return deviceCellEditable(line, ElPlaces);
}

std::optional<QChar> deviceKey(int col, QChar ch)
{
    if (ch == QLatin1Char('\b') || ch == QLatin1Char('\t') || ch == QLatin1Char('\r') || ch == QLatin1Char('\n'))
        return ch;
    // Comes before the comma test, so a point typed in the height column is returned as a comma,
    // while in other columns it is refused.
    if (ch == QLatin1Char('.'))
        ch = QLatin1Char(',');
    if (ch.isDigit())
        return ch;
    if (col == ElHeight && ch == QLatin1Char(','))
        return ch;
    return std::nullopt;
}

} // namespace vort::schemes
