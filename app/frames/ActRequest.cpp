/*
 * Shows a fixed workbook from the home folder in the print preview, with two of the preview's
 * actions disabled meanwhile.
 */
#include "app/frames/ActRequest.h"

#include "workbook/ui/FCustomPreview_f.h"
#include "platform/Services.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QToolButton>

QString actRequestPath(const QString& homeDir) {
    return homeDir + QStringLiteral("/Sh/Акт-Заявка.xlsx");
}

void spdActRequestClick(const QString& homeDir, vort::sheet::TFCustomPreview& preview, vort::IMessageService& messages,
                        const std::function<void()>& showModal) {
    const QString path = actRequestPath(homeDir);
    if (!QFile::exists(path)) {
        messages.error(QStringLiteral("Отсутствует файл \"%1\"").arg(QDir::toNativeSeparators(path)));
        return;
    }
    // The form is a blank to print: nothing to re-export and no PDF of it.
    struct Restore {
        // The destructor runs on every way out, an exception from LoadFile or showModal included,
        // so the caller's preview is usable again.
        vort::sheet::TFCustomPreview& p;
        ~Restore() {
            p.tlbXLS->setEnabled(true);
            p.ActionPdf->setEnabled(true);
        }
    } restore{preview};
    preview.LoadFile(path);
    preview.tlbXLS->setEnabled(false);
    preview.ActionPdf->setEnabled(false);
    // Either call must block until the preview closes, because the actions are enabled again on
    // return.
    if (showModal)
        showModal();
    else
        preview.exec();
}
