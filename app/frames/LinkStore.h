#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

namespace vort {
class SqlDb;
}

namespace vort::frames {

// A row of the user's link table ToolBar2 (people base).
struct LinkRow {
    qint64 id = 0;
    QString filename;    // full path of the linked file or program
    QString imageindex;  // "0" or empty
    QByteArray image;    // the icon as an icon file; empty when none
};

// Every row in table order.
QList<LinkRow> readLinks(SqlDb& db);
// Inserts a link; gives its _id.
qint64 addLink(SqlDb& db, const QString& path, const QByteArray& icon);
// A new icon for a link (imageindex becomes empty).
void setLinkIcon(SqlDb& db, qint64 id, const QByteArray& icon);
void deleteLink(SqlDb& db, qint64 id);

} // namespace vort::frames
