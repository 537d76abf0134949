/*
 * Paints a list of sketch items on a wall background. Replacing the items schedules a repaint,
 * which lays them out anew in list order: panel items run left to right on their line, while free
 * ones have fixed places chosen by name.
 */
#include "schemes/ui/ElectroSketchView.h"

#include "schemes/ui/SchemeWidgets.h"

#include <QPainter>

namespace vort::schemes::ui {

TElectroSketchView::TElectroSketchView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PL1"));
    setMinimumSize(340, 190);
}

void TElectroSketchView::setItems(QVector<TSketchItem> items)
{
    items_ = std::move(items);
    update();
}

bool TElectroSketchView::has(const QString& name) const
{
    for (const TSketchItem& i : items_)
        if (i.name == name)
            return true;
    return false;
}

void TElectroSketchView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0xF9, 0xF6, 0xEB));
    p.setPen(QPen(Qt::darkGray, 1));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // Sockets along the floor line, switches on a line of their own above them.
    int xr = 8, xs = 8;
    const int yr = height() - 40, ys = 100 - 21;
    for (const TSketchItem& it : items_) {
        if (it.panel == TSketchPanel::Free) {
            struct Place { const char* name; QRect r; };
            static const Place places[] = {{"imgConditioner", {32, 10, 48, 33}}, {"imgLight", {138, 0, 48, 48}},
                                           {"imgBra", {230, 33, 30, 30}}, {"imgLamp", {298, 0, 24, 24}}};
            // A free item whose name is not in the table draws nothing, and it does not move
            // either line along.
            for (const Place& pl : places)
                if (it.name == QLatin1String(pl.name))
                    p.drawPixmap(pl.r.topLeft(), devicePixmap(it.icon, pl.r.height()));
            continue;
        }
        // A reference, so the step at the end of the loop moves only the line this item stands on.
        int& x = it.panel == TSketchPanel::Switch ? xs : xr;
        const int y = it.panel == TSketchPanel::Switch ? ys : yr;
        const int w = int(it.pieces.size()) * 21;
        for (int j = 0; j < it.pieces.size(); ++j)
            p.drawPixmap(x + j * 21, y, devicePixmap(it.pieces[j].kind));
        if (it.pieces.size() > 1) {
            // One frame around the places.
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(x - 1, y - 1, w + 2, 23), 4, 4);
        }
        // Leaves 8 pixels between items: a block of three at x = 8 is 63 wide, so the next item on
        // that line starts at 79.
        x += w + 8;
    }
}

} // namespace vort::schemes::ui
