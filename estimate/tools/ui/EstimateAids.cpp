/*
 * Runs two aids of the open estimate: fitting its total to a wanted sum, and replacing values in
 * several rows at once. Fitting saves the document, backs up the working base and hands TSummaFit
 * a set of callbacks; a backup still present after the window closes means the result was not
 * accepted, and base and document are put back. The replacement window is filled by the estimate
 * page's conflict hook, marks its ticked rows in the document grid and does its clean-up when it
 * closes. Both reach the estimate through the functions in ws_.
 */
#include "estimate/tools/ui/EstimateAids.h"

#include "estimate/files/DocFiles.h"
#include "estimate/ui/DocGridModel.h"
#include "estimate/ui/DocGridView.h"
#include "platform/ui/Dynamic_Form_f.h"
#include "platform/Errors.h"
#include "estimate/ui/EstimatePage.h"
#include "dbstore/SettingKeys.h"
#include "estimate/tools/ui/JournalPrice_frame.h"
#include "platform/ui/Launchers.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"
#include "estimate/tools/ui/SummaFit_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

using namespace vort;
using namespace vort::estimate::tools;

// estimatePage() must already give a page here, because the conflict hook is set on it at once.
TEstimateAids::TEstimateAids(TEstimateAidsEnv ws, IMessageService& messages, QObject* parent)
    : QObject(parent), ws_(std::move(ws)), msg_(messages)
{
    // Taken from the member: the parameter ws has been moved from by now.
    TEstimateAidsParts& f = ws_.form();
    spdSummaFit = f.doc.toolBar()->addAction(QStringLiteral("Подгонка суммы"));
    spdSummaFit->setObjectName(QStringLiteral("spdSummaFit"));
    spdSummaFit->setToolTip(QStringLiteral("Корректировка суммы сметы"));
    connect(spdSummaFit, &QAction::triggered, this, &TEstimateAids::spdSummaFitClick);
    ws_.estimatePage()->setRateConflictsHook([this](int n, const QVector<int>& rows) { rateConflicts(n, rows); });
}

TEstimateAids::~TEstimateAids()
{
    // The host belongs to the document window, so it would not go with this object. If that window
    // has already destroyed it, the QPointer is null and the delete does nothing.
    delete journalHost_.data();
}

// ---------------------------------------------------------------- sum fitting

bool TEstimateAids::takeBackup()
{
    TModuleSQL& m = ws_.form().ModuleSQL;
    vort::docfiles::TDocFiles& files = ws_.docFiles();
    // The autosave is waited for and the connection closed before the copy, so that neither is at
    // work on the base file meanwhile.
    files.waitAutosave();
    m.FDConnectionSmeta.close();
    try {
        backup_ = backupWorkingBase(files.workingBasePath(), ws_.form().State.home().dir() + QStringLiteral("/Temp"));
    } catch (const AppError& e) {
        backup_.clear();
        msg_.error(e.message(), e.caption());
    }
    // Reopened after a reported failure as well, as the rest of the program goes on using this
    // connection.
    m.FDConnectionSmeta.open();
    return !backup_.isEmpty();
}

void TEstimateAids::restoreBackup()
{
    TModuleSQL& m = ws_.form().ModuleSQL;
    TMainState& s = ws_.form().State;
    // The base file is put back while the connection is closed; the document is reopened only
    // after the connection is open again.
    m.FDConnectionSmeta.close();
    try {
        restoreWorkingBase(backup_, ws_.docFiles().workingBasePath());
    } catch (const AppError& e) {
        msg_.error(e.message(), e.caption());
    }
    backup_.clear();
    m.FDConnectionSmeta.open();
    // The document as saved before the window opened; the window forgets everything fitted.
    if (QFileInfo::exists(s.document().fileName()))
        ws_.openDocument(s.document().fileName(), s.document().isDraft());
}

