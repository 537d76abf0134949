#pragma once
#include <QObject>
#include <QString>

// The view options several units follow: the grids' font size, the kind of store the warehouse
// keeps ("Склад" or "Магазин") and whether a save proposes the customer's folder. Read from the
// settings at start-up and changed by the options dialog or the warehouse's own switch; each
// change is signalled once.
class TViewOptions : public QObject {
    Q_OBJECT
public:
    explicit TViewOptions(QObject* parent = nullptr) : QObject(parent) {}

    int tableFontSize() const { return tableFontSize_; }
    const QString& storeKind() const { return storeKind_; }
    bool suggestsDocFolder() const { return suggestDocFolder_; }  // View/CheckBoxBoss

    void setTableFontSize(int size);
    void setStoreKind(const QString& kind);
    void setSuggestDocFolder(bool on);

Q_SIGNALS:
    void tableFontSizeChanged(int size);
    void storeKindChanged(const QString& kind);
    void suggestDocFolderChanged(bool on);

private:
    int tableFontSize_ = 9;
    QString storeKind_ = QStringLiteral("Склад");
    bool suggestDocFolder_ = true;
};
