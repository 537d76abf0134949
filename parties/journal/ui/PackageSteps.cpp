#include "parties/journal/ui/PackageSteps.h"

#include "sheetdocs/invoice/AccountInvoice.h"
#include "parties/contract/Contract.h"
#include "parties/ui/ContractWiring.h"
#include "estimate/files/DocFiles.h"
#include "estimate/files/DocModelWindow.h"
#include "estimate/DocState.h"
#include "parties/journal/DocMove.h"
#include "estimate/files/DocNumbers.h"
#include "platform/ui/Dynamic_Form_f.h"
#include "platform/Errors.h"
#include "sheetdocs/writers/ui/ExportCommands.h"
#include "workbook/ui/FCustomPreview_f.h"
#include "platform/ui/Icons.h"
#include "sheetdocs/ks/Ks2Act.h"
#include "platform/ui/Launchers.h"
#include "dbstore/MainState.h"
#include "dbstore/Settings.h"
#include "dbstore/ModuleSQL_m.h"
#include "estimate/ui/DocumentWindow.h"
#include "parties/journal/ui/MyDocuments_frame.h"
#include "platform/NumText.h"
#include "platform/richtext/RichText.h"
#include "parties/journal/ui/Package_frame.h"
#include "parties/ui/PartiesWiring.h"
#include "platform/Services.h"
#include "platform/Sql.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

using namespace vort::journal;
using vort::AppError;
using vort::SqlDb;
using vort::SqlTransaction;

// ------------------------------------------------------------------------------ package steps

TPackageSteps::TPackageSteps(TDocWindowEnv& ws, TContractWriter contract, QObject* parent)
    : QObject(parent), ws_(ws), contract_(std::move(contract)) {}

QString TPackageSteps::nameWork() const {
    return ws_.doc().workName().trimmed();
}

void TPackageSteps::begin() {
    ws_.doc().takeHeader();
    const TDocState& st = ws_.docState();
    kind_ = st.ComboBox3;
    layout_ = st.ComboBoxShablon;
    page_ = ws_.doc().currentPage();
    number_ = ws_.doc().number();
    numberWord_ = ws_.doc().numberPrefix();
    docBaseName_ = ws_.form().State.DocBaseName;
    saveOn_ = ws_.docWindow().saveEnabled();
    silent_ = ws_.exportCommands().context().silentPdf;
    ws_.exportCommands().context().silentPdf = true;
    try {
        ks2_ = ws_.form().ModuleSQL.FDConnectionSmeta.db().rows(QStringLiteral("SELECT name, value FROM ks2 ORDER BY id"));
    } catch (const std::exception&) {
        ks2_.clear();
    }
}

void TPackageSteps::end() {
    TDocState& st = ws_.docState();
    if (st.ComboBox3 != kind_) {
        setKind(kind_);
        if (kind_ != 2 && kind_ != 3 && ws_.freeKsPage)
            ws_.freeKsPage();
    }
    st.ComboBoxShablon = layout_;
    ws_.doc().setNumber(number_);
    ws_.docWindow().header.NumericSmeta = number_;
    ws_.doc().setNumberPrefix(numberWord_);
    st.NumericSmetaWord = numberWord_;
    try {
        SqlDb& w = ws_.form().ModuleSQL.FDConnectionSmeta.db();
        SqlTransaction tr(w);
        w.exec(QStringLiteral("DELETE FROM ks2"));
        for (const QStringList& r : ks2_)
            w.exec(QStringLiteral("INSERT INTO ks2 (name, value) VALUES (?, ?)"), {r.value(0), r.value(1)});
        tr.commit();
        ws_.doc().takeHeader();
        ws_.docFiles().WriteSQLparams(false);
    } catch (const std::exception&) {
        // The window is back as it was; the working base is written again at the next save.
    }
    if (page_ >= 0 && page_ < ws_.doc().pageCount())
        ws_.doc().showPage(page_);
    ws_.form().State.DocBaseName = docBaseName_;
    ws_.exportCommands().context().silentPdf = silent_;
    ws_.docWindow().setSaveEnabled(saveOn_);
}

void TPackageSteps::setKind(int kind) {
    ws_.doc().chooseDocumentKind(kind);
}

bool TPackageSteps::written(const QString& file, const QDateTime& before) {
    const QFileInfo fi(file);
    return fi.isFile() && fi.size() > 0 && (!before.isValid() || fi.lastModified() != before);
}

void TPackageSteps::waitPdf(const QString& file, const std::function<void()>& start, std::function<void(bool)> done) {
    vort::sheet::TFCustomPreview* preview = ws_.preview();
    if (!preview) {
        done(false);
        return;
    }
    preview->PdfSaveDialog.InitialDir = QFileInfo(file).path();
    preview->PdfSaveDialog.FileName = file;
    const int before = preview->pdfJobsStarted();
    auto conn = std::make_shared<QMetaObject::Connection>();
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    // Connected before the start: a job cannot end unseen.
    *conn = connect(
        preview, &vort::sheet::TFCustomPreview::pdfJobFinished, this,
        [conn, finish, before](int job, bool ok, const QString&) {
            if (job <= before)
                return;
            QObject::disconnect(*conn);
            (*finish)(ok);
        },
        Qt::QueuedConnection);
    start();
    if (preview->pdfJobsStarted() == before) {
        // Refused before any job started (its own message was shown).
        QObject::disconnect(*conn);
        (*finish)(false);
    }
}

