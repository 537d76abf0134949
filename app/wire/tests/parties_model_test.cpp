// Customers and objects of same and similar names driven through the real windows (the directory,
// the main window's boxes, saving and opening the document, the sync of the bases, a restart),
// judged after every step against a model of the rule: a customer's name is unique in the
// directory, an object's within its customer (as stored, without outer blanks and case), and a
// change reaches only the customer or object the user chose.
#include "app/AccountKeyStore.h"
#include "estimate/files/ui/DocFilesWiring.h"
#include "estimate/files/DocModelWindow.h"
#include "app/Form1_f.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "parties/PartiesSync.h"
#include "parties/ui/PartiesWiring.h"
#include "parties/PartyRules.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"
#include "app/wire/Workspace.h"
#include "parties/ui/ZakazAndObject2_frame.h"
#include "parties/contract/Contract.h"
#include "estimate/InWord.h"
#include "stock/cash/CashBook.h"
#include "stock/cash/ui/KassaBook_frame.h"
#include "stock/cash/ui/KassaWiring.h"
#include "platform/ui/Dynamic_Form_f.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QToolButton>
#include <QLabel>
#include <QInputDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>
#include <random>

// Names printed readably when a check fails.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using vort::Answer;

namespace {

// The program on a home folder that outlives it, so that a restart finds the same bases.
struct Program {
    // Members are built from the top down and destroyed in reverse. The form is constructed from
    // state, module, messages and keys, and the workspace from the form, messages and shell, so
    // those two must stay declared after what they are given.
    TMainState state;
    TModuleSQL module;
    vort::ScriptedMessages messages;
    vort::RecordingShell shell;
    FixedAccountKey keys;
    TForm1 form;
    TWorkspace ws;
    bool started = false;
    // The window is shown and the events run until state reports the end of start-up. A
    // constructor cannot hold a fatal check of the test library, so the outcome goes into started
    // and callers have to check it before they use the program.
    explicit Program(const QString& home)
        : module(home), form(state, module, messages, keys, TStartArgs{home, {}}), ws(form, messages, shell) {
        form.resize(1300, 700);
        form.show();
        started = vort::test::waitFor([&] { return state.StartupDone; });
    }
    // The script is replaced by a single No, so answers left over from a step cannot reach a
    // question asked on closing. The form is closed here, in the destructor's body, while the
    // workspace and the bases are still alive.
    ~Program() {
        messages.answers = {Answer::No};
        form.close();
    }
    // Both connections belong to the one module. Checks and seeding go through them with plain
    // SQL, past the windows, which lets a test see what was really written and plant rows that the
    // windows would refuse.
    vort::SqlDb& people() { return module.FDConnectionPeople.db(); }
    vort::SqlDb& cash() { return module.FDConnectionCash.db(); }
};

QStringList items(const QComboBox* b) {
    QStringList out;
    for (int i = 0; i < b->count(); ++i)
        out << b->itemText(i);
    return out;
}

// Answers the program's next input box with value (Cancel when nullopt) and keeps its caption.
void answerInput(QWidget* owner, std::optional<QString> value, QString* caption = nullptr) {
    // The timer has to be set before the call that opens the box: that call blocks in the box's
    // own event loop, and the zero timer fires inside it. The value is captured as a copy because
    // this function has returned by then; the caption's target must still exist at that moment.
    QTimer::singleShot(0, owner, [value, caption] {
        auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        // With no input box on top the step is reported as failed and left, instead of going on
        // through a null pointer.
        if (!box) {
            ADD_FAILURE() << "no input box";
            return;
        }
        if (caption)
            *caption = box->windowTitle();
        if (value) {
            box->setTextValue(*value);
            box->accept();
        } else {
            box->reject();
        }
    });
}

// Opens "Заказчики и объекты" from the tool bar, lets f act in it, and closes it as the user does.
template <class F>
void inDirectory(Program& p, F f) {
    // The callback borrows ran and f from this frame. That relies on the click below blocking in
    // the modal window until the callback has finished, which is also why ran can be checked
    // straight after the click.
    bool ran = false;
    QTimer::singleShot(0, &p.form, [&] {
        QWidget* host = QApplication::activeModalWidget();
        auto* d = host ? host->findChild<TZakazAndObject2*>() : nullptr;
        if (d) {
            f(*d);
            ran = true;
            // An open card is closed through its own button first, so whatever the step left typed
            // in it goes through the card's normal closing before the directory itself is closed.
            if (d->cardOpen())
                d->spdCloseSplitClick();
            d->btnClose->click();
        }
        // If the same modal window is still on top after the close button, or the directory was
        // not found in it, the window is rejected here. Otherwise its event loop would go on
        // running and the test would hang instead of failing.
        if (QApplication::activeModalWidget() == host && host)
            if (auto* dlg = qobject_cast<QDialog*>(host))
                dlg->reject();
    });
    p.ws.parties()->spdZakazAndObjectClick();
    EXPECT_TRUE(ran) << "the directory did not open";
}

// The rule's comparison, written here apart from the program's: as stored (a double quote is a
// back-quote), without outer blanks, in any case (Cyrillic too).
QString partyNameKey(const QString& name) {
    // For example, ООО "Д'Арт" and a blank-padded ооо `д'арт` both become ооо `д'арт`, so they
    // count as one name. The result is for comparing only and is not what gets stored or shown.
    return QString(name).replace(QLatin1Char('"'), QLatin1Char('`')).trimmed().toCaseFolded();
}

// What the rule says the bases hold. Names in display form.
struct Model {
    struct Customer {
        qint64 id;
        QString name;
    };
    // An object points to its customer by name, not by key. Two customers of one name therefore
    // share their objects, and this is what makes renaming or deleting one of them a special case
    // below.
    struct Object {
        qint64 id;
        QString customer, name;
    };
    struct CashRow {
        QString customer, object;
    };
    // The order matters: it is the order of insertion, compared with rowid order in the people
    // base and with the customer box. An index here also serves as the row number in the
    // directory.
    QVector<Customer> customers;
    QVector<Object> objects;  // in key order
    QVector<CashRow> cash;

