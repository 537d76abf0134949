// The customer and object directory, its detail window, the older card and the contractor
// directory, driven as the user drives them.
#include "dbstore/IniFile.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "parties/ui/PodryadList_frame.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"
#include "parties/ui/ZakazAndObject2_frame.h"
#include "parties/ui/ZakazAndObject_frame.h"

#include <QApplication>
#include <QCheckBox>
#include "parties/tests/BoxesDocumentWindow.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vort::parties;
using vort::Answer;
using vort::SqlDb;

namespace {

// Runs the customer directory, the older card and the contractor directory on real SQLite bases in
// a temporary home and checks both bases, the main window's boxes and the messages shown. A test
// seeds the bases, refills the boxes with WriteCustomerAndObject if needed, opens a form and calls
// its handlers. Replies are queued beforehand, in msg.answers for questions and in.answers for
// text prompts; msg.shown and in.asked record what was asked. Double quotes in names are stored as
// backticks, so the expected text depends on whether it comes from a base or from a customer list.
struct Env {
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL m{home.path()};
    vort::ScriptedMessages msg;
    ScriptedInput in;
    BoxesDocumentWindow doc;
    // References into doc's own boxes, so doc has to be declared above them; members are
    // initialised in the order of declaration.
    QComboBox &zakaz = *doc.zakaz, &object = *doc.object, &podryad = *doc.podryad;
    TPartyEnv env{m, state, msg, in};
    TPartyStore store{m};
    Env() {
        state.setHome(home.path());
        // Editable boxes can show a name that is not in their list, as the main window's boxes
        // must.
        for (QComboBox* b : {&zakaz, &object, &podryad})
            b->setEditable(true);
        doc.watch();
        env.doc = &doc;
    }
    SqlDb& people() { return m.FDConnectionPeople.db(); }
    SqlDb& cash() { return m.FDConnectionCash.db(); }
    // Returns the whole list in order, so one comparison catches missing, extra and misplaced
    // names.
    QStringList items(QComboBox& b) {
        QStringList out;
        for (int i = 0; i < b.count(); ++i)
            out << b.itemText(i);
        return out;
    }
    QStringList texts() const {
        QStringList out;
        for (const auto& s : msg.shown)
            out << s.text;
        return out;
    }
};

// What the user types, as the widgets report it.
void typeInto(QLineEdit* e, const QString& text) {
    // setText does not emit textEdited, which Qt keeps for the user's typing. The signal is sent
    // by hand so that a form listening to it notes the change.
    e->setText(text);
    Q_EMIT e->textEdited(text);
}

} // namespace

