/*
 * Adds to the rates panel the buttons and operations for a rate list kept on a MySQL server, in a
 * table named after the account key. Connecting runs from ToolServerRasClick through openServer;
 * an empty server list is first filled from a local one if the user agrees, and then the panel
 * switches to the server tab. The panel gets this object as its server list, for reading, writing,
 * deleting and clearing. The connection is shared by these operations, and the checked state of
 * the server button is meant to follow it. Click handlers report an AppError themselves, while
 * write and deleteRate pass it to their caller.
 */
#include "rates/ui/ServerRates_frame.h"
#include "platform/ui/FlowLayout.h"

#include "rates/RateKinds.h"
#include "rates/ui/RatesPanel_frame.h"
#include "platform/Services.h"
#include "platform/Sql.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace vort::rates::server {

namespace {

const QString kConnectHint = QStringLiteral("Подключиться к серверу Ворт");
const QString kDisconnectHint = QStringLiteral("Отключиться от сервера");

// Any table other than price2 is named as the user's own list, so a third local table would need
// its own case here.
QString listName(const QString& table) {
    return table == QStringLiteral("price2") ? QStringLiteral("Расценки 2") : QStringLiteral("Мои расценки");
}

QToolButton* tool(const QString& text, const QString& name, bool checkable) {
    auto* b = new QToolButton;
    b->setText(text);
    b->setObjectName(name);
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    return b;
}

} // namespace

// The panel is the QObject parent, so it owns this object and deletes it with itself.
TServerRatesTools::TServerRatesTools(TRatesPanel& panel, TServerRatesEnv env)
    : QObject(&panel), panel_(panel), env_(std::move(env)) {
    ToolServerRas = tool(QStringLiteral("Сервер"), QStringLiteral("ToolServerRas"), true);
    ToolServerRas->setToolTip(kConnectHint);
    ToolCopyRas = tool(QStringLiteral("Копировать"), QStringLiteral("ToolCopyRas"), false);
    ToolCopyRas->setToolTip(QStringLiteral("Копировать текущие расценки в ..."));
    ToolServerSettings = tool(QStringLiteral("Настройки сервера"), QStringLiteral("ToolServerSettings"), false);
    ToolServerSettings->setToolTip(QStringLiteral("Адрес, пользователь и пароль сервера расценок"));
    if (auto* lay = dynamic_cast<vort::ui::FlowLayout*>(panel_.listToolBar()->layout())) {
        lay->addWidget(ToolCopyRas);
        lay->addWidget(ToolServerRas);
        lay->addWidget(ToolServerSettings);
    }
    connect(ToolServerRas, &QToolButton::clicked, this, &TServerRatesTools::ToolServerRasClick);
    connect(ToolCopyRas, &QToolButton::clicked, this, &TServerRatesTools::ToolCopyRasClick);
    connect(ToolServerSettings, &QToolButton::clicked, this, &TServerRatesTools::ToolServerSettingsClick);
    panel_.setServerList(this);
    // Sets the buttons for the key as it is now, before the first click.
    refreshAvailability();
}

// Made as the panel's child: it goes with the panel, which must not be touched then.
TServerRatesTools::~TServerRatesTools() = default;

// Asked for afresh on each call, so a changed key counts at once. Without the accountKey function
// the key is empty and the server list is unavailable.
QString TServerRatesTools::key() const { return env_.accountKey ? env_.accountKey().trimmed() : QString(); }

// Tests the key alone, by whether a table name can be made from it; it says nothing about the
// network or the connection.
bool TServerRatesTools::available() const { return !mysql::tableNameOf(key()).isEmpty(); }

bool TServerRatesTools::connected() const { return env_.connection && env_.connection->isOpen(); }

QString TServerRatesTools::currentValuta() const { return panel_.state().ValutaColumn; }

// Reads the key and the edit mode at the moment of the call, so a change in either shows on the
// buttons after the next call.
void TServerRatesTools::refreshAvailability() {
    const bool ok = available();
    ToolServerRas->setEnabled(ok);
    // Stays empty for a usable key, which also clears an old reason from the tab button's hint.
    QString why;
    if (key().isEmpty())
        why = QStringLiteral("Список на сервере называется ключом учётной записи; ключ не задан (Установки).");
    else if (!ok)
        why = QStringLiteral("Ключ учётной записи может содержать только латинские буквы, цифры и знак "
                             "подчёркивания — список на сервере недоступен.");
    ToolServerRas->setToolTip(ok ? (ToolServerRas->isChecked() ? kDisconnectHint : kConnectHint) : why);
    panel_.serverTabButton()->setToolTip(why);
    // In edit mode the server tab is closed even with a good key; the connect button above depends
    // on the key alone.
    panel_.serverTabButton()->setEnabled(ok && !panel_.state().editMode);
}

