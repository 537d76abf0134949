/*
 * Opens the contract form from the document window and supplies it with data. The constructor puts
 * an action on the window's toolbar and an entry in its service menu, both leading to one slot
 * that builds the form inside a host dialog. The form's environment carries a callback to
 * inputs(), which reads the window afresh on each call. A contract can also be made without the
 * form, from a template path and the same inputs.
 */
#include "parties/ui/ContractWiring.h"

#include "platform/AfterFirstPaint.h"
#include "platform/ui/Dynamic_Form_f.h"
#include "dbstore/MainState.h"
#include "platform/ui/Launchers.h"
#include "estimate/ui/DocumentWindow.h"
#include "dbstore/SettingKeys.h"
#include "dbstore/Settings.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QToolBar>

using namespace vort::contract;

TContractWiring::TContractWiring(TPlaces places, TModuleSQL& m, TMainState& state, TInWord& words,
                                 vort::IMessageService& msgs, vort::IShellService& shell, QObject* parent)
    : QObject(parent), places_(std::move(places)),
      env_{m, state, words, msgs, shell, [this] { return inputs(); }, TContractDialogs::qt()}
{
    setObjectName(QStringLiteral("ContractWiring"));
    // The folder is captured by value and not through this, so the delayed call does not depend on
    // this object still being alive.
    vort::firstpaint::whenShown([home = env_.state.home().dir()] {
        try {
            installDefaultTemplate(home);
        } catch (const std::exception&) {
            // Loading reports a missing template with its own message.
        }
    });
    if (QToolBar* bar = places_.doc ? places_.doc->toolBar() : nullptr) {
        spdContract = bar->addAction(QIcon::fromTheme(QStringLiteral("x-office-document")),
                                             QStringLiteral("Договор"));
        spdContract->setObjectName(QStringLiteral("spdContract"));
        spdContract->setToolTip(QStringLiteral("Договор"));
        connect(spdContract, &QAction::triggered, this, &TContractWiring::spdContractClick);
        // If the setting cannot be read, the button keeps the state a new action has: visible.
        try {
            setButtonVisible(settingsOf(env_.state)->get(setting::contractShown));
        } catch (const std::exception&) {
        }
    }
    // The menu entry is not touched by setButtonVisible, so the contract stays reachable when the
    // toolbar button is hidden.
    if (QMenu* menu = places_.doc ? places_.doc->serviceMenu() : nullptr) {
        MContract = menu->addAction(QStringLiteral("Договор"));
        MContract->setObjectName(QStringLiteral("MContract"));
        connect(MContract, &QAction::triggered, this, &TContractWiring::spdContractClick);
    }
}

TContractWiring::~TContractWiring() = default;

TContractInputs TContractWiring::inputs() const
{
    TContractInputs in;
    const IDocumentWindow* doc = places_.doc;
    // Without a document window the date is today's and the text fields keep their defaults.
    in.date = doc ? doc->date() : QDate::currentDate();
    if (doc) {
        in.contractorBox = doc->contractor();
        in.objectBox = doc->object();
        in.customerBox = doc->customer();
        in.workName = doc->workName();
    }
    in.total = places_.total ? places_.total() : 0;
    if (doc)
        in.totalShown = doc->totalText();
    in.currency = places_.currency ? places_.currency() : 0;
    try {
        in.email = settingsOf(env_.state)->get(setting::ownEmail);
    } catch (const std::exception&) {
    }
    return in;
}

void TContractWiring::setButtonVisible(bool visible)
{
    if (spdContract)
        spdContract->setVisible(visible);
}

void TContractWiring::spdContractClick()
{
    if (places_.prepareDocBaseName)
        places_.prepareDocBaseName();
    // At the top of the screen, 1320 wide, as high as the work area, centred.
    QSize client;
    // On a work area of 1920 x 1040 the size is 1320 x 1000; on one 1280 wide the width is 1280.
    // Without a screen the size stays invalid.
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect a = s->availableGeometry();
        client = QSize(std::min(1320, a.width()), a.height() - 40);
    }
    runLauncher(places_.doc ? places_.doc->window() : nullptr, QStringLiteral("spdContract"),
                [this](TDynamic_Form* host) -> QWidget* {
                    auto* f = new TContract(env_, host);
                    HostedFrame = f;
                    if (const IDocumentWindow* doc = places_.doc) {
                        using Party = IDocumentWindow::Party;
                        const QStringList items = doc->partyItems(Party::Customer);
                        f->ComboBoxZakaz->addItems(items);
                        // Picking an index replaces the text of an editable box, so the customer's
                        // name is set after it; that name need not be in the list.
                        if (!items.isEmpty())
                            f->ComboBoxZakaz->setCurrentIndex(doc->partyIndex(Party::Customer));
                        f->ComboBoxZakaz->setEditText(doc->customer());
                    }
                    connect(f, &TContract::closeRequested, host, [host] { host->done(QDialog::Rejected); });
                    // Called last, when the customer box is filled and a close request already
                    // reaches the host.
                    f->FrameEnter();
                    return f;
                },
                env_.msgs, QString(), client);
}

std::unique_ptr<TContractComposer> TContractWiring::ContractCreate(const QString& path)
{
    TContractCreateRequest r;
    r.templatePath = path.isEmpty() ? templatePath(*settingsOf(env_.state), env_.state.home().dir()) : path;
    r.docBaseName = env_.state.document().baseName();
    r.inputs = inputs();
    // inputs() does not set the percent, so it is taken from the settings here.
    r.inputs.percent = storedPercent(*settingsOf(env_.state));
    return vort::contract::ContractCreate(env_.m, env_.words, r, &env_.msgs);
}
