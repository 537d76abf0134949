/*
 * Refills a party box without any signal going out, and turns raw Qt events on a box or its line
 * editor into partyKeyTyped and partyLeft.
 */
#include "estimate/ui/DocumentWindow.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

void IDocumentWindow::fillPartyBox(QComboBox* b, const QStringList& items, bool keepText) {
    const QSignalBlocker block(b);
    // Read first, because clear() empties the shown text too.
    const QString text = b->currentText();
    b->clear();
    b->addItems(items);
    // addItems selects the first item of an emptied box, so the choice is dropped before the old
    // text returns.
    if (keepText) {
        b->setCurrentIndex(-1);
        b->setEditText(text);
    }
}

void IDocumentWindow::tellPartyBoxEvent(QObject* o, QEvent* e, const std::function<QComboBox*(Party)>& box) {
    for (Party p : {Party::Customer, Party::Object, Party::Contractor}) {
        QComboBox* b = box(p);
        if (o != b && o != b->lineEdit())
            continue;
        if (e->type() == QEvent::KeyPress) {
            // Keys without text, such as arrows or Shift, are not typing.
            if (!static_cast<QKeyEvent*>(e)->text().isEmpty())
                Q_EMIT partyKeyTyped(p);
        } else if (e->type() == QEvent::FocusOut) {
            const Qt::FocusReason r = static_cast<QFocusEvent*>(e)->reason();
            if (r != Qt::PopupFocusReason && r != Qt::ActiveWindowFocusReason)
                Q_EMIT partyLeft(p);
        }
        return;
    }
}