// Does nothing when the connection is already open, so any operation may call it first. The table
// is prepared right after a fresh opening.
void TServerRatesTools::openServer() {
    // Throws instead of returning a flag, so callers must run it inside a try block.
    if (!env_.connection)
        throw mysql::MySqlError(QStringLiteral("Нет подключения к серверу"));
    if (!env_.connection->isOpen()) {
        const mysql::Settings s = env_.settings ? env_.settings() : mysql::Settings{};
        env_.connection->open(s);
        prepareTable(*env_.connection, s.database, key());
    }
}

void TServerRatesTools::disconnectServer() {
    if (env_.connection)
        env_.connection->close();
    // setChecked does not emit clicked, so this does not run ToolServerRasClick again.
    ToolServerRas->setChecked(false);
    ToolServerRas->setToolTip(kConnectHint);
}

// down is the state wanted: true connects, false disconnects. It is also called from code, after
// clearing the list and after new settings, so it sets the button itself and does not count on a
// click having done so.
void TServerRatesTools::ToolServerRasClick(bool down) {
    if (env_.online && !env_.online()) {
        env_.msg->warning(QStringLiteral("Отсутствует подключение к интернету"));
        // The click has already flipped the button, so it is put back to the opposite of the state
        // asked for.
        ToolServerRas->setChecked(!down);
        return;
    }
    if (!down) {
        disconnectServer();
        // If the server list is on show it is read again; with the connection closed, read returns
        // nothing and the list becomes empty.
        if (panel_.state().tab == RatesTab::Server) {
            panel_.state().filter = RasFilter::allRows();
            panel_.ReadSqlRAS();
        }
        return;
    }
    if (!available()) {
        ToolServerRas->setChecked(false);
        refreshAvailability();
        return;
    }
    ToolServerRas->setChecked(true);
    ToolServerRas->setToolTip(kDisconnectHint);
    try {
        openServer();
        // A new or emptied list is offered a first fill. Saying no in either dialog closes the
        // connection again, so the user does not land on an empty server tab.
        if (isEmpty(*env_.connection, key())) {
            env_.msg->info(QStringLiteral("База с расценками не создана или пустая"));
            // The choice starts at price1, and the dialog may change it through the reference.
            QString table = QStringLiteral("price1");
            const bool ok = env_.createRasVort ? env_.createRasVort(table) : defaultCreateRasVort(table);
            if (!ok) {
                disconnectServer();
                return;
            }
            if (env_.msg->ask(QStringLiteral("Копирование"), QStringLiteral("Копировать ") + listName(table) +
                                                                 QStringLiteral("?")) != vort::Answer::Yes) {
                disconnectServer();
                return;
            }
            copyLocalToServer(env_.price(), table, currentValuta(), *env_.connection, key());
            if (env_.basesChanged)
                env_.basesChanged();
        }
    } catch (const AppError& e) {
        // The failure may come after the connection was opened, for example during the copy, so it
        // is closed and the button released before the message.
        disconnectServer();
        env_.msg->error(e.message());
        return;
    }
    // A filter left from another list would hide rows, so it is reset before the panel turns to
    // the server tab.
    panel_.state().filter = RasFilter::allRows();
    panel_.tabPriceServerClick();
}

// Without a connection this gives an empty list and no error, so the panel may ask for it at any
// time.
RateListData TServerRatesTools::read(const RasFilter& filter, bool buildSections) {
    if (!connected())
        return {};
    // Works on a copy, so the panel's own filter keeps its column. A filter that narrows the list
    // is applied to Rascenka, whichever column it named.
    RasFilter f = filter;
    if (!f.all())
        f.column = QStringLiteral("Rascenka");
    return toRateList(readList(*env_.connection, key(), f), buildSections);
}

// Throws when not connected, where read returns an empty list: a save that reached no server must
// not look done.
void TServerRatesTools::write(const QVector<RateRow>& rows, const Progress& progress) {
    if (!connected())
        throw mysql::MySqlError(QStringLiteral("Нет подключения к серверу"));
    replaceList(*env_.connection, key(), fromRateRows(rows), progress);
}

void TServerRatesTools::deleteRate(const QString& id) {
    if (!connected())
        throw mysql::MySqlError(QStringLiteral("Нет подключения к серверу"));
    // The namespace must be written out; the bare name would find this method, not the free
    // function.
    server::deleteRate(*env_.connection, key(), id);
}

