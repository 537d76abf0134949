/*
 * Puts the act page into the main window when a KS kind is chosen or opened, and takes it away for
 * other kinds. The constructor hooks the window's callbacks and signals, which lead to kindChosen,
 * freePage or pageChanged. Data goes from the main window through an adapter into the act logic
 * and on to the frame, whose entry and exit follow the page index remembered in shownPage_. Page,
 * frame and logic are built together and freed together, the logic last because the frame refers
 * to it.
 */
#include "sheetdocs/ks/ui/KsWiring.h"
#include "platform/Failure.h"
#include "dbstore/Settings.h"

#include <QPushButton>

#include "estimate/files/DocModelWindow.h"
#include "estimate/DocState.h"
#include "platform/Errors.h"
#include "sheetdocs/ks/ui/FormKS2_frame.h"
#include "estimate/InWord.h"
#include "sheetdocs/ks/Ks2Act.h"
#include "sheetdocs/writers/Ks2Table.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/NumText.h"
#include "platform/Services.h"
#include "platform/Sql.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QTabWidget>

namespace vort::ks {

// The main window's controls as the act page sees them.
class TKs2WindowAdapter : public IKs2Window {
public:
    // Keeps a reference to the wiring's own parts, so the adapter must not outlive the TKsWiring
    // that made it.
    explicit TKs2WindowAdapter(TKsWiringParts& p) : p_(p) {}

    using Party = IDocumentWindow::Party;
    // The item of that text, else the text typed into the box.
    void select(Party p, const QString& text)
    {
        // A text missing from the list gives -1. That index is passed on first and the text set
        // after it, so the typed name is the last thing written.
        const int i = p_.doc.partyItems(p).indexOf(text);
        p_.doc.setPartyIndex(p, i);
        if (i < 0)
            p_.doc.setPartyText(p, text);
    }

    QStringList customerItems() const override { return p_.doc.partyItems(Party::Customer); }
    QStringList objectItems() const override { return p_.doc.partyItems(Party::Object); }
    QStringList contractorItems() const override { return p_.doc.partyItems(Party::Contractor); }
    QString customerText() const override { return p_.doc.customer(); }
    QString objectText() const override { return p_.doc.object(); }
    QString contractorText() const override { return p_.doc.contractor(); }
    void setCustomer(const QString& t) override { select(Party::Customer, t); }
    void setObject(const QString& t) override { select(Party::Object, t); }
    void setContractor(const QString& t) override { select(Party::Contractor, t); }
    QString nameWork() const override { return p_.doc.workName(); }
    QString numericSmeta() const override { return p_.doc.number(); }
    QString numericSmetaWord() const override { return p_.doc.numberPrefix(); }
    QDate docDate() const override { return p_.doc.date(); }
    QString edit5Text() const override { return p_.doc.totalText(); }
    QString inWordText() const override { return p_.words.text(); }
    QString tabCaption() const override { return p_.st.TabSheet1Caption; }
    bool docLoading() const override { return p_.st.DocLoading; }
    void setDocLoading(bool on) override { p_.st.DocLoading = on; }
    void EnableSave() override
    {
        if (p_.EnableSave)
            p_.EnableSave();
    }

private:
    TKsWiringParts& p_;
};

} // namespace vort::ks

using namespace vort;
using namespace vort::ks;