// A rename must reach every place that holds the customer's name: the card in both bases, the
// objects, the cash rows and the main window's list.
TEST(Directory, CardRenamedWithDetailsSavedToBothBasesAndShownWithQuotes) {
    Env e;
    const qint64 id = e.store.addCustomer("ООО \"Ромашка\"");
    e.store.addObject("ООО \"Ромашка\"", "Склад");
    e.store.addObject("ООО \"Ромашка\"", "Офис");
    e.people().exec("UPDATE Object SET note = 'второй этаж' WHERE object = 'Офис'");
    // Written in the stored form with backticks; with plain quotes the row would not match the
    // customer and the rename would pass it by.
    e.cash().exec("INSERT INTO cash (customer, object) VALUES ('ООО `Ромашка`', 'Офис')");
    e.env.WriteCustomerAndObject();

    TZakazAndObject2 f(e.env);
    f.FrameEnter();
    ASSERT_EQ(f.stZakaz->rowCount(), 1);
    EXPECT_EQ(f.stZakaz->item(0, 0)->text(), "ООО \"Ромашка\"");
    // The table has one row, so the arguments are column 1 and then row 0.
    f.stZakazButtonClick(1, 0);
    ASSERT_TRUE(f.cardOpen());
    EXPECT_EQ(f.EditFIO->toPlainText(), "ООО \"Ромашка\"");
    EXPECT_EQ(f.ListBoxObject->currentItem()->text(), "Офис");
    EXPECT_EQ(f.EditNoteObect->text(), "второй этаж");
    // The card is filled through the same widgets the user edits, so filling must not count as
    // editing, or merely opening a card would lead to a save.
    EXPECT_FALSE(f.cardChanged()) << "filling the card is not a change";

    f.EditFIO->setPlainText("ООО \"Лютик\"");
    EXPECT_TRUE(f.cardChanged());
    f.spdUriDanClick();
    TZakazAndObject2Uri* d = f.detail();
    ASSERT_TRUE(d);
    // The button that builds the address stays off until some address part is ticked.
    EXPECT_FALSE(d->spdAddress->isEnabled());
    d->CheckBoxCity->click();
    d->CheckBoxHouse->click();
    EXPECT_TRUE(d->spdAddress->isEnabled());
    typeInto(d->EditCity, "Тула");
    typeInto(d->EditHouse, "5");
    d->spdAddress->click();
    // Each ticked part gets its prefix and the parts are joined by commas: "Тула" and "5" become
    // "г.Тула, д.5".
    EXPECT_EQ(f.EditAdress->toPlainText(), "г.Тула, д.5");
    f.CheckBoxINN->click();
    typeInto(f.EditINN, "7100");
    d->spdUridDan->click();
    // The legal line puts the ticked requisites first and then the address from the card, so the
    // address has to be built before this click.
    EXPECT_EQ(d->Memo1->toPlainText(), "ИНН 7100, г.Тула, д.5");

    // Closing the card saves it and closes the detail window too; detail() is null again
    // afterwards.
    f.spdCloseSplitClick();
    EXPECT_FALSE(f.cardOpen());
    EXPECT_FALSE(f.detail());
    EXPECT_EQ(f.btnClose->text(), "OK");
    EXPECT_TRUE(e.state.document().basesChanged());
    EXPECT_EQ(f.stZakaz->item(0, 0)->text(), "ООО \"Лютик\"");
    // One expected row serves both bases, so any difference between the two copies fails. The name
    // has backticks here, though the table shows quotes.
    const auto want = QVector<QStringList>({{"ООО `Лютик`", "г.Тула, д.5", "Тула", "5", "ИНН 7100, г.Тула, д.5"}});
    EXPECT_EQ(e.people().rows("SELECT fio, address, City, House, note FROM Customer"), want);
    EXPECT_EQ(e.cash().rows("SELECT fio, address, City, House, note FROM customer"), want);
    // The requisites are found by the customer's id and not by name, so the rename leaves them
    // attached.
    EXPECT_EQ(e.cash().rows("SELECT inn FROM RequisiteZak WHERE id = ?1", {QString::number(id)}),
              QVector<QStringList>({{"7100"}}));
    EXPECT_EQ(e.cash().scalar("SELECT customer FROM cash").toString(), "ООО `Лютик`");
    // Both "Склад" and "Офис" must have moved to the new name.
    EXPECT_EQ(e.cash().scalar("SELECT count(*) FROM Object WHERE fio = 'ООО `Лютик`'").toInt(), 2);
    EXPECT_EQ(e.items(e.zakaz), QStringList({"ООО \"Лютик\""}));
    // The switches the user clicked are kept for the next opening.
    TSQLiteIniFile ini(e.home.path() + "/IniFile.db");
    // The default passed is false, so true can come only from a stored value. Region was never
    // clicked and stays false.
    EXPECT_TRUE(ini.ReadBool("View", "CheckBoxCity", false));
    EXPECT_TRUE(ini.ReadBool("View", "CheckBoxINN", false));
    EXPECT_FALSE(ini.ReadBool("View", "CheckBoxRegion", false));
    EXPECT_TRUE(e.msg.shown.isEmpty()) << e.msg.lastText().toStdString();
}

