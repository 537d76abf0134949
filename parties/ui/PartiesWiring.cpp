/*
 * Connects the customer and contractor directories to the main window: it builds their menu items
 * and tool bar launchers, gives TPartyFields the hooks it calls back through, and adds the address
 * options to the document window's folder request. The ticks of the menu actions are the shared
 * state: loaded from the stored options at start, written back when the user clicks, and set
 * without writing when a directory reports a change. Address captions found by the lookup are put
 * on the same actions and read from there for the next request. Construction order matters:
 * environment, then menus, then fields, as later steps use the earlier ones.
 */
#include "parties/ui/PartiesWiring.h"
#include "estimate/ui/DocumentWindow.h"

#include "estimate/files/DocModelWindow.h"
#include "estimate/files/DocNumbers.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "parties/PartiesSync.h"
#include "parties/ui/PodryadList_frame.h"
#include "parties/ui/ZakazAndObject2_frame.h"
#include "parties/ui/ZakazAndObject_frame.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

using namespace vort::parties;

namespace {

// The object name is more than a label: menuItem finds items by it, and buildMenus stores states
// under it, MPCheckBoxUridDan excepted.
QAction* checkItem(QMenu* menu, const QString& name, const QString& caption) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    a->setCheckable(true);
    return a;
}

} // namespace

// The doc, module and state in places must not be null, as they are dereferenced here. Members are
// initialised in the header's declaration order: places_ is filled before env_ refers to its
// module and state, and ownInput_ before env_ may bind to it. A DialogInput is made only when no
// input service is given; a given one is not owned and must outlive the wiring.
TPartiesWiring::TPartiesWiring(TPartiesPlaces places, vort::IMessageService& messages, TParts parts,
                               IInputService* input, QObject* parent)
    : QObject(parent ? parent : places.doc->window()),
      places_(std::move(places)),
      ownInput_(input ? nullptr : std::make_unique<DialogInput>()),
      env_{*places_.module, *places_.state, messages, input ? *input : *ownInput_},
      parts_(parts) {
    env_.doc = places_.doc;
    IDocumentWindow& doc = *places_.doc;
    // Comes before the hooks and fields: setContractorLegalData below uses MPCheckBoxUridDan
    // without a null test, so the item has to exist by then.
    buildMenus();

    TPartyFields::THooks h;
    // Without a test from the window, a document counts as new while the caption of page 0 is
    // exactly one of these two titles.
    h.isNewDocument = parts_.isNewDocument ? parts_.isNewDocument : [this] {
        const QString c = places_.doc->pageCaption(0);
        return c == QLatin1String("Новый документ") || c == QLatin1String("Новый черновик");
    };
    // The wrapper lets the fields call this hook even when the window gave no EnableSave.
    h.EnableSave = [this] {
        if (places_.EnableSave)
            places_.EnableSave();
    };
    h.proposeNumber = parts_.proposeNumber ? parts_.proposeNumber : [this] {
        try {
            IDocumentWindow& d = *places_.doc;
            // The last number is looked up for the current customer, object and document kind, so
            // a last number of 17 proposes 18.
            const int last = vort::docfiles::GetLastNumDoc(places_.module->FDConnectionPeople.db(), d.customer(),
                                                           d.object(), d.documentKind());
            d.setNumber(QString::number(last + 1));
        } catch (const std::exception&) {
            // The number stays as typed when the people base cannot be read.
        }
    };
    h.focusPages = [this] { places_.doc->focusPages(); };
    h.openContractorDirectory = [this](const QString& name) {
        return showPodryadList(places_.doc->window(), env_, name);
    };
    h.setContractorLegalData = [this](bool on) { MPCheckBoxUridDan->setChecked(on); };
    fields_ = new TPartyFields(env_, std::move(h), this);

    // The customer box gets its "empty" button beside it.
    auto* clear = new QToolButton;
    clear->setObjectName(QStringLiteral("spdClearZakaz"));
    clear->setText(QStringLiteral("×"));
    clear->setToolTip(QStringLiteral("Очистить поле \"Заказчик\" и отобразить все объекты"));
    // When the window has no place for the button, nothing else owns it: it is deleted and
    // spdClearZakaz stays null.
    if (doc.placeBesideParty(IDocumentWindow::Party::Customer, clear)) {
        spdClearZakaz = clear;
        connect(spdClearZakaz, &QToolButton::clicked, fields_, &TPartyFields::spdClearZakazClick);
    } else {
        delete clear;
    }

    // Without a tool bar both launcher actions stay null, and the directories remain reachable
    // from the "Базы" menu.
    if (QToolBar* bar = doc.toolBar()) {
        spdZakazAndObject = bar->addAction(QStringLiteral("Заказчики"));
        spdZakazAndObject->setObjectName(QStringLiteral("spdZakazAndObject"));
        spdZakazAndObject->setToolTip(QStringLiteral("Данные заказчиков"));
        connect(spdZakazAndObject, &QAction::triggered, this, &TPartiesWiring::spdZakazAndObjectClick);
        spdPodryad = bar->addAction(QStringLiteral("Подрядчик"));
        spdPodryad->setObjectName(QStringLiteral("spdPodryad"));
        spdPodryad->setToolTip(QStringLiteral("Данные подрядчика"));
        connect(spdPodryad, &QAction::triggered, this, &TPartiesWiring::spdPodryadClick);
    }

    if (parts_.docWindow) {
        // A handler set earlier is copied and runs first; fillFolderInput then overwrites the
        // fields it knows and leaves the others. The copy is needed because calling folderMenu
        // from inside its own replacement would recurse without end.
        auto previous = parts_.docWindow->folderMenu;
        parts_.docWindow->folderMenu = [this, previous] {
            vort::docfiles::TFolderInput in = previous ? previous() : vort::docfiles::TFolderInput{};
            fillFolderInput(in);
            return in;
        };
        parts_.docWindow->onAddressCaptions = [this](const QStringList& c) { setAddressCaptions(c); };
    }
}