// p_ is declared before window_, so the parts are already in place when the adapter takes its
// reference to them.
TKsWiring::TKsWiring(TKsWiringParts parts, QObject* parent)
    : QObject(parent), p_(std::move(parts)), window_(std::make_unique<TKs2WindowAdapter>(p_))
{
    setObjectName(QStringLiteral("KsWiring"));
    // The act data a new document starts with (and an older one gets when it has none).
    p_.docWindow.onNewBase = [this](SqlDb& working) {
        // The values are read when a base is made, not when the wiring is built, so they are those
        // the window holds at that moment.
        writers::TKs2Defaults d;
        d.customer = p_.doc.customer();
        d.contractor = p_.doc.contractor();
        d.object = p_.doc.object();
        d.workName = p_.docWindow.header.EditNameWork;
        d.documentTotal = p_.doc.totalText();
        d.amountInWords = p_.words.text();
        d.date = p_.st.DateEdit;
        writers::CreateNewKS2(working, d);
    };
    // An opened KS act shows its page; any other document loses it.
    auto applied = p_.docWindow.onApplied;
    // The handler found here before is kept and runs first, so the kind is tested after it has
    // done its work.
    p_.docWindow.onApplied = [this, applied] {
        if (applied)
            applied();
        if (isKsKind()) {
            kindChosen();
        } else {
            freePage();
        }
    };
    auto reset = p_.docWindow.onReset;
    p_.docWindow.onReset = [this, reset] {
        if (reset)
            reset();
        // A reset to a KS kind keeps the page and its logic; the page is not built here.
        if (!isKsKind())
            freePage();
    };
    connect(&p_.doc, &IDocumentWindow::kindChosen, this, [this] {
        if (isKsKind())
            kindChosen();
    });
    auto follow = [this](bool customer) {
        if (!frame_ || act_->f.zakazItems.isEmpty() && act_->f.podryadItems.isEmpty())
            return;
        // What was typed on the page goes into the logic first, because the load below shows the
        // logic's values over it.
        frame_->store();
        if (customer)
            act_->ComboBoxZakazSelect(false);
        else
            act_->ComboBoxPodryadSelect(false);
        frame_->load();
    };
    connect(&p_.doc, &IDocumentWindow::partyChosen, this, [follow](IDocumentWindow::Party p) {
        if (p != IDocumentWindow::Party::Object)
            follow(p == IDocumentWindow::Party::Customer);
    });
    connect(&p_.doc, &IDocumentWindow::pageChanged, this, &TKsWiring::pageChanged);
}

TKsWiring::~TKsWiring()
{
    // The frame inside the page refers to act_, so the page goes here, before the members are
    // destroyed. If the window has already deleted it, the QPointer is null and the delete does
    // nothing.
    delete page_.data();
}

TFormKS2* TKsWiring::frame() const
{
    return frame_;
}

vort::ks::TKs2Act* TKsWiring::act() const
{
    return act_.get();
}

bool TKsWiring::isKsKind() const
{
    return isKsAct(p_.st.kind);
}

void TKsWiring::kindChosen()
{
    // A KS act has no commercial offer or local estimate layout, so both the state and the window
    // fall back to the standard one. Other layouts stay.
    if (p_.st.layout == DocLayout::CommercialOffer || p_.st.layout == DocLayout::LocalEstimate) {
        p_.st.layout = DocLayout::Standard;
        p_.doc.setDocLayout(DocLayout::Standard);
    }
    ensurePage(p_.st.kind == DocKind::Ks3 ? QStringLiteral("КС-3") : QStringLiteral("КС-2"));
    // While a document loads, the page is only made or retitled; the working base is not written
    // and the shown page does not change.
    if (p_.st.DocLoading)
        return;
    try {
        if (p_.writeWorkingBase)
            p_.writeWorkingBase();
    } catch (const AppError& e) {
        // A failed write is reported and goes no further, so the act page still opens.
        p_.messages.error(e.message(), e.caption());
    }
    if (p_.setPanel6Height)
        p_.setPanel6Height(505);
    // Index 3 is the place after the three pages that ensurePage expects before it adds its own.
    p_.doc.showPage(3);
    frame_->setFocus();
    // The act opens at its head (customer and contractor), wherever the page was scrolled before.
    showHead();
}

void TKsWiring::showHead()
{
    if (!page_)
        return;
    page_->verticalScrollBar()->setValue(0);
    page_->horizontalScrollBar()->setValue(0);
    // ...also once the page has been laid out for the kind.
    QTimer::singleShot(0, this, [page = page_] {
        // The page may be freed before the timer fires; the captured QPointer is then null.
        if (page) {
            page->verticalScrollBar()->setValue(0);
            page->horizontalScrollBar()->setValue(0);
        }
    });
}