// The address parts and the legal line belong to the detail window. When it was never opened,
// saving the card must leave those columns alone and not blank them.
TEST(Directory, ACardSavedWithoutTheDetailWindowKeepsItsAddressPartsAndLegalLine) {
    Env e;
    const qint64 id = e.store.addCustomer("Иванов");
    e.people().exec("UPDATE Customer SET Region = 'Тульская', note = 'ИНН 1' WHERE _id = ?1", {id});
    TZakazAndObject2 f(e.env);
    f.FrameEnter();
    f.stZakazButtonClick(1, 0);
    typeInto(f.EditPhone, "555");
    f.spdCloseSplitClick();
    EXPECT_EQ(e.people().rows("SELECT phone, Region, note FROM Customer"),
              QVector<QStringList>({{"555", "Тульская", "ИНН 1"}}));
    // Back in the list without a change nothing is written.
    e.people().exec("UPDATE Customer SET phone = 'извне'");
    // The phone was changed in the base behind the form's back. A save without an edit would put
    // "555" over it, so "извне" surviving proves that nothing was written.
    f.stZakazButtonClick(1, 0);
    f.spdCloseSplitClick();
    EXPECT_EQ(e.people().scalar("SELECT phone FROM Customer").toString(), "извне");
}

// Follows an empty directory through refusals, a first customer, an object and deletion, so each
// part starts from what the one before left.
TEST(Directory, WarningsAndQuestionsOfTheDirectory) {
    Env e;
    TZakazAndObject2 f(e.env);
    f.FrameEnter();
    EXPECT_EQ(f.stZakaz->rowCount(), 1) << "an empty base shows one empty row";
    f.stZakazButtonClick(1, 0);
    EXPECT_FALSE(f.cardOpen()) << "the empty row has no card";

    // Spaces alone count as no name and give "Пустая затея".
    e.in.answers = {QString("   ")};
    f.spdAddCustomerClick();
    // nullopt is Cancel, which must pass in silence. That is why the five clicks here give four
    // messages.
    e.in.answers = {std::nullopt};
    f.spdAddCustomerClick();
    f.spdDelZakazClick();
    f.spdAddObjectClick();
    f.spdDelObjectClick();
    EXPECT_EQ(e.texts(), QStringList({"Пустая затея", "Заказчик не выбран", "Выберите заказчика", "Объект не выбран"}));
    EXPECT_EQ(e.people().scalar("SELECT count(*) FROM Customer").toInt(), 0);

    // Added: into both bases, into the empty row, and chosen in the main window.
    e.in.answers = {QString("Петров")};
    f.spdAddCustomerClick();
    // The first customer takes over the placeholder row; a second row would mean that the empty
    // one was kept.
    EXPECT_EQ(f.stZakaz->rowCount(), 1);
    EXPECT_EQ(f.stZakaz->item(0, 0)->text(), "Петров");
    EXPECT_EQ(e.zakaz.currentText(), "Петров");
    EXPECT_EQ(e.cash().scalar("SELECT fio FROM customer").toString(), "Петров");

    // A card emptied of its name is not saved.
    f.stZakazButtonClick(1, 0);
    // A name of spaces is treated as empty on saving: the user is warned and the base keeps
    // "Петров".
    f.EditFIO->setPlainText("  ");
    e.msg.shown.clear();
    f.spdCloseSplitClick();
    EXPECT_EQ(e.texts(), QStringList({"Выберите заказчика или добавьте нового"}));
    EXPECT_EQ(e.people().scalar("SELECT fio FROM Customer").toString(), "Петров");

    // Object added and deleted from the card; the question names it as stored.
    f.stZakazButtonClick(1, 0);
    e.in.answers = {QString("Дом \"У реки\"")};
    f.spdAddObjectClick();
    // The prompt for an object carries the customer's name as its caption, so the user sees whose
    // object it will be.
    EXPECT_EQ(e.in.asked.last().caption, "Петров");
    EXPECT_EQ(e.items(e.object), QStringList({"Дом \"У реки\""}));
    e.msg.shown.clear();
    e.msg.answers = {Answer::Yes};
    f.spdDelObjectClick();
    // The question shows the stored spelling with backticks, while the main window's box above
    // shows the same name with quotes.
    EXPECT_EQ(e.msg.shown.last().text, "Удалить объект \"Дом `У реки`\"?");
    EXPECT_EQ(e.msg.shown.last().caption, "Удаление");
    EXPECT_EQ(e.people().scalar("SELECT count(*) FROM Object").toInt(), 0);
    f.spdCloseSplitClick();

    // Deleting the only customer leaves one empty row.
    e.msg.shown.clear();
    e.msg.answers = {Answer::Yes};
    // Deleting acts on the table's current row, so the customer is chosen first.
    f.stZakaz->setCurrentCell(0, 0);
    f.spdDelZakazClick();
    EXPECT_EQ(e.msg.shown.last().caption, "Петров");
    EXPECT_EQ(f.stZakaz->rowCount(), 1);
    EXPECT_EQ(e.cash().scalar("SELECT count(*) FROM customer").toInt(), 0);
}

