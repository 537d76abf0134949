// Paints the program's icon at the given pixel sizes into <out>/<N>x<N>/apps/vort-8.png, so the
// menu and the file manager get a sharp picture at every size without an image in the tree.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

QImage paintIcon(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);

    // Blue tile.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2e, 0x6d, 0xa4));
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 40, 40);

    // The sheet with a folded corner.
    QPainterPath sheet;
    sheet.moveTo(56, 36);
    sheet.lineTo(160, 36);
    sheet.lineTo(204, 80);
    sheet.lineTo(204, 222);
    sheet.lineTo(56, 222);
    sheet.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    QPainterPath fold;
    fold.moveTo(160, 36);
    fold.lineTo(160, 80);
    fold.lineTo(204, 80);
    fold.closeSubpath();
    p.setBrush(QColor(0xc8, 0xd6, 0xe5));
    p.drawPath(fold);

    // The estimate's table: rows and the amount column.
    QPen line(QColor(0x7a, 0x8a, 0x99), size >= 32 ? 6 : 10);
    line.setCapStyle(Qt::FlatCap);
    p.setPen(line);
    for (int y = 104; y <= 184; y += 26)
        p.drawLine(QPointF(76, y), QPointF(184, y));
    p.drawLine(QPointF(146, 94), QPointF(146, 194));

    // The total, underlined in orange.
    QPen total(QColor(0xf5, 0x79, 0x00), size >= 32 ? 12 : 16);
    total.setCapStyle(Qt::RoundCap);
    p.setPen(total);
    p.drawLine(QPointF(120, 206), QPointF(184, 206));
    return img;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTDIR SIZE...\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = QByteArray(argv[i]).toInt();
        if (size <= 0)
            return 2;
        const QString dir = out + QStringLiteral("/%1x%1/apps").arg(size);
        if (!QDir().mkpath(dir) || !paintIcon(size).save(dir + QStringLiteral("/vort-8.png"), "PNG")) {
            std::fprintf(stderr, "cannot write the %dpx icon into %s\n", size, qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