// Asks, clears and then goes through connecting again, so the user is offered a new fill straight
// away.
void TServerRatesTools::clearList() {
    QString name = QStringLiteral("Расценки на сервере Ворт");
    try {
        // The question mentions the bound resources when resurs_s has rows, so the user knows they
        // go too.
        if (resourceTableHasRows(env_.price(), QStringLiteral("resurs_s")))
            name += QStringLiteral(" и ресурсы, привязанные к расценкам");
        if (env_.msg->ask(QStringLiteral("Удаление"), QStringLiteral("Удалить ") + name + u'?') != vort::Answer::Yes)
            return;
        // Opened after the answer, so a "no" makes no connection.
        openServer();
        server::clearList(*env_.connection, key(), env_.price());
    } catch (const AppError& e) {
        env_.msg->error(e.message());
        return;
    }
    if (env_.basesChanged)
        env_.basesChanged();
    // Reconnecting finds the list empty and offers to fill it.
    disconnectServer();
    // The list is blanked first because the user may decline the fill, and then no new read would
    // follow.
    panel_.showEmptyList();
    ToolServerRasClick(true);
}

// Offers the two lists other than the current one as targets. The position in choices fixes the
// meaning of the answer: entry 0 is choice 1, entry 1 is choice 2. On the Price2 tab, 1 means the
// user's own list and 2 the server. On other tabs nothing happens.
void TServerRatesTools::ToolCopyRasClick() {
    const RatesTab tab = panel_.state().tab;
    QString source;
    QStringList choices;
    if (tab == RatesTab::MyPrice) {
        source = QStringLiteral("Мои расценки");
        choices = {QStringLiteral("Расценки 2"), QStringLiteral("Расценки на сервере Ворт")};
    } else if (tab == RatesTab::Price2) {
        source = QStringLiteral("Расценки 2");
        choices = {QStringLiteral("Мои расценки"), QStringLiteral("Расценки на сервере Ворт")};
    } else if (tab == RatesTab::Server) {
        source = QStringLiteral("Расценки на сервере Ворт");
        choices = {QStringLiteral("Мои расценки"), QStringLiteral("Расценки 2")};
    } else {
        return;
    }
    // Without a usable key only the local direction is offered.
    if (!available() && tab != RatesTab::Server)
        choices[1].clear();
    const QString caption = QStringLiteral("Копировать \"") + source + QStringLiteral("\" в ...  ");
    int choice = 1;
    // A copyRas function in the environment takes the place of the built-in dialog; both report
    // the choice through the same reference.
    const bool ok = env_.copyRas ? env_.copyRas(caption, choices, choice) : defaultCopyRas(caption, choices, choice);
    if (!ok)
        return;
    try {
        if (tab == RatesTab::Server) {
            openServer();
            // From the server both targets are local: 1 is price1 and 2 is price2. A false result
            // means there was nothing to copy, and the method ends without the success message.
            if (!copyServerToLocal(*env_.connection, key(), env_.price(),
                                   choice == 1 ? QStringLiteral("price1") : QStringLiteral("price2"),
                                   currentValuta())) {
                env_.msg->warning(QStringLiteral("Нет расценок на сервере"));
                return;
            }
        } else {
            const QString from = tab == RatesTab::MyPrice ? QStringLiteral("price1") : QStringLiteral("price2");
            // From a local list, choice 1 is the other local one: price1 goes to price2 and price2
            // to price1.
            if (choice == 1) {
                copyLocalToLocal(env_.price(), from,
                                 from == QStringLiteral("price1") ? QStringLiteral("price2") : QStringLiteral("price1"));
            } else {
                // The built-in dialog disables a blank option, but a copyRas function could still
                // answer 2, so this is checked again.
                if (choices[1].isEmpty())
                    return;
                openServer();
                copyLocalToServer(env_.price(), from, currentValuta(), *env_.connection, key());
                // A copy to the server leaves the connection closed.
                disconnectServer();
            }
        }
    } catch (const AppError& e) {
        env_.msg->error(QStringLiteral("Копирование не удалось\n") + e.message());
        return;
    }
    // Reached when a copy went through; cancelling, an empty source and errors have returned
    // before this point.
    if (env_.basesChanged)
        env_.basesChanged();
    env_.msg->message(QStringLiteral("Скопировано"));
}

// Without a saveSettings function the entries are dropped, as on cancel. If saving fails, the open
// connection is left alone; after a successful save it is closed, because openServer does not
// apply settings to one that is already open.
void TServerRatesTools::ToolServerSettingsClick() {
    TServerSettingsDialog d(env_.settings ? env_.settings() : mysql::Settings{}, &panel_);
    if (d.exec() != QDialog::Accepted || !env_.saveSettings)
        return;
    try {
        env_.saveSettings(d.settings());
    } catch (const AppError& e) {
        env_.msg->error(e.message());
        return;
    }
    // The next connection uses the new settings.
    if (connected())
        ToolServerRasClick(false);
}