    // Compares the stored forms as they are. It decides which objects and cash rows belong to a
    // name, whereas partyNameKey, which ignores case and outer blanks, decides whether a name is
    // already taken.
    static bool same(const QString& a, const QString& b) { return partyStored(a) == partyStored(b); }
    // The customer with the key except is skipped, so that one does not collide with itself; a new
    // customer passes 0, a key no seeded customer has. The pointer leads into customers and is no
    // longer valid once that list changes, so callers copy the name out of it.
    const Customer* namesake(const QString& name, qint64 except) const {
        for (const Customer& c : customers)
            if (c.id != except && partyNameKey(c.name) == partyNameKey(name))
                return &c;
        return nullptr;
    }
    bool soleNamed(const Customer& c) const {
        for (const Customer& o : customers)
            if (o.id != c.id && same(o.name, c.name))
                return false;
        return true;
    }
    // Returns copies in key order. For a shared name the result holds the objects of all its
    // namesakes, just as the card lists them for either one.
    QVector<Object> objectsOf(const QString& customer) const {
        QVector<Object> out;
        for (const Object& o : objects)
            if (same(o.customer, customer))
                out << o;
        return out;
    }
    QStringList names() const {
        QStringList out;
        for (const Customer& c : customers)
            out << c.name;
        return out;
    }

    // Objects and cash rows follow the new name only when nobody else bears the old one. In the
    // seeded base, renaming customer 2 finds customer 1 with the same name, so both objects and
    // the cash row stay with Иванов И. И. and customer 2 leaves with none.
    void rename(qint64 id, const QString& name) {
        for (Customer& c : customers) {
            if (c.id != id)
                continue;
            if (soleNamed(c)) {
                for (Object& o : objects)
                    if (same(o.customer, c.name))
                        o.customer = name;
                for (CashRow& r : cash)
                    if (same(r.customer, c.name))
                        r.customer = name;
            }
            // The name is changed last, because the test for a sole bearer and both loops above
            // still compare with the old one.
            c.name = name;
        }
    }
    void removeCustomer(qint64 id) {
        for (int i = 0; i < customers.size(); ++i) {
            if (customers[i].id != id)
                continue;
            // A copy is needed: the element is removed two lines further down, and its name is
            // still used afterwards to find the objects and cash rows.
            const Customer c = customers[i];
            const bool sole = soleNamed(c);
            customers.remove(i);
            if (sole) {
                objects.removeIf([&](const Object& o) { return same(o.customer, c.name); });
                cash.removeIf([&](const CashRow& r) { return same(r.customer, c.name); });
            }
            // The list has just been shortened, so the walk by index ends here; a key occurs once.
            return;
        }
    }
    // Cash rows name an object by text, so they go only with the last object of that customer and
    // name. Of the two seeded Склад objects, deleting number 3 keeps the cash row and deleting
    // number 4 after it removes the row. The argument must not be an element of objects, since it
    // is read again after the removal.
    void removeObject(const Object& o) {
        bool sole = true;
        for (const Object& x : objects)
            sole = sole && !(x.id != o.id && same(x.customer, o.customer) && same(x.name, o.name));
        objects.removeIf([&](const Object& x) { return x.id == o.id; });
        if (sole)
            cash.removeIf([&](const CashRow& r) { return same(r.customer, o.customer) && same(r.object, o.name); });
    }
};

// Same and similar names: quotes of every kind, apostrophes, "&", commas, outer blanks, case,
// mixed alphabets, a long name.
const QStringList kCustomers{
    QStringLiteral("Иванов И. И."),      QStringLiteral("ООО \"Д'Арт\""),  QStringLiteral("ИП «Иванов»"),
    QStringLiteral("ООО `Кавычка`"),     QStringLiteral("Smith & Сын"),    QStringLiteral("Ёлкина Е. Е., ИП"),
    QStringLiteral("ЗАО „Север“") + QString(120, QChar(0x0436)),
};
const QStringList kObjects{QStringLiteral("Квартира №7"), QStringLiteral("Дача «Лесная»"),
                           QStringLiteral("Склад \"Север\""), QStringLiteral("ул. Мира, д.5"), QStringLiteral("Офис")};

// Draws 0 to 9, so seven changes get one chance in ten each and the plain name three in ten. Cases
// 0 to 3 keep the name's key and so provoke a refusal when the base name is taken. Cases 4 to 6
// give near misses: Офис becomes "Офис 2" or "Офи", and dropping blanks changes names that have
// inner ones.
QString variant(std::mt19937& rnd, const QString& base) {
    switch (std::uniform_int_distribution<int>(0, 9)(rnd)) {
    case 0: return base.toUpper();
    case 1: return base.toLower();
    case 2: return QStringLiteral("  ") + base + QStringLiteral(" ");
    case 3: return QString(base).replace(QLatin1Char('"'), QLatin1Char('`'));
    case 4: return base + QStringLiteral(" 2");
    case 5: return base.left(base.size() - 1);
    case 6: return QString(base).replace(QLatin1Char(' '), QString());
    default: return base;
    }
}

// The list must not be empty: the upper bound would be -1, which the distribution does not allow.
// The result refers to the element itself, so it must be copied if the list may change before it
// is used.
template <class T>
const T& pick(std::mt19937& rnd, const QVector<T>& v) {
    return v[std::uniform_int_distribution<int>(0, int(v.size()) - 1)(rnd)];
}
const QString& pick(std::mt19937& rnd, const QStringList& v) {
    return v[std::uniform_int_distribution<int>(0, int(v.size()) - 1)(rnd)];
}

// Plays one user step at a time in the real windows and repeats its expected effect in the model.
// A step foretells the outcome from the model, acts, compares the messages, updates the model and
// then judges the bases against it. Keys given by the program are read back into the model, so
// later steps can tell namesakes apart. The home folder and the model outlive the program, which a
// restart replaces.
class Session {
public:
    // The model must already describe what the bases in the home folder hold. Opening the program
    // is left to start(), because a fatal check cannot stand in a constructor.
    Session(const QString& home, Model model) : home_(home), model_(std::move(model)) { start(); }

    Program& program() { return *p_; }
    Model& model() { return model_; }

    void start() {
        // The old program is closed and destroyed before the new one is built. The assignment
        // alone would build the new one first, and two programs would have the same bases open at
        // once.
        p_.reset();
        p_ = std::make_unique<Program>(home_);
        ASSERT_TRUE(p_->started);
        // The file dialogs are replaced by functions that name one fixed document. They belong to
        // the program object, so they have to be set again after every start.
        p_->ws.docWindow().saveDialog = [this](const QString&, const QString&, const QString&) { return doc(); };
        p_->ws.docWindow().openDialog = [this](const QString&, const QString&, const QString&) { return doc(); };
    }
    QString doc() const { return home_ + QStringLiteral("/Sm/Стороны.sim"); }

