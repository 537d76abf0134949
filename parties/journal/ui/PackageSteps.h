#pragma once
#include "parties/journal/Package.h"

#include <QObject>
#include <QPointer>
#include <QVector>
#include <functional>
#include <memory>

class IDocumentWindow;
class TContractWiring;
class TDynamic_Form;
class TDocGrid;
class TExportCommands;
class TInWord;
class TModuleSQL;
class TPartiesWiring;
struct TDocState;
struct TMainState;

namespace vort {
class IMessageService;
class IShellService;
namespace docfiles {
class TDocFiles;
class TDocModelWindow;
struct TFolderInput;
}
namespace sheet {
class TFCustomPreview;
}
namespace invoice {
class TAccountInvoice;
}
namespace ks {
class TKs2Act;
}
namespace journal {
class TMyDocuments;
class TPackage;
class TProgress;
}
}

// The main window as the journal, the document package and the mail package see it: its typed
// face (pages, parties, header, commands, tool bar and menus), the shared state and bases.
struct TDocWindowParts {
    IDocumentWindow& doc;
    TMainState& State;
    TModuleSQL& ModuleSQL;
};

// What these units need of the open document in the main window; the main window fills it.
struct TDocWindowEnv {
    TDocWindowParts parts;
    TDocWindowParts& form() { return parts; }
    IDocumentWindow& doc() { return parts.doc; }

    std::function<TDocState&()> docState;
    std::function<TDocGrid&()> grid;
    std::function<TInWord&()> words;
    std::function<vort::docfiles::TDocModelWindow&()> docWindow;
    std::function<vort::docfiles::TDocFiles&()> docFiles;
    std::function<TExportCommands&()> exportCommands;
    std::function<vort::sheet::TFCustomPreview*()> preview;
    std::function<TPartiesWiring*()> parties;
    std::function<TContractWiring*()> contract;
    // The payment invoice without its window, and its command; unset: no invoice here.
    std::function<std::unique_ptr<vort::invoice::TAccountInvoice>()> headlessInvoice;
    std::function<void()> spdAccountClick;
    // The KS act of the open document (null: none), its page shown anew, and the page taken away.
    std::function<vort::ks::TKs2Act*()> ksAct;
    std::function<void()> ksActShown;
    std::function<void()> freeKsPage;
    // What the menu's folder items and the documents folder give a document's folder, as a save uses them.
    std::function<void(vort::docfiles::TFolderInput&)> folderMenu;
};

// The contract composer without its window, as the package and the journal drive it: fill the
// template for the open document, replace the number and the end date, write DOCX or PDF.
struct TContractJob {
    QString templatePath, number, file;
    QDate endDate;
    bool pdf = false;
};
struct TContractResult {
    QString avans, allsum;  // the composer's texts as shown
};
using TContractWriter = std::function<TContractResult(const TContractJob&)>;  // throws AppError

// The contract composer of the main window without its window: the stored advance percentage, a
// template that cannot be loaded fails the job.
TContractWriter contractWriter(TDocWindowEnv& ws);

// The package's steps on the open estimate of the main window: the kind switched for the act
// steps, the KS act data filled, the output commands run silently and each PDF job waited for;
// the window gets back its kind, numbers, page, act data and save state at the end.
class TPackageSteps : public QObject, public vort::journal::IPackageSteps {
    Q_OBJECT
public:
    TPackageSteps(TDocWindowEnv& ws, TContractWriter contract, QObject* parent = nullptr);
    void begin() override;
    void end() override;
    QString nameWork() const override;
    void runStep(const vort::journal::TStepRequest& r, const vort::journal::TPackageSettings& s, Done done) override;

    // Runs start (which may start a PDF job) and calls done when the file is written or refused.
    void waitPdf(const QString& file, const std::function<void()>& start, std::function<void(bool)> done);
    // The file exists, is not empty and was written since `before` (its old time, or invalid).
    static bool written(const QString& file, const QDateTime& before);

private:
    void actStep(const vort::journal::TStepRequest& r, const vort::journal::TPackageSettings& s, Done done);
    void invoiceStep(const vort::journal::TStepRequest& r, const vort::journal::TPackageSettings& s, Done done);
    void setKind(int kind);

    TDocWindowEnv& ws_;
    TContractWriter contract_;
    // The window as it was before the run.
    int kind_ = 0, page_ = 0, layout_ = 0;
    QString number_, numberWord_, docBaseName_;
    bool saveOn_ = false, silent_ = false;
    QVector<QStringList> ks2_;
};
