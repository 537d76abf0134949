#include "Unit1.h"
#include "ui/QtServices.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Установка обновления"));
    vort::DesktopShell shell;
    vort::QtMessageService messages;
    // The main program starts the downloader with its home folder as the working folder.
    vort::pullkit::TForm1 form(QDir::currentPath(), shell, messages);
    messages.setParent(&form);
    form.show();
    return app.exec();
}