void TKsWiring::ensurePage(const QString& title)
{
    if (page_) {
        // Switching between KS-2 and KS-3 keeps the page, the frame and the logic with its values;
        // the caption alone changes.
        p_.doc.setPageCaption(p_.doc.pageIndex(page_), title);
        return;
    }
    if (p_.doc.pageCount() != 3)
        return;
    // The cash base is optional: if it is not connected, or opening it throws, the logic gets a
    // null pointer.
    SqlDb* cash = nullptr;
    try {
        if (p_.data.FDConnectionCash.connected())
            cash = &p_.data.FDConnectionCash.db();
    } catch (const std::exception&) {
    }
    // The logic must exist before the frame, which takes a reference to it.
    act_ = std::make_unique<TKs2Act>(*window_, p_.data.FDConnectionSmeta.db(), &p_.data.FDConnectionPeople.db(),
                                     cash, p_.parties, settingsOf(p_.state), p_.messages);
    page_ = new QScrollArea;
    page_->setObjectName(QStringLiteral("ScrollBoxKS2"));
    page_->setWidgetResizable(true);
    page_->setContentsMargins(28, 0, 0, 0);
    frame_ = new TFormKS2(*act_, page_);
    // The page has no host to close; the two directory buttons stay.
    frame_->btnClose->hide();
    frame_->spdZakazAndObject->setEnabled(bool(p_.openCustomers));
    frame_->spdPodryad->setEnabled(bool(p_.openContractors));
    frame_->Panel6->setVisible(p_.openCustomers || p_.openContractors);
    connect(frame_->spdZakazAndObject, &QPushButton::clicked, this, [this] { openDirectory(p_.openCustomers); });
    connect(frame_->spdPodryad, &QPushButton::clicked, this, [this] { openDirectory(p_.openContractors); });
    page_->setWidget(frame_);
    p_.doc.addPage(page_, title);
}

void TKsWiring::openDirectory(const std::function<void()>& open)
{
    if (!open || !frame_)
        return;
    try {
        // The frame is left before the directory opens and entered again afterwards. It is tested
        // again because the page may have gone in the meantime.
        frame_->FrameExit();
        open();
        // The page's boxes take the main window's refilled lists.
        if (frame_)
            frame_->FrameEnter();
    } catch (const std::exception& e) {
        p_.messages.error(vort::failureText(e));
    }
}

void TKsWiring::freePage()
{
    if (!page_)
        return;
    const int i = p_.doc.pageIndex(page_);
    // Leaving the page comes first, while the frame and logic still exist for the FrameExit that a
    // page change runs. The tab goes next, then the widget with its frame, and act_ last.
    if (p_.doc.currentPage() == i)
        p_.doc.showPage(0);
    if (i >= 0)
        p_.doc.removePage(i);
    delete page_.data();
    act_.reset();
}

void TKsWiring::pageChanged(int index)
{
    const int left = shownPage_;
    // Remembered even when there is no frame, so the next change knows which page was left.
    shownPage_ = index;
    if (!frame_)
        return;
    const int ks = p_.doc.pageIndex(page_);
    try {
        p_.data.FDConnectionSmeta.db();  // reopened after a new document closed it
        if (left == ks && index != ks)
            frame_->FrameExit();
        // With the act page at 3, going from 0 to 3 enters the frame, from 3 to 1 leaves it, and
        // from 3 to 3 does neither. The window is written to the working base before entry, except
        // during loading.
        if (index == ks && left != ks) {
            if (p_.writeWorkingBase && !p_.st.DocLoading)
                p_.writeWorkingBase();
            frame_->FrameEnter();
        }
    } catch (const std::exception& e) {
        p_.messages.error(vort::failureText(e));
    }
}
