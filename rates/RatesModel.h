#pragma once
#include "estimate/materials/MaterialsTab.h"
#include "rates/RateList.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

// The ten columns of the rates grid over a rate list or over the document's materials.
class TRatesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Mode { Rates, Materials };
    // True for a cell whose text is written in the colour of its row's background (the "пв" marker
    // of a sub-kind): it is there for editing and copying, but does not show.
    static constexpr int HiddenTextRole = Qt::UserRole + 1;
    explicit TRatesModel(QObject* parent = nullptr);

    Mode mode() const { return mode_; }
    void setRates(QVector<vort::rates::RateRow> rows, vort::rates::RatesTab tab, bool brigadeMode);
    void setMaterials(QVector<vort::materials::DocMaterialRow> rows, bool summary = false);
    // The document's materials summed up instead of listed (the layout with cost parts): rows
    // that cannot be edited and stand for no materials row. Already summed up: the summary rows
    // change in place and rows typed below them stay, with the cursor where it is.
    void setMaterialsSummary(QVector<vort::materials::DocMaterialRow> rows);
    bool materialsSummary() const { return mats_.summary(); }
    void setEditMode(bool on);
    void setMultiRow(bool on);
    void setFontSize(int pt) { fontSize_ = pt; }
    void setDarkStyle(bool on) { dark_ = on; }

    QVector<vort::rates::RateRow>& rates() { return rates_; }
    const QVector<vort::rates::RateRow>& rates() const { return rates_; }
    QVector<vort::materials::DocMaterialRow>& materials() { return mats_.rows(); }
    // The materials tab's rows (empty while a rate list is shown).
    const vort::materials::TMaterialsTabRows& materialsTab() const { return mats_; }
    const vort::rates::ColumnLayout& layout() const { return layout_; }
    // Re-read a changed row / the whole table after the rows were changed from outside.
    void rowChanged(int row);
    void reset();
    // Row tools: a row put in at `at` / taken out, with the view told.
    void insertRate(int at, const vort::rates::RateRow& r);
    void insertMaterial(int at, const vort::materials::DocMaterialRow& r);
    void removeAt(int at);
    // A row dragged in edit mode: row `from` ends at index `to`.
    void moveRate(int from, int to);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    QString rateCell(int row, int col) const;
    QString matCell(int row, int col) const;
    void setRateCell(int row, int col, const QString& text);

Q_SIGNALS:
    // A cell was edited by the user (rates in edit mode, materials always).
    void cellEdited(int row, int col, const QString& text);

private:
    Mode mode_ = Mode::Rates;
    vort::rates::RatesTab tab_ = vort::rates::RatesTab::MyPrice;
    bool brigade_ = false;
    bool editMode_ = false;
    bool multiRow_ = false;
    bool dark_ = false;
    int fontSize_ = 9;
    QVector<vort::rates::RateRow> rates_;
    vort::materials::TMaterialsTabRows mats_;
    vort::rates::ColumnLayout layout_;
};

// Section filter of a local list: all rows stay loaded, the choice only hides rows.
class TRatesFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TRatesFilterProxy(QObject* parent = nullptr);
    void setSectionFilter(const vort::rates::SectionFilter& f);
    const vort::rates::SectionFilter& sectionFilter() const { return filter_; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    vort::rates::SectionFilter filter_;
};
