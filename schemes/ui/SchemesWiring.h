#pragma once
#include "workbook/ui/FCustomPreview_f.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

class QAction;
class QComboBox;
struct TMainState;
class TEstimatePage;
class TSqlConnection;
struct TDocState;

namespace vort {
class IMessageService;
class IShellService;
namespace sheet {
class TFCustomPreview;
}
}

class IDocumentWindow;

namespace vort::schemes::ui {

class TFormShem;
class TLinkShem;

// Where the room schemes meet the main window.
struct TSchemesPlaces {
    // The window: the parent of the scheme window and dialogs; its tool bar gets spdShema, its
    // "Сервис" menu "Схемы помещений"; the link panel goes into the side right of the document.
    // Null: none of these.
    IDocumentWindow* doc = nullptr;
    TSqlConnection* shema = nullptr;
    QString homeDir;
    TEstimatePage* page = nullptr;  // the estimate grid the link panel pushes into
    TDocState* st = nullptr;
    vort::IMessageService* messages = nullptr;
    std::function<void()> EnableSave;
    TMainState* state = nullptr;  // its DocLoading is cleared with the document's before the window opens
    // The electrics list workbook: the preview, the shell, the save dialog's folder and the first
    // document tab's caption (the customer and object shown come from doc).
    vort::sheet::TFCustomPreview* preview = nullptr;
    vort::IShellService* shell = nullptr;
    std::function<QString()> saveFolder, tabCaption;
};

// The room-scheme window, its launcher and the link panel beside the estimate grid, and the
// scheme part of new, open and save.
class TSchemesWiring : public QObject {
    Q_OBJECT
public:
    explicit TSchemesWiring(TSchemesPlaces places, QObject* parent = nullptr);
    ~TSchemesWiring() override;

    TFormShem& window() { return *form_; }
    TLinkShem* linkPanel() const;
    QAction* spdShema = nullptr;

    // Dialogs; tests replace them.
    std::function<QString(const QString&)> askOpenFile, askSaveFile;
    std::function<std::optional<QString>(const QString&, const QString&, const QString&)> askText;

    // The launcher: shows the window modally.
    void spdShemaClick();
    // A scheme file given at start (opened from the file manager): the window opens with it, as
    // if the user had chosen it in the window's open dialog.
    void openSchemeFile(const QString& file);
    // A scheme file given at start-up goes to the scheme window once the start-up has finished;
    // false: not a scheme file.
    bool openSchemeFileLater(const QString& file);
    // The store is the source of the document's schemes: true while it counts one.
    bool hasSchemes();
    // A new document (and the start of an open): tabs and link panel go.
    void newDocument();
    // After an opened document filled the store: checked, then shown. A damaged set is not shown
    // ("Файл схем повреждён") but kept: saving writes it back unchanged until the user adds a
    // scheme or opens a scheme file. Walls, openings and device lines beyond the editors' limits
    // are left out, with a message.
    void documentOpened();
    // The document's scheme rows kept as they were read (empty when the store holds them).
    const QVector<QStringList>& keptRows() const { return kept_; }
    // The estimate page's section mode and view switching.
    void setSectionEnabled(bool on);
    void setSectionHint(const QString& hint);
    // The quantity of the current estimate row, typed as the user would; only into an editable,
    // empty quantity cell. The cursor goes to that cell in every case. True when it was written.
    bool pushQuantity(const QString& text);
    // ListElectroXLS of every scheme into its file, then 0 the preview (Excel code 4), 1 PDF, 2 opened.
    // Returns the workbook's path, empty when it could not be written.
    QString electroOutput(int action);

private:
    void ensureLinkPanel();
    void freeLinkPanel();
    void refillLink(const QStringList& names, int item);

    TSchemesPlaces p_;
    TFormShem* form_ = nullptr;
    QPointer<vort::sheet::TFCustomPreview> preview_;
    QPointer<TFormShem> formAlive_;  // the main window may free the window first at exit
    QPointer<TLinkShem> link_;
    QVector<QStringList> kept_;
    bool dying_ = false;
    bool sectionEnabled_ = true;
    QString sectionHint_ = QStringLiteral("Создать раздел");
};

} // namespace vort::schemes::ui
