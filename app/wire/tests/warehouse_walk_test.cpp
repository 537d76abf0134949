// The warehouse worked as a user works it, in the whole window: sales from the list's warehouse
// sheet (double-click, Space, the quantity dialog "Найдено совпадение"), materials of a list
// sheet, the live material search, quantities and prices typed into the materials tab, deletions
// that return stock, mode changes in the warehouse window, save and reopen. After every step the
// bases, the materials tab and the warehouse sheet are judged against an exact model, and every
// material must balance: stock + sold = what came in, and the estimate bills as sold exactly the
// sale rows.
#include "app/wire/tests/StartedWindow.h"
#include "estimate/files/ui/DocFilesWiring.h"

#include "stock/ui/CalcMatKolvo_frame.h"
#include "estimate/files/DocModelWindow.h"
#include "stock/DohodMat.h"
#include "stock/ui/ListMat_frame.h"
#include "platform/NumText.h"
#include "rates/RatesModel.h"
#include "rates/ui/RatesPanel_frame.h"
#include "stock/ui/SkladMat_frame.h"
#include "platform/Sql.h"
#include "estimate/materials/StockSale.h"
#include "stock/ui/StockWiring.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

namespace {

using namespace vort;
using vort::stock::TListMat;

struct Lot {
    const char *name, *unit, *price, *sale, *listPrice;
    int in;
};
// Names that do not contain one another, so a typed name finds one candidate.
const Lot kLots[] = {{"Цемент", "кг", "100", "130", "120", 3},
                     {"Песок", "м3", "250", "300", "260", 6},
                     {"Гипс", "кг", "80", "", "90", 5},
                     {"Краска", "л", "455,5", "500", "470", 4}};

const QString kDialogOver = QStringLiteral("Введённое количество превышает имеющееся");

long double num(const QString& t)
{
    return numtext::toNum(t);
}

struct MStock {
    qint64 id = 0;
    QString name, price, sale;
    int qty = 0;
};
struct MMat {
    QString name;
    std::optional<int> qty;  // empty: no quantity typed
    long double price = 0;
    qint64 saleId = 0;       // 0: not sold
    qint64 stockId = 0;
    bool justTaken = false;  // taken in this step: its sum is still empty
};
struct MSale {
    qint64 id = 0;
    QString name;
    int qty = 0;
    std::optional<QString> summa;  // none: learned from the base (a lot re-made by the base)
};

struct Model {
    QVector<MStock> stock;  // table order
    QVector<MMat> mats;     // numpos order
    QVector<MSale> sales;
    QMap<QString, int> writtenOff;  // stock rows another window deleted, by name
    qint64 nextStock = 1, nextSale = 1;
    bool shop = false;

    MStock* stockRow(qint64 id)
    {
        for (MStock& s : stock)
            if (s.id == id)
                return &s;
        return nullptr;
    }
    MSale* sale(qint64 id)
    {
        for (MSale& s : sales)
            if (s.id == id)
                return &s;
        return nullptr;
    }
    QString shownPrice(const MStock& s) const { return shop && !s.sale.isEmpty() ? s.sale : s.price; }
    // The sale row's money: the row's sum in the warehouse, the markup earned in the shop.
    QString saleSum(const MStock& lot, long double matPrice, int qty) const
    {
        if (!shop)
            return numtext::fmt(qty * matPrice, 2);
        const QString sale = lot.sale.isEmpty() ? lot.price : lot.sale;
        return numtext::fmtShort(numtext::roundTo((num(sale) - num(lot.price)) * qty, 9));
    }
    int firstMatch(const QString& name, qint64 stockId = -1) const
    {
        for (int i = 0; i < mats.size(); ++i)
            if (mats[i].name == name && (stockId < 0 || (mats[i].saleId && mats[i].stockId == stockId)))
                return i;
        return -1;
    }
};

struct Walk {
    TStartedWindow w{QSize(1400, 900)};
    SqlDb& listmat = w.module.FDConnectionMat.db();
    TRatesPanel* rp = w.ws.ratesPanel();
    stock::TStockWiring* stockWiring = w.ws.stock();
    TListMat* list = nullptr;
    Model m;
    std::mt19937 rng;
    QString doc;
    bool saved = false;
    QStringList log_;

    // What the program asked during a step.
    std::optional<QString> answer;
    bool asked = false;
    qint64 goneMeanwhile = 0;  // the stock row another window deletes while the input box is open
    // The quantity dialog: what to type and how to confirm ("ok", "enter").
    QString dialogQty, dialogKey;
    bool dialogSeen = false;
    int totalsRun = 0;  // sales and additions the model booked (each recomputes the totals)
    QString dialogFor;