TPartiesWiring::~TPartiesWiring() = default;

void TPartiesWiring::buildMenus() {
    QMenu* file = places_.doc->fileMenu();
    // Without a file menu the address items stay null, which the loop below, menuItem and
    // fillFolderInput allow for.
    if (file) {
        // Beside "Создавать папки для каждого заказчика".
        CheckBoxDetailAddress = new QAction(QStringLiteral("Детализиция адреса для создания папок"), file);
        CheckBoxDetailAddress->setObjectName(QStringLiteral("CheckBoxDetailAddress"));
        CheckBoxDetailAddress->setCheckable(true);
        const QList<QAction*> items = file->actions();
        const qsizetype at = items.indexOf(places_.CheckBossDir);
        // insertAction puts the item before the one given, so the successor of CheckBossDir is
        // passed. With CheckBossDir at index 3 of 5 that is items[4]; when it is last or not in
        // the menu, nullptr appends at the end. Having the menu as parent does not yet put the new
        // action in its list, so the indexes are not shifted.
        file->insertAction(at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr, CheckBoxDetailAddress);
        // The address parts: captions follow the current customer, the menu itself stays hidden.
        MAddress = new QMenu(QStringLiteral("Address"), file);
        MAddress->setObjectName(QStringLiteral("MAddress"));
        MAddress->menuAction()->setVisible(false);
        file->addMenu(MAddress);
        // The names stand in as captions until setAddressCaptions replaces them.
        CheckBoxRegion = checkItem(MAddress, QStringLiteral("CheckBoxRegion"), QStringLiteral("CheckBoxRegion"));
        CheckBoxArea = checkItem(MAddress, QStringLiteral("CheckBoxArea"), QStringLiteral("CheckBoxArea"));
        CheckBoxCity = checkItem(MAddress, QStringLiteral("CheckBoxCity"), QStringLiteral("CheckBoxCity"));
        CheckBoxStreet = checkItem(MAddress, QStringLiteral("CheckBoxStreet"), QStringLiteral("CheckBoxStreet"));
        CheckBoxHouse = checkItem(MAddress, QStringLiteral("CheckBoxHouse"), QStringLiteral("CheckBoxHouse"));
        CheckBoxApartment =
            checkItem(MAddress, QStringLiteral("CheckBoxApartment"), QStringLiteral("CheckBoxApartment"));
    }
    QMenu* bases = places_.doc->menuBar()->addMenu(QStringLiteral("Базы"));
    bases->setObjectName(QStringLiteral("MBases"));
    QMenu* customers = bases->addMenu(QStringLiteral("Заказчики и объекты"));
    QAction* open = customers->addAction(QStringLiteral("Заказчики и объекты"));
    connect(open, &QAction::triggered, this, &TPartiesWiring::spdZakazAndObjectClick);
    QMenu* legal = customers->addMenu(QStringLiteral("Юридические данные"));
    ZCheckBoxUridDan =
        checkItem(legal, QStringLiteral("ZCheckBoxUridDan"), QStringLiteral("Добавлять к имени заказчика в смете"));
    QMenu* contractors = bases->addMenu(QStringLiteral("Данные подрядчика"));
    QAction* openContractors = contractors->addAction(QStringLiteral("Данные подрядчика"));
    connect(openContractors, &QAction::triggered, this, &TPartiesWiring::spdPodryadClick);
    MPCheckBoxUridDan = checkItem(contractors, QStringLiteral("MPCheckBoxUridDan"),
                                  QStringLiteral("Добавлять к имени подрядчика в смете"));

    // Stored states; each item writes its own when clicked.
    for (QAction* a : {CheckBoxDetailAddress, CheckBoxRegion, CheckBoxArea, CheckBoxCity, CheckBoxStreet,
                       CheckBoxHouse, CheckBoxApartment, ZCheckBoxUridDan}) {
        if (!a)
            continue;
        // The slot is tied to triggered, which fires for a user's action but not for setChecked.
        // With toggled, applyMenu would write back each state it was handed.
        a->setChecked(env_.readView(a->objectName()));
        connect(a, &QAction::triggered, this, [this, a](bool on) { env_.writeView(a->objectName(), on); });
    }
    // Handled outside the loop because its stored key differs from its object name.
    MPCheckBoxUridDan->setChecked(env_.readView(QStringLiteral("PodryadCheckBoxUridDan")));
    connect(MPCheckBoxUridDan, &QAction::triggered, this,
            [this](bool on) { env_.writeView(QStringLiteral("PodryadCheckBoxUridDan"), on); });
}