    // The bases, the boxes and (while open) the directory against the model.
    void judge(const TZakazAndObject2* d = nullptr) {
        // The two lists of customers differ in order only: the people base is read by rowid, which
        // is the model's order, and the cash base by key. Names are compared in stored form here
        // and in display form in the boxes below.
        QVector<QStringList> want, wantSorted;
        for (const auto& c : model_.customers)
            want << QStringList{QString::number(c.id), partyStored(c.name)};
        wantSorted = want;
        // Keys are text in these rows, so they are turned into numbers for sorting; as text, 10
        // would come before 9.
        std::sort(wantSorted.begin(), wantSorted.end(),
                  [](const QStringList& a, const QStringList& b) { return a[0].toLongLong() < b[0].toLongLong(); });
        EXPECT_EQ(p_->people().rows("SELECT _id, fio FROM Customer ORDER BY rowid"), want) << "people customers";
        EXPECT_EQ(p_->cash().rows("SELECT _id, fio FROM customer ORDER BY _id"), wantSorted) << "cash customers";
        QVector<QStringList> objects;
        for (const auto& o : model_.objects)
            objects << QStringList{QString::number(o.id), partyStored(o.customer), partyStored(o.name)};
        EXPECT_EQ(p_->people().rows("SELECT _id, fio, object FROM Object ORDER BY _id"), objects) << "people objects";
        EXPECT_EQ(p_->cash().rows("SELECT _id, fio, object FROM Object ORDER BY _id"), objects) << "cash objects";
        QVector<QStringList> cash;
        for (const auto& r : model_.cash)
            cash << QStringList{partyStored(r.customer), partyStored(r.object)};
        EXPECT_EQ(p_->cash().rows("SELECT customer, object FROM cash ORDER BY rowid"), cash) << "cash book";
        EXPECT_EQ(items(p_->form.ComboBoxZakaz), model_.names()) << "customer box";
        // The list is compared only while no card is open. Reading stops at the first row without
        // an item, so spare empty rows of the table do not count as customers.
        if (d && !d->cardOpen()) {
            QStringList rows;
            for (int r = 0; r < d->stZakaz->rowCount() && d->stZakaz->item(r, 0); ++r)
                rows << d->stZakaz->item(r, 0)->text();
            EXPECT_EQ(rows, model_.names()) << "directory list";
        }
    }

    // The program's messages since the step began, as "caption: text".
    QStringList newMessages() {
        // seen_ is the index of the first message not yet read. With five messages shown and seen_
        // at 3, this returns the last two and moves seen_ to 5, so a second call in the same step
        // returns nothing unless something new was shown.
        QStringList out;
        for (int i = seen_; i < p_->messages.shown.size(); ++i)
            out << p_->messages.shown[i].caption + QStringLiteral(": ") + p_->messages.shown[i].text;
        seen_ = int(p_->messages.shown.size());
        return out;
    }
    void beginStep() { seen_ = int(p_->messages.shown.size()); }

    void addCustomer(const QString& typed) {
        const QString shown = partyShown(typed);
        // The outcome is foretold before the window opens. The name of the one who holds it is
        // copied on the next line, because the pointer would not survive the growth of the list
        // further down.
        const Model::Customer* taken = model_.namesake(shown, 0);
        const QString takenName = taken ? taken->name : QString();
        inDirectory(*p_, [&](TZakazAndObject2& d) {
            // The answer is queued first, since the click that follows opens the input box and
            // waits in it.
            answerInput(&d, typed);
            d.spdAddCustomerClick();
            if (taken) {
                EXPECT_EQ(newMessages(), QStringList{"Предупреждение: Заказчик с таким именем уже имеется: " + takenName});
            } else {
                EXPECT_EQ(newMessages(), QStringList());
                const int row = d.stZakaz->currentRow();
                ASSERT_GE(row, 0);
                // The program chooses the key; the model takes it from column 2 of the new current
                // row. From here on the key tells this customer from any namesake.
                model_.customers.push_back({d.stZakaz->item(row, 2)->text().toLongLong(), shown});
                EXPECT_EQ(p_->form.ComboBoxZakaz->currentText(), shown) << "chosen in the main window";
            }
            judge(&d);
        });
    }

    void renameCustomer(std::mt19937& rnd, const QString& typed) {
        if (model_.customers.isEmpty())
            return;
        // The number drawn is both an index in the model and a row of the directory, which holds
        // as long as judge() finds the two lists equal.
        const int row = std::uniform_int_distribution<int>(0, int(model_.customers.size()) - 1)(rnd);
        const Model::Customer c = model_.customers[row];
        const QString shown = partyShown(typed);
        // Giving back the customer's own name is allowed even when a namesake exists, so a seeded
        // Иванов И. И. can be closed unchanged. Any other text is refused if its key belongs to
        // another customer, while a change of case alone is no collision with oneself.
        const Model::Customer* other = Model::same(shown, c.name) ? nullptr : model_.namesake(shown, c.id);
        const QString otherName = other ? other->name : QString();
        inDirectory(*p_, [&](TZakazAndObject2& d) {
            d.stZakazButtonClick(1, row);
            ASSERT_TRUE(d.cardOpen());
            EXPECT_EQ(d.EditFIO->toPlainText(), c.name);
            d.EditFIO->setPlainText(typed);
            // A phone is entered along with the name, so the card has a second change to store.
            // The remainder keeps the last digit single. The phone is not part of the model, and
            // judge() does not look at it.
            d.EditPhone->setText(QStringLiteral("8 900 000-00-0") + QString::number(row % 10));
            d.spdCloseSplitClick();
            if (other) {
                EXPECT_EQ(newMessages(),
                          QStringList{"Предупреждение: Заказчик с таким именем уже имеется: " + otherName});
                EXPECT_TRUE(d.cardOpen()) << "the card stays open with what was typed";
                EXPECT_EQ(d.EditFIO->toPlainText(), typed);
                // Judged while the refused card is still open, to show that the refusal wrote
                // nothing to either base. The directory list is left out because of the open card.
                judge();
                // The user gives the name back and leaves.
                d.EditFIO->setPlainText(c.name);
                // With the old name back the card must close without a message. The model is left
                // alone on this path, so the final check also proves that the refused name was not
                // stored.
                d.spdCloseSplitClick();
            } else {
                model_.rename(c.id, shown);
            }
            EXPECT_FALSE(d.cardOpen());
            EXPECT_EQ(newMessages(), QStringList());
            judge(&d);
        });
    }