// Clearing takes two separate consents: one for the customers and another for the cash book.
TEST(Directory, ClearAllAsksAgainForTheCashBook) {
    Env e;
    e.store.addCustomer("А");
    e.store.addCustomer("Б");
    e.cash().exec("INSERT INTO cash (customer) VALUES ('А')");
    e.env.WriteCustomerAndObject();
    TZakazAndObject2 f(e.env);
    f.FrameEnter();
    EXPECT_EQ(f.stZakaz->rowCount(), 2);
    // No to the first question must stop everything, so both customers are still there.
    e.msg.answers = {Answer::No};
    f.spdClearClick();
    EXPECT_EQ(e.people().scalar("SELECT count(*) FROM Customer").toInt(), 2);
    // The answers are used in order: Yes removes the customers from both bases, No keeps the cash
    // book with its one row.
    e.msg.answers = {Answer::Yes, Answer::No};
    f.spdClearClick();
    EXPECT_EQ(e.msg.shown.last().text, "Удалить кассовую книгу?");
    EXPECT_EQ(e.people().scalar("SELECT count(*) FROM Customer").toInt(), 0);
    EXPECT_EQ(e.cash().scalar("SELECT count(*) FROM customer").toInt(), 0);
    EXPECT_EQ(e.cash().scalar("SELECT count(*) FROM cash").toInt(), 1);
    EXPECT_EQ(f.stZakaz->rowCount(), 1);
    EXPECT_EQ(e.zakaz.count(), 0);
}

// Two customers have an object called "Кухня", so the test can tell a rename limited to one
// customer from one that goes by the object's name alone.
TEST(OlderCard, RenamesAnObjectAndDeletesEveryNamesakeAfterAllObjects) {
    Env e;
    e.store.addCustomer("Иванов");
    e.store.addCustomer("Петров");
    e.store.addObject("Иванов", "Кухня");
    e.store.addObject("Петров", "Кухня");
    e.cash().exec("INSERT INTO cash (customer, object) VALUES ('Иванов', 'Кухня')");
    e.env.WriteCustomerAndObject();
    // The card opens on the customer chosen in the main window, so the choice is made before the
    // frame is entered.
    e.zakaz.setCurrentIndex(0);

    TZakazAndObject f(e.env);
    f.FrameEnter();
    EXPECT_EQ(f.ListBoxZakaz->currentItem()->text(), "Иванов") << "the main window's customer is shown";
    EXPECT_EQ(f.EditFIO->text(), "Иванов");
    EXPECT_EQ(f.ListBoxObject->currentItem()->text(), "Кухня");

    e.in.acceptProposed = false;
    e.in.answers = {QString("Кухня \"новая\"")};
    f.spdEditObjectClick();
    EXPECT_EQ(e.in.asked.last().prompt, "Редактировать объект");
    // The prompt offers the current name for editing, not an empty field.
    EXPECT_EQ(e.in.asked.last().value, "Кухня");
    // Only the chosen customer's object is renamed; the other "Кухня" keeps its name. The cash row
    // of the same customer follows, as the next check shows.
    EXPECT_EQ(e.people().rows("SELECT fio, object FROM Object ORDER BY rowid"),
              QVector<QStringList>({{"Иванов", "Кухня `новая`"}, {"Петров", "Кухня"}}));
    EXPECT_EQ(e.cash().scalar("SELECT object FROM cash").toString(), "Кухня `новая`");
    EXPECT_TRUE(e.items(e.object).contains("Кухня \"новая\""));

    // A change in the card is saved before the list acts.
    f.EditPhone->setFocus();
    // A real key event is sent so that the frame meets it as typing; the text is then set
    // outright, which makes the value certain.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, "5");
    QApplication::sendEvent(f.EditPhone, &key);
    f.EditPhone->setText("5");
    EXPECT_TRUE(f.btnOK->isEnabled());
    EXPECT_EQ(f.btnClose->text(), "Сохранить");
    // Mouse presses on a list arrive at its viewport, so the event is sent there. The save must
    // happen on the press, before the list can move to another customer and refill the card.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(f.ListBoxZakaz->viewport(), &press);
    EXPECT_FALSE(f.btnOK->isEnabled());
    EXPECT_EQ(e.people().scalar("SELECT phone FROM Customer WHERE fio = 'Иванов'").toString(), "5");

    f.btnAllObjectClick();
    // With all objects shown, the list holds the objects of both customers, not just those of the
    // chosen one.
    EXPECT_EQ(f.ListBoxObject->count(), 2);
    f.ListBoxObject->setCurrentRow(1);
    e.msg.answers = {Answer::Yes};
    f.spdDelObjectClick();
    // The renamed object is stored under another name by now, so what had to go is the one still
    // called "Кухня".
    EXPECT_EQ(e.people().scalar("SELECT count(*) FROM Object WHERE object = 'Кухня'").toInt(), 0);
    EXPECT_EQ(e.cash().scalar("SELECT count(*) FROM cash").toInt(), 1) << "cash rows stay";

    f.ListBoxZakaz->setCurrentRow(0);
    f.ListBoxObject->clear();
    f.ListBoxZakazClick();
    // With no current object the edit must end in the warning and change nothing.
    f.ListBoxObject->setCurrentRow(-1);
    e.msg.shown.clear();
    f.spdEditObjectClick();
    EXPECT_EQ(e.texts(), QStringList({"Выберите объект"}));
}

