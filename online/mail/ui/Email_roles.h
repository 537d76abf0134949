#pragma once
#include <QBrush>
#include <QFont>
#include <QTreeWidgetItem>

namespace vort::mail {

// What a message node keeps besides its four shown columns (all in column 0).
// RoleValidity: the UIDVALIDITY the row's UID was read under; with the UID and the Message-ID it
// names the row the node stands for.
enum MessageRoles { RoleNew = Qt::UserRole + 1, RoleMessId, RoleUid, RoleFlag, RoleAttach, RoleValidity };

// New messages are bold, starred ones red.
inline void PaintMessageRow(QTreeWidgetItem* it) {
    const bool isNew = it->data(0, RoleNew).toString() == QLatin1String("1");
    const bool starred = it->data(0, RoleFlag).toString().contains(QLatin1String("Flagged"));
    for (int c = 0; c < it->columnCount(); ++c) {
        QFont f = it->font(c);
        f.setBold(isNew);
        it->setFont(c, f);
        it->setForeground(c, starred ? QBrush(Qt::red) : QBrush());
    }
}

} // namespace vort::mail