// Items that were not built are skipped, so even a known name gives null when there is no file
// menu.
QAction* TPartiesWiring::menuItem(const QString& name) const {
    for (QAction* a : {CheckBoxDetailAddress, CheckBoxRegion, CheckBoxArea, CheckBoxCity, CheckBoxStreet,
                       CheckBoxHouse, CheckBoxApartment, ZCheckBoxUridDan, MPCheckBoxUridDan})
        if (a && a->objectName() == name)
            return a;
    return nullptr;
}

// Directories call this with a key equal to an item's object name; a key without an item is
// ignored. Only the tick changes here, the stored option is not written.
void TPartiesWiring::applyMenu(const QString& key, bool on) {
    if (QAction* a = menuItem(key))
        a->setChecked(on);
}

void TPartiesWiring::fillFolderInput(vort::docfiles::TFolderInput& in) const {
    if (places_.state)
        in.documentsDir = places_.state->DocumentsDir;
    if (places_.CheckBossDir)
        in.bossDir = places_.CheckBossDir->isChecked();
    // A missing item counts as unticked, so without a file menu the address flags are set to false
    // rather than left as they came.
    auto checked = [](QAction* a) { return a && a->isChecked(); };
    in.detailAddress = checked(CheckBoxDetailAddress);
    in.region = checked(CheckBoxRegion);
    in.area = checked(CheckBoxArea);
    in.city = checked(CheckBoxCity);
    in.street = checked(CheckBoxStreet);
    in.house = checked(CheckBoxHouse);
    in.apartment = checked(CheckBoxApartment);
    // MAddress and its six items are built together, so one test covers them all. Without them the
    // captions already in the request stay.
    if (MAddress) {
        in.captionAddress = MAddress->title();
        in.captionRegion = CheckBoxRegion->text();
        in.captionArea = CheckBoxArea->text();
        in.captionCity = CheckBoxCity->text();
        in.captionStreet = CheckBoxStreet->text();
        in.captionHouse = CheckBoxHouse->text();
        in.captionApartment = CheckBoxApartment->text();
    }
}

