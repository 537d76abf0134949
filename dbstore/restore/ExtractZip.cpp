/*
 * Keeps one archive's entries as three parallel lists (names, labels, ticks) and restores the
 * ticked ones after a question. FrameEnter fills the lists and extract reads them by index, so
 * until FrameEnter has run nothing is ticked and extract returns false. The entries are first
 * prepared, through runPrepare when it is set, and then moved into place by commitRestore. A stop
 * or a failure arrives as an exception and ends as a message and false.
 */
#include "dbstore/restore/ExtractZip.h"

#include "dbstore/Settings.h"
#include "platform/Services.h"

#include <QDir>
#include <QFileInfo>

namespace vort::restore {

TExtractZip::TExtractZip(TRestorePaths paths, QString zipPath, IMessageService& msgs, TRestoreHooks hooks)
    : paths_(std::move(paths)), zip_(std::move(zipPath)), msgs_(msgs), hooks_(std::move(hooks))
{
}

void TExtractZip::FrameEnter()
{
    // Cleared before the checks, so that a second call with the archive gone leaves canExtract
    // false instead of offering the earlier entries.
    entries.clear();
    labels.clear();
    checked.clear();
    if (!QFileInfo::exists(zip_)) {
        msgs_.show(QStringLiteral("Ошибка"), QStringLiteral("Отсутствует файл \"mybase.zip\""), Icon::Error, Buttons::Ok);
        return;
    }
    try {
        entries = listArchive(zip_);
    } catch (const AppError& e) {
        msgs_.show(QStringLiteral("Ошибка"), e.message(), Icon::Error, Buttons::Ok);
        return;
    }
    for (const QString& e : entries) {
        labels << entryLabel(e, paths_);
        checked << true;
    }
}

bool TExtractZip::extract()
{
    if (!canExtract())
        return false;
    if (msgs_.show(QStringLiteral("Внимание!"), QStringLiteral("Базы будут заменены данными из архива. Продолжить?"),
                   Icon::Warning, Buttons::YesNo) != Answer::Yes)
        return false;
    QStringList chosen;
    for (int i = 0; i < entries.size(); ++i)
        if (checked.value(i))
            chosen << entries[i];
    QStringList replaced;
    try {
        const PrepareJob job = [&](const TRestoreProgress& progress) {
            return prepareRestore(zip_, chosen, paths_, limits, progress);
        };
        const std::unique_ptr<TPreparedRestore> prepared = runPrepare ? runPrepare(job) : job({});
        // A runner that returns nothing ends the restore here, with no message and no file moved.
        if (!prepared)
            return false;
        replaced = commitRestore(*prepared, hooks_);
    } catch (const RestoreStopped& e) {
        // RestoreStopped derives from AppError, so its handler has to stand first; otherwise a
        // stop would be shown as an error.
        msgs_.show(QStringLiteral("Сообщение"), e.message(), Icon::Information, Buttons::Ok);
        return false;
    } catch (const AppError& e) {
        msgs_.show(QStringLiteral("Ошибка"), e.message(), Icon::Error, Buttons::Ok);
        return false;
    }
    QString text = QStringLiteral("Операция прошла успешно.");
    if (replaced.contains(TAppSettings::pathIn(paths_.homeDir)))
        text += QStringLiteral("\nНастройки восстановлены: перезапустите программу, чтобы они вступили в силу.");
    msgs_.show(QStringLiteral("Сообщение"), text, Icon::Information, Buttons::Ok);
    return true;
}

} // namespace vort::restore
