#pragma once
#include "parties/ui/PartyEnv.h"

#include <QObject>
#include <functional>

class QComboBox;

// The document window's customer, object and contractor boxes: typing narrows the objects,
// choosing a customer or an object sets the other, leaving a box adds a new customer or object to
// both bases, a new contractor opens the contractor directory; every change proposes the next
// number and a key typed into a box or the number marks a saved document changed.
class TPartyFields : public QObject {
    Q_OBJECT
public:
    struct THooks {
        std::function<bool()> isNewDocument;    // the first tab reads "Новый документ"/"Новый черновик"
        std::function<void()> EnableSave;
        std::function<void()> proposeNumber;    // GetLastNumDoc with its flag set
        std::function<void()> focusPages;       // PageControl1 takes the focus
        // The KS-2 act page's boxes, when that page exists (every hook may be empty).
        std::function<QComboBox*()> ks2Zakaz, ks2Object, ks2Podryad;
        std::function<void()> ks2ZakazSelect, ks2PodryadSelect;
        // Opens the contractor directory offering the typed name; returns its legal-data switch.
        std::function<bool(const QString&)> openContractorDirectory;
        std::function<void(bool)> setContractorLegalData;  // MPCheckBoxUridDan
    };

    TPartyFields(vort::parties::TPartyEnv& env, THooks hooks, QObject* parent = nullptr);
    THooks& hooks() { return h_; }

    void ComboBoxZakazChange();
    void ComboBoxZakazSelect(int index);
    void ComboBoxZakazExit();
    void ComboBoxZakazKeyPress();
    void ComboBoxObjectSelect(int index);
    void ComboBoxObjectExit();
    void ComboBoxPodryadChange();
    void ComboBoxPodryadExit();
    void spdClearZakazClick();

private:
    void markChanged();
    void proposeNumber();
    void fillObjects(const QStringList& objects);

    vort::parties::TPartyEnv& env_;
    vort::parties::TPartyStore store_;
    THooks h_;
    bool inDirectory_ = false;
};