void TEstimateAids::spdSummaFitClick()
{
    TEstimateAidsParts& f = ws_.form();
    TDocState& st = ws_.docState();
    // The fitting works on the estimate's own totals, not the brigade's.
    if (f.doc.currentPage() == 1)
        f.doc.showPage(0);
    // Ends here whatever the answer: with a total of zero the fitting window is not opened.
    if (st.documentTotal == 0) {
        if (msg_.ask(QStringLiteral("Сумма = 0,00"), QStringLiteral("Сделать деньги из воздуха?")) == Answer::Yes)
            msg_.info(QStringLiteral("Необходимо поработать"), QStringLiteral("Совет"));
        return;
    }
    if (f.doc.saveEnabled()) {
        if (!st.isNewDocument()) {
            ws_.spdSaveClick();
        } else {
            msg_.info(QStringLiteral("Необходимо сохранить документ"), QStringLiteral("Страховка"));
            ws_.spdSaveKakClick();
        }
    }
    // The save calls' results are not used; the state itself is tested again. If changes remain
    // unsaved or the document still has no file, fitting stops, because undo and restoreBackup
    // both return to the saved file.
    if (f.doc.saveEnabled() || st.isNewDocument())
        return;
    if (!takeBackup())
        return;

    TEstimatePage* page = ws_.estimatePage();
    TModuleSQL& m = f.ModuleSQL;
    TSummaFitEnv env;
    // Reads grid, state and base at each call, so the window gets the values of that moment, not
    // those from when it opened.
    env.document = [this, page, &m] {
        return fitDocument(ws_.grid(), ws_.docState(), m.FDConnectionSmeta.db(), page->koefDb());
    };
    // The order matters: the fit is written first, the page then recalculates, the materials list
    // is reread if there is one, and the total is returned last, after the recalculation.
    env.apply = [this, page, &m](const TFitDocument& d, const TFitResult& r) {
        applyFit(ws_.grid(), ws_.docState(), m.FDConnectionSmeta.db(), d, r);
        page->Calculated();
        if (ws_.ReadSqlMAT)
            ws_.ReadSqlMAT();
        ws_.form().EnableSave();
        return ws_.docState().documentTotal;
    };
    // Reopens the saved document but keeps the backup, so closing the window afterwards without
    // accepting still restores the base.
    env.undo = [this] {
        const TMainState& s = ws_.form().State;
        if (QFileInfo::exists(s.document().fileName()))
            ws_.openDocument(s.document().fileName(), s.document().isDraft());
    };
    // Clearing backup_ is the sign of acceptance: the check after the launcher then finds nothing
    // to restore.
    env.accept = [this] {
        QFile::remove(backup_);
        backup_.clear();
    };
    try {
        env.workUnits = workUnits(ws_.grid());
        env.matUnits = materialUnits(m.FDConnectionSmeta.db());
    } catch (const AppError&) {
        // Without unit buttons the lists can still be typed.
    }
    // Materials can be fitted only if they have a positive total and are not already held in the
    // rows.
    env.materialsEnabled = st.materialsTotal > 0 && !st.hasMaterialsInRows();
    runLauncher(f.doc.window(), QStringLiteral("spdSummaFit"),
                [this, env](TDynamic_Form* host) -> QWidget* { return new TSummaFit(env, msg_, host); }, msg_);
    // Relies on the launcher returning once the window is closed. Any way of closing that did not
    // call accept leaves the backup in place and ends in a restore.
    if (!backup_.isEmpty() && QFileInfo::exists(backup_))
        restoreBackup();
    backup_.clear();
}

// ---------------------------------------------------------------- bulk replacement

void TEstimateAids::optionChanged(bool createJournal, bool freeJournal)
{
    if (createJournal)
        CreateJournalPrice();
    if (freeJournal)
        freeJournalPrice();
}

