#pragma once
#include "parties/PartyRules.h"
#include "parties/ui/PartyEnv.h"

#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// What the two customer windows (the card beside the lists, and the table with a card that
// opens) ask and show alike.
namespace vort::parties {

// A name from the input box; an empty one is refused with "Пустая затея". nullopt: cancelled or
// refused.
std::optional<QString> askName(TPartyEnv& env, QWidget* parent, const QString& caption, const QString& prompt,
                               const QString& value = {});

// The name of a new customer as the lists show it ("Новый заказчик"); nullopt: cancelled or
// refused.
std::optional<QString> askNewCustomer(TPartyEnv& env, QWidget* parent);

// The current object of the list, once "Удалить объект ...?" is answered Yes ("Объект не выбран"
// when there is none). Its row is where it stood when asked.
struct TObjectToDelete {
    QString name;
    qint64 id = 0;
    int row = -1;
};
std::optional<TObjectToDelete> objectToDelete(TPartyEnv& env, QListWidget* objects);

// "Удалить заказчика и все связанные с ним объекты?" answered Yes.
bool confirmDeleteCustomer(TPartyEnv& env, const QString& name);

// "Удалить все данные в базе?" answered Yes: the customers' bases cleared, the cash book too
// when the second question is answered Yes. False when the first answer was not Yes.
bool clearCustomerBases(TPartyEnv& env, TPartyStore& store);

// The contact lines of a customer's card.
struct TContactLines {
    QLineEdit *email, *phone, *fax, *okpo, *agent;
    void show(const TCustomerCard& c) const;
    void read(TCustomerCard& c) const;
};

// The address parts ticked for the composed address.
struct TAddressBoxes {
    QCheckBox *region, *area, *city, *street, *house, *apartment;
    TAddressTicks ticks() const;
};

// The address parts of a customer's card.
struct TAddressLines {
    QLineEdit *region, *area, *city, *street, *house, *apartment;
    void show(const TCustomerCard& c) const;
    TAddressParts parts() const;
};


// The address detail and legal-data controls of a customer's card, as both windows name them.
struct TAddressDetailControls {
    QPushButton* spdAddress;
    QCheckBox *CheckBoxDetailAddress, *CheckBoxRegion, *CheckBoxArea, *CheckBoxCity, *CheckBoxStreet,
        *CheckBoxHouse, *CheckBoxApartment, *ZCheckBoxUridDan;
    QLineEdit *EditRegion, *EditArea, *EditCity, *EditStreet, *EditHouse, *EditApartment;
    QPushButton* spdUridDan;
    QPlainTextEdit* Memo1;
};

// The address parts' rows of the controls in a grid: a tick owned by owner and a line made by line,
// row by row in this order (the order the focus takes).
QGridLayout* addressRows(TAddressDetailControls& c, QWidget* owner,
                         const std::function<QLineEdit*(const char* name)>& line);

// The main window's menu takes the address and legal-data options as stored.
void applyStoredMenu(const TPartyEnv& env, const std::function<void(const QString&, bool)>& applyMenu);

} // namespace vort::parties
