/*
 * Shows stored links as tool buttons and opens a link's file when its button is clicked. A button
 * carries its row's _id in the property "tag" and its path in "caption", so lookups and clicks
 * need no separate table. The bar exists only while it has buttons: ensureBar makes it before the
 * first one and removeButton frees it with the last. Nothing here writes to the database, so
 * callers change ToolBar2 themselves.
 */
#include "app/frames/LinkToolbar.h"

#include "dbstore/SettingKeys.h"
#include "app/frames/LinkStore.h"
#include "platform/Services.h"

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QPixmap>
#include <QRegularExpression>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

TLinkToolbar::TLinkToolbar(QMainWindow* mainWindow, vort::IShellService& shell)
    : QObject(mainWindow), mw_(mainWindow), shell_(shell) {}

QIcon TLinkToolbar::defaultIcon() { return QApplication::style()->standardIcon(QStyle::SP_FileLinkIcon); }

QIcon TLinkToolbar::iconFromBlob(const QByteArray& blob) {
    QPixmap pm;
    // A blob that Qt cannot decode is treated like an empty one, so the button still has a visible
    // image.
    if (blob.isEmpty() || !pm.loadFromData(blob))
        return defaultIcon();
    return QIcon(pm);
}

void TLinkToolbar::ensureBar(bool breakBefore) {
    if (bar_)
        return;
    bar_ = new QToolBar(mw_);
    bar_->setObjectName(QStringLiteral("ToolBarLink"));
    bar_->setWindowTitle(QStringLiteral("Ссылки"));
    bar_->setIconSize(QSize(24, 24));
    if (breakBefore)
        mw_->addToolBarBreak(Qt::TopToolBarArea);
    mw_->addToolBar(Qt::TopToolBarArea, bar_);
}

void TLinkToolbar::ReadSQlToolBarLink(vort::SqlDb& peopleBase, const TAppSettings& ini) {
    const QList<vort::frames::LinkRow> rows = vort::frames::readLinks(peopleBase);
    if (rows.isEmpty())
        return;
    ensureBar(ini.get(setting::linkBarOwnRow));
    for (const vort::frames::LinkRow& r : rows)
        addLinkButton(r.id, r.filename, iconFromBlob(r.image));
}

QToolButton* TLinkToolbar::addLinkButton(qint64 id, const QString& path, const QIcon& icon) {
    // The argument matters only when no bar exists yet; one made by ReadSQlToolBarLink keeps the
    // break it was given there.
    ensureBar(true);
    auto* b = new QToolButton(bar_);
    // The counter only grows, so a name is not reused after a removal. buttons() finds the buttons
    // by this prefix.
    b->setObjectName(QStringLiteral("ToolButtonLink") + QString::number(++counter_));
    b->setProperty("tag", id);
    b->setProperty("caption", path);
    b->setToolTip(QFileInfo(path).fileName());
    b->setIcon(icon.isNull() ? defaultIcon() : icon);
    b->setAutoRaise(true);
    b->setFixedWidth(29);
    connect(b, &QToolButton::clicked, this, &TLinkToolbar::ButtonToolBar2Click);
    bar_->addWidget(b);
    return b;
}

QList<QToolButton*> TLinkToolbar::buttons() const {
    return bar_ ? bar_->findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^ToolButtonLink")))
                : QList<QToolButton*>();
}

QToolButton* TLinkToolbar::buttonFor(qint64 id) const {
    for (QToolButton* b : buttons()) {
        if (b->property("tag").toLongLong() == id)
            return b;
    }
    return nullptr;
}

void TLinkToolbar::setButtonIcon(qint64 id, const QIcon& icon) {
    if (QToolButton* b = buttonFor(id))
        b->setIcon(icon);
}

void TLinkToolbar::removeButton(qint64 id) {
    if (QToolButton* b = buttonFor(id))
        delete b;
    // Counted after the delete, which takes the child out of the bar at once; deleteLater would
    // leave it in the count.
    if (bar_ && buttons().isEmpty()) {
        mw_->removeToolBarBreak(bar_);
        mw_->removeToolBar(bar_);
        delete bar_;
        bar_ = nullptr;
    }
}

void TLinkToolbar::ButtonToolBar2Click() {
    auto* b = qobject_cast<QToolButton*>(sender());
    if (!b)
        return;
    const QString path = b->property("caption").toString();
    if (QFileInfo::exists(path))
        shell_.open(path);
}
