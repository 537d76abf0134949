#pragma once
#include "platform/ui/Dynamic_Form_f.h"
#include "estimate/tools/ui/JournalPrice_frame.h"
#include "estimate/ui/DocumentWindow.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>

class QAction;
class TDocGrid;
class TEstimatePage;
class TModuleSQL;
struct TDocState;
struct TMainState;

namespace vort {
class IMessageService;
namespace docfiles {
class TDocFiles;
}
}

// The document window and the data the aids use.
struct TEstimateAidsParts {
    IDocumentWindow& doc;  // its window is the parent of the hosts
    TMainState& State;
    TModuleSQL& ModuleSQL;
    std::function<void()> EnableSave;
};

// What the aids need of the open estimate; the main window fills it. The names follow the main
// window's own, so that the handlers read as they did there.
struct TEstimateAidsEnv {
    TEstimateAidsParts parts;
    TEstimateAidsParts& form() { return parts; }

    std::function<TDocGrid&()> grid;
    std::function<TDocState&()> docState;
    std::function<TEstimatePage*()> estimatePage;
    std::function<void()> ReadSqlMAT;  // the materials list of the rates panel, when there is one
    std::function<vort::docfiles::TDocFiles&()> docFiles;
    std::function<bool()> spdSaveClick;
    std::function<bool()> spdSaveKakClick;
    // Opens the file again without asking: what the window holds is dropped on purpose.
    std::function<bool(const QString& path, bool asDraft)> openDocument;
    std::function<bool()> darkTheme;  // unset: the window's look is left as it is
};

// The estimate's working aids in the main window: sum fitting ("Корректировка суммы сметы") with
// the backup of the working base, and the bulk-replacement window the rate control fills.
class TEstimateAids : public QObject {
    Q_OBJECT
public:
    TEstimateAids(TEstimateAidsEnv ws, vort::IMessageService& messages, QObject* parent = nullptr);
    ~TEstimateAids() override;

    // The launcher of the fitting window (button spdSummaFit).
    void spdSummaFitClick();
    // The backup taken for the open window; empty while none is kept.
    const QString& backupFile() const { return backup_; }

    // The option "Контроллер редактирования работ" was switched (create or free the window).
    void optionChanged(bool createJournal, bool freeJournal);
    void CreateJournalPrice();
    void freeJournalPrice();
    // The rate control's finding for an edit of row n.
    void rateConflicts(int n, const QVector<int>& rows);
    TDynamic_Form* journalHost() const { return journalHost_; }
    vort::estimate::tools::TJournalPrice* journalPrice() const { return journal_; }

    QAction* spdSummaFit = nullptr;

private:
    bool eventFilter(QObject* o, QEvent* e) override;
    void FormJournalPriceCloseQuery();
    void FormJournalPriceClose();
    void replaceRows();
    bool takeBackup();
    void restoreBackup();

    TEstimateAidsEnv ws_;
    vort::IMessageService& msg_;
    QString backup_;
    QPointer<TDynamic_Form> journalHost_;
    QPointer<vort::estimate::tools::TJournalPrice> journal_;
};