void TPartiesWiring::setAddressCaptions(const QStringList& c) {
    // Entry 0 is the menu title and entries 1 to 6 are the parts from region to apartment. A
    // shorter list changes nothing, so old and new captions are not mixed; entries past the
    // seventh are ignored.
    if (!MAddress || c.size() < 7)
        return;
    MAddress->setTitle(c[0]);
    CheckBoxRegion->setText(c[1]);
    CheckBoxArea->setText(c[2]);
    CheckBoxCity->setText(c[3]);
    CheckBoxStreet->setText(c[4]);
    CheckBoxHouse->setText(c[5]);
    CheckBoxApartment->setText(c[6]);
}

bool TPartiesWiring::customerLegalData() const {
    return ZCheckBoxUridDan && ZCheckBoxUridDan->isChecked();
}

bool TPartiesWiring::contractorLegalData() const {
    return MPCheckBoxUridDan && MPCheckBoxUridDan->isChecked();
}

void TPartiesWiring::spdZakazAndObjectClick() {
    showZakazAndObject2(places_.doc->window(), env_, [this](const QString& k, bool on) { applyMenu(k, on); });
}

void TPartiesWiring::spdPodryadClick() {
    // The directory's result becomes the tick. As setChecked does not raise triggered, nothing is
    // stored from here.
    MPCheckBoxUridDan->setChecked(showPodryadList(places_.doc->window(), env_));
}

void TPartiesWiring::showPodryadForKs() {
    MPCheckBoxUridDan->setChecked(showPodryadList(places_.doc->window(), env_));
    try {
        // An empty result leaves the contractor box as it was.
        if (const auto names = WriteContractorBox(env_.m)) {
            using Party = IDocumentWindow::Party;
            // Read before the list is replaced and put back afterwards, so the refill does not
            // lose the contractor in the box.
            const QString text = places_.doc->contractor();
            places_.doc->setPartyItems(Party::Contractor, *names, false);
            places_.doc->setPartyText(Party::Contractor, text, true);
        }
    } catch (const std::exception& e) {
        vort::parties::reportError(env_.msg, e);
    }
}

void TPartiesWiring::showZakazAndObject() {
    vort::parties::showZakazAndObject(places_.doc->window(), env_, [this](const QString& k, bool on) { applyMenu(k, on); });
    // The KS act page's own boxes take the main window's lists.
    auto copyItems = [this](IDocumentWindow::Party from, QComboBox* to) {
        if (!to)
            return;
        const QString text = to->currentText();
        // Signals are blocked so that the box's handlers do not take the refill for a choice by
        // the user.
        const QSignalBlocker b(to);
        to->clear();
        to->addItems(places_.doc->partyItems(from));
        // Adding items to an empty box makes the first one current, so the selection is dropped
        // again. The text goes in last because a change of index resets the edit line: with items
        // "A" and "B" and the text "C", the box ends at index -1 showing "C".
        to->setCurrentIndex(-1);
        to->setEditText(text);
    };
    // The hooks are read at each call because the KS act page sets them after construction. An
    // unset hook, or one that returns null, just skips its box.
    TPartyFields::THooks& h = fields_->hooks();
    if (h.ks2Zakaz)
        copyItems(IDocumentWindow::Party::Customer, h.ks2Zakaz());
    if (h.ks2Object)
        copyItems(IDocumentWindow::Party::Object, h.ks2Object());
}
