// The parties wired into the whole main window: the menu items that shape the document folders,
// the customer box's clear button and the number proposal.
#include "app/AccountKeyStore.h"
#include "estimate/files/DocNumbers.h"
#include "app/Form1_f.h"
#include "app/wire/DocumentWindow.h"
#include "dbstore/IniFile.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "parties/ui/PartiesWiring.h"
#include "parties/ui/PartyFields.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vort::parties;

// Settings go into the file first, then the form and the wiring are built on the same home folder,
// so the first checks see what the wiring read at start. Later steps reuse that wiring: captions
// feed the folder input, a menu click writes back to the file, and the boxes' text leads to a
// number.
TEST(PartiesWiring, MenuItemsShapeTheFoldersAndAreKept) {
    vort::test::TempDir home;
    {
        // The inner block destroys this handle before the state, module and form are built on the
        // same folder.
        TSQLiteIniFile ini(home.path() + "/IniFile.db");
        ini.WriteBool("View", "CheckBoxDetailAddress", true);
        ini.WriteBool("View", "CheckBoxCity", true);
        ini.WriteBool("View", "PodryadCheckBoxUridDan", true);
    }
    TMainState state;
    state.setHome(home.path());
    TModuleSQL module(home.path());
    vort::ScriptedMessages messages;
    FixedAccountKey keys;
    TForm1 form(state, module, messages, keys, TStartArgs{home.path(), {}});
    QLineEdit number;
    ScriptedInput input;
    TDocumentWindow doc(form);
    // Only the number editor is supplied; the other header slots are null, so the steps below must
    // work without them.
    doc.attachHeader({nullptr, nullptr, &number, nullptr, nullptr, nullptr});
    auto* w = new TPartiesWiring({&doc, &form.ModuleSQL, &form.State, form.CheckBossDir, [&form] { form.EnableSave(); }},
                                 messages, {}, &input);

    EXPECT_TRUE(w->CheckBoxDetailAddress->isChecked());
    EXPECT_TRUE(w->CheckBoxCity->isChecked());
    // No value was written for this key, so the item starts unchecked.
    EXPECT_FALSE(w->ZCheckBoxUridDan->isChecked());
    EXPECT_TRUE(w->contractorLegalData());
    EXPECT_FALSE(w->MAddress->menuAction()->isVisible());
    ASSERT_TRUE(w->spdClearZakaz);
    EXPECT_EQ(w->spdClearZakaz->parentWidget(), form.ComboBoxZakaz->parentWidget());

    w->setAddressCaptions({"г.Тула, ул. Мира", "Тульская", "", "Тула", "Мира", "5", ""});
    vort::docfiles::TFolderInput in;
    in.bossDir = true;
    w->fillFolderInput(in);
    EXPECT_TRUE(in.detailAddress);
    EXPECT_TRUE(in.city);
    // A region caption was given, yet the flag stays false: flags follow the menu items, not the
    // captions.
    EXPECT_FALSE(in.region);
    EXPECT_EQ(in.captionCity, "Тула");

    w->ZCheckBoxUridDan->trigger();
    EXPECT_TRUE(w->customerLegalData());
    // A fresh handle with a default of false proves that the click itself stored the value.
    TSQLiteIniFile ini(home.path() + "/IniFile.db");
    EXPECT_TRUE(ini.ReadBool("View", "ZCheckBoxUridDan", false));

    // The number follows customer and object once both are there.
    module.FDConnectionPeople.db().exec("INSERT INTO NumDoc (Client, Object, Smeta) VALUES ('Иванов', 'Дача', 4)");
    form.ComboBoxZakaz->setEditText("Иванов");
    form.ComboBoxObject->setEditText("Дача");
    // Setting the text moves no focus, so the exit handler is called directly. The stored number
    // for this pair is 4, hence 5.
    w->fields().ComboBoxObjectExit();
    EXPECT_EQ(number.text(), "5");
}
