#pragma once
#include "Dynamic_Form_f.h"
#include "JournalPrice_frame.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

class QAction;
class TWorkspace;

namespace vort {
class IMessageService;
}

// The estimate's working aids in the main window: sum fitting ("Корректировка суммы сметы") with
// the backup of the working base, and the bulk-replacement window the rate control fills.
class TEstimateAids : public QObject {
    Q_OBJECT
public:
    TEstimateAids(TWorkspace& ws, vort::IMessageService& messages);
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

    TWorkspace& ws_;
    vort::IMessageService& msg_;
    QString backup_;
    QPointer<TDynamic_Form> journalHost_;
    QPointer<vort::estimate::tools::TJournalPrice> journal_;
};