// A base written before names were unique: each namesake's card, save and delete is its own.
TEST(OlderCard, NamesakesAreShownSavedAndDeletedByTheirOwnKey) {
    Env e;
    // Both bases get the same keys, 1 and 2, because a card is saved to and deleted from both by
    // that key.
    for (SqlDb* db : {&e.people(), &e.cash()}) {
        db->exec("INSERT INTO customer (_id, fio, phone) VALUES (1, 'Сидоров', '1'), (2, 'Сидоров', '2')");
        db->exec("INSERT INTO Object (_id, fio, object) VALUES (1, 'Сидоров', 'Дача')");
    }
    e.cash().exec("INSERT INTO cash (customer, object) VALUES ('Сидоров', 'Дача')");
    e.env.WriteCustomerAndObject();
    // The two entries read the same, so the position in the list is all that tells them apart; the
    // card must open on the second.
    e.zakaz.setCurrentIndex(1);

    TZakazAndObject f(e.env);
    f.FrameEnter();
    EXPECT_EQ(f.ListBoxZakaz->currentRow(), 1);
    EXPECT_EQ(f.EditPhone->text(), "2") << "the second one's own card";

    // A new name another customer has is refused and stays pending; its own name is not.
    f.EditFIO->setText("  сидоров");
    // setText is not a key press, so the handler is called by hand to mark the name as edited.
    f.EditFIOKeyPress();
    f.btnOKClick();
    // The comparison ignores case and outer spaces, so "  сидоров" clashes with the other
    // "Сидоров". The message gives the name as it is stored.
    EXPECT_EQ(e.texts(), QStringList({"Заказчик с таким именем уже имеется: Сидоров"}));
    EXPECT_EQ(e.msg.shown.last().caption, "Предупреждение");
    EXPECT_TRUE(f.btnOK->isEnabled());
    f.EditFIO->setText("Сидоров");
    f.EditPhone->setText("22");
    // With its own name back the card can be saved although a namesake exists; otherwise neither
    // of the two could ever be edited.
    f.btnOKClick();
    EXPECT_FALSE(f.btnOK->isEnabled());
    // Phone "22" went to key 2 alone. A save by name would have changed both rows.
    const auto phones = QVector<QStringList>({{"1", "1"}, {"2", "22"}});
    EXPECT_EQ(e.people().rows("SELECT _id, phone FROM Customer ORDER BY _id"), phones);
    EXPECT_EQ(e.cash().rows("SELECT _id, phone FROM customer ORDER BY _id"), phones);

    e.msg.answers = {Answer::Yes};
    f.spdDelZakazClick();
    for (SqlDb* db : {&e.people(), &e.cash()}) {
        EXPECT_EQ(db->rows("SELECT _id FROM customer"), QVector<QStringList>({{"1"}}));
        // Objects belong to a name, and the remaining customer still has it, so "Дача" must stay
        // after the deletion.
        EXPECT_EQ(db->rows("SELECT fio, object FROM Object"), QVector<QStringList>({{"Сидоров", "Дача"}}));
    }
    EXPECT_EQ(e.cash().scalar("SELECT count(*) FROM cash").toInt(), 1);

    e.msg.shown.clear();
    e.in.answers = {QString("СИДОРОВ ")};
    f.spdAddCustomerClick();
    // The same rule guards adding: "СИДОРОВ " differs only in case and a trailing space and is
    // refused.
    EXPECT_EQ(e.texts(), QStringList({"Заказчик с таким именем уже имеется: Сидоров"}));
    EXPECT_EQ(e.people().scalar("SELECT count(*) FROM Customer").toInt(), 1);
}