// Can be called repeatedly: while a host exists it is kept, along with its frame and connections.
void TEstimateAids::CreateJournalPrice()
{
    if (journalHost_)
        return;
    TEstimateAidsParts& f = ws_.form();
    auto* host = new TDynamic_Form(f.doc.window());
    host->setObjectName(QStringLiteral("FormJournalPrice"));
    host->setWindowTitle(QStringLiteral("Найдена расценка:"));
    host->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    host->setModal(false);
    auto* frame = new TJournalPrice(host);
    host->layout()->addWidget(frame);
    host->resize(frame->size());
    const QRect area = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                         : QRect(0, 0, 1024, 768);
    // Centres the window first: in an area 1040 high starting at 0, a window 400 high gets top
    // 320. If reading the settings throws, the values not yet replaced stay centred.
    int top = area.top() + (area.height() - host->height()) / 2;
    int left = area.left() + (area.width() - host->width()) / 2;
    try {
        const auto ini = settingsOf(f.State);
        top = int(ini->get(setting::priceJournalTop, top));
        left = int(ini->get(setting::priceJournalLeft, left));
    } catch (const std::exception&) {
    }
    host->move(left, top);
    if (ws_.darkTheme)
        frame->setDarkTheme(ws_.darkTheme());
    connect(frame, &TJournalPrice::ticksChanged, this, [this](const QSet<int>& rows) {
        ws_.estimatePage()->StringGridDoc->docModel()->setMarkedRows(rows);
    });
    connect(frame, &TJournalPrice::replaceClicked, this, &TEstimateAids::replaceRows);
    connect(frame, &TJournalPrice::closeClicked, host, &QWidget::close);
    // Closing by the frame's button, by the title bar or from code arrives as a Close event on the
    // host, so the clean-up hangs on this filter.
    host->installEventFilter(this);
    journalHost_ = host;
    journal_ = frame;
}

void TEstimateAids::freeJournalPrice()
{
    // Deleting a widget sends no close event, so unmarking the rows and storing the position has
    // to be called by hand first.
    if (journalHost_ && journalHost_->isVisible())
        FormJournalPriceCloseQuery();
    delete journalHost_.data();
}

// An empty list means the conflict is gone and closes a visible window; otherwise the window is
// created if needed, refilled and shown.
void TEstimateAids::rateConflicts(int n, const QVector<int>& rows)
{
    if (rows.isEmpty()) {
        if (journalHost_ && journalHost_->isVisible())
            journalHost_->close();
        return;
    }
    CreateJournalPrice();
    journal_->setList(journalFor(ws_.grid(), n, rows));
    journalHost_->show();
}

// The frame's rows, field and edits must be read before the close at the end, because closing
// clears the list. The page is recalculated in any case, but saving is enabled only if some row
// was written.
void TEstimateAids::replaceRows()
{
    TEstimatePage* page = ws_.estimatePage();
    const QVector<int> written = replaceInRows(ws_.grid(), journal_->rows(), journal_->field(), journal_->edits());
    page->Calculated1();
    if (!written.isEmpty())
        ws_.form().EnableSave();
    journalHost_->close();
}

void TEstimateAids::FormJournalPriceCloseQuery()
{
    ws_.estimatePage()->StringGridDoc->docModel()->setMarkedRows({});
    journal_->clearList();
    // The Close event comes before the window is hidden, so its position can still be read here. A
    // failure to store it is ignored and does not stop the closing.
    if (journalHost_->isVisible()) {
        try {
            const auto ini = settingsOf(ws_.form().State);
            ini->set(setting::priceJournalTop, journalHost_->y());
            ini->set(setting::priceJournalLeft, journalHost_->x());
        } catch (const std::exception&) {
        }
    }
}

void TEstimateAids::FormJournalPriceClose()
{
    // While the option is on the window is only hidden and reused by the next finding.
    if (!ws_.estimatePage()->CheckBoxAllControlPrice)
        journalHost_->deleteLater();
}

bool TEstimateAids::eventFilter(QObject* o, QEvent* e)
{
    if (o == journalHost_ && e->type() == QEvent::Close) {
        FormJournalPriceCloseQuery();
        FormJournalPriceClose();
    }
    // The event is passed on, not swallowed, so the window really closes after the clean-up.
    return QObject::eventFilter(o, e);
}
