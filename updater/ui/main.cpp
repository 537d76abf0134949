#include "updater/ui/PullkitWindow.h"
#include "platform/ui/QtServices.h"

#include <QApplication>
#include <QDir>
#include <QLocale>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Sizes and dates in Russian whatever the system locale is.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QApplication::setApplicationName(QStringLiteral("Установка обновления"));
    vort::QtMessageService messages;
    // Started detached: the downloader ends as soon as the installer is handed over.
    vort::pullkit::DetachedOpener shell;
    // The main program starts the downloader with its home folder as the working folder.
    vort::pullkit::TPullkitWindow form(QDir::currentPath(), shell, messages);
    messages.setParent(&form);
    form.show();
    return app.exec();
}
