#pragma once
#include "estimate/KoefTable.h"

#include <QWidget>

class QTableWidget;
class QTableWidgetItem;

namespace vort {
class IMessageService;
class SqlDb;
}

// The coefficient panel: compact under the document (only the tick boxes edit) or the full
// panel of the coefficient editor. Every edit goes to the coefficient table at once.
class TKoefFrame : public QWidget {
    Q_OBJECT
public:
    // defaultSet: the document was never saved, so the default set of new documents is edited.
    TKoefFrame(vort::SqlDb& db, bool defaultSet, bool editorMode, vort::IMessageService& messages,
               QWidget* parent = nullptr);

    // Builds the rows from the table (AddNewKoef). Returns false for an empty table.
    bool AddNewKoef();
    QTableWidget* grid() const { return AdvStringGrid1; }
    // The base whose set this panel edits.
    vort::SqlDb& db() const { return db_; }
    const QVector<vort::estimate::TKoefPanelRow>& rows() const { return rows_; }
    int panelHeight() const;
    // Width of the value column: 40 pixels, or more when a shown value needs it.
    int valueColumnWidth() const;
    // Moves panel row 'from' to 'to' as a drag does; false when refused (leaves its group).
    bool moveRow(int from, int to);

Q_SIGNALS:
    // The set changed: markChanged -> EnableSave; recompute -> Calculated2 and Calculated1.
    void koefChanged(bool markChanged, bool recompute);
    // A VAT row was built with this radio index (RadioGroupNDS follows the last one).
    void vatModeFound(int index);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void onItemChanged(QTableWidgetItem* item);
    void onRadio(int row, int index);
    void onDelete(int row);
    void applyWidths();

    vort::SqlDb& db_;
    vort::estimate::TKoefTable table_;
    bool editor_;
    vort::IMessageService& messages_;
    QTableWidget* AdvStringGrid1;
    QVector<vort::estimate::TKoefPanelRow> rows_;
    bool filling_ = false;
};
