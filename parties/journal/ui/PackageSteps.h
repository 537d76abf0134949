#pragma once
#include "parties/journal/Package.h"

#include <QObject>
#include <QPointer>
#include <QVector>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QMenu;
class QTabWidget;
class QToolBar;
class QWidget;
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

// The main window's parts the journal, the document package and the mail package work on.
struct TDocWindowParts {
    QWidget* window = nullptr;       // parent of the hosts
    TMainState& State;
    TModuleSQL& ModuleSQL;
    QTabWidget* PageControl1 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QMenu* MFile = nullptr;
    QMenu* serviceMenu = nullptr;    // "Сервис" when the window has it
    QComboBox* ComboBoxZakaz = nullptr;
    QComboBox* ComboBoxObject = nullptr;
};

// What these units need of the open document in the main window; the main window fills it.
// The names follow the main window's own, so that the handlers read as they did there.
struct TDocWindowEnv {
    TDocWindowParts parts;
    TDocWindowParts& form() { return parts; }

    // Header controls.
    QComboBox* ComboBox3 = nullptr;
    QLineEdit* NumericSmetaWord = nullptr;
    QLineEdit* NumericSmeta = nullptr;
    QDateEdit* DateEdit = nullptr;
    QLineEdit* Edit5 = nullptr;
    QLineEdit* EditNameWork = nullptr;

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
    // The header taken from the widgets into the document model.
    std::function<void()> takeHeader;
    std::function<bool()> spdSaveClick;
    // Opens a file in place of the open document, asking about unsaved changes first.
    std::function<bool(const QString& path, bool asDraft)> openDocument;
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