    void addObject(std::mt19937& rnd, const QString& typed) {
        if (model_.customers.isEmpty())
            return;
        const int row = std::uniform_int_distribution<int>(0, int(model_.customers.size()) - 1)(rnd);
        const Model::Customer c = model_.customers[row];
        const QString shown = partyShown(typed);
        // Looks through the objects of every customer with this name, as the card does, and keeps
        // the first match, which is the one the warning is expected to quote. The same object name
        // under a customer of another name is no obstacle.
        std::optional<QString> taken;
        for (const auto& o : model_.objectsOf(c.name))
            if (!taken && partyNameKey(o.name) == partyNameKey(shown))
                taken = o.name;
        inDirectory(*p_, [&](TZakazAndObject2& d) {
            d.stZakazButtonClick(1, row);
            answerInput(&d, typed);
            d.spdAddObjectClick();
            if (taken) {
                EXPECT_EQ(newMessages(), QStringList{"Предупреждение: У заказчика " + c.name +
                                                     " уже имеется объект с таким именем: " + *taken});
            } else {
                EXPECT_EQ(newMessages(), QStringList());
                ASSERT_GT(d.ListBoxObject->count(), 0);
                EXPECT_EQ(d.ListBoxObject->item(d.ListBoxObject->count() - 1)->text(), shown);
                // The list box shows only names, so the new key is taken as the largest in the
                // people base. Appending it keeps the model's objects in key order, and judge()
                // then requires the cash base to hold the object under the same key.
                const qint64 id = p_->people().scalar("SELECT max(_id) FROM Object").toLongLong();
                model_.objects.push_back({id, c.name, shown});
            }
            QStringList listed;
            for (int i = 0; i < d.ListBoxObject->count(); ++i)
                listed << d.ListBoxObject->item(i)->text();
            QStringList want;
            for (const auto& o : model_.objectsOf(c.name))
                want << o.name;
            EXPECT_EQ(listed, want) << "the card's objects";
            judge();
        });
    }

    void deleteObject(std::mt19937& rnd) {
        if (model_.customers.isEmpty())
            return;
        const int row = std::uniform_int_distribution<int>(0, int(model_.customers.size()) - 1)(rnd);
        const Model::Customer c = model_.customers[row];
        // A copy of the objects in the order the card lists them, so the number drawn below can be
        // used as a row of the list box. It also stays valid while the model removes the object.
        const auto objects = model_.objectsOf(c.name);
        if (objects.isEmpty())
            return;
        const int at = std::uniform_int_distribution<int>(0, int(objects.size()) - 1)(rnd);
        inDirectory(*p_, [&](TZakazAndObject2& d) {
            d.stZakazButtonClick(1, row);
            // Checked before a row is chosen: if the lists differed, the row drawn could point to
            // another object and the wrong one would be deleted.
            ASSERT_EQ(d.ListBoxObject->count(), objects.size());
            d.ListBoxObject->setCurrentRow(at);
            p_->messages.answers = {Answer::Yes};
            d.spdDelObjectClick();
            EXPECT_EQ(newMessages(),
                      QStringList{"Удаление: Удалить объект \"" + partyStored(objects[at].name) + "\"?"});
            model_.removeObject(objects[at]);
            judge();
        });
    }

    void deleteCustomer(std::mt19937& rnd) {
        if (model_.customers.isEmpty())
            return;
        const int row = std::uniform_int_distribution<int>(0, int(model_.customers.size()) - 1)(rnd);
        const Model::Customer c = model_.customers[row];
        inDirectory(*p_, [&](TZakazAndObject2& d) {
            // Deleting works on the current row with the card closed, so the row is selected
            // without opening it.
            d.stZakaz->setCurrentCell(row, 0);
            p_->messages.answers = {Answer::Yes};
            d.spdDelZakazClick();
            // The customer's name arrives as the caption of the question, in stored form, and
            // newMessages() puts it before the colon.
            EXPECT_EQ(newMessages(),
                      QStringList{partyStored(c.name) + ": Удалить заказчика и все связанные с ним объекты?"});
            model_.removeCustomer(c.id);
            judge(&d);
        });
    }

    // The cash book names a customer's object.
    void cashRow(std::mt19937& rnd) {
        // The row is written straight into the cash base, because what matters is whether it later
        // follows a rename or a deletion, not how it was booked. It repeats the object's names and
        // holds no key.
        if (model_.objects.isEmpty())
            return;
        const auto& o = pick(rnd, model_.objects);
        p_->cash().exec(QStringLiteral("INSERT INTO cash (customer, object) VALUES (?1, ?2)"),
                        {partyStored(o.customer), partyStored(o.name)});
        model_.cash.push_back({o.customer, o.name});
    }

    // The user picks a customer, and maybe one of the objects then offered, in the main window.
    void pickParties(std::mt19937& rnd) {
        QComboBox* z = p_->form.ComboBoxZakaz;
        QComboBox* o = p_->form.ComboBoxObject;
        if (z->count() == 0)
            return;
        const int i = std::uniform_int_distribution<int>(0, z->count() - 1)(rnd);
        // Setting the index from code does not emit activated, which Qt keeps for a choice by the
        // user. The signal is therefore sent by hand, or the program's handler would not run.
        z->setCurrentIndex(i);
        Q_EMIT z->activated(i);
        EXPECT_EQ(z->currentText(), model_.customers[i].name);
        // An object is chosen in about half of the cases, and only if the customer just picked
        // brought some into the second box.
        if (o->count() > 0 && rnd() % 2) {
            const int j = std::uniform_int_distribution<int>(0, o->count() - 1)(rnd);
            o->setCurrentIndex(j);
            Q_EMIT o->activated(j);
        }
        if (!z->currentText().isEmpty())
            EXPECT_TRUE(model_.names().contains(z->currentText())) << "the document's customer is an item";
        EXPECT_EQ(newMessages(), QStringList()) << "every object's customer is found";
    }

