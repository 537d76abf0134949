#pragma once
#include "rates/Resources.h"

#include <QHash>
#include <QWidget>
#include <functional>

class QLabel;
class QTableWidget;
class QToolButton;

namespace vort {
class IMessageService;
class SqlDb;
}

// The resources of the rate selected in the rates grid, beside the grid.
class TResurse : public QWidget {
    Q_OBJECT
public:
    // The selected rates row as the frame needs it.
    struct RateRef {
        QString number, name, unit, rec;
        bool materialsTab = false;
    };

    TResurse(std::function<vort::SqlDb&()> price, vort::IMessageService& msg, QWidget* parent = nullptr);

    // ResTable of the current list and the caption of the "Расценки 2" button (for the question).
    void setTable(const QString& resTable, const QString& price2Caption);
    const QString& table() const { return table_; }
    // ReadSqlRES for the given rate (also sets LabelRes and its colour).
    void ReadSqlRES(const RateRef& rate);

    void ToolAddRowClick();
    void ToolDelRowClick();
    void ToolClearMatClick();
    void spdCloseClick();
    // A material chosen in the materials list while the frame is open.
    void addFromMaterialsList(const QString& name, const QString& edizm, const QString& cena, const QString& val);

    QTableWidget* grid() const { return grid_; }

Q_SIGNALS:
    void closed();

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void StringGridListMatEditCellDone(int row, int col);
    void fill(const QVector<vort::rates::ResourceRow>& rows);
    void keepOneRow();
    void layoutColumns();

    std::function<vort::SqlDb&()> price_;
    vort::IMessageService& msg_;
    QString table_ = QStringLiteral("resurs1");
    QString price2Caption_ = QStringLiteral("Расценки 2");
    RateRef rate_;
    // Stored norm (column 3) and price (column 4) of each shown resource by its id.
    QHash<QString, QHash<int, QString>> stored_;
    bool filling_ = false;
    QLabel* LabelRes = nullptr;
    QTableWidget* grid_ = nullptr;
};