    explicit Walk(unsigned seed) : rng(seed)
    {
        doc = w.home.file(QStringLiteral("Sm/Склад.sim"));
        w.ws.docWindow().saveDialog = [this](const QString&, const QString&, const QString&) { return doc; };
        w.ws.docWindow().openDialog = [this](const QString&, const QString&, const QString&) { return doc; };
        int pos = 0;
        listmat.exec("INSERT INTO list1 (namemat,edizm,price,nummat,numpos) values('Материалы','','','1',?)", {++pos});
        for (const Lot& l : kLots) {
            listmat.exec("INSERT INTO storage (namemat,edizm,kolvo,price,sale,summa,data) values(?,?,?,?,?,'','07.03.2026')",
                         {l.name, l.unit, QString::number(l.in), l.price, l.sale});
            m.stock.push_back({listmat.lastInsertId(), l.name, l.price, l.sale, l.in});
            listmat.exec("INSERT INTO list1 (namemat,edizm,price,nummat,numpos) values(?,?,?,?,?)",
                         {l.name, l.unit, l.listPrice, QStringLiteral("1-%1").arg(pos), pos + 1});
            ++pos;
        }
        m.nextStock = m.stock.last().id + 1;
        stockWiring->askQuantityHook = [this](const QString&) {
            asked = true;
            // Another window deletes the stock row while the box is open.
            if (goneMeanwhile)
                listmat.exec("DELETE FROM storage WHERE id=?", {goneMeanwhile});
            return answer;
        };
        stockWiring->open();
        list = stockWiring->frame();
        list->tabSkladClick();
        rp->tabMaterialClick();
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    const Lot& lotOf(const QString& name)
    {
        for (const Lot& l : kLots)
            if (name == QString::fromUtf8(l.name))
                return l;
        return kLots[0];
    }

    // ---------------------------------------------------------------- the user's hands

    void armDialog()
    {
        dialogSeen = false;
        QTimer::singleShot(0, &w.form, [this] {
            auto* host = w.form.findChild<QDialog*>(QStringLiteral("FormCalcMatKolvo"));
            if (!host || !host->isVisible())
                return;
            auto* d = host->findChild<stock::TCalcMatKolvo*>();
            if (!d)
                return;
            dialogSeen = true;
            dialogFor = d->LabelMess->text() + " " + d->LabelNum->text();
            d->offer(dialogQty);
            if (dialogKey == QStringLiteral("enter")) {
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(d->edAddKolvo, &enter);
            } else {
                d->BitBtn1->click();
            }
            if (host->isVisible())
                d->BitBtn2->click();
        });
    }

    void chooseOnSheet(int viewRow, bool space)
    {
        QTableView* g = list->grid();
        g->setFocus();
        g->setCurrentIndex(list->model()->index(viewRow, 0));
        if (space) {
            QKeyEvent k(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(g, &k);
        } else {
            const QPoint pos = g->visualRect(list->model()->index(viewRow, 0)).center();
            const QPoint global = g->viewport()->mapToGlobal(pos);
            QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(g->viewport(), &press);
            QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(g->viewport(), &release);
            QMouseEvent dbl(QEvent::MouseButtonDblClick, pos, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(g->viewport(), &dbl);
        }
        QCoreApplication::processEvents();
    }

    // A forced answer that cancels the input box.
    static inline const QString kCancel = QStringLiteral("cancel");

    std::optional<QString> randomAnswer(int have)
    {
        switch (pick(8)) {
        case 0: return std::nullopt;                          // Cancel
        case 1: return QStringLiteral("0");
        case 2: return QString::number(have + 1 + pick(3));   // above the stock
        case 3: return QString::number(have);                 // all of it
        default: return QString::number(1 + pick(std::max(1, have)));
        }
    }

    // ---------------------------------------------------------------- model of one sale

    // A new materials row for the list row, then the sale's input box when it came from the stock.
    void takeNew(const QString& name, long double price, const MStock* lot, const std::optional<QString>& ans,
                 QStringList& expectMsg)
    {
        m.mats.push_back({});
        takeAt(int(m.mats.size()) - 1, name, price, lot, ans, expectMsg);
    }

    // The material taken into row i, then sold when it came from the stock.
    void takeAt(int i, const QString& name, long double price, const MStock* lot, const std::optional<QString>& ans,
                QStringList& expectMsg)
    {
        MMat mat;
        mat.name = name;
        mat.price = price;
        mat.justTaken = true;
        m.mats[i] = mat;
        if (lot && goneMeanwhile == lot->id) {
            // Gone while the box was open: written off there, whatever the answer.
            m.writtenOff[lot->name] += m.stockRow(lot->id)->qty;
            m.stock.removeIf([&](const MStock& x) { return x.id == lot->id; });
        }
        if (!lot || !ans)
            return;
        const auto q = numtext::parse(*ans);
        if (!q || *q <= 0) {
            expectMsg << QStringLiteral("Количество должно быть больше нуля");
            return;
        }
        MStock* s = m.stockRow(lot->id);
        if (!s) {
            expectMsg << QStringLiteral("Материал на складе не найден");
            return;
        }
        if (*q > s->qty) {
            expectMsg << materials::OverStockWarning;
            return;
        }
        const int qty = int(*q);
        ++totalsRun;
        MMat& nm = m.mats[i];
        nm.justTaken = false;
        nm.qty = qty;
        nm.price = num(materials::cleanListPrice(m.shownPrice(*s)));
        nm.saleId = m.nextSale++;
        nm.stockId = s->id;
        m.sales.push_back({nm.saleId, name, qty, m.saleSum(*s, nm.price, qty)});
        s->qty -= qty;
        if (s->qty == 0) {
            expectMsg << materials::WrittenOffInfo;
            m.stock.removeIf([&](const MStock& x) { return x.id == nm.stockId; });
        }
    }

    // A sold row given back before another material takes it: its quantity to its stock row, or
    // to the lot made again under the sold name; its sale row goes.
    void giveBack(int i)
    {
        MMat& mat = m.mats[i];
        if (!mat.saleId)
            return;
        const int q = mat.qty.value_or(0);
        const MSale* sale = m.sale(mat.saleId);
        if (MStock* s = m.stockRow(mat.stockId))
            s->qty += q;
        else
            m.stock.push_back({m.nextStock++, sale ? sale->name : mat.name, {}, {}, q});
        m.sales.removeIf([&](const MSale& x) { return x.id == mat.saleId; });
        mat.saleId = 0;
        mat.stockId = 0;
        mat.qty.reset();
        ++totalsRun;
    }

    // The dialog's addition to materials row i.
    void addInDialog(int i, int add, QStringList& expectMsg)
    {
        if (add <= 0)
            return;
        MMat& mat = m.mats[i];
        if (!mat.saleId) {
            mat.qty = mat.qty.value_or(0) + add;
            ++totalsRun;
            return;
        }
        MStock* s = m.stockRow(mat.stockId);
        if (!s || add > s->qty) {
            expectMsg << kDialogOver;
            return;
        }
        mat.qty = mat.qty.value_or(0) + add;
        ++totalsRun;
        MSale* sale = m.sale(mat.saleId);
        sale->qty = *mat.qty;
        sale->summa = m.saleSum(*s, mat.price, *mat.qty);
        s->qty -= add;
        if (s->qty == 0) {
            expectMsg << materials::WrittenOffInfo;
            m.stock.removeIf([&](const MStock& x) { return x.id == mat.stockId; });
        }
    }

    // ---------------------------------------------------------------- steps

    // `gone`: another window deletes the stock row while the input box is open.
    QString sellFromSheet(QStringList& expectMsg, std::optional<int> forcedRow = {}, std::optional<QString> forced = {},
                          bool gone = false)
    {
        if (!list->warehouseDown())
            list->tabSkladClick();
        if (m.stock.isEmpty())
            return {};
        const int r = forcedRow.value_or(pick(int(m.stock.size())));
        const MStock s = m.stock[r];
        const bool space = pick(2) == 0;
        const int hit = m.firstMatch(s.name, s.id);
        if (hit >= 0) {
            dialogQty = forced.value_or(QString::number(pick(s.qty + 3)));
            dialogKey = pick(2) ? QStringLiteral("ok") : QStringLiteral("enter");
            addInDialog(hit, dialogQty.toInt(), expectMsg);
        } else {
            if (gone) {
                goneMeanwhile = s.id;
                answer = forced.value_or(QString::number(1 + pick(std::max(1, s.qty))));
            } else {
                answer = forced ? std::optional<QString>(*forced) : randomAnswer(s.qty);
            }
            takeNew(s.name, num(materials::cleanListPrice(m.shownPrice(s))), &s, answer, expectMsg);
        }
        armDialog();
        chooseOnSheet(list->model()->visibleRowOf(r), space);
        goneMeanwhile = 0;
        EXPECT_EQ(dialogSeen, hit >= 0) << "the quantity dialog for " << s.name.toStdString();
        EXPECT_EQ(asked, hit < 0) << "the input box for " << s.name.toStdString();
        return QStringLiteral("sell %1 of %2 (%3)%4")
            .arg(hit >= 0 ? dialogQty : answer.value_or("cancel"), s.name, space ? "Space" : "double-click",
                 gone && hit < 0 ? QStringLiteral(", its stock row deleted meanwhile") : QString());
    }

    // Multi-row mode: two or three ticked stock rows, walked from the top. A row already sold
    // into the estimate stops the walk in the dialog, whose addition walks on; a refused sale
    // ends the walk, and rows sold out leave the sheet when it is over.
    QString sellTicked(QStringList& expectMsg)
    {
        if (!list->warehouseDown())
            list->tabSkladClick();
        if (m.stock.size() < 2)
            return {};
        QVector<int> rows;
        const int want = 2 + pick(2);
        while (rows.size() < std::min(want, int(m.stock.size()))) {
            const int r = pick(int(m.stock.size()));
            if (!rows.contains(r))
                rows << r;
        }
        std::sort(rows.begin(), rows.end());
        QVector<MStock> chosen;
        for (int r : rows)
            chosen << m.stock[r];
        list->ToolCheckRowClick(true);
        for (int r : rows)
            list->model()->toggleTick(list->model()->visibleRowOf(r));
        answer = randomAnswer(chosen.first().qty);
        dialogQty = QString::number(pick(4));
        dialogKey = pick(2) ? QStringLiteral("ok") : QStringLiteral("enter");
        bool dialogOpened = false, boxAsked = false;
        // A row's sale or addition recomputes the totals, which store a sum "0" for the rows
        // the walk took before it without quantity.
        int recomputed = 0;
        for (const MStock& s : chosen) {
            if (totalsRun)
                recomputed = int(m.mats.size());
            totalsRun = 0;
            const int hit = m.firstMatch(s.name, s.id);
            if (hit >= 0) {
                if (dialogOpened)
                    break;  // the open dialog is set up for this row, and the user closes it
                dialogOpened = true;
                const int add = dialogQty.toInt();
                const MStock* lot = m.stockRow(m.mats[hit].stockId);
                const bool taken = add > 0 && (!m.mats[hit].saleId || (lot && add <= lot->qty));
                addInDialog(hit, add, expectMsg);
                if (!taken)
                    break;
                continue;
            }
            const int have = m.stockRow(s.id)->qty;
            takeNew(s.name, num(materials::cleanListPrice(m.shownPrice(s))), &s, answer, expectMsg);
            boxAsked = true;
            if (!answer)
                continue;  // cancelled: the walk goes on
            const auto q = numtext::parse(*answer);
            if (!q || *q <= 0 || *q > have)
                break;
        }
        if (totalsRun)
            recomputed = int(m.mats.size());
        for (int i = 0; i < recomputed; ++i)
            m.mats[i].justTaken = false;
        armDialog();
        chooseOnSheet(list->model()->visibleRowOf(rows.first()), pick(2) == 0);
        EXPECT_EQ(dialogSeen, dialogOpened) << "the quantity dialog in the walk, for " << dialogFor.toStdString();
        EXPECT_EQ(asked, boxAsked) << "the input box in the walk";
        list->ToolCheckRowClick(false);
        QStringList names;
        for (const MStock& s : chosen)
            names << s.name;
        return QStringLiteral("ticked %1: box %2, dialog +%3").arg(names.join(", "), answer.value_or("cancel"), dialogQty);
    }

    QString takeFromList(QStringList& expectMsg, std::optional<QString> forcedName = {}, std::optional<int> forcedAdd = {})
    {
        if (list->warehouseDown())
            list->tabList1Click();
        const Lot& l = forcedName ? lotOf(*forcedName) : kLots[pick(4)];
        const QString name = QString::fromUtf8(l.name);
        int row = -1;
        for (int i = 0; i < list->model()->rows().size(); ++i)
            if (list->model()->rows()[i].name == name)
                row = i;
        const int hit = m.firstMatch(name);
        if (hit >= 0) {
            dialogQty = QString::number(forcedAdd.value_or(pick(5)));
            dialogKey = pick(2) ? QStringLiteral("ok") : QStringLiteral("enter");
            addInDialog(hit, dialogQty.toInt(), expectMsg);
        } else {
            takeNew(name, num(QString::fromUtf8(l.listPrice)), nullptr, std::nullopt, expectMsg);
        }
        armDialog();
        chooseOnSheet(list->model()->visibleRowOf(row), pick(2) == 0);
        EXPECT_EQ(dialogSeen, hit >= 0) << "the quantity dialog for " << name.toStdString();
        EXPECT_FALSE(asked);
        return QStringLiteral("list 1: %1 %2").arg(name, hit >= 0 ? "+" + dialogQty : QStringLiteral("new"));
    }

    // The live search: part of a stock name typed into a name cell and its candidate taken with
    // Enter, into a new row at the end or over row `rewrite` (a sold row gives its sale back
    // first). `gone`: another window deletes the stock row while the input box is open.
    QString livePick(QStringList& expectMsg, std::optional<int> rewrite = {}, std::optional<QString> forcedName = {},
                     std::optional<QString> forcedAnswer = {}, bool gone = false)
    {
        if (!list->warehouseDown())
            list->tabSkladClick();
        if (m.stock.isEmpty() || (rewrite && *rewrite >= m.mats.size()))
            return {};
        // The first stock row of a name is its candidate (a lot made again may share the name).
        const QString name = forcedName.value_or(m.stock[pick(int(m.stock.size()))].name);
        MStock s;
        for (const MStock& x : m.stock)
            if (x.name == name) {
                s = x;
                break;
            }
        if (s.id == 0)
            return {};
        if (!rp->checkMatLiveSearch()->isChecked())
            rp->checkMatLiveSearch()->setChecked(true);
        QTableView* g = rp->grid();
        int row = 0;
        if (rewrite) {
            row = *rewrite;
        } else {
            // A new row at the end: the empty row of an empty list, or one made by Down on the last row.
            auto& mats = rp->model()->materials();
            row = int(mats.size()) - 1;
            if (row < 0 || !mats[row].name.isEmpty()) {
                rp->selectCell(row, 1);
                rp->StringGridRasKeyDown(Qt::Key_Down);
                row = int(rp->model()->materials().size()) - 1;
            }
        }
        rp->selectCell(row, 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g->edit(g->currentIndex().sibling(g->currentIndex().row(), 1));
        auto* e = g->viewport()->findChild<QLineEdit*>();
        if (!e) {
            ADD_FAILURE() << "no name editor";
            return {};
        }
        e->selectAll();  // the new name replaces the old one
        // The program reads the candidates before it gives a sale back: the pick is the row seen.
        const QString before = rewrite ? m.mats[row].name + (m.mats[row].saleId ? " (sold)" : "") : QString();
        const long double price = num(materials::cleanListPrice(m.shownPrice(s)));
        if (gone) {
            goneMeanwhile = s.id;
            answer = forcedAnswer.value_or(QString::number(1 + pick(std::max(1, s.qty))));
        } else {
            answer = forcedAnswer ? std::optional<QString>(*forcedAnswer) : randomAnswer(s.qty);
        }
        if (answer == kCancel)
            answer.reset();
        if (rewrite) {
            const bool sold = m.mats[row].saleId != 0;
            giveBack(row);
            takeAt(row, s.name, price, &s, answer, expectMsg);
            if (sold)
                m.mats[row].justTaken = false;  // the totals ran with the sale given back
        } else {
            takeNew(s.name, price, &s, answer, expectMsg);
        }
        for (QChar ch : s.name.toLower().left(4)) {
            QKeyEvent k(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(e, &k);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(e, &enter);
        QCoreApplication::processEvents();
        goneMeanwhile = 0;
        EXPECT_TRUE(asked);
        return QStringLiteral("live pick %1 of %2%3%4")
            .arg(answer.value_or("cancel"), s.name,
                 rewrite ? QStringLiteral(" over row %1 %2").arg(row + 1).arg(before) : QString(),
                 gone ? QStringLiteral(", its stock row deleted meanwhile") : QString());
    }

    // A row of the estimate's materials rewritten by the live search, a sold one more often.
    QString liveRewrite(QStringList& expectMsg)
    {
        if (m.mats.isEmpty())
            return {};
        QVector<int> sold;
        for (int i = 0; i < m.mats.size(); ++i)
            if (m.mats[i].saleId)
                sold << i;
        const int row = !sold.isEmpty() && pick(4) ? sold[pick(int(sold.size()))] : pick(int(m.mats.size()));
        return livePick(expectMsg, row);
    }

    QString editQty(QStringList& expectMsg, std::optional<int> forcedRow = {}, std::optional<int> forcedQty = {})
    {
        if (m.mats.isEmpty())
            return {};
        if (!rp->materialsShown())
            rp->tabMaterialClick();
        const int i = forcedRow.value_or(pick(int(m.mats.size())));
        MMat& mat = m.mats[i];
        const int typed = forcedQty.value_or(pick(mat.qty.value_or(0) + 4));
        int v = typed;
        if (mat.saleId) {
            MStock* s = m.stockRow(mat.stockId);
            const int avail = (s ? s->qty : 0) + mat.qty.value_or(0);
            if (v > avail) {
                expectMsg << materials::OverStockWarning;
                v = avail;
            }
            const int remain = avail - v;
            MSale* sale = m.sale(mat.saleId);
            sale->qty = v;
            if (s) {
                s->qty = remain;  // kept at 0: lowering the quantity later refills it
                sale->summa = m.saleSum(*s, mat.price, v);
            } else {
                sale->summa.reset();
                if (remain > 0) {
                    m.stock.push_back({m.nextStock, mat.name, {}, {}, remain});
                    mat.stockId = m.nextStock++;
                }
            }
        }
        mat.qty = v;
        rp->model()->setData(rp->model()->index(i, 3), QString::number(typed), Qt::EditRole);
        return QStringLiteral("quantity of %1 (row %2) := %3").arg(mat.name).arg(i + 1).arg(typed);
    }

    QString editPrice()
    {
        QVector<int> plain;
        for (int i = 0; i < m.mats.size(); ++i)
            if (!m.mats[i].saleId)
                plain << i;
        if (!rp->materialsShown())
            rp->tabMaterialClick();
        // A sold material's price is the one its sale booked: the tab does not let it change.
        for (int i = 0; i < m.mats.size(); ++i)
            if (m.mats[i].saleId)
                EXPECT_FALSE(rp->model()->flags(rp->model()->index(i, 5)) & Qt::ItemIsEditable);
        if (plain.isEmpty())
            return {};
        const int i = plain[pick(int(plain.size()))];
        const QString p = QString::number(50 + pick(100)) + (pick(2) ? QStringLiteral(",5") : QString());
        m.mats[i].price = num(p);
        m.mats[i].justTaken = false;
        rp->model()->setData(rp->model()->index(i, 5), p, Qt::EditRole);
        return QStringLiteral("price of %1 (row %2) := %3").arg(m.mats[i].name).arg(i + 1).arg(p);
    }

    QString deleteRow(QStringList& expectMsg, std::optional<int> forcedRow = {})
    {
        if (m.mats.isEmpty())
            return {};
        if (!rp->materialsShown())
            rp->tabMaterialClick();
        const int i = forcedRow.value_or(pick(int(m.mats.size())));
        const MMat mat = m.mats[i];
        if (mat.saleId) {
            const int q = mat.qty.value_or(0);
            if (MStock* s = m.stockRow(mat.stockId))
                s->qty += q;
            else
                m.stock.push_back({m.nextStock++, mat.name, {}, {}, q});
            m.sales.removeIf([&](const MSale& x) { return x.id == mat.saleId; });
        }
        m.mats.remove(i);
        expectMsg << QStringLiteral("Удалить ") + mat.name + QStringLiteral("?");
        w.messages.answers = {Answer::Yes};
        rp->selectCell(i, 1);
        rp->ToolRasDelRowClick();
        w.messages.answers.clear();
        return QStringLiteral("delete %1 (row %2)").arg(mat.name).arg(i + 1);
    }

    QString switchMode()
    {
        const bool toShop = !m.shop;
        bool done = false;
        QTimer::singleShot(0, &w.form, [&] {
            auto* f = w.form.findChild<stock::TSkladMat*>();
            if (!f)
                return;
            if (toShop)
                f->N2Click();
            else
                f->N1Click();
            f->window()->close();
            done = true;
        });
        stockWiring->openSklad();
        EXPECT_TRUE(done);
        m.shop = toShop;
        return toShop ? QStringLiteral("mode Магазин") : QStringLiteral("mode Склад");
    }

    QString saveAndReopen()
    {
        const bool ok = saved ? w.ws.documentFiles().spdSaveClick() : w.ws.documentFiles().spdSaveKakClick();
        EXPECT_TRUE(ok) << w.messages.lastText().toStdString();
        saved = true;
        EXPECT_TRUE(w.ws.documentFiles().spdOpenClick()) << w.messages.lastText().toStdString();
        rp->tabMaterialClick();
        return QStringLiteral("save and reopen");
    }

    // ---------------------------------------------------------------- the judge

    // Empty when all holds; else what does not.
    QStringList judge(const QStringList& expectMsg, const QStringList& shownMsg)
    {
        QStringList bad;
        auto check = [&](bool ok, const QString& what) {
            if (!ok)
                bad << what;
        };
        if (!expectMsg.isEmpty() || !shownMsg.isEmpty())
            check(expectMsg == shownMsg, "messages " + shownMsg.join(" / ") + ", expected " + expectMsg.join(" / "));

        // Stock rows, as stored and as the warehouse sheet shows them.
        const auto stockRows = listmat.rows("SELECT id, namemat, kolvo, price, sale FROM storage ORDER BY id");
        QStringList dbStock, modelStock;
        for (const auto& r : stockRows)
            dbStock << r[0] + ":" + r[1] + "=" + numtext::fmtShort(num(r[2]));
        for (MStock& s : m.stock) {
            modelStock << QString::number(s.id) + ":" + s.name + "=" + QString::number(s.qty);
            if (s.price.isEmpty())  // a lot the base made again: its prices are the base's
                for (const auto& r : stockRows)
                    if (r[0].toLongLong() == s.id)
                        s.price = r[3], s.sale = r[4];
        }
        check(dbStock == modelStock, "stock " + dbStock.join(" ") + ", model " + modelStock.join(" "));
        if (list->warehouseDown()) {
            QStringList sheet;
            for (const auto& r : list->model()->rows())
                if (r.id > 0 || !r.name.isEmpty())
                    sheet << QString::number(r.id) + ":" + r.name + "=" + numtext::fmtShort(num(r.num));
            check(sheet == dbStock, "sheet " + sheet.join(" ") + ", stored " + dbStock.join(" "));
        }

        // The estimate's materials, stored and shown.
        SqlDb& smeta = w.module.FDConnectionSmeta.db();
        const auto mats = smeta.rows("SELECT _id, namemat, kolvo, price, summa, note, edras FROM materials "
                                     "ORDER BY numpos IS NULL OR numpos = '', numpos, _id");
        check(mats.size() == m.mats.size(), QStringLiteral("%1 materials, model %2").arg(mats.size()).arg(m.mats.size()));
        for (int i = 0; i < std::min(mats.size(), m.mats.size()); ++i) {
            const auto& r = mats[i];
            const MMat& e = m.mats[i];
            const QString at = QStringLiteral("material %1 %2: ").arg(i + 1).arg(e.name);
            check(r[1] == e.name, at + "name " + r[1]);
            check(e.qty ? r[2] == QString::number(*e.qty) : r[2].isEmpty(), at + "quantity " + r[2]);
            check(qAbs(num(r[3]) - e.price) < 1e-9L, at + "price " + r[3]);
            if (e.qty)
                check(qAbs(num(r[4]) - numtext::roundTo(*e.qty * e.price, 2)) < 0.005L && !r[4].isEmpty(), at + "sum " + r[4]);
            else if (e.justTaken)
                check(r[4].isEmpty(), at + "sum \"" + r[4] + "\" of a row without quantity");
            else
                check(r[4].isEmpty() || r[4] == "0", at + "sum " + r[4]);
            check(r[5] == (e.saleId ? "s" + QString::number(e.saleId) : QString()), at + "note " + r[5]);
            if (e.saleId)
                check(r[6].toLongLong() == e.stockId, at + "stock key " + r[6]);
        }
        const auto& view = rp->model()->materials();
        int shown = 0;
        for (const auto& v : view)
            if (!v.id.isEmpty()) {
                const int at = shown++;
                if (at < mats.size())
                    check(v.id == mats[at][0] && v.name == mats[at][1] && v.qty == mats[at][2],
                          QStringLiteral("materials tab row %1: %2 %3").arg(at + 1).arg(v.name, v.qty));
            }
        check(shown == mats.size(), QStringLiteral("materials tab shows %1 rows").arg(shown));

        // Sale rows and the report's total.
        SqlDb& cash = w.module.FDConnectionCash.db();
        const auto sales = cash.rows("SELECT id, namemat, kolvo, summa FROM storage ORDER BY id");
        QStringList dbSales, modelSales;
        long double total = 0;
        for (const auto& r : sales)
            dbSales << r[0] + ":" + r[1] + "=" + r[2];
        for (MSale& s : m.sales) {
            modelSales << QString::number(s.id) + ":" + s.name + "=" + QString::number(s.qty);
            for (const auto& r : sales)
                if (r[0].toLongLong() == s.id) {
                    if (!s.summa)
                        s.summa = r[3];
                    check(r[3] == *s.summa, "sale " + r[0] + " summa " + r[3] + ", model " + *s.summa);
                }
            total += num(s.summa.value_or(QString()));
        }
        check(dbSales == modelSales, "sales " + dbSales.join(" ") + ", model " + modelSales.join(" "));
        QVector<QStringList> report;
        for (const auto& s : stock::readSales(cash, {}))
            report << stock::warehouseViewRow(s);
        check(stock::salesTotal(report) == numtext::fmt(total, 2),
              "report total " + stock::salesTotal(report) + ", model " + numtext::fmt(total, 2));

        // Conservation, read from the bases alone.
        for (const Lot& l : kLots) {
            const QString name = QString::fromUtf8(l.name);
            long double inStock = 0, sold = 0, billed = 0;
            for (const auto& r : stockRows)
                if (r[1] == name)
                    inStock += num(r[2]);
            for (const auto& r : sales)
                if (r[1] == name)
                    sold += num(r[2]);
            for (const auto& r : mats)
                if (r[1] == name && r[5].startsWith(u's')) {
                    billed += num(r[2]);
                    bool found = false;
                    for (const auto& s : sales)
                        if ("s" + s[0] == r[5]) {
                            found = true;
                            check(num(s[2]) == num(r[2]), name + ": billed " + r[2] + ", its sale row " + s[2]);
                        }
                    check(found, name + ": a sold material without its sale row " + r[5]);
                }
            // What another window deleted from the stock left the warehouse too.
            const int off = m.writtenOff.value(name);
            check(inStock + sold + off == l.in, QStringLiteral("%1: stock %2 + sold %3 + deleted %4 != %5")
                                                     .arg(name, numtext::fmtShort(inStock), numtext::fmtShort(sold))
                                                     .arg(off)
                                                     .arg(l.in));
            check(billed == sold, QStringLiteral("%1: billed as sold %2, sale rows %3")
                                      .arg(name, numtext::fmtShort(billed), numtext::fmtShort(sold)));
        }
        return bad;
    }

    // One step: runs it, then judges; false when the judge found a fault.
    template <class F>
    bool step(const QString& seedText, int n, F&& act)
    {
        for (MMat& x : m.mats)
            x.justTaken = false;
        answer.reset();
        asked = false;
        const int before = int(w.messages.shown.size());
        QStringList expectMsg;
        const QString what = act(expectMsg);
        if (!what.isEmpty())
            log_ << QString::number(n) + " " + what;
        QStringList shownMsg;
        for (int i = before; i < w.messages.shown.size(); ++i)
            shownMsg << w.messages.shown[i].text;
        if (what.isEmpty() && shownMsg.isEmpty())
            return true;
        const QStringList bad = judge(expectMsg, shownMsg);
        if (!bad.isEmpty()) {
            QStringList trail;
            for (const MMat& x : m.mats)
                trail << x.name + "=" + (x.qty ? QString::number(*x.qty) : QString()) +
                             (x.saleId ? QStringLiteral("/s%1@%2").arg(x.saleId).arg(x.stockId) : QString());
            ADD_FAILURE() << seedText.toStdString() << ", step " << n << " (" << what.toStdString() << "):\n  "
                          << bad.join("\n  ").toStdString() << "\n  model materials " << trail.join(" ").toStdString()
                          << "\n  steps " << log_.join("; ").toStdString();
            return false;
        }
        return true;
    }
};

} // namespace

// Lot "Цемент" 3 at 100: sell 1, then add 2 in the dialog. The sold-out lot leaves the sheet;
// adding to its material afterwards, now from a list sheet, is refused as a sale above the stock
// and bills nothing. A sale refused in the input box leaves the row without quantity and sum.
TEST(WarehouseWalk, SoldOutThroughTheDialogAndRefusedSales)
{
    Walk k(1);
    ASSERT_TRUE(k.w.started);
    const QString seed = QStringLiteral("fixed case");
    int n = 0;
    EXPECT_TRUE(k.step(seed, ++n, [&](QStringList& e) { return k.sellFromSheet(e, 0, QStringLiteral("1")); }));
    EXPECT_TRUE(k.step(seed, ++n, [&](QStringList& e) { return k.sellFromSheet(e, 0, QStringLiteral("2")); }));
    EXPECT_TRUE(k.step(seed, ++n, [&](QStringList& e) { return k.takeFromList(e, QStringLiteral("Цемент"), 5); }));
    // "Песок": 7 of 6, then 0.
    EXPECT_TRUE(k.step(seed, ++n, [&](QStringList& e) { return k.sellFromSheet(e, 0, QStringLiteral("7")); }));
    EXPECT_TRUE(k.step(seed, ++n, [&](QStringList& e) { return k.sellFromSheet(e, 0, QStringLiteral("0")); }));
}

// A sold row rewritten by the live search gives its sale back before it takes the new pick: sold
// again, lowered to nothing, rewritten again over a sold-out lot, left without quantity, deleted.
// A pick whose stock row another window deletes while the input box is open sells nothing.
TEST(WarehouseWalk, SoldRowsRewrittenByTheLiveSearch)
{
    Walk k(2);
    ASSERT_TRUE(k.w.started);
    const QString seed = QStringLiteral("fixed case");
    int n = 0;
    const QString cancel = Walk::kCancel;
    auto step = [&](auto&& act) { return k.step(seed, ++n, act); };
    // "Цемент" 2 of 3 sold into row 1, then row 1 rewritten as 4 of "Песок".
    EXPECT_TRUE(step([&](QStringList& e) { return k.sellFromSheet(e, 0, QStringLiteral("2")); }));
    EXPECT_TRUE(step([&](QStringList& e) { return k.livePick(e, 0, QStringLiteral("Песок"), QStringLiteral("4")); }));
    // Lowered to 0, the sale stays tied to the row; rewritten, it goes, and "Гипс" sells out.
    EXPECT_TRUE(step([&](QStringList& e) { return k.editQty(e, 0, 0); }));
    EXPECT_TRUE(step([&](QStringList& e) { return k.livePick(e, 0, QStringLiteral("Гипс"), QStringLiteral("5")); }));
    // Its lot is made again when the row is rewritten with the box cancelled.
    EXPECT_TRUE(step([&](QStringList& e) { return k.livePick(e, 0, QStringLiteral("Краска"), cancel); }));
    EXPECT_TRUE(step([&](QStringList& e) { return k.livePick(e, 0, QStringLiteral("Краска"), QStringLiteral("3")); }));
    EXPECT_TRUE(step([&](QStringList& e) { return k.deleteRow(e, 0); }));
    EXPECT_TRUE(step([&](QStringList& e) {
        return k.livePick(e, {}, QStringLiteral("Цемент"), QStringLiteral("1"), true);
    }));
    EXPECT_TRUE(step([&](QStringList& e) { return k.sellFromSheet(e, 0, QStringLiteral("1"), true); }));
}

TEST(WarehouseWalk, RandomStepsKeepStockSalesAndEstimateTogether)
{
    for (unsigned seed : {20261217u, 54u}) {
        Walk k(seed);
        ASSERT_TRUE(k.w.started);
        const QString seedText = QStringLiteral("seed %1").arg(seed);
        for (int n = 1; n <= 400; ++n) {
            const int what = k.pick(100);
            const bool ok = k.step(seedText, n, [&](QStringList& e) -> QString {
                if (what < 22)
                    return k.sellFromSheet(e);
                if (what < 30)
                    return k.sellTicked(e);
                if (what < 42)
                    return k.takeFromList(e);
                if (what < 50)
                    return k.livePick(e);
                if (what < 58)
                    return k.liveRewrite(e);
                if (what < 60)
                    return k.pick(2) ? k.livePick(e, {}, {}, {}, true) : k.sellFromSheet(e, {}, {}, true);
                if (what < 74)
                    return k.editQty(e);
                if (what < 80)
                    return k.editPrice();
                if (what < 90)
                    return k.deleteRow(e);
                if (what < 95)
                    return k.switchMode();
                return k.saveAndReopen();
            });
            if (!ok)
                break;
        }
    }
}
