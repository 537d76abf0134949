#include "schemes/ui/SchemeWidgets.h"

#include "platform/NumText.h"
#include "schemes/SchemeStore.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QToolTip>

namespace vort::schemes::ui {

namespace {

// The store's own rule for sizes: what the edit takes, the reader takes back. One validator
// serves every size edit (a window holds hundreds of them); the application owns it.
QValidator* sizeValidator() {
    static QPointer<QValidator> v;
    if (!v)
        v = new QRegularExpressionValidator(QRegularExpression(sizeTextPattern()), QCoreApplication::instance());
    return v;
}

// A background set only when it changes: each new palette makes the edit lay out its text again.
void setBase(QLineEdit* e, const QColor& c) {
    if (e->testAttribute(Qt::WA_SetPalette) && e->palette().color(QPalette::Base) == c)
        return;
    QPalette p = e->palette();
    p.setColor(QPalette::Base, c);
    e->setPalette(p);
}

} // namespace

QLineEdit* makeSizeEdit(QWidget* parent, const QString& objectName) {
    auto* e = new QLineEdit(QStringLiteral("0,00"), parent);
    e->setObjectName(objectName);
    e->setAlignment(Qt::AlignCenter);
    e->setMaximumWidth(60);
    e->setValidator(sizeValidator());
    paintSize(e);
    return e;
}

QString typedSize(const QLineEdit* e) { return numtext::fmt(numtext::toNum(e->text(), 0.0L), 2); }

void showSize(QLineEdit* e, const QString& stored) {
    const long double v = numtext::toNum(stored, 0.0L);
    const auto cur = numtext::parse(e->text());
    if (!(cur && numtext::roundTo(*cur, 2) == numtext::roundTo(v, 2) && e->hasFocus())) {
        const QString t = numtext::fmt(v, 2);
        if (t != e->text())
            e->setText(t);
    }
}

void paintSize(QLineEdit* e, bool height) {
    const bool positive = numtext::toNum(e->text(), 0.0L) > 0;
    setBase(e, !positive ? QColor(0xC0, 0xC0, 0xC0)
               : height  ? QToolTip::palette().color(QPalette::ToolTipBase)
                         : QColor(Qt::white));
}

void markSize(QLineEdit* e, const QString& why) {
    if (why.isEmpty()) {
        e->setToolTip(QString());
        return;
    }
    QPalette p = e->palette();
    p.setColor(QPalette::Base, kMarkColor);
    e->setPalette(p);
    e->setToolTip(why);
}

QPixmap devicePixmap(int index, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 21.0, size / 21.0);
    const QPen ink(QColor(0x30, 0x30, 0x30), 1.2);
    p.setPen(ink);
    p.setBrush(Qt::white);
    auto plate = [&] { p.drawRoundedRect(QRectF(1.5, 1.5, 18, 18), 3, 3); };
    switch (index) {
    case 0:  // socket: two pins
        plate();
        p.drawEllipse(QRectF(4.5, 4.5, 12, 12));
        p.setBrush(ink.color());
        p.drawEllipse(QRectF(7, 9.5, 2, 2));
        p.drawEllipse(QRectF(12, 9.5, 2, 2));
        break;
    case 1:  // internet: a jack
        plate();
        p.drawRect(QRectF(6, 6, 9, 8));
        p.drawRect(QRectF(8.5, 14, 4, 2));
        break;
    case 2:  // TV: a coaxial ring
        plate();
        p.drawEllipse(QRectF(6, 6, 9, 9));
        p.setBrush(ink.color());
        p.drawEllipse(QRectF(9.5, 9.5, 2, 2));
        break;
    case 3:
    case 4:
    case 5: {  // switches: one to three keys
        plate();
        const int keys = index - 2;
        const qreal w = 14.0 / keys;
        for (int k = 0; k < keys; ++k)
            p.drawRect(QRectF(3.5 + k * w, 4, w - 1, 13));
        break;
    }
    case 6:  // air conditioner: a long body with vents
        p.drawRoundedRect(QRectF(1, 6, 19, 9), 2, 2);
        p.drawLine(QPointF(4, 12.5), QPointF(17, 12.5));
        break;
    case 7: {  // chandelier: arms with three shades
        p.drawLine(QPointF(10.5, 1), QPointF(10.5, 8));
        p.drawLine(QPointF(3, 10), QPointF(18, 10));
        p.setBrush(QColor(0xFF, 0xE0, 0x80));
        for (qreal x : {1.5, 8.5, 15.5})
            p.drawEllipse(QRectF(x, 11, 4, 6));
        break;
    }
    case 8:  // wall lamp: a bracket and a shade
        p.drawLine(QPointF(2, 4), QPointF(2, 17));
        p.drawLine(QPointF(2, 10), QPointF(9, 10));
        p.setBrush(QColor(0xFF, 0xE0, 0x80));
        p.drawPolygon(QPolygonF({QPointF(8, 5), QPointF(18, 5), QPointF(16, 14), QPointF(10, 14)}));
        break;
    case 9:  // ceiling lamp: a disc with rays
        p.setBrush(QColor(0xFF, 0xE0, 0x80));
        p.drawEllipse(QRectF(5, 3, 11, 11));
        for (qreal x : {4.0, 10.5, 17.0})
            p.drawLine(QPointF(10.5, 16), QPointF(x, 20));
        break;
    default:
        break;
    }
    return pm;
}

} // namespace vort::schemes::ui
