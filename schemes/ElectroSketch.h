#pragma once
#include "schemes/SchemeStore.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

// The wall electrics editor without widgets: which pictures the wall sketch shows for its lines,
// and which cells of the device grid may be edited with what.
namespace vort::schemes {

// Columns of the device grid.
enum ElCol { ElIcon = 0, ElName = 1, ElPlaces = 2, ElHeight = 3, ElCount = 4, ElBlock = 5 };

// Picture pieces: the kind (0 socket, 1 internet, 2 TV, 3..5 switches of one to three keys) and the
// piece: a whole icon, or the left, middle or right piece of a frame of several places.
enum class TPiece { Icon, Left, Center, Right };
struct TSketchPiece {
    int kind = 0;
    TPiece piece = TPiece::Icon;
    bool operator==(const TSketchPiece&) const = default;
};
enum class TSketchPanel { Roset, Switch, Free };
struct TSketchItem {
    QString name;                 // "imgRoset2", "imgSwitch21", "imgBlock3", "imgTV", "imgLight" ...
    TSketchPanel panel = TSketchPanel::Free;
    QVector<TSketchPiece> pieces; // empty for the large devices (a picture of their own)
    int icon = -1;                // the large devices: 6 air conditioner, 7 chandelier, 8 wall lamp, 9 ceiling lamp
};

// Icon of a line's device in the catalogue; -1 for a block or an empty line.
int deviceIconOf(const QString& name);
// Kind of a block code ("Р", "И", "Т", "В1", "В2", "В3"); -1 when unknown.
int blockCodeKind(const QString& code);
// The pieces of a frame of the given kinds, left to right.
QVector<TSketchPiece> framePieces(const QVector<int>& kinds);

// Every picture of the wall, drawn from its lines: one group per kind and places value in use
// (lines with a count), a TV picture, a panel per block, the large devices once each.
QVector<TSketchItem> sketchItems(const QVector<TDevice>& lines);

// Grid rules: what may be edited, the places drop-down, the key filter ("." becomes ",").
bool deviceCellEditable(const TDevice& line, int col);
bool placesDropDown(const TDevice& line);
std::optional<QChar> deviceKey(int col, QChar ch);

} // namespace vort::schemes