void TPackageSteps::runStep(const TStepRequest& r, const TPackageSettings& s, Done done) {
    switch (r.kind) {
    case StepKind::Contract: {
        TStepOutcome o;
        if (!contract_)
            throw AppError(QStringLiteral("Составление договора недоступно"));
        TContractJob job;
        job.templatePath = vort::contract::templatePath(*settingsOf(ws_.form().State), ws_.form().State.HomeDir);
        job.number = s.numContract;
        job.endDate = s.contractEnd;
        job.pdf = r.pdf;
        job.file = r.file;
        const QDateTime before = QFileInfo(r.file).lastModified();
        const TContractResult c = contract_(job);
        o.ok = written(r.file, before);
        o.avans = c.avans;
        o.allsum = c.allsum;
        done(o);
        return;
    }
    case StepKind::Account:
        invoiceStep(r, s, std::move(done));
        return;
    default:
        actStep(r, s, std::move(done));
        return;
    }
}

void TPackageSteps::invoiceStep(const TStepRequest& r, const TPackageSettings& s, Done done) {
    std::shared_ptr<vort::invoice::TAccountInvoice> inv = ws_.headlessInvoice ? ws_.headlessInvoice() : nullptr;
    if (!inv)
        throw AppError(QStringLiteral("Счёт недоступен"));
    inv->edNumber = s.numAccount;
    inv->DateEdit = s.date;
    inv->SaveFolder = s.folder;
    TStepOutcome o;
    if (!r.pdf) {
        inv->OutputFile = r.file;
        const QString file = inv->exportWorkbook();
        o.ok = !file.isEmpty();
        o.file = file;
        o.allsum = inv->edSumma;
        done(o);
        return;
    }
    const QDateTime before = QFileInfo(r.file).lastModified();
    waitPdf(r.file, [inv] { inv->exportPdf(); }, [inv, r, before, done](bool ok) {
        TStepOutcome out;
        out.ok = ok && written(r.file, before);
        out.allsum = inv->edSumma;
        done(out);
    });
}

void TPackageSteps::actStep(const TStepRequest& r, const TPackageSettings& s, Done done) {
    const int kind = r.kind == StepKind::Ks2 ? 2 : r.kind == StepKind::Ks3 ? 3 : 1;
    setKind(kind);
    if (vort::ks::TKs2Act* act = kind != 1 && ws_.ksAct ? ws_.ksAct() : nullptr) {
        act->FrameEnter();
        act->f.EditNumDoc = s.numContract;
        act->f.DateEditContract = s.date;
        act->f.DateEditPeriodPo = s.ksEnd;
        if (act->f.ComboBoxTypeWork == 1) {
            // The estimate's own number, not the act number the kind change proposed.
            act->f.EditNameWork = QStringLiteral("Смета № ") +
                                  (numberWord_.isEmpty() ? QString() : numberWord_ + QStringLiteral("-")) + number_ +
                                  QStringLiteral(", договор № ") + s.numContract;
        }
        act->FrameExit();
        if (ws_.ksActShown)
            ws_.ksActShown();
    }
    ws_.form().State.DocBaseName = QFileInfo(r.file).path() + QLatin1Char('/') + QFileInfo(r.file).completeBaseName() +
                                   QStringLiteral(".xlsx");
    const QDateTime before = QFileInfo(r.file).lastModified();
    const QString allsum = ws_.doc().totalText();
    if (!r.pdf) {
        ws_.exportCommands().spdExcelClick();
        TStepOutcome o;
        o.ok = written(r.file, before);
        o.allsum = allsum;
        done(o);
        return;
    }
    waitPdf(r.file, [this] { ws_.exportCommands().spdPDFClick(); }, [r, before, allsum, done](bool ok) {
        TStepOutcome o;
        o.ok = ok && written(r.file, before);
        o.allsum = allsum;
        done(o);
    });
}

// ------------------------------------------------------------------------------ contract

TContractWriter contractWriter(TDocWindowEnv& ws) {
    return [&ws](const TContractJob& job) {
        TContractWiring* cw = ws.contract();
        if (!cw)
            throw AppError(QStringLiteral("Составление договора недоступно"));
        vort::contract::TContractComposer c(ws.form().ModuleSQL, ws.words());
        // A template that cannot be loaded fails the step instead of giving an empty contract.
        if (!c.loadTemplate(job.templatePath, nullptr))
            throw AppError(vort::contract::loadFailedText());
        vort::contract::TContractInputs in = cw->inputs();
        in.percent = vort::contract::storedPercent(*settingsOf(ws.form().State));
        in.endDate = job.endDate;
        c.createContract(in, ws.form().State.DocBaseName);
        vort::richtext::replaceFirst(c.document(), QStringLiteral("№"), QStringLiteral("№ ") + job.number);
        if (job.pdf)
            c.savePdf(job.file);
        else
            c.save(job.file);
        return TContractResult{c.EditAvans, c.totalText};
    };
}
