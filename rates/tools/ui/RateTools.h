#pragma once
#include "rates/tools/RateSheet.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <functional>

class QToolButton;
class TModuleSQL;
class TRatesPanel;
struct TMainState;

namespace vort {
class IMessageService;
class IShellService;
class SqlDb;
namespace sheet {
class TFCustomPreview;
}
} // namespace vort

namespace vort::rates::tools {

// What the rate list tools need of the main window. Their dialogs open over the window the
// rates panel stands in.
struct TRateToolsEnv {
    std::function<SqlDb&()> price;
    TMainState* state = nullptr;  // HomeDir; the document's outputs' base name and the bases' change mark
    IMessageService* msg = nullptr;
    IShellService* shell = nullptr;
    vort::sheet::TFCustomPreview* preview = nullptr;
    // The open dialog of the import in this folder; an empty answer cancels. Tests answer it.
    std::function<QString(const QString& folder)> chooseFile;
    std::function<QDate()> today;
};

// The rate list tools of the rates panel: import, conversion, preview, print, PDF and export on
// the list tool bar; the note and the search beside the tabs. The print preview's Excel button
// re-runs the export under code 2.
class TRateTools : public QObject {
    Q_OBJECT
public:
    TRateTools(TRatesPanel& panel, TRateToolsEnv env);
    ~TRateTools() override;

    void ToolOpenRasClick();
    void ToolXlsRasClick();
    void PrintAndPdfRas(int act);  // 0 preview, 1 print, 2 PDF
    void ToolPreViewClick() { PrintAndPdfRas(0); }
    void ToolPrintRasClick() { PrintAndPdfRas(1); }
    void ToolPDFClick() { PrintAndPdfRas(2); }
    void ToolCalcRasClick();
    void ToolEditPrimRasClick();
    void ToolFindClick();

    QString templatePath() const;
    // "Расценки " + the day's date + ext, in the folder Sp of the home folder.
    QString outputPath(const QString& ext) const;

    QToolButton *ToolOpenRas = nullptr, *ToolCalcRas = nullptr, *ToolPreView = nullptr, *ToolPrintRas = nullptr,
                *ToolPDF = nullptr, *ToolXlsRas = nullptr, *ToolEditPrimRas = nullptr, *ToolFind = nullptr;

private:
    // The list the panel shows, as the export writes it; false when it is empty.
    bool exportData(RasExportData& data, bool& brigade);
    // Writes the list into a workbook at path; false when there was nothing to write.
    bool writeList(const QString& path);
    void refreshTools();
    QString listName() const;
    QDate today() const;

    TRatesPanel& panel_;
    TRateToolsEnv env_;
    QPointer<vort::sheet::TFCustomPreview> preview_;
};

// Puts the tools into the panel; they go with it.
TRateTools* attachRateTools(TRatesPanel& panel, TModuleSQL& module, TMainState& state, IMessageService& msg,
                            IShellService& shell, vort::sheet::TFCustomPreview* preview);

} // namespace vort::rates::tools
