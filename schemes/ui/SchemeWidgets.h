#pragma once
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QLineEdit;
class QWidget;

// Small pieces the scheme frames share: the metre edits and the device picture catalogue.
namespace vort::schemes::ui {

// A centred edit for metres with two decimals ("0,00"); "." is taken as the decimal comma.
QLineEdit* makeSizeEdit(QWidget* parent, const QString& objectName);
// What the edit holds, as the store keeps it: two decimals with the comma; empty is "0,00".
QString typedSize(const QLineEdit* e);
// Shows a stored value unless the edit already shows that number (the caret stays put while typing).
void showSize(QLineEdit* e, const QString& stored);
// Silver for 0 or less, white (or the tooltip colour for heights) otherwise.
void paintSize(QLineEdit* e, bool height = false);

// Background of a value that cannot be right for its wall (an opening larger than the wall, a
// device above the ceiling); the value is kept, the tooltip says why.
inline const QColor kMarkColor{0xFF, 0xA0, 0xA0};
// Marks (or unmarks) a size edit that way.
void markSize(QLineEdit* e, const QString& why);

// Picture catalogue, icon order fixed: 0 socket, 1 internet, 2 TV, 3..5 switches of one to three
// keys, 6 air conditioner, 7 chandelier, 8 wall lamp, 9 ceiling lamp. Drawn here, 21 x 21 by default.
QPixmap devicePixmap(int index, int size = 21);

} // namespace vort::schemes::ui
