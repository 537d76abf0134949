#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QMenu;
class QWidget;

// The file dialogs and the recent-documents menu of the document commands.
namespace vort::docfiles {

// "Файлы (*.a;*.b)|*.a;*.b" as the Qt file dialog takes it: "Файлы (*.a *.b)".
QString qtFileFilter(const QString& filter);

// Save dialog: default extension "sim"; the replace question is the caller's. Empty when cancelled.
QString askSaveDocument(QWidget* parent, const QString& folder, const QString& name, const QString& title);
// Open dialog; a typed name of a file that does not exist is accepted. Empty when cancelled.
QString askOpenDocument(QWidget* parent, const QString& folder, const QString& filter, const QString& title);

// Rebuilds "Последние": one item per path, newest first; a click passes the item's caption.
void fillRecentMenu(QMenu* menu, const QStringList& newestFirst, const std::function<void(const QString&)>& open);

} // namespace vort::docfiles
