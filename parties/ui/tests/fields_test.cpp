// The main window's customer, object and contractor boxes.
#include "dbstore/IniFile.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "parties/ui/PartyFields.h"
#include "parties/ui/PodryadList_frame.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"

#include <QApplication>
#include "parties/tests/BoxesDocumentWindow.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vort::parties;
using vort::SqlDb;

namespace {

struct Boxes {
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL m{home.path()};
    vort::ScriptedMessages msg;
    ScriptedInput in;
    BoxesDocumentWindow doc;
    QWidget& window = *doc.window();
    QComboBox *zakaz = doc.zakaz, *object = doc.object, *podryad = doc.podryad;
    TPartyEnv env{m, state, msg, in};
    TPartyStore store{m};
    bool isNew = false;
    int marked = 0, proposed = 0;
    QStringList directoryOffers;
    std::unique_ptr<TPartyFields> fields;

    Boxes() {
        state.setHome(home.path());
        for (QComboBox* b : {zakaz, object, podryad}) {
            b->setEditable(true);
            // Without this, Return in an editable box would put the typed text into its list, and
            // the item checks could no longer tell what came from the bases.
            b->setInsertPolicy(QComboBox::NoInsert);
        }
        doc.watch();
        // Set before the fields are built at the end of the constructor, so they start with an
        // environment that already has its window.
        env.doc = &doc;
        TPartyFields::THooks h;
        h.isNewDocument = [this] { return isNew; };
        h.EnableSave = [this] { ++marked; };
        h.proposeNumber = [this] { ++proposed; };
        // Records the name in place of a dialog, which would stop the test, and answers true as if
        // the offer had been taken.
        h.openContractorDirectory = [this](const QString& name) {
            directoryOffers << name;
            return true;
        };
        fields = std::make_unique<TPartyFields>(env, h);
    }
    SqlDb& people() { return m.FDConnectionPeople.db(); }
    SqlDb& cash() { return m.FDConnectionCash.db(); }
    // Names stored through the store after construction reach the lists by this call, so tests
    // store first, then refill, then set an index.
    void refill() { env.WriteCustomerAndObject(); }
    QStringList items(QComboBox* b) {
        QStringList out;
        for (int i = 0; i < b->count(); ++i)
            out << b->itemText(i);
        return out;
    }
};

using vort::test::waitFor;

} // namespace

// The exit handler runs twice with the same text, so a second row would show that it did not find
// the name it had just added. In the first case the text is cut at the comma and its double quotes
// become back-quotes, giving ООО `Ромашка`; in the second, nothing stands before the comma, so no
// row is written.
TEST(PartyFields, LeavingTheCustomerBoxAddsTheNameBeforeTheCommaOnce) {
    const struct {
        const char* typed;
        const char* added;  // "" when nothing is added
    } cases[] = {
        {"ООО \"Ромашка\", ИНН 7100", "ООО `Ромашка`"},
        {", г.Тула", ""},
        {"Иванов", "Иванов"},
    };
    for (const auto& c : cases) {
        Boxes b;
        b.zakaz->setEditText(QString::fromUtf8(c.typed));
        b.fields->ComboBoxZakazExit();
        b.fields->ComboBoxZakazExit();
        const QString added = QString::fromUtf8(c.added);
        // One row with id 1 is expected in both bases, or none at all. The ids are compared too,
        // since a customer has to carry the same one in each base.
        const auto want = added.isEmpty() ? QVector<QStringList>{} : QVector<QStringList>({{"1", added}});
        EXPECT_EQ(b.people().rows("SELECT _id, fio FROM Customer"), want) << c.typed;
        EXPECT_EQ(b.cash().rows("SELECT _id, fio FROM customer"), want) << c.typed;
    }
    // Nothing is added while a document loads.
    Boxes b;
    // Filling the boxes from a document must not write to the directory, so the same exit that
    // added Иванов above leaves the table empty here.
    b.state.document().setLoading(true);
    b.zakaz->setEditText("Петров");
    b.fields->ComboBoxZakazExit();
    EXPECT_EQ(b.people().scalar("SELECT count(*) FROM Customer").toInt(), 0);
}

