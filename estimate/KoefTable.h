#pragma once
#include "estimate/DocState.h"

#include <QString>
#include <QVector>

namespace vort {
class SqlDb;
}

// The coefficient set of a document (table koef of the working base) or, for a document never
// saved, the default set of every new document (table Koef of the people base).
namespace vort::estimate {

struct TKoefPanelRow {
    qint64 rowid = 0;
    QString rows, checked, title, value, type, actionn, radio;
    QString CheckBox, SpinBox, ComboBox, EditComment, CornerButton, comment, NumOrProc;

    bool isChecked() const { return checked == QStringLiteral("-1"); }
    bool isVat() const { return title.toLower().contains(QStringLiteral("ндс")); }
};

// "Работа", "Материалы", "Общий" for the types "0", "2", "1".
QString groupCaption(const QString& type);
// "Общий" -> "1", "Материалы" -> "2", any other text -> "0".
QString typeFromCaption(const QString& caption);
QStringList groupCaptions();

// The base holding the coefficients the panel edits: the default set while the document was never saved.
SqlDb& koefDbFor(const TDocState& st, SqlDb& peopleDb, SqlDb& smetaDb);

class TKoefTable {
public:
    // defaultSet: edits change the set of new documents and do not mark the document changed.
    TKoefTable(SqlDb& db, bool defaultSet);

    // Panel order: work rows, materials rows, general rows, each in table order.
    QVector<TKoefPanelRow> panelRows();

    // Each edit returns true when the document must be marked changed.
    bool setChecked(const QString& title, bool on);
    // Refuses (AppError) a value that is not a number; stores it with the decimal comma.
    bool setValue(const QString& title, const QString& text);
    // Renames the coefficient of the row; refuses an empty title or one another row has.
    bool setTitle(qint64 rowid, const QString& newTitle);
    bool setType(const QString& title, const QString& caption);
    bool setComment(const QString& title, const QString& text);
    bool setRadio(const QString& title, int index);
    bool deleteKoef(const QString& title);

    // A drag of panel row 'from' onto row 'to' that stays within its group.
    static bool canMove(const QVector<TKoefPanelRow>& panel, int from, int to);
    // Rewrites the whole table in the shown order (rows 0, 1, ..., names numbered from 1).
    void rewriteInOrder(const QVector<TKoefPanelRow>& panel);

    // VAT mode chosen under the panel: the first VAT row of the panel gets radio = index.
    // Returns false when there is no VAT row.
    bool setVatMode(int index, bool* markChanged = nullptr);

    bool defaultSet() const { return defaultSet_; }

private:
    SqlDb& db_;
    bool defaultSet_;
};

} // namespace vort::estimate
