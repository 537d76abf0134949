// The one requisites card in its three owners: each ticked field reaches the legal-data line under
// its own label, and Tab walks the card in the order it is read.
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "parties/ui/PodryadList_frame.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"
#include "parties/ui/ZakazAndObject2_frame.h"
#include "parties/ui/ZakazAndObject_frame.h"

#include <QCheckBox>
#include "parties/tests/BoxesDocumentWindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vort::parties;

namespace {

struct Env {
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL m{home.path()};
    vort::ScriptedMessages msg;
    ScriptedInput in;
    BoxesDocumentWindow doc;
    QComboBox &zakaz = *doc.zakaz, &object = *doc.object, &podryad = *doc.podryad;
    TPartyEnv env{m, state, msg, in};
    Env() {
        state.setHome(home.path());
        doc.watch();
        env.doc = &doc;
    }
};

// The requisites as an owner names them, in the order of the card's rows.
struct Requisites {
    QList<QCheckBox*> ticks;
    QList<QLineEdit*> lines;  // INN, OGRN, bank, account, correspondent account, BIK, KPP, certificate
    QPlainTextEdit* pasport;
    QLineEdit *boss, *glavbuh;

    // Tick and field row by row, the two unticked names between KPP and the certificate.
    QList<QWidget*> rows() const {
        QList<QWidget*> out;
        for (int i = 0; i < 7; ++i)
            out << ticks[i] << lines[i];
        return out << boss << glavbuh << ticks[7] << lines[7] << ticks[8] << pasport;
    }
};

template <class Owner>
Requisites requisitesOf(Owner& f) {
    return {{f.CheckBoxINN, f.CheckBoxOGRN, f.CheckBoxBank, f.CheckBoxAccount, f.CheckBoxKorAccount, f.CheckBoxBIK,
             f.CheckBoxKPP, f.CheckBoxCertificate, f.CheckBoxPasport},
            {f.EditINN, f.EditOKPO, f.EditBank, f.EditAccount, f.EditKorAccount, f.EditBIK, f.EditKPP,
             f.EditCertificate},
            f.MemoPasport,
            f.EditBoss,
            f.EditGlavbuh};
}

Requisites requisitesOf(TPodryadList& f) {
    return {{f.CheckBoxINN, f.CheckBoxOGRN, f.CheckBoxBank, f.CheckBoxAccount, f.CheckBoxKorAccount, f.CheckBoxBIK,
             f.CheckBoxKPP, f.CheckBoxCertificate, f.CheckBoxPasport},
            {f.Edit8, f.Edit17, f.Edit13, f.Edit12, f.Edit15, f.Edit14, f.Edit9, f.Edit5},
            f.Edit6,
            f.Edit10,
            f.Edit11};
}

// Fills every field with its own value and ticks every other field, starting with INN.
void fill(const Requisites& r) {
    for (int i = 0; i < r.lines.size(); ++i) {
        r.lines[i]->setText(QString::number(i + 1));
        Q_EMIT r.lines[i]->textEdited(r.lines[i]->text());
    }
    r.pasport->setPlainText(QStringLiteral("9"));
    for (int i = 0; i < r.ticks.size(); i += 2)
        r.ticks[i]->click();
}

const QString kTickedLine = QStringLiteral("ИНН 1, Банк 3, Корр. счет 5, КПП 7, Паспорт 9, ");

// The widgets Tab stops at, in the window's focus chain.
QList<QWidget*> tabStops(QWidget* top) {
    QList<QWidget*> out;
    QWidget* w = top;
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            out << w;
        w = w->nextInFocusChain();
    } while (w && w != top);
    return out;
}

// The given widgets stand in the focus chain in the given order.
void expectTabOrder(QWidget* top, const QList<QWidget*>& order) {
    const QList<QWidget*> stops = tabStops(top);
    int last = -1;
    for (QWidget* w : order) {
        const int at = stops.indexOf(w);
        EXPECT_GT(at, last) << w->objectName().toStdString();
        last = at;
    }
}

} // namespace

TEST(RequisitesCard, TheOlderCardWritesTheTickedFieldsBeforeTheAddress) {
    Env e;
    TZakazAndObject f(e.env);
    const Requisites r = requisitesOf(f);
    fill(r);
    f.EditAdress->setPlainText(QStringLiteral("г.Тула"));
    f.spdUridDan->click();
    EXPECT_EQ(f.Memo1->toPlainText().toStdString(), (kTickedLine + "г.Тула").toStdString());
    expectTabOrder(&f, QList<QWidget*>{f.EditFIO, f.EditAdress, f.EditPhone, f.EditFax, f.EditEmail, f.EditAgent} +
                           r.rows() + QList<QWidget*>{f.spdAddress});
}

TEST(RequisitesCard, TheDirectoryCardWritesTheTickedFieldsBeforeTheAddress) {
    Env e;
    TPartyStore(e.m).addCustomer(QStringLiteral("Иванов"));
    TZakazAndObject2 f(e.env);
    f.FrameEnter();
    f.stZakazButtonClick(1, 0);
    ASSERT_TRUE(f.cardOpen());
    const Requisites r = requisitesOf(f);
    fill(r);
    f.EditAdress->setPlainText(QStringLiteral("г.Тула"));
    f.spdUriDanClick();
    ASSERT_TRUE(f.detail());
    f.detail()->spdUridDan->click();
    EXPECT_EQ(f.detail()->Memo1->toPlainText().toStdString(), (kTickedLine + "г.Тула").toStdString());
    expectTabOrder(&f, QList<QWidget*>{f.EditFIO, f.EditAdress, f.EditPhone, f.EditFax, f.EditEmail, f.EditAgent} +
                           r.rows() + QList<QWidget*>{f.spdAddObject, f.ListBoxObject});
}

TEST(RequisitesCard, TheContractorCardWritesTheTickedFieldsBeforeAddressAndPhone) {
    Env e;
    TPodryadList f(e.env);
    e.in.answers = {QString("ООО Строй")};
    f.btnAddClick();
    const Requisites r = requisitesOf(f);
    fill(r);
    f.Edit7->setPlainText(QStringLiteral("г.Тула"));
    f.Edit4->setText(QStringLiteral("+7 900"));
    f.spdUridDan->click();
    EXPECT_EQ(f.Memo1->toPlainText().toStdString(), (kTickedLine + "г.Тула, +7 900").toStdString());
    expectTabOrder(&f, QList<QWidget*>{f.ComboBoxPodryad, f.Edit3, f.Edit4, f.Edit16, f.Edit7} + r.rows() +
                           QList<QWidget*>{f.spdUridDan});
}
