#include "StockWiring.h"

#include "IniFile.h"
#include "ListMat_frame.h"
#include "MainState.h"
#include "ModuleSQL_m.h"

#include <QAction>
#include <QFileDialog>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vort::stock {

namespace {

const QString kFilter = QStringLiteral("Файлы Excel (*.xls *.xlsx)");

} // namespace

TStockWiring::TStockWiring(TStockPlaces places, TModuleSQL& module, TMainState& state, IMessageService& msg,
                           IShellService& shell, QObject* parent)
    : QObject(parent), places_(std::move(places)), module_(module), state_(state), msg_(msg), shell_(shell)
{
    setObjectName(QStringLiteral("StockWiring"));
    host_ = new QWidget;
    host_->setObjectName(QStringLiteral("ListMatHost"));
    auto* lay = new QVBoxLayout(host_);
    lay->setContentsMargins(0, 0, 0, 0);
    tree_ = new QTreeWidget;
    tree_->setObjectName(QStringLiteral("ListBoxMat"));
    tree_->setHeaderHidden(true);
    tree_->hide();
    if (places_.spdListMat)
        places_.spdListMat->setVisible(true);
}

TStockWiring::~TStockWiring() = default;

void TStockWiring::open()
{
    if (frame_)
        return;
    TListMatContext ctx{[this]() -> SqlDb& { return module_.FDConnectionMat.db(); }, msg_, shell_};
    ctx.homeDir = state_.HomeDir;
    ctx.tree = tree_;
    ctx.fontSize = [this] { return state_.TableFontSize; };
    ctx.darkStyle = places_.darkStyle;
    ctx.basesChanged = [this] { state_.BasesChanged = true; };
    ctx.chooseOpenFile = [this](const QString& folder) {
        return QFileDialog::getOpenFileName(places_.window, QString(), folder, kFilter);
    };
    ctx.chooseSaveFile = [this](const QString& file) {
        return QFileDialog::getSaveFileName(places_.window, QString(), file, kFilter);
    };
    ctx.showTree = [this](bool on) { showTree(on); };
    ctx.find = places_.find;
    ctx.closed = [this] { closeFrame(); };

    auto* f = new TListMat(std::move(ctx), host_);
    host_->layout()->addWidget(f);
    frame_ = f;
    f->setResourcesShown(resourcesShown_);
    const TSQLiteIniFile ini(state_.HomeDir + QStringLiteral("/IniFile.db"));
    const bool multi = ini.ReadBool(QStringLiteral("View"), QStringLiteral("ToolCheckRowListMat"), false);
    const bool sklad = ini.ReadBool(QStringLiteral("View"), QStringLiteral("tabSkladListMat"), false);
    f->openWith(multi, sklad);
    if (places_.rightPanel) {
        places_.rightPanel->show();
        if (places_.splitter) {
            QList<int> s = places_.splitter->sizes();
            if (s.size() == 3) {
                const int total = s[0] + s[1] + s[2];
                s[2] = 450;
                s[1] = std::max(200, total - s[0] - s[2]);
                places_.splitter->setSizes(s);
            }
        }
    }
    f->show();
    if (places_.spdListMat)
        places_.spdListMat->setVisible(false);
}

void TStockWiring::closeFrame()
{
    if (!frame_)
        return;
    showTree(false);
    {
        TSQLiteIniFile ini(state_.HomeDir + QStringLiteral("/IniFile.db"));
        ini.WriteBool(QStringLiteral("View"), QStringLiteral("ToolCheckRowListMat"), frame_->multiRow());
        ini.WriteBool(QStringLiteral("View"), QStringLiteral("tabSkladListMat"), frame_->warehouseDown());
    }
    frame_->hide();
    frame_->deleteLater();
    frame_ = nullptr;
    if (places_.rightPanel)
        places_.rightPanel->hide();
    if (places_.spdListMat)
        places_.spdListMat->setVisible(true);
}

void TStockWiring::showTree(bool on)
{
    tree_->setVisible(on);
    if (!places_.leftPanel)
        return;
    places_.leftPanel->setVisible(on);
    if (on && places_.splitter) {
        QList<int> s = places_.splitter->sizes();
        if (s.size() == 3) {
            const int total = s[0] + s[1] + s[2];
            s[0] = 370;
            s[1] = std::max(200, total - s[0] - s[2]);
            places_.splitter->setSizes(s);
        }
    }
}

void TStockWiring::beforeExit(std::optional<bool>& toolCheckRow, std::optional<bool>& tabSklad)
{
    if (!frame_)
        return;
    if (frame_->editMode())
        frame_->ToolEditClick(false);
    toolCheckRow = frame_->multiRow();
    tabSklad = frame_->warehouseDown();
}

void TStockWiring::setResourcesShown(bool shown)
{
    resourcesShown_ = shown;
    if (frame_)
        frame_->setResourcesShown(shown);
}

} // namespace vort::stock

namespace vort::stock {

void TStockWiring::refreshLook()
{
    if (frame_)
        frame_->refreshLook();
}

} // namespace vort::stock