    void save() {
        // The texts of both boxes are kept as they stand at saving; reopen() expects exactly these
        // back, even if the directory has changed since.
        savedZakaz_ = p_->form.ComboBoxZakaz->currentText();
        savedObject_ = p_->form.ComboBoxObject->currentText();
        // After a restart the document is new again: saving it as the earlier file asks first.
        const bool replaces = p_->state.document().fileName().isEmpty() && QFileInfo::exists(doc());
        // The Yes goes to the front of the script, so that it meets the question about replacing
        // the file, whatever answers an earlier step left there.
        if (replaces)
            p_->messages.answers.prepend(Answer::Yes);
        // A document without a file name goes through "save as", which asks the replaced dialog
        // for doc(); one that has a name is written to it directly.
        const bool ok = p_->state.document().fileName().isEmpty() ? p_->ws.documentFiles().spdSaveKakClick() : p_->ws.documentFiles().spdSaveClick();
        ASSERT_TRUE(ok) << p_->messages.lastText().toStdString();
        saved_ = true;
        QStringList asked = newMessages();
        // Only the expected question about the existing file is dropped, and only when this save
        // was to replace one. Any other message remains in the list and fails the check below.
        if (replaces && !asked.isEmpty() && asked.first().contains(QStringLiteral("уже существует")))
            asked.removeFirst();
        EXPECT_EQ(asked, QStringList());
    }

    void reopen() {
        // There is nothing to open until a save has succeeded. The flag belongs to the session, so
        // a document saved before a restart can still be opened after it.
        if (!saved_)
            return;
        p_->messages.answers = {Answer::No};  // the open document's changes, if asked
        // Opening may ask about unsaved changes, so questions are accepted and messages with
        // another icon are not. Reading newMessages() afterwards marks them as seen, and the
        // step's later checks start clean.
        const int before = int(p_->messages.shown.size());
        ASSERT_TRUE(p_->ws.documentFiles().spdOpenClick()) << p_->messages.lastText().toStdString();
        for (int i = before; i < p_->messages.shown.size(); ++i)
            EXPECT_EQ(p_->messages.shown[i].icon, vort::Icon::Question) << p_->messages.shown[i].text.toStdString();
        newMessages();
        // The document keeps its own text of both names, so they must come back as saved even when
        // the customer was renamed or deleted in the meantime.
        EXPECT_EQ(p_->form.ComboBoxZakaz->currentText(), savedZakaz_);
        EXPECT_EQ(p_->form.ComboBoxObject->currentText(), savedObject_);
        // A customer the document names, unless renamed or deleted since, is among the items.
        if (!savedZakaz_.isEmpty() && model_.names().contains(savedZakaz_))
            EXPECT_TRUE(items(p_->form.ComboBoxZakaz).contains(savedZakaz_));
    }

    // The model is deliberately left unchanged: both bases already agree, so the comparison has
    // nothing to add, and the judge() that follows shows whether it did.
    void syncToCash() {
        ComparePeopleToCash(p_->module);
        EXPECT_EQ(newMessages(), QStringList());
    }

    void restart() {
        start();
        // The new program has an empty list of messages. Without this, seen_ would keep the old
        // count, say 5, and the first five messages of the new run would go unread.
        beginStep();
    }

private:
    QString home_;
    Model model_;
    std::unique_ptr<Program> p_;
    int seen_ = 0;
    bool saved_ = false;
    QString savedZakaz_, savedObject_;
};

// A base written before names were unique: two customers of one name with an object each, and
// one customer with two objects of one name, in both bases.
Model seedNamesakes(Program& p) {
    // The rows are written with SQL because the windows refuse a second customer of the same name.
    // Keys are given explicitly and are the same in both bases, so the returned model matches them
    // from the start; the movements exist only in the cash base.
    Model m;
    m.customers = {{1, "Иванов И. И."}, {2, "Иванов И. И."}, {3, "ООО \"Д'Арт\""}};
    m.objects = {{1, "Иванов И. И.", "Квартира №7"}, {2, "Иванов И. И.", "Дача «Лесная»"},
                 {3, "ООО \"Д'Арт\"", "Склад"}, {4, "ООО \"Д'Арт\"", "Склад"}};
    m.cash = {{"Иванов И. И.", "Квартира №7"}, {"ООО \"Д'Арт\"", "Склад"}};
    for (vort::SqlDb* db : {&p.people(), &p.cash()}) {
        for (const auto& c : m.customers)
            db->exec("INSERT INTO customer (_id, fio) VALUES (?1, ?2)", {c.id, partyStored(c.name)});
        for (const auto& o : m.objects)
            db->exec("INSERT INTO Object (_id, fio, object) VALUES (?1, ?2, ?3)",
                     {o.id, partyStored(o.customer), partyStored(o.name)});
    }
    for (const auto& r : m.cash)
        p.cash().exec("INSERT INTO cash (customer, object) VALUES (?1, ?2)", {partyStored(r.customer), partyStored(r.object)});
    return m;
}

} // namespace

