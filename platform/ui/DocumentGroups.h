#pragma once
#include <QString>

class QCheckBox;
class QDateEdit;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QWidget;

// The parts the panels share that choose documents to make (the journal's package, the mail's
// attachments): a group per document with its tick, its number, captioned fields and its format.
namespace vort::ui {

template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QDateEdit* dateBox(QWidget* parent, const char* name);

// A document's group: the tick in the first column, then the caption "Номер" and the number.
struct TDocumentGroup {
    QGroupBox* box;
    QGridLayout* grid;
    // A further row: the caption in the middle column, the field at the right.
    void addRow(int row, const QString& caption, QWidget* field);
    // The two format buttons in a row of their own, the second "PDF"; pdf: that one chosen.
    void addFormats(int row, QRadioButton*& a, const char* aName, const QString& aText, QRadioButton*& b,
                    const char* bName, bool pdf);
};
TDocumentGroup documentGroup(QWidget* parent, QCheckBox*& tick, const char* tickName, const QString& caption,
                             QLineEdit*& number, const char* numberName);

} // namespace vort::ui
