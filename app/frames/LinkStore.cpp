/*
 * Keeps the user's links in ToolBar2 through parameterised statements. Rows are addressed by _id,
 * which addLink hands back so that the caller can later change the icon or delete the row. An icon
 * travels as a blob in the image column.
 */
#include "app/frames/LinkStore.h"

#include "platform/Sql.h"

namespace vort::frames {

QList<LinkRow> readLinks(SqlDb& db) {
    QList<LinkRow> rows;
    SqlStmt st(db, QStringLiteral("SELECT _id, filename, imageindex, image FROM ToolBar2 ORDER BY _id"));
    while (st.step()) {
        LinkRow r;
        r.id = st.int64(0);
        r.filename = st.text(1);
        r.imageindex = st.text(2);
        r.image = st.isNull(3) ? QByteArray() : st.blob(3);
        rows << r;
    }
    return rows;
}

qint64 addLink(SqlDb& db, const QString& path, const QByteArray& icon) {
    SqlStmt st(db, QStringLiteral("INSERT INTO ToolBar2 (filename, image) VALUES (?, ?)"));
    st.bind(1, path);
    // A link without an icon gets NULL here, which readLinks turns back into an empty array.
    if (icon.isEmpty())
        st.bindNull(2);
    else
        st.bindBlob(2, icon);
    st.exec();
    return db.lastInsertId();
}

void setLinkIcon(SqlDb& db, qint64 id, const QByteArray& icon) {
    SqlStmt st(db, QStringLiteral("UPDATE ToolBar2 SET imageindex = '', image = ? WHERE _id = ?"));
    st.bindBlob(1, icon);
    st.bind(2, id);
    st.exec();
}

void deleteLink(SqlDb& db, qint64 id) {
    db.exec(QStringLiteral("DELETE FROM ToolBar2 WHERE _id = ?"), {QVariant(id)});
}

} // namespace vort::frames
