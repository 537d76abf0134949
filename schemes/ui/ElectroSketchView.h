#pragma once
#include "schemes/ElectroSketch.h"

#include <QVector>
#include <QWidget>

namespace vort::schemes::ui {

// The wall sketch: the pictures the lines call for, sockets and switches on their two lines, the
// large devices where they hang.
class TElectroSketchView : public QWidget {
public:
    explicit TElectroSketchView(QWidget* parent = nullptr);
    void setItems(QVector<TSketchItem> items);
    const QVector<TSketchItem>& items() const { return items_; }
    bool has(const QString& name) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVector<TSketchItem> items_;
};

} // namespace vort::schemes::ui