TEST(OlderCard, AddsACustomerWithItsFirstObject) {
    Env e;
    TZakazAndObject f(e.env);
    f.FrameEnter();
    // Adding asks twice, first for the customer and then for the first object, and the answers are
    // taken in that order.
    e.in.answers = {QString("Сидоров"), QString("Баня")};
    f.spdAddCustomerClick();
    EXPECT_EQ(e.in.asked.last().caption, "Сидоров");
    EXPECT_EQ(e.items(e.zakaz), QStringList({"Сидоров"}));
    EXPECT_EQ(e.items(e.object), QStringList({"Баня"}));
    EXPECT_EQ(f.ListBoxObject->currentItem()->text(), "Баня");
    // The object must be in the cash base as well as in the lists.
    EXPECT_EQ(e.cash().rows("SELECT fio, object FROM Object"), QVector<QStringList>({{"Сидоров", "Баня"}}));
}

TEST(Contractors, AddRefusesADuplicateAndChangesAreSavedOnSwitchingUnderTheShownName) {
    Env e;
    {
        // The inner block closes the settings file before the form opens it.
        TSQLiteIniFile ini(e.home.path() + "/IniFile.db");
        ini.WriteString("Param", "Email", "me@mail.ru");
    }
    TPodryadList f(e.env);
    e.in.answers = {QString("ИП \"Мастер\"")};
    f.btnAddClick();
    // This list shows the stored spelling with backticks, unlike the customer directory, which
    // shows quotes.
    EXPECT_EQ(f.ComboBoxPodryad->currentText(), "ИП `Мастер`");
    EXPECT_EQ(f.Edit16->text(), "me@mail.ru");
    e.in.answers = {QString("ИП \"Мастер\"")};
    f.btnAddClick();
    // The second attempt is typed with quotes and must still clash with the name stored with
    // backticks.
    EXPECT_EQ(e.msg.lastText(), "Подрядчик с таким именем уже имеется");
    e.in.answers = {QString("ООО Строй")};
    f.btnAddClick();
    EXPECT_EQ(e.items(e.podryad), QStringList({"ИП `Мастер`", "ООО Строй"}));

    // Changes to the shown contractor go in under its own id and name when another is chosen.
    typeInto(f.Edit8, " 7100 ");
    typeInto(f.Edit16, " New@Mail.RU ");
    EXPECT_TRUE(f.pending());
    // The index moves before the handler runs, so the box already shows the first contractor when
    // the save happens. The pending values must go to the one they were typed for, id 2.
    f.ComboBoxPodryad->setCurrentIndex(0);
    f.ComboBoxPodryadSelect(0);
    EXPECT_EQ(e.people().rows("SELECT shotname FROM Contractor ORDER BY id"),
              QVector<QStringList>({{"ИП `Мастер`"}, {"ООО Строй"}}));
    // The e-mail is kept in the column named fax. The first row stays blank, so nothing leaked to
    // the contractor being switched to.
    EXPECT_EQ(e.cash().rows("SELECT id, inn, fax FROM Requisite ORDER BY ik"),
              QVector<QStringList>({{"1", "", ""}, {"2", "7100", "new@mail.ru"}}));
    EXPECT_EQ(f.Edit16->text(), "new@mail.ru") << "the e-mail is the user's own, for every contractor";
    EXPECT_EQ(f.SpinBox1->text(), "1");

    // The legal-data line: ticked fields, the address and the phone.
    f.CheckBoxINN->click();
    typeInto(f.Edit8, "7200");
    f.Edit7->setPlainText("г.Тула");
    typeInto(f.Edit4, "+7 900");
    f.spdUridDanClick();
    // Ticked requisites come first, then the address and the phone, joined by commas.
    EXPECT_EQ(f.Memo1->toPlainText(), "ИНН 7200, г.Тула, +7 900");
    TSQLiteIniFile ini(e.home.path() + "/IniFile.db");
    // The key has its own prefix, so the contractor's switch does not disturb the customer card's
    // "CheckBoxINN".
    EXPECT_TRUE(ini.ReadBool("View", "PodryadCheckBoxINN", false));

    // Closing saves and hands the list and the shown contractor to the main window.
    f.btnCloseClick();
    EXPECT_EQ(e.cash().scalar("SELECT note FROM Requisite WHERE id = '1'").toString(), "ИНН 7200, г.Тула, +7 900");
    EXPECT_EQ(e.podryad.currentText(), "ИП `Мастер`");

    // Deleting asks by name; the last remaining contractor is shown.
    e.msg.answers = {Answer::Yes};
    f.btnDelRowClick();
    EXPECT_EQ(e.msg.shown.last().text, "Удалить подрядчика ИП `Мастер`?");
    EXPECT_EQ(f.ComboBoxPodryad->currentText(), "ООО Строй");
    EXPECT_EQ(e.cash().rows("SELECT id FROM Requisite"), QVector<QStringList>({{"2"}}));
}

