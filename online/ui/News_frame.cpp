/*
 * Builds two widgets meant to be placed in a host window: a read-only text viewer with a receive
 * switch, and an update notice with two buttons. Neither carries out the user's choice itself:
 * they emit receiveToggled and loadClicked, and whoever creates them connects these. The host is
 * looked up at click time through window(), so both widgets work inside a QDialog and as windows
 * of their own.
 */
#include "online/ui/News_frame.h"

#include "platform/TextCodec.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace vort::online {
namespace {

QPixmap strip(int width, int height) {
    QPixmap pm(width, height);
    QPainter p(&pm);
    QLinearGradient g(0, 0, width, 0);
    g.setColorAt(0, QColor(0x1f, 0x4e, 0x79));
    g.setColorAt(1, QColor(0x5b, 0x9b, 0xd5));
    // A new QPixmap has undefined contents, so the gradient has to cover the whole rectangle
    // before the text is drawn.
    p.fillRect(pm.rect(), g);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPointSize(14);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect().adjusted(16, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Ворт-Смета"));
    return pm;
}

// A dialog host is accepted, so its exec() returns Accepted; any other top-level window is just
// closed. A widget without a parent is its own window().
void closeHost(QWidget* w) {
    if (auto* d = qobject_cast<QDialog*>(w->window()))
        d->accept();
    else
        w->window()->close();
}

} // namespace

TNews::TNews(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("News"));
    resize(640, 480);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 8);
    auto* pic = new QLabel(this);
    pic->setPixmap(strip(640, 56));
    pic->setFixedHeight(56);
    lay->addWidget(pic);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lay->addWidget(Memo1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 0, 8, 0);
    CheckBox1 = new QCheckBox(QStringLiteral("Получать информацию"), this);
    Button1 = new QPushButton(QStringLiteral("Закрыть"), this);
    bottom->addWidget(CheckBox1);
    bottom->addStretch(1);
    bottom->addWidget(Button1);
    lay->addLayout(bottom);
    connect(CheckBox1, &QCheckBox::toggled, this, &TNews::receiveToggled);
    connect(Button1, &QPushButton::clicked, this, [this] { closeHost(this); });
}

void TNews::showFile(const QString& path) {
    try {
        setText(vort::textcodec::readLegacyFile(path));
    } catch (const std::exception& e) {
        // A failed read is shown in place of the text, so the caller needs no error handling of
        // its own.
        setText(QString::fromUtf8(e.what()));
    }
}

void TNews::setText(const QString& text) {
    Memo1->setPlainText(text);
    // With the focus in the text, the arrow and page keys scroll it at once.
    Memo1->setFocus();
}

TFormUpdate::TFormUpdate(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormUpdate"));
    resize(320, 130);
    auto* lay = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* pic = new QLabel(this);
    pic->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    row->addWidget(pic);
    row->addWidget(new QLabel(QStringLiteral("Доступно обновление программы"), this), 1);
    lay->addLayout(row);
    auto* buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("Загрузить"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Отмена"), this);
    BitBtn1->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    lay->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        // Emitted before closeHost, so a directly connected slot runs to its end while the notice
        // is still open.
        Q_EMIT loadClicked();
        closeHost(this);
    });
    connect(BitBtn2, &QPushButton::clicked, this, [this] {
        // Rejecting lets a dialog's caller tell this button from the load button, which accepts.
        if (auto* d = qobject_cast<QDialog*>(window()))
            d->reject();
        else
            window()->close();
    });
}

} // namespace vort::online
