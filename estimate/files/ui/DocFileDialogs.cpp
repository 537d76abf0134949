#include "estimate/files/ui/DocFileDialogs.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>

namespace vort::docfiles {

QString qtFileFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString label = parts[i];
        const int paren = label.indexOf(QLatin1Char('('));
        if (paren >= 0)
            label = label.left(paren).trimmed();
        out << label + QStringLiteral(" (") + patterns + QStringLiteral(")");
    }
    return out.join(QStringLiteral(";;"));
}

QString askSaveDocument(QWidget* parent, const QString& folder, const QString& name, const QString& title) {
    QFileDialog d(parent, title, folder);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setDefaultSuffix(QStringLiteral("sim"));
    // The dialog adds its suffix only to names without a dot and would ask about that other name:
    // the program settles the name and asks about replacing it itself.
    d.setOption(QFileDialog::DontConfirmOverwrite);
    d.setNameFilter(qtFileFilter(QStringLiteral("Файлы Ворт-Смета 7-8 (*.sim)|*.sim")));
    if (!name.isEmpty())
        d.selectFile(name);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return QString();
    return d.selectedFiles().first();
}

QString askOpenDocument(QWidget* parent, const QString& folder, const QString& filter, const QString& title) {
    QFileDialog d(parent, title, folder);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setFileMode(QFileDialog::AnyFile);
    d.setNameFilter(qtFileFilter(filter));
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return QString();
    return d.selectedFiles().first();
}

void fillRecentMenu(QMenu* menu, const QStringList& newestFirst, const std::function<void(const QString&)>& open) {
    menu->clear();
    for (const QString& path : newestFirst) {
        // "&" would be taken for a mnemonic: shown doubled, passed on as the path itself.
        QAction* a = menu->addAction(QString(path).replace(QLatin1Char('&'), QStringLiteral("&&")));
        QObject::connect(a, &QAction::triggered, menu, [open, path] { open(path); });
    }
}

} // namespace vort::docfiles