// With no contractor chosen a typed value would have no record to go to, so the key is answered
// with a warning and no change is left pending.
TEST(Contractors, NothingCanBeTypedWhileNoContractorIsChosen) {
    Env e;
    TPodryadList f(e.env);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(f.Edit3, &key);
    EXPECT_EQ(e.msg.lastText(), "Выберите подрядчика или добавьте нового");
    EXPECT_FALSE(f.pending());
    e.in.answers = {QString("  ")};
    f.btnAddClick();
    EXPECT_EQ(e.msg.lastText(), "Пустая затея");
    EXPECT_TRUE(f.ComboBoxPodryad->currentText().isEmpty());
}

TEST(Directory, TheLauncherHostClosesOnlyThroughItsButtonAndHandsTheDetailSwitchesToTheMenu) {
    Env e;
    {
        TSQLiteIniFile ini(e.home.path() + "/IniFile.db");
        ini.WriteBool("View", "CheckBoxBIK", true);
        ini.WriteBool("View", "ZCheckBoxUridDan", true);
    }
    QWidget window;
    bool stillOpen = false, bikTicked = false, done = false;
    // showZakazAndObject2 does not return until its window is closed, so the checks are queued
    // first and run inside its event loop.
    QTimer::singleShot(0, [&] {
        if (auto* f = window.findChild<TZakazAndObject2*>()) {
            bikTicked = f->CheckBoxBIK->isChecked();
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(f->stZakaz, &esc);
            // Lets a close that Escape may have queued take effect before visibility is read.
            QApplication::processEvents();
            stillOpen = f->window()->isVisible();
            f->btnClose->click();
        }
        done = true;
    });
    QMap<QString, bool> menu;
    showZakazAndObject2(&window, e.env, [&](const QString& k, bool on) { menu[k] = on; });
    EXPECT_TRUE(done);
    EXPECT_TRUE(bikTicked);
    EXPECT_TRUE(stillOpen);
    // The map holds one entry for each key, so eight different switches were handed over.
    EXPECT_EQ(menu.size(), 8);
    EXPECT_TRUE(menu.value("ZCheckBoxUridDan"));
    EXPECT_FALSE(menu.value("CheckBoxCity"));
}
