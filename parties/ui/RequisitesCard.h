#pragma once
#include "dbstore/PartyReader.h"
#include "parties/PartyRules.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QFormLayout;
class QLineEdit;
class QPlainTextEdit;

namespace vort::parties {

// The details card a customer or a contractor shows: the owner's own rows (names, phone,
// address...) first, then the requisites, each with the tick that puts it into the legal-data line,
// then whatever the owner adds below. The controls are children of the card in the order they
// are laid out, so that Tab walks the card from top to bottom.
class TRequisitesCard : public QWidget {
public:
    explicit TRequisitesCard(QWidget* parent = nullptr);

    QFormLayout* form() const { return form_; }
    // A row of the owner's part of the card.
    QLineEdit* addLine(const char* name, const QString& label);
    QPlainTextEdit* addMemo(const char* name, const QString& label, int height);
    // The requisites rows, once, after the owner's head rows; memos get the given height.
    void addRequisites(int memoHeight);

    // The requisites' ticks in the order of their rows.
    QList<QCheckBox*> ticks() const;
    // Every requisites field, the passport memo last.
    QList<QWidget*> fields() const;
    TLegalFields legalFields() const;
    // The stored requisites into their fields, and the fields as they are stored.
    void showRequisites(const vort::TPartyRequisites& r);
    vort::TPartyRequisites requisites() const;
    TLegalTicks legalTicks() const;

    // Points an owner's members of the same names at the card's controls.
    template <class Owner>
    void shareWith(Owner& o) const {
        o.CheckBoxINN = CheckBoxINN;
        o.CheckBoxOGRN = CheckBoxOGRN;
        o.CheckBoxBank = CheckBoxBank;
        o.CheckBoxAccount = CheckBoxAccount;
        o.CheckBoxKorAccount = CheckBoxKorAccount;
        o.CheckBoxBIK = CheckBoxBIK;
        o.CheckBoxKPP = CheckBoxKPP;
        o.CheckBoxCertificate = CheckBoxCertificate;
        o.CheckBoxPasport = CheckBoxPasport;
        o.EditINN = EditINN;
        o.EditOKPO = EditOKPO;
        o.EditBank = EditBank;
        o.EditAccount = EditAccount;
        o.EditKorAccount = EditKorAccount;
        o.EditBIK = EditBIK;
        o.EditKPP = EditKPP;
        o.EditBoss = EditBoss;
        o.EditGlavbuh = EditGlavbuh;
        o.EditCertificate = EditCertificate;
        o.MemoPasport = MemoPasport;
    }

    QCheckBox *CheckBoxINN = nullptr, *CheckBoxOGRN = nullptr, *CheckBoxBank = nullptr, *CheckBoxAccount = nullptr,
              *CheckBoxKorAccount = nullptr, *CheckBoxBIK = nullptr, *CheckBoxKPP = nullptr,
              *CheckBoxCertificate = nullptr, *CheckBoxPasport = nullptr;
    QLineEdit *EditINN = nullptr, *EditOKPO = nullptr, *EditBank = nullptr, *EditAccount = nullptr,
              *EditKorAccount = nullptr, *EditBIK = nullptr, *EditKPP = nullptr, *EditBoss = nullptr,
              *EditGlavbuh = nullptr, *EditCertificate = nullptr;
    QPlainTextEdit* MemoPasport = nullptr;

private:
    QFormLayout* form_;
};

} // namespace vort::parties