namespace {

// The two-choice frames of the server list: a group of two radio buttons, OK and "Отмена".
// Returns 1 or 2, or 0 when cancelled.
int askTwoChoices(QWidget* parent, const QString& name, const QString& title, const QString& group,
                  const QString& first, const QString& second) {
    QDialog d(parent);
    d.setObjectName(name);
    d.setWindowTitle(title);
    // The widgets get the dialog as parent when its layout takes them in, so they are destroyed
    // with it on return.
    auto* v = new QVBoxLayout(&d);
    auto* box = new QGroupBox(group);
    auto* gv = new QVBoxLayout(box);
    auto* r1 = new QRadioButton(first);
    auto* r2 = new QRadioButton(second);
    // One option is checked from the start, so OK gives a valid answer without a further click.
    r1->setChecked(true);
    // An empty second text turns that option off, and the answer can then be 1 or 0 but not 2.
    r2->setEnabled(!second.isEmpty());
    gv->addWidget(r1);
    gv->addWidget(r2);
    v->addWidget(box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    v->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    if (d.exec() != QDialog::Accepted)
        return 0;
    return r2->isChecked() ? 2 : 1;
}

} // namespace

// The table is written on OK only; after a cancel the caller's value stands.
bool TServerRatesTools::defaultCreateRasVort(QString& table) {
    const int c = askTwoChoices(&panel_, QStringLiteral("CreateRasVort"), QStringLiteral("Расценки на удалённом сервере"),
                                QStringLiteral("Выбор расценок для копирования"),
                                QStringLiteral("Копировать \"Мои расценки\" из базы программы"),
                                QStringLiteral("Копировать \"Расценки 2\" из базы программы"));
    if (c == 0)
        return false;
    table = c == 2 ? QStringLiteral("price2") : QStringLiteral("price1");
    return true;
}

// value() gives an empty string for a missing entry, so a list with one choice shows the second
// option disabled. choice is left untouched on cancel.
bool TServerRatesTools::defaultCopyRas(const QString& caption, const QStringList& choices, int& choice) {
    const int c = askTwoChoices(&panel_, QStringLiteral("CopyRas"), QStringLiteral("Копирование расценок"), caption,
                                choices.value(0), choices.value(1));
    if (c == 0)
        return false;
    choice = c;
    return true;
}

// The stored password is kept aside and not put into its field; the placeholder only tells that
// one exists.
TServerSettingsDialog::TServerSettingsDialog(const mysql::Settings& s, QWidget* parent)
    : QDialog(parent), oldPassword_(s.password) {
    setObjectName(QStringLiteral("ServerSettings"));
    setWindowTitle(QStringLiteral("Сервер расценок"));
    auto* form = new QFormLayout(this);
    EditHost = new QLineEdit(s.host);
    EditPort = new QSpinBox;
    // The spin box clamps to this range, so a stored port of 0 would show as 1 and be returned as
    // 1.
    EditPort->setRange(1, 65535);
    EditPort->setValue(s.port);
    EditUser = new QLineEdit(s.user);
    EditDatabase = new QLineEdit(s.database);
    EditCA = new QLineEdit(s.caFile);
    EditCA->setPlaceholderText(QStringLiteral("системные сертификаты"));
    EditPassword = new QLineEdit;
    EditPassword->setEchoMode(QLineEdit::Password);
    EditPassword->setPlaceholderText(s.password.isEmpty() ? QString() : QStringLiteral("сохранён"));
    form->addRow(QStringLiteral("Сервер"), EditHost);
    form->addRow(QStringLiteral("Порт"), EditPort);
    form->addRow(QStringLiteral("Пользователь"), EditUser);
    form->addRow(QStringLiteral("Пароль"), EditPassword);
    form->addRow(QStringLiteral("База данных"), EditDatabase);
    form->addRow(QStringLiteral("Сертификат центра (CA)"), EditCA);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    form->addRow(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Builds the settings from the fields. Text is trimmed, so " host " gives "host", but the password
// is taken exactly as typed, since spaces may belong to it.
mysql::Settings TServerSettingsDialog::settings() const {
    mysql::Settings s;
    s.host = EditHost->text().trimmed();
    s.port = EditPort->value();
    s.user = EditUser->text().trimmed();
    s.database = EditDatabase->text().trimmed();
    s.caFile = EditCA->text().trimmed();
    // An empty field keeps the stored password.
    s.password = EditPassword->text().isEmpty() ? oldPassword_ : EditPassword->text();
    return s;
}

} // namespace vort::rates::server
