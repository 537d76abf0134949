#pragma once
#include "parties/journal/ui/PackageSteps.h"
#include <QAction>

#include <QAction>

class QAction;

// "Мои документы" in the main window: its launchers, the journal's hooks into the open document
// and the document package started from it.
class TJournalWiring : public QObject {
    Q_OBJECT
public:
    TJournalWiring(IPackageDocument& doc, vort::IMessageService& msg, vort::IShellService& shell, QObject* parent = nullptr);

    void spdMyDocClick();
    // The package dialog for the open document; true when a run was started.
    bool showPackage(qint64 docId, const QString& file);

    QAction* spdMyDoc = nullptr;
    QAction* MMyDocuments = nullptr;
    // The journal while it is shown, the wait window while a run goes.
    QPointer<vort::journal::TMyDocuments> journal;
    QPointer<vort::journal::TProgress> progress;
    // Tests: the dialog's answer (default OK) and what it is given.
    std::function<bool(vort::journal::TPackage&)> packageDialog;

private:
    void openMoved(const QString& path, bool draft, qint64 id);

    IPackageDocument& doc_;
    vort::IMessageService& msg_;
    vort::IShellService& shell_;
    std::unique_ptr<TPackageSteps> steps_;
};
