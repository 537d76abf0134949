/*
 * Asks, shows and reads back what the two customer windows share, keeping no state of its own:
 * each function works on the environment, widgets or card passed in. Questions go through
 * env.input and env.msg, and a cancelled or refused one ends in nullopt or false, so the caller
 * can stop there. A card's fields go into the line edits by show and contacts come back by read,
 * while the address lines and boxes yield the parts and ticks of a composed address. Names take
 * their shown form for lists and their stored form inside questions.
 */
#include "parties/ui/CustomerWindows.h"

#include "parties/PartiesSync.h"
#include "platform/Services.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>

#include <tuple>

namespace vort::parties {

std::optional<QString> askName(TPartyEnv& env, QWidget* parent, const QString& caption, const QString& prompt,
                               const QString& value) {
    const auto name = env.input.input(parent, caption, prompt, value);
    // Trimming serves the test alone: a name of blanks is refused, while " abc " is returned with
    // its spaces. A cancelled box passes through as nullopt without a warning.
    if (name && name->trimmed().isEmpty()) {
        env.msg.warning(QStringLiteral("Пустая затея"));
        return std::nullopt;
    }
    return name;
}

std::optional<QString> askNewCustomer(TPartyEnv& env, QWidget* parent) {
    const auto name = askName(env, parent, QStringLiteral("Новый заказчик"), QStringLiteral("Добавить заказчика"));
    if (!name)
        return std::nullopt;
    return partyShown(*name);
}

// The grid is returned without a parent, so the caller has to install it in a widget or layout.
QGridLayout* addressRows(TAddressDetailControls& c, QWidget* owner,
                         const std::function<QLineEdit*(const char* name)>& line) {
    auto* g = new QGridLayout;
    // Box before line, row after row: Qt's default focus chain follows creation order, so
    // reordering these calls changes the Tab order.
    auto row = [&](int r, const char* boxName, const QString& text, const char* lineName) {
        auto* box = named(new QCheckBox(text, owner), boxName);
        auto* e = line(lineName);
        g->addWidget(box, r, 0);
        g->addWidget(e, r, 1);
        return std::pair{box, e};
    };
    std::tie(c.CheckBoxRegion, c.EditRegion) = row(0, "CheckBoxRegion", QStringLiteral("Область"), "EditRegion");
    std::tie(c.CheckBoxArea, c.EditArea) = row(1, "CheckBoxArea", QStringLiteral("Район"), "EditArea");
    std::tie(c.CheckBoxCity, c.EditCity) = row(2, "CheckBoxCity", QStringLiteral("Город"), "EditCity");
    std::tie(c.CheckBoxStreet, c.EditStreet) = row(3, "CheckBoxStreet", QStringLiteral("Улица"), "EditStreet");
    std::tie(c.CheckBoxHouse, c.EditHouse) = row(4, "CheckBoxHouse", QStringLiteral("Номер дома"), "EditHouse");
    std::tie(c.CheckBoxApartment, c.EditApartment) =
        row(5, "CheckBoxApartment", QStringLiteral("Номер квартиры"), "EditApartment");
    return g;
}

std::optional<TObjectToDelete> objectToDelete(TPartyEnv& env, QListWidget* objects) {
    const QListWidgetItem* it = objects->currentItem();
    if (!it) {
        env.msg.warning(QStringLiteral("Объект не выбран"));
        return std::nullopt;
    }
    // The item is not used past the question: the list may change meanwhile.
    TObjectToDelete o{it->text(), it->data(Qt::UserRole).toLongLong(), objects->row(it)};
    if (env.msg.ask(QStringLiteral("Удаление"),
                    QStringLiteral("Удалить объект \"") + partyStored(o.name) + QStringLiteral("\"?")) != Answer::Yes)
        return std::nullopt;
    return o;
}

bool confirmDeleteCustomer(TPartyEnv& env, const QString& name) {
    return env.msg.ask(partyStored(name), QStringLiteral("Удалить заказчика и все связанные с ним объекты?")) ==
           Answer::Yes;
}

bool clearCustomerBases(TPartyEnv& env, TPartyStore& store) {
    if (env.msg.ask(QStringLiteral("Удаление"), QStringLiteral("Удалить все данные в базе?")) != Answer::Yes)
        return false;
    // Asked before anything is cleared, so both answers are known when the store is called.
    // Anything but Yes spares the cash book and still clears the customers.
    const bool cashBook =
        env.msg.ask(QStringLiteral("Удаление"), QStringLiteral("Удалить кассовую книгу?")) == Answer::Yes;
    try {
        store.clearCustomers(cashBook);
    } catch (const std::exception& e) {
        // The failure is shown here and the result stays true: it tells that the user agreed, not
        // that the bases were emptied.
        reportError(env.msg, e);
    }
    return true;
}

void TContactLines::show(const TCustomerCard& c) const {
    email->setText(c.email);
    phone->setText(c.phone);
    fax->setText(c.fax);
    okpo->setText(c.okpo);
    agent->setText(c.agent);
}

void TContactLines::read(TCustomerCard& c) const {
    c.email = email->text();
    c.phone = phone->text();
    c.fax = fax->text();
    c.okpo = okpo->text();
    c.agent = agent->text();
}

TAddressTicks TAddressBoxes::ticks() const {
    TAddressTicks t;
    t.region = region->isChecked();
    t.area = area->isChecked();
    t.city = city->isChecked();
    t.street = street->isChecked();
    t.house = house->isChecked();
    t.apartment = apartment->isChecked();
    return t;
}

void TAddressLines::show(const TCustomerCard& c) const {
    region->setText(c.region);
    city->setText(c.city);
    area->setText(c.area);
    street->setText(c.street);
    house->setText(c.house);
    apartment->setText(c.numroom);
}

TAddressParts TAddressLines::parts() const {
    // The values are matched by position, with area before city, unlike the order in show. The
    // text goes out as typed, untrimmed.
    return {region->text(), area->text(), city->text(), street->text(), house->text(), apartment->text()};
}

void applyStoredMenu(const TPartyEnv& env, const std::function<void(const QString&, bool)>& applyMenu) {
    if (!applyMenu)
        return;
    // Each key serves twice: the option is stored under it, and the wiring finds the menu item by
    // the same object name.
    for (const char* key : {"CheckBoxDetailAddress", "ZCheckBoxUridDan", "CheckBoxRegion", "CheckBoxCity",
                            "CheckBoxArea", "CheckBoxStreet", "CheckBoxHouse", "CheckBoxApartment"})
        applyMenu(QString::fromLatin1(key), env.readView(QString::fromLatin1(key)));
}

} // namespace vort::parties
