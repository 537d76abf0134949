#pragma once
#include "dbstore/restore/ExtractZip.h"

#include <QWidget>

#include <functional>

class QListWidget;
class QPushButton;

// The restore window's frame: the archive's entries with ticks, their labels beside them and the
// four buttons.
class TExtractZipFrame : public QWidget {
    Q_OBJECT
public:
    TExtractZipFrame(vort::restore::TExtractZip& logic, QWidget* parent = nullptr);

    QListWidget* zipView = nullptr;
    QListWidget* ListBoxValue = nullptr;
    QPushButton *BitBtn1 = nullptr, *btnCancel = nullptr, *btnAllCheck = nullptr, *btnNoCheck = nullptr;

Q_SIGNALS:
    void closeRequested();

private:
    void showEntries();
    vort::restore::TExtractZip& logic_;
};

// Runs the restore's long step on a thread of its own under a progress bar with "Отмена"; what
// it throws is thrown here.
std::unique_ptr<vort::restore::TPreparedRestore> runWithProgress(QWidget* parent,
                                                                 const vort::restore::TExtractZip::PrepareJob& job);

// Opens the restore in its host "ExtractZip" captioned "Извлечение из архива".
void showExtractZip(QWidget* mainWindow, const vort::restore::TRestorePaths& paths, const QString& zipPath,
                    vort::IMessageService& msgs, const vort::restore::TRestoreHooks& hooks);

class TModuleSQL;
struct TMainState;

// The restore as the settings open it: the archive and the template from the settings, the bases
// of the data module closed and reopened around the replacement; refreshViews runs after.
void showRestore(QWidget* mainWindow, TModuleSQL& module, const TMainState& state, vort::IMessageService& msgs,
                 const std::function<void()>& refreshViews);