// A customer the directory stores with a comma stays that customer when the boxes are left: no
// shortened twin, and the object typed beside it is that customer's.
TEST(PartyFields, ACustomerWhoseNameHoldsACommaIsThatCustomer) {
    // A stored name that the text begins with wins over the cut at the first comma. "Иванов, Пётр,
    // г.Тула" is therefore the stored "Иванов, Пётр" with an address behind it. "Иванов, Павел"
    // matches nothing stored, so it is cut to "Иванов" and becomes a second customer.
    const struct {
        const char* box;
        const char* owner;       // the object's customer
        const char* customers;   // the bases' customers afterwards, "|" between
    } cases[] = {
        {"Иванов, Пётр", "Иванов, Пётр", "Иванов, Пётр"},
        {"Иванов, Пётр, г.Тула", "Иванов, Пётр", "Иванов, Пётр"},
        {"Иванов, Павел", "Иванов", "Иванов, Пётр|Иванов"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        Boxes b;
        b.store.addCustomer("Иванов, Пётр");
        b.refill();
        b.zakaz->setEditText(QString::fromUtf8(c.box));
        b.fields->ComboBoxZakazExit();
        b.object->setEditText("Кухня");
        b.fields->ComboBoxObjectExit();
        QVector<QStringList> want;
        for (const QString& n : QString::fromUtf8(c.customers).split('|'))
            want << QStringList{n};
        // Row order is insertion order, so a shortened twin would appear as an extra row after the
        // stored name.
        EXPECT_EQ(b.people().rows("SELECT fio FROM Customer ORDER BY rowid"), want);
        EXPECT_EQ(b.cash().rows("SELECT fio FROM customer ORDER BY rowid"), want);
        const QVector<QStringList> object{{QString::fromUtf8(c.owner), "Кухня"}};
        EXPECT_EQ(b.people().rows("SELECT fio, object FROM Object"), object);
        EXPECT_EQ(b.cash().rows("SELECT fio, object FROM Object"), object);
        EXPECT_TRUE(b.msg.shown.isEmpty());
    }
}

// A back-quote is shown as the lists will show it; a variant of a name in the base is not added.
TEST(PartyFields, LeavingTheBoxesKeepsNamesUnique) {
    // The first row differs from the stored names in its quotes alone, which counts as the same
    // name: no warning, and the text is redrawn with double quotes. The second differs in case and
    // a trailing space, the third in case and a leading space; those are warned about, and the
    // text stays exactly as typed.
    const struct {
        const char* customer;
        const char* object;
        const char* shownCustomer;
        const char* shownObject;
        const char* message;  // "" when none
    } cases[] = {
        {"ООО `Ромашка`", "Склад `Север`", "ООО \"Ромашка\"", "Склад \"Север\"", ""},
        {"ооо \"ромашка\" ", "", "ооо \"ромашка\" ", "", "Заказчик с таким именем уже имеется: ООО \"Ромашка\""},
        {"ООО \"Ромашка\"", " СКЛАД \"СЕВЕР\"", "ООО \"Ромашка\"", " СКЛАД \"СЕВЕР\"",
         "У заказчика ООО \"Ромашка\" уже имеется объект с таким именем: Склад \"Север\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.customer);
        Boxes b;
        b.store.addCustomer("ООО \"Ромашка\"");
        b.store.addObject("ООО \"Ромашка\"", "Склад \"Север\"");
        b.zakaz->setEditText(c.customer);
        b.fields->ComboBoxZakazExit();
        // With no object to test, the object box is never left, so a message can come from the
        // customer alone.
        if (*c.object) {
            b.object->setEditText(c.object);
            b.fields->ComboBoxObjectExit();
        }
        EXPECT_EQ(b.zakaz->currentText(), c.shownCustomer);
        EXPECT_EQ(b.object->currentText(), c.shownObject);
        QStringList shown;
        for (const auto& m : b.msg.shown)
            shown << m.caption + ": " + m.text;
        EXPECT_EQ(shown, *c.message ? QStringList{QString("Предупреждение: ") + c.message} : QStringList());
        // Whichever spelling was typed, the base keeps its single row, stored with back-quotes
        // although the boxes show double quotes.
        EXPECT_EQ(b.people().rows("SELECT fio, object FROM Object"), QVector<QStringList>({{"ООО `Ромашка`", "Склад `Север`"}}));
        EXPECT_EQ(b.cash().scalar("SELECT count(*) FROM customer").toInt(), 1);
    }
}

// The customer box is filled but never left, so the object's handler has to take the customer from
// its text by itself, cutting "Иванов, г.Тула" to "Иванов". The street gets a space after "ул."
// and a capital, while "г.Тула" stays as it is.
TEST(PartyFields, LeavingTheObjectBoxNormalisesTheStreetAndAddsItUnderTheCustomer) {
    Boxes b;
    b.zakaz->setEditText("Иванов, г.Тула");
    b.object->setEditText("г.Тула, ул.мира 5");
    b.fields->ComboBoxObjectExit();
    EXPECT_EQ(b.object->currentText(), "г.Тула, ул. Мира 5");
    EXPECT_EQ(b.people().rows("SELECT fio, object FROM Object"), QVector<QStringList>({{"Иванов", "г.Тула, ул. Мира 5"}}));
    EXPECT_EQ(b.cash().rows("SELECT fio, object FROM Object"), QVector<QStringList>({{"Иванов", "г.Тула, ул. Мира 5"}}));
    EXPECT_EQ(b.proposed, 1);
    // Without a customer the object is only normalised.
    b.zakaz->setEditText(QString());
    b.object->setEditText("Ул.садовая");
    b.fields->ComboBoxObjectExit();
    EXPECT_EQ(b.object->currentText(), "ул. Садовая");
    // The one row is the object stored above: "ул. Садовая" has no customer to be filed under.
    EXPECT_EQ(b.people().scalar("SELECT count(*) FROM Object").toInt(), 1);
    EXPECT_EQ(b.proposed, 1) << "no number without both names";
}

TEST(PartyFields, ChoosingACustomerTakesItsLastObjectAndMarksASavedDocument) {
    Boxes b;
    b.store.addCustomer("ООО \"Ромашка\"");
    b.store.addCustomer("Пустой");
    b.store.addObject("ООО \"Ромашка\"", "Склад");
    b.store.addObject("ООО \"Ромашка\"", "Офис");
    // Storing an object does not add its customer: Другой stays out of the customer list below,
    // but its Баня does appear once all objects are listed.
    b.store.addObject("Другой", "Баня");
    b.refill();
    EXPECT_EQ(b.items(b.zakaz), QStringList({"ООО \"Ромашка\"", "Пустой"}));

    b.isNew = true;
    // Setting the index in code does not raise Qt's activated signal, which is kept for a user's
    // choice, so the handler is called with the same index.
    b.zakaz->setCurrentIndex(0);
    b.fields->ComboBoxZakazSelect(0);
    EXPECT_EQ(b.items(b.object), QStringList({"Склад", "Офис"}));
    // Objects are listed in the order they were stored, and the last of them, Офис after Склад,
    // becomes the text.
    EXPECT_EQ(b.object->currentText(), "Офис");
    EXPECT_EQ(b.marked, 0) << "a new document is not marked changed";
    EXPECT_EQ(b.proposed, 1);

    // A customer without objects leaves the object as it was.
    b.isNew = false;
    b.zakaz->setCurrentIndex(1);
    b.fields->ComboBoxZakazSelect(1);
    EXPECT_EQ(b.object->currentText(), "Офис");
    EXPECT_EQ(b.marked, 1);

    // Emptying the customer lists every object again.
    b.fields->spdClearZakazClick();
    EXPECT_TRUE(b.zakaz->currentText().isEmpty());
    EXPECT_TRUE(b.object->currentText().isEmpty());
    EXPECT_EQ(b.items(b.object), QStringList({"Склад", "Офис", "Баня"}));
}

// Two customers own a Кухня, and the one stored first, Петров's, decides. Баня belongs to Сидоров,
// who was never added as a customer, so that lookup fails with a message.
TEST(PartyFields, ChoosingAnObjectSetsItsCustomerOrSaysItIsNotFound) {
    Boxes b;
    b.store.addCustomer("Иванов");
    b.store.addCustomer("Петров");
    b.store.addObject("Петров", "Кухня");
    b.store.addObject("Иванов", "Кухня");
    b.store.addObject("Сидоров", "Баня");  // its customer is not in the list
    b.refill();
    b.object->setCurrentIndex(0);
    b.fields->ComboBoxObjectSelect(0);
    EXPECT_EQ(b.zakaz->currentText(), "Петров") << "the first object of that name gives the customer";
    EXPECT_TRUE(b.msg.shown.isEmpty());
    b.object->setCurrentIndex(2);
    b.fields->ComboBoxObjectSelect(2);
    EXPECT_EQ(b.msg.lastText(), "Заказчик не найден");
    // Петров from the previous choice must not stay beside an object that is not his, so both the
    // text and the index are cleared.
    EXPECT_TRUE(b.zakaz->currentText().isEmpty());
    EXPECT_EQ(b.zakaz->currentIndex(), -1);
}

TEST(PartyFields, TypingNarrowsTheObjectsAndKeysMarkASavedDocument) {
    Boxes b;
    b.store.addObject("Иванов", "Кухня");
    b.store.addObject("Петров", "Баня");
    b.refill();
    // Text that is in no list, to show that rebuilding the object list does not overwrite what the
    // user typed.
    b.object->setEditText("своё");
    b.zakaz->setEditText("Петров");
    b.fields->ComboBoxZakazChange();
    EXPECT_EQ(b.items(b.object), QStringList({"Баня"}));
    EXPECT_EQ(b.object->currentText(), "своё");
    // Blanks count as no customer, so the list widens to all objects again.
    b.zakaz->setEditText("  ");
    b.fields->ComboBoxZakazChange();
    EXPECT_EQ(b.items(b.object), QStringList({"Кухня", "Баня"}));

    // A key typed into any of the three boxes marks a saved document changed.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "а");
    b.isNew = true;
    QApplication::sendEvent(b.podryad->lineEdit(), &key);
    EXPECT_EQ(b.marked, 0);
    b.isNew = false;
    // The event goes straight to the line edit inside the box, where typing arrives. One mark per
    // box makes three, so a key counted twice would show.
    for (QComboBox* box : {b.zakaz, b.object, b.podryad})
        QApplication::sendEvent(box->lineEdit(), &key);
    EXPECT_EQ(b.marked, 3);
}

// A known name and a blank one pass silently. The third text is in no base and reaches the hook as
// typed, with its double quotes.
TEST(PartyFields, LeavingTheContractorBoxWithANewNameOpensTheDirectoryOnce) {
    Boxes b;
    b.store.addContractor("ИП Мастер");
    b.podryad->setEditText("ИП Мастер");
    b.fields->ComboBoxPodryadExit();
    b.podryad->setEditText("   ");
    b.fields->ComboBoxPodryadExit();
    EXPECT_TRUE(b.directoryOffers.isEmpty());
    b.podryad->setEditText("ООО \"Новый\"");
    b.fields->ComboBoxPodryadExit();
    EXPECT_EQ(b.directoryOffers, QStringList({"ООО \"Новый\""}));
}

TEST(PartyFields, TheDirectoryOffersTheTypedContractorAfterASecondAndMakesItTheDocuments) {
    Boxes b;
    b.store.addContractor("ИП Мастер");
    b.env.WriteContractorBox();
    b.in.acceptProposed = true;
    b.podryad->setEditText("ООО \"Новый\"");
    bool timerArmed = false;
    bool done = false;
    // The directory runs its own event loop inside the call below, so this is queued beforehand
    // and runs once the form is up.
    QTimer::singleShot(0, [&] {
        auto* f = b.window.findChild<TPodryadList*>();
        if (f) {
            // The offer waits for its one-second timer; the test fires it instead of waiting.
            timerArmed = f->TimerAddPodryad->isActive() && f->TimerAddPodryad->interval() == 1000 &&
                         f->TimerAddPodryad->isSingleShot();
            // Stopped first, so that the timer cannot make the same offer again after the direct
            // call.
            f->TimerAddPodryad->stop();
            f->TimerAddPodryadTimer();
            // Escape is the close button.
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(f->Edit3, &esc);
        }
        done = true;
    });
    const bool legal = showPodryadList(&b.window, b.env, b.podryad->currentText());
    // The queued lambda holds these locals by reference, so the test waits for it before going on.
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_TRUE(timerArmed);
    ASSERT_FALSE(b.in.asked.isEmpty());
    EXPECT_EQ(b.in.asked.last().caption, "Новый подрядчик");
    EXPECT_EQ(b.in.asked.last().value, "ООО \"Новый\"");
    EXPECT_EQ(b.people().rows("SELECT shotname FROM Contractor ORDER BY id"),
              QVector<QStringList>({{"ИП Мастер"}, {"ООО `Новый`"}}));
    // The contractor is shown with the back-quotes it is stored with, whereas the customer box
    // turns them into double quotes.
    EXPECT_EQ(b.podryad->currentText(), "ООО `Новый`");
    EXPECT_EQ(b.items(b.podryad), QStringList({"ИП Мастер", "ООО `Новый`"}));
    EXPECT_FALSE(legal);
}

TEST(PartyFields, FocusLeavingTheBoxIsOneLeave) {
    Boxes b;
    auto* other = new QLineEdit(&b.window);
    b.window.show();
    b.window.activateWindow();
    // Qt gives keyboard focus to a widget only in the active window; without this the focus waits
    // below would time out.
    QApplication::setActiveWindow(&b.window);
    ASSERT_TRUE(waitFor([&] { return b.window.isActiveWindow(); }));
    // A number is proposed only when both names are present, so the object is set before the
    // customer box is left.
    b.object->setEditText("Дача");
    b.zakaz->setFocus();
    ASSERT_TRUE(waitFor([&] { return b.zakaz->hasFocus(); }));
    b.zakaz->lineEdit()->setText("Новиков");
    other->setFocus();
    ASSERT_TRUE(waitFor([&] { return other->hasFocus(); }));
    // Lets queued events arrive, so that a second leave, from the box as well as its line edit,
    // would be counted: the proposal count would then be 2.
    QApplication::processEvents();
    EXPECT_EQ(b.proposed, 1);
    EXPECT_EQ(b.people().rows("SELECT fio FROM Customer"), QVector<QStringList>({{"Новиков"}}));
}