// The user's case: a second customer of a taken name is refused; in a base that already holds
// two, a rename, a sync, a restart and a delete reach the chosen one only.
TEST(PartiesModel, TwoCustomersOfOneName) {
    vort::test::TempDir home;
    Model seeded;
    {
        // The inner block ends this first program before the session opens the same folder, so the
        // namesakes are met at start-up as an existing base.
        Program p(home.path());
        ASSERT_TRUE(p.started);
        seeded = seedNamesakes(p);
    }
    Session run(home.path(), seeded);
    run.judge();

    run.beginStep();
    // The first two names have the key of the seeded customer 3, one through its back-quotes and
    // the other through case and outer blanks, so both are refused. The third is free and becomes
    // the fourth customer.
    run.addCustomer("ООО `Д'Арт`");
    run.addCustomer("  ооо \"д'арт\"");
    run.addCustomer("ИП «Иванов»");

    // Item 1: the second Иванов takes a new name; the first keeps its name, objects and cash rows.
    inDirectory(run.program(), [&](TZakazAndObject2& d) {
        // Row 1 is the second Иванов, key 2. The model is renamed only after the window has
        // closed, and as the name was shared, its objects stay with customer 1.
        d.stZakazButtonClick(1, 1);
        d.EditFIO->setPlainText("ИП `Петров`");
        d.spdCloseSplitClick();
        EXPECT_EQ(run.newMessages(), QStringList());
        EXPECT_EQ(d.stZakaz->item(1, 0)->text(), "ИП \"Петров\"") << "a typed back-quote shown at once";
    });
    run.model().rename(2, "ИП \"Петров\"");
    run.judge();
    EXPECT_EQ(run.program().people().rows("SELECT fio FROM Object WHERE object = 'Дача «Лесная»'"),
              QVector<QStringList>({{"Иванов И. И."}}));

    // Item 2: sync and restart multiply nothing.
    run.syncToCash();
    run.judge();
    run.restart();
    run.judge();

    // Item 3: deleting one Иванов of two (made namesakes again) leaves the other with everything.
    for (vort::SqlDb* db : {&run.program().people(), &run.program().cash()})
        db->exec("UPDATE customer SET fio = 'Иванов И. И.' WHERE _id = 2");
    // The names were changed behind the program's back, so the lists of the main window are filled
    // again from the base. Setting the model's name directly is enough, since no object or cash
    // row bears the name Петров.
    run.program().ws.parties()->env().WriteCustomerAndObject();
    run.model().customers[1].name = "Иванов И. И.";
    run.judge();
    inDirectory(run.program(), [&](TZakazAndObject2& d) {
        d.stZakaz->setCurrentCell(1, 0);
        run.program().messages.answers = {Answer::Yes};
        d.spdDelZakazClick();
    });
    // Customer 1 still bears the name, so the model drops just the customer and keeps the objects
    // and the cash row. The judgement that follows expects the same of both bases.
    run.model().removeCustomer(2);
    run.judge();
    run.beginStep();
    // Item 4: a typed back-quote is what the document stores and the list shows.
    run.addCustomer("ООО `Кавычка`");
    QComboBox* z = run.program().form.ComboBoxZakaz;
    // A customer just added is the last item of the box. After the restart the name can come only
    // from the saved document, which shows that the back-quotes typed are displayed as double
    // quotes.
    z->setCurrentIndex(z->count() - 1);
    Q_EMIT z->activated(z->count() - 1);
    run.save();
    run.restart();
    run.reopen();
    EXPECT_EQ(run.program().form.ComboBoxZakaz->currentText().toStdString(), "ООО \"Кавычка\"");
}

TEST(PartiesModel, RandomStepsThroughTheWindows) {
    // VORT_SEED runs one other seed, to follow up a failure or to search further.
    std::vector<unsigned> seeds{20261217u, 55u};
    if (qEnvironmentVariableIsSet("VORT_SEED"))
        seeds = {unsigned(qEnvironmentVariableIntValue("VORT_SEED"))};
    for (const unsigned seed : seeds) {
        SCOPED_TRACE(seed);
        std::mt19937 rnd(seed);
        vort::test::TempDir home;
        Model seeded;
        {
            Program p(home.path());
            ASSERT_TRUE(p.started);
            seeded = seedNamesakes(p);
        }
        Session run(home.path(), seeded);
        run.judge();
        for (int step = 0; step < 90; ++step) {
            SCOPED_TRACE(step);
            run.beginStep();
            // Half of the names come from the customers already in the model, so that collisions
            // and shared names are frequent; the others come from the fixed list. The name is then
            // varied, and because added names are fed back in, changes can pile up on one name.
            auto customerName = [&] {
                const auto& m = run.model();
                const QString base = !m.customers.isEmpty() && rnd() % 2 ? pick(rnd, m.customers).name
                                                                         : pick(rnd, kCustomers);
                return variant(rnd, base);
            };
            // The bounds share out one hundred: adding a customer takes 20, renaming 15 and adding
            // an object 15, while a restart, the slowest step, takes the last 3. Steps that find
            // nothing to act on return without doing anything.
            const int kind = std::uniform_int_distribution<int>(0, 99)(rnd);
            if (kind < 20) {
                run.addCustomer(customerName());
            } else if (kind < 35) {
                run.renameCustomer(rnd, customerName());
            } else if (kind < 50) {
                run.addObject(rnd, variant(rnd, pick(rnd, kObjects)));
            } else if (kind < 57) {
                run.deleteObject(rnd);
            } else if (kind < 63) {
                run.deleteCustomer(rnd);
            } else if (kind < 70) {
                run.cashRow(rnd);
            } else if (kind < 80) {
                run.pickParties(rnd);
            } else if (kind < 86) {
                run.save();
            } else if (kind < 92) {
                run.reopen();
            } else if (kind < 97) {
                run.syncToCash();
            } else {
                run.restart();
            }
            run.judge();
            // After a failure the model and the bases may no longer agree, so further steps would
            // only repeat the same fault. The first failing step, named by the two traces, is the
            // one to look at.
            if (::testing::Test::HasFailure())
                break;
        }
    }
}

namespace {

// Customers whose names hold commas, their shortened twins and names typed with more after them,
// walked through the directory, the customer box (picking, typing, clearing), the object box, the
// cash book and the contract, against the rule: the box names the customer whose whole name it
// holds, else the longest part before a comma that names one, else (a name typed with more after
// it) the text before the first comma.
class CommaWalk {
public:
    // The lists given must match the bases in order as well as content, for they are compared by
    // rowid. The cash rows are read once here and serve as the expected state to the end, because
    // no step of this walk books a movement.
    CommaWalk(const QString& home, QStringList customers, QVector<QStringList> objects)
        : p_(home), customers_(std::move(customers)), objects_(std::move(objects))
    {
        boxItems_ = customers_;
        cashRows_ = p_.cash().rows("SELECT customer, object FROM cash ORDER BY rowid");
    }
    Program& program() { return p_; }

    // The rule, written apart from the program's.
    bool names(const QString& text) const
    {
        // A blank text names nobody. The whole name is compared, so Иванов does not match a
        // customer called Иванов, Пётр.
        for (const QString& c : customers_)
            if (!text.trimmed().isEmpty() && partyNameKey(c) == partyNameKey(text))
                return true;
        return false;
    }
    // With Сидоров, Иван, ИП and Сидоров, Иван both known, the text "Сидоров, Иван, г.Тула" has no
    // customer as a whole and loses its last part, which leaves Сидоров, Иван. If neither were
    // known, the key would be Сидоров.
    QString keyOf(const QString& box) const
    {
        if (names(box))
            return box;
        // Goes from the last comma to the first, so the longest known part wins. The loop ends at
        // a comma in position 0, since nothing stands before it; this also keeps the next search
        // from starting at -1, which Qt takes as the end of the text.
        for (int comma = box.lastIndexOf(','); comma > 0; comma = box.lastIndexOf(',', comma - 1))
            if (names(box.left(comma)))
                return box.left(comma);
        const int first = box.indexOf(',');
        return first < 0 ? box : box.left(first);
    }
    // The customer of the model that a box text names ("" when none).
    QString customerOf(const QString& box) const
    {
        // Leaves the key empty for an empty box or one that begins with a comma, and such a text
        // names no customer even if the list is long.
        const QString key = keyOf(box);
        for (const QString& c : customers_)
            if (!key.isEmpty() && partyStored(c) == partyStored(key))
                return c;
        return {};
    }

