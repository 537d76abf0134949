#pragma once
#include "estimate/ui/DocumentWindow.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QScrollArea;
class QWidget;
class TDocGrid;
class TExportCommands;
class TForm2;
class TModuleSQL;
struct TDocState;
struct TForm2Env;
struct TMainState;

namespace vort {
class IMessageService;
class IShellService;
class SqlDb;
class TPartyReader;
namespace sheet {
class TFCustomPreview;
}
}

// The document window and the data the output commands and the extras page use.
struct TOutputWindow {
    IDocumentWindow& doc;
    TMainState& State;
    TModuleSQL& ModuleSQL;
    QAction* MExit = nullptr;  // the commands go before it in the file menu
    std::function<void()> EnableSave;
};

// What the output commands and the extras page need of the rest of the main window; the window
// fills it.
struct TOutputEnv {
    TOutputWindow form;
    TDocGrid& grid;
    TDocState& st;
    vort::IMessageService& messages;
    vort::IShellService& shell;
    std::function<void()> showFirstPage;       // the document page in the user view
    std::function<void()> takeHeader;          // the header widgets into the document model
    std::function<void()> writeWorkingBase;    // the header written into the working base
    std::function<QString()> buildDocBaseName; // the output's name from the folder rules
    std::function<bool()> customerLegalData;
    std::function<bool()> contractorLegalData;
    std::function<vort::SqlDb&()> koefDb;
    std::function<QStringList&()> extrasRows;  // the document's extras rows
    std::function<void()> Calculated1;        // totals
    const vort::TPartyReader* parties = nullptr;  // the parties the sheets print
};

// The output commands (Excel, preview, print, PDF) on the toolbar and in "Файл", the print
// preview they share, and the extras page "Дополнительно" with its own window.
class TOutputWiring : public QObject {
    Q_OBJECT
public:
    TOutputWiring(TOutputEnv env, QObject* parent = nullptr);
    ~TOutputWiring() override;

    TExportCommands& exportCommands() { return *export_; }
    vort::sheet::TFCustomPreview* preview() const { return preview_; }
    TForm2* form2() const { return form2_; }
    QWidget* extrasPage() const { return TabSheet3; }

    // The tab "Дополнительно" that holds the extras page.
    void addExtrasPage();
    // The extras page, made on first use; null when it cannot be made (the message was shown).
    TForm2* ensureForm2();
    // The extras page in its own window; it returns to its tab afterwards.
    void spdDopOptionsClick();
    void freeForm2();
    // The page's values into the document's extras rows and the document state.
    void takeExtras();
    // A document read: its extras rows onto the page, when the document has one.
    void showDocumentExtras();
    // The output templates into the home folder where missing (each command reports a missing one).
    void installTemplates();
    // "Шаблоны" on the toolbar: the template heading texts, for the layouts of the given box.
    void addTemplatesEditor(QComboBox* layouts);
    // The extras tab left (its sign-off choices kept) and entered.
    void leaveExtras();
    void enterExtras();

private:
    void buildOutput();
    TForm2Env form2Env();

    TOutputEnv env_;
    TOutputWindow& form_;
    vort::IMessageService& messages_;
    vort::IShellService& shell_;
    TDocGrid& grid_;
    TDocState& st_;
    vort::sheet::TFCustomPreview* preview_ = nullptr;
    std::unique_ptr<TExportCommands> export_;
    QWidget* TabSheet3 = nullptr;
    QScrollArea* ScrollBoxForm2 = nullptr;
    TForm2* form2_ = nullptr;
};
