// Every theme shows a check box's two states: the unticked box stands out from the window and
// the tick from the empty box, in a dialog and in a grid's tick column.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStyleOptionButton>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// The sheets come from the resources built into the binary, sorted by name, so a new theme joins
// the test without a change here.
QStringList themeFiles()
{
    return QDir(QStringLiteral(":/themes")).entryList({QStringLiteral("*.qss")}, QDir::Files, QDir::Name);
}

// Largest difference of one channel between any pixel of the rectangle and `ref`.
int maxContrast(const QImage& img, const QRect& r, QRgb ref)
{
    // Takes the strongest single channel, not a sum: a pixel of 255, 200, 240 against white gives
    // 55.
    int best = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = img.pixel(x, y);
            best = std::max({best, std::abs(qRed(p) - qRed(ref)), std::abs(qGreen(p) - qGreen(ref)),
                             std::abs(qBlue(p) - qBlue(ref))});
        }
    return best;
}

int differingPixels(const QImage& a, const QImage& b, const QRect& r)
{
    // A pixel counts once as soon as one channel differs by more than 60, so slight shading
    // differences between two pictures do not add up to a tick.
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += maxContrast(a, QRect(x, y, 1, 1), b.pixel(x, y)) > 60;
    return n;
}

// A picture of the whole widget, the rectangle of the tick box within that picture, and the colour
// of the bare surface beside it.
struct Shot {
    QImage image;
    QRect indicator;
    QRgb background;
};

template <class Button, QStyle::SubElement Indicator>
Shot button(bool checked)
{
    QWidget window;
    auto* l = new QHBoxLayout(&window);
    auto* box = new Button(QStringLiteral("Материалы заказчика"), &window);
    box->setChecked(checked);
    l->addWidget(box);
    l->addStretch(1);
    window.resize(300, 40);
    // Polishing applies the style sheet. Without it the indicator's rectangle could be measured
    // with the sizes of the unstyled button.
    window.ensurePolished();
    box->ensurePolished();
    window.show();
    // Lets the pending show and layout events run, so that positions and picture belong together.
    QCoreApplication::processEvents();
    QStyleOptionButton opt;
    // The style gives the rectangle in the button's coordinates; it is moved to the window's
    // because the picture shows the window.
    opt.initFrom(box);
    const QRect ind = box->style()->subElementRect(Indicator, &opt, box)
                          .translated(box->mapTo(&window, QPoint()));
    const QImage img = window.grab().toImage();
    // In a window 300 wide and 40 high this is the point 297, 20, in the stretch to the right of
    // the button.
    return {img, ind, img.pixel(window.width() - 3, window.height() / 2)};
}

Shot gridTick(bool checked)
{
    QStandardItemModel model(1, 1);
    auto* item = new QStandardItem;
    item->setCheckable(true);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    model.setItem(0, 0, item);
    QTableView view;
    view.setModel(&model);
    view.resize(200, 100);
    view.show();
    QCoreApplication::processEvents();
    const QRect cell = view.visualRect(model.index(0, 0)).translated(view.viewport()->mapTo(&view, QPoint()));
    const QImage img = view.grab().toImage();
    // The tick sits at the left of the cell. A row 30 high gives a strip 34 wide, but no wider
    // than the cell.
    const QRect left(cell.left(), cell.top(), std::min(cell.height() + 4, cell.width()), cell.height());
    // The point 170, 80 of the viewport lies away from the single cell at the top left.
    return {img, left, img.pixel(view.viewport()->mapTo(&view, QPoint(190 - 20, 80)))};
}

} // namespace

TEST(Themes, CheckBoxesShowBothStates)
{
    const QStringList themes = themeFiles();
    // Guards the loop below: with no themes found it would pass without looking at anything.
    ASSERT_GE(themes.size(), 8);
    for (const QString& theme : themes) {
        SCOPED_TRACE(theme.toStdString());
        QFile f(QStringLiteral(":/themes/") + theme);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The sheet applies to the whole application, so the widgets made afterwards in each shot
        // take it up.
        qApp->setStyleSheet(QString::fromUtf8(f.readAll()));
        const struct {
            const char* what;
            Shot (*shoot)(bool);
        } kinds[] = {{"check box", &button<QCheckBox, QStyle::SE_CheckBoxIndicator>},
                     {"radio button", &button<QRadioButton, QStyle::SE_RadioButtonIndicator>},
                     {"grid tick", &gridTick}};
        for (const auto& k : kinds) {
            // Both states are painted from scratch, in widgets of the same size, so their pictures
            // can be compared pixel by pixel.
            const Shot off = k.shoot(false), on = k.shoot(true);
            // The unticked box's border or fill stands out from the window around it.
            EXPECT_GE(maxContrast(off.image, off.indicator, off.background), 45) << k.what;
            EXPECT_GE(differingPixels(off.image, on.image, on.indicator), 6) << k.what;
        }
    }
    // Takes the last theme off again, since the application is shared with other tests in the
    // process.
    qApp->setStyleSheet(QString());
}