    QString boxText() const { return p_.form.ComboBoxZakaz->currentText(); }

    // The box left: a customer the rule does not name yet is added, nothing else.
    void leaveCustomerBox()
    {
        // The text is read before the event, as the program may react to it. The event is sent by
        // hand so that the test does not depend on which window has the focus.
        const QString text = boxText();
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(p_.form.ComboBoxZakaz, &out);
        const QString key = keyOf(text);
        // Typing "Козлов, г.Тула" when there is no Козлов adds Козлов, without the town. For the
        // same reason a new name with a comma gets in whole only through the directory. boxItems_
        // is left alone, since the box does not list the addition yet.
        if (!text.isEmpty() && !key.isEmpty() && customerOf(text).isEmpty())
            customers_ << partyShown(partyStored(key));
        expectNoMessage();
    }

    void addInDirectory(const QString& name)
    {
        // The directory goes by the whole name and not by its part before a comma, so Иванов and
        // Иванов, Пётр can be added side by side. This is decided before the window opens, while
        // customers_ is still in its earlier state.
        const bool taken = names(name);
        inDirectory(p_, [&](TZakazAndObject2& d) {
            answerInput(&d, name);
            d.spdAddCustomerClick();
        });
        if (taken) {
            ASSERT_FALSE(p_.messages.shown.isEmpty());
            EXPECT_TRUE(p_.messages.shown.last().text.startsWith("Заказчик с таким именем уже имеется")) << name.toStdString();
            // The expected warning is removed, so that the check for stray messages below finds an
            // empty list.
            p_.messages.shown.clear();
        } else {
            customers_ << name;
            boxItems_ << name;  // appended to the box's items and chosen there
            EXPECT_EQ(boxText(), name) << "chosen in the main window";
        }
        expectNoMessage();
    }

    void pick(int i)
    {
        QComboBox* z = p_.form.ComboBoxZakaz;
        ASSERT_LT(i, z->count());
        z->setCurrentIndex(i);
        Q_EMIT z->activated(i);
        EXPECT_EQ(boxText(), boxItems_[i]);
        // The choice moves the focus on: the box is left.
        leaveCustomerBox();
        // Leaving the box must not shorten a picked name: Иванов, Пётр stays that customer even
        // when Иванов exists too.
        EXPECT_EQ(customerOf(boxText()), boxItems_[i]);
    }

    void type(const QString& text)
    {
        p_.form.ComboBoxZakaz->setEditText(text);
        leaveCustomerBox();
    }

    void clear()
    {
        // The user was in the box; "×" empties it.
        leaveCustomerBox();
        p_.ws.parties()->spdClearZakaz->click();
        EXPECT_EQ(boxText(), QString());
        // Leaving the emptied box must add nobody, which judge() confirms after the step.
        leaveCustomerBox();
    }

    void typeObject(const QString& object)
    {
        QComboBox* o = p_.form.ComboBoxObject;
        o->setEditText(object);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(o, &out);
        // The object goes to the customer the box names, under that customer's full name, even if
        // more was typed after it. An empty box or an unknown customer gets no object, and a pair
        // already present is not added twice. Commas in the object's own name do not divide it.
        const QString owner = customerOf(boxText());
        if (!boxText().isEmpty() && !owner.isEmpty() && !objects_.contains(QStringList{owner, object}))
            objects_ << QStringList{owner, object};
        expectNoMessage();
    }

    // The cash book opens on the customer the box names and books there.
    void cashBook()
    {
        const QString want = customerOf(boxText());
        QString label, bookLabel;
        QStringList listed;
        // The hook runs while the book is opening and copies what it shows. It also queues the
        // closing of the window, because the trigger below does not return until the window is
        // gone.
        p_.ws.kassa()->shown = [&](::TKassaBook* f) {
            label = f->LabelZakaz->text();
            bookLabel = f->book().LabelZakaz;
            for (int i = 0; i < f->ListBox1->count(); ++i)
                listed << f->ListBox1->item(i)->text();
            QTimer::singleShot(0, f, [this] { p_.ws.kassa()->ActiveHost->reject(); });
        };
        p_.ws.kassa()->spdKassaBook->trigger();
        // The hook refers to local variables of this method, so it is removed before they go out
        // of scope.
        p_.ws.kassa()->shown = nullptr;
        EXPECT_EQ(label, want) << "box: " << boxText().toStdString();
        EXPECT_EQ(bookLabel, want);
        // The book is expected to list customers_, not boxItems_: a customer added by leaving the
        // box is in the base at once, though the box gets it at the next refill.
        EXPECT_EQ(listed, customers_);
        expectNoMessage();
    }

    // The contract names the customer the box names, with its card.
    void contract()
    {
        TInWord words;
        const auto parties = vort::contract::lookupParties(p_.module, boxText(), QString());
        const QString want = customerOf(boxText());
        // When the box names no known customer, the contract still gets a name: the key in display
        // form, trimmed. There is then no card, which the next check requires.
        EXPECT_EQ(parties.customerName, want.isEmpty() ? partyShown(partyStored(keyOf(boxText()))).trimmed() : want);
        EXPECT_EQ(parties.customer.has_value(), !want.isEmpty());
        if (parties.customer)
            EXPECT_EQ(parties.customer->fio, want);
        vort::contract::TContractInputs in;
        in.customerBox = boxText();
        in.date = QDate(2026, 12, 18);
        // Starts empty, so if the token were absent from the values, the comparison below would
        // fail for every named customer.
        QString put;
        for (const auto& [token, value] : vort::contract::contractValues(in, parties, words))
            if (token == "[заказчик]")
                put = value;
        EXPECT_EQ(put, parties.customerName);
    }

