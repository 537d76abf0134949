/*
 * Builds the groups in which documents are chosen, each a box with a three-column grid: tick,
 * caption, field. documentGroup fills row 0 and returns the box and grid, to which addRow and
 * addFormats add the later rows; the caller gets the tick, number and format widgets through
 * reference parameters.
 */
#include "platform/ui/DocumentGroups.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace vort::ui {

QDateEdit* dateBox(QWidget* parent, const char* name) {
    auto* d = named(new QDateEdit(parent), name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return d;
}

void TDocumentGroup::addRow(int row, const QString& caption, QWidget* field) {
    grid->addWidget(new QLabel(caption, box), row, 1);
    // The grid makes box the parent of the field, so the field is freed with the group.
    grid->addWidget(field, row, 2);
}

void TDocumentGroup::addFormats(int row, QRadioButton*& a, const char* aName, const QString& aText, QRadioButton*& b,
                                const char* bName, bool pdf) {
    auto* h = new QHBoxLayout;
    // Radio buttons with one parent exclude each other by default; a button group per row keeps
    // several format rows in one box independent.
    auto* group = new QButtonGroup(box);
    a = named(new QRadioButton(aText, box), aName);
    b = named(new QRadioButton(QStringLiteral("PDF"), box), bName);
    group->addButton(a);
    group->addButton(b);
    (pdf ? b : a)->setChecked(true);
    h->addWidget(a);
    h->addWidget(b);
    h->addStretch(1);
    grid->addLayout(h, row, 2);
}

TDocumentGroup documentGroup(QWidget* parent, QCheckBox*& tick, const char* tickName, const QString& caption,
                             QLineEdit*& number, const char* numberName) {
    auto* box = new QGroupBox(parent);
    auto* grid = new QGridLayout(box);
    tick = named(new QCheckBox(caption, box), tickName);
    number = named(new QLineEdit(box), numberName);
    grid->addWidget(tick, 0, 0);
    TDocumentGroup g{box, grid};
    g.addRow(0, QStringLiteral("Номер"), number);
    return g;
}

} // namespace vort::ui
