#include "platform/ui/QtServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <memory>

namespace vort {

QWidget* QtMessageService::owner() const
{
    // A box belongs to the window the user works in: a modal window open over the main one
    // (a host, a dialog), else the active window, else the main window.
    if (QWidget* m = QApplication::activeModalWidget())
        return m;
    if (QWidget* a = QApplication::activeWindow(); a && !(a->windowType() == Qt::Popup || a->windowType() == Qt::ToolTip))
        return a;
    return parent_;
}

Answer QtMessageService::show(const QString& caption, const QString& text, Icon icon, Buttons buttons)
{
    QMessageBox box(owner());
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Error: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    }
    QMessageBox::StandardButtons b = QMessageBox::Ok;
    switch (buttons) {
    case Buttons::Ok: b = QMessageBox::Ok; break;
    case Buttons::YesNo: b = QMessageBox::Yes | QMessageBox::No; break;
    case Buttons::YesNoCancel: b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case Buttons::OkCancel: b = QMessageBox::Ok | QMessageBox::Cancel; break;
    }
    box.setStandardButtons(b);
    if (auto* y = box.button(QMessageBox::Yes)) y->setText(QStringLiteral("Да"));
    if (auto* n = box.button(QMessageBox::No)) n->setText(QStringLiteral("Нет"));
    if (auto* c = box.button(QMessageBox::Cancel)) c->setText(QStringLiteral("Отмена"));
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Cancel: return Answer::Cancel;
    default: return Answer::Ok;
    }
}

QString DesktopShell::failureText(const QString& path)
{
    // What was written is there; only the desktop has no program for it: no error.
    if (QFileInfo(path).isDir())
        return QStringLiteral("Папка: ") + QDir::toNativeSeparators(path)
            + QStringLiteral("\nФайловый менеджер для её открытия не задан.");
    return QStringLiteral("Файл сохранён: ") + QDir::toNativeSeparators(path)
        + QStringLiteral("\nПрограмма для его открытия не задана.");
}

void DesktopShell::failed(const QString& path)
{
    if (*messages_)
        (*messages_)->info(failureText(path) + QStringLiteral("\n(Для открытия файлов нужен пакет xdg-utils.)"));
}

bool DesktopShell::open(const QString& pathOrUrl)
{
    if (!QFileInfo::exists(pathOrUrl)) {
        // Links (web, mail, phone) go to the desktop's handler.
        if (QDesktopServices::openUrl(QUrl(pathOrUrl)))
            return true;
        if (*messages_)
            (*messages_)->error(QStringLiteral("Не удалось открыть ") + pathOrUrl);
        return false;
    }
    // A file: xdg-open directly, so that its answer is heard. QDesktopServices only reports
    // whether a launcher could be started, not whether the desktop found a program for the file.
    const QString path = QFileInfo(pathOrUrl).absoluteFilePath();
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (launcher.isEmpty()) {
        failed(path);
        return false;
    }
    auto* p = new QProcess(qApp);
    p->setProgram(launcher);
    p->setArguments({path});
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    const std::shared_ptr<IMessageService*> messages = messages_;
    QObject::connect(p, &QProcess::finished, p, [p, path, started, messages](int code, QProcess::ExitStatus st) {
        p->deleteLater();
        if ((code != 0 || st != QProcess::NormalExit) && started->elapsed() < kFailureWindowMs && *messages)
            (*messages)->info(failureText(path));
    });
    p->start();
    if (!p->waitForStarted(5000)) {
        p->deleteLater();
        failed(path);
        return false;
    }
    return true;
}

} // namespace vort