    void judge()
    {
        // Customers and objects are compared by name and rowid order, without their keys; both
        // bases must hold the same rows in the same order, and the movements must equal those read
        // at the start.
        QVector<QStringList> want;
        for (const QString& c : customers_)
            want << QStringList{partyStored(c)};
        EXPECT_EQ(p_.people().rows("SELECT fio FROM Customer ORDER BY rowid"), want) << "people customers";
        EXPECT_EQ(p_.cash().rows("SELECT fio FROM customer ORDER BY rowid"), want) << "cash customers";
        QVector<QStringList> objects;
        for (const QStringList& o : objects_)
            objects << QStringList{partyStored(o[0]), partyStored(o[1])};
        EXPECT_EQ(p_.people().rows("SELECT fio, object FROM Object ORDER BY rowid"), objects) << "people objects";
        EXPECT_EQ(p_.cash().rows("SELECT fio, object FROM Object ORDER BY rowid"), objects) << "cash objects";
        EXPECT_EQ(p_.cash().rows("SELECT customer, object FROM cash ORDER BY rowid"), cashRows_) << "movements kept";
        EXPECT_EQ(items(p_.form.ComboBoxZakaz), boxItems_) << "customer box";
    }

    const QStringList& customers() const { return customers_; }
    const QStringList& boxItems() const { return boxItems_; }
    // The lists of the main window filled again from the people base.
    void refill()
    {
        // Customers added by leaving the box appear in its items from here on, in the order of the
        // base, which is why the two lists are made equal.
        p_.ws.parties()->env().WriteCustomerAndObject();
        boxItems_ = customers_;
    }

private:
    void expectNoMessage()
    {
        // The list is emptied even after a failure, so one stray message is reported once and not
        // again by each later check.
        EXPECT_TRUE(p_.messages.shown.isEmpty()) << p_.messages.lastText().toStdString();
        p_.messages.shown.clear();
    }

    Program p_;
    QStringList customers_;
    QStringList boxItems_;  // a customer added by leaving the box joins the items at the next refill
    QVector<QStringList> objects_;
    QVector<QStringList> cashRows_;
};

// Several names are the beginning of others up to a comma, such as Иванов beside Иванов, Пётр, and
// Сидоров, Иван beside Сидоров, Иван, ИП. These pairs are where a key cut at the wrong comma would
// reach another customer.
const QStringList kCommaNames{"Иванов, Пётр",       "ООО \"Ромашка\", филиал", "Сидоров, Иван, ИП",
                              "Петрова, Анна",      "Иванов",                  "Козлов",
                              "Сидоров, Иван",      "Смирнова, Ольга, ИП"};
const QStringList kCommaObjects{"Кухня", "Дача, участок 5", "ул. Мира, д.5", "Офис"};

} // namespace

// An older base that holds a short twin beside a customer with a comma keeps both with their
// movements; then seeded random steps through the windows with names holding commas.
TEST(PartiesModel, CustomerWhoseNameHoldsACommaStaysOneCustomer)
{
    std::vector<unsigned> seeds{20261218u, 7u, 1234u};
    if (qEnvironmentVariableIsSet("VORT_SEED"))
        seeds = {unsigned(qEnvironmentVariableIntValue("VORT_SEED"))};
    for (const unsigned seed : seeds) {
        SCOPED_TRACE(seed);
        std::mt19937 rnd(seed);
        vort::test::TempDir home;
        {
            // The older base is made by a program that is closed before the walk begins. Both
            // customers have an object and a movement of their own, so a merge of the two would
            // show in the objects or the cash rows.
            Program p(home.path());
            ASSERT_TRUE(p.started);
            for (vort::SqlDb* db : {&p.people(), &p.cash()}) {
                db->exec("INSERT INTO customer (_id, fio) VALUES (1, 'Иванов, Пётр'), (2, 'Иванов')");
                db->exec("INSERT INTO Object (_id, fio, object) VALUES (1, 'Иванов, Пётр', 'Баня'), (2, 'Иванов', 'Гараж')");
            }
            p.cash().exec("INSERT INTO cash (customer, object, incoming) VALUES ('Иванов, Пётр', 'Баня', '100'), "
                          "('Иванов', 'Гараж', '200')");
        }
        CommaWalk walk(home.path(), {"Иванов, Пётр", "Иванов"}, {{"Иванов, Пётр", "Баня"}, {"Иванов", "Гараж"}});
        walk.judge();
        // The older base: each of the two is its own customer, and nothing is merged.
        walk.pick(0);
        walk.cashBook();
        walk.pick(1);
        walk.cashBook();
        walk.judge();

        // The failure flag covers the whole test, so after a failure no more random steps are
        // taken, for later seeds either.
        for (int step = 0; step < 60 && !::testing::Test::HasFailure(); ++step) {
            SCOPED_TRACE(step);
            const QStringList& known = walk.customers();
            // Copied, because the list it comes from can grow during the step.
            const QString some = known.isEmpty() ? kCommaNames[0] : known[int(rnd() % known.size())];
            switch (rnd() % 9) {
            case 0:
                walk.addInDirectory(kCommaNames[int(rnd() % kCommaNames.size())]);
                break;
            case 1:
            case 2:
                // The guard keeps the remainder below from dividing by zero when the box has no
                // items. Picking has two of the nine numbers and so comes twice as often as the
                // other steps.
                if (!walk.boxItems().isEmpty())
                    walk.pick(int(rnd() % walk.boxItems().size()));
                break;
            case 3: {
                // A name, with more after it, its part before a comma, or a new name with a comma.
                const QString pool = kCommaNames[int(rnd() % kCommaNames.size())];
                // From Сидоров, Иван, ИП the first three texts are the name itself, the name
                // followed by a town, and plain Сидоров. The last two do the same with a name that
                // may not be known yet, so that leaving the box can add a customer.
                const QStringList typed{some, some + ", г.Тула", some.section(',', 0, 0), pool, pool + ", кв.5"};
                walk.type(typed[int(rnd() % typed.size())]);
                break;
            }
            case 4:
                walk.clear();
                break;
            case 5:
                walk.typeObject(kCommaObjects[int(rnd() % kCommaObjects.size())]);
                break;
            case 6:
                walk.cashBook();
                break;
            case 7:
                walk.contract();
                break;
            default:
                walk.refill();
                break;
            }
            // Judged after each step, so a wrong row is found at the step that wrote it and not at
            // the end of the walk.
            walk.judge();
        }
    }
}
