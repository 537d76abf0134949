/*
 * Does the settings work that needs no widgets: writes the account file, picks the sent folder
 * among the server's names and moves the cash base. The move runs in a fixed order: ask, close and
 * perhaps encrypt, copy, compare, and then repoint the state, the data module and the stored
 * setting. Until the comparison has passed, the old path stays in force, so a refused or failed
 * move leaves the program on its old base.
 */
#include "app/frames/SettingsLogic.h"

#include "online/mail/AccountFile.h"
#include "platform/Errors.h"
#include "platform/FileUtil.h"
#include "dbstore/SettingKeys.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vort::frames {

namespace {

// A file that cannot be opened counts as different. Sizes are compared first, so files of unequal
// length are told apart without reading them.
bool sameContent(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        if (fa.read(1 << 16) != fb.read(1 << 16))
            return false;
    }
    return true;
}
} // namespace

bool saveAccountOnOk(const QString& homeDir, bool remember, const QString& user, const QString& password,
                     const QString& passPhrase) {
    if (!remember || password.trimmed().isEmpty())
        return false;
    const QString path = accountFilePath(homeDir);
    if (!writeAccountFile(path, {user, password}, passPhrase))
        throw AppError(QStringLiteral("Не удалось записать файл \"%1\"").arg(QDir::toNativeSeparators(path)));
    return true;
}

QString substituteSentFolder(const QString& field, const QStringList& folders) {
    QString f = field;
    // Takes the first listed folder that equals either name; with no match f keeps its value. The
    // three tests below run on the changed value: with Sent and SentBox listed in that order,
    // "Отправленные" becomes Sent, then SentBox, then Sent again.
    auto pick = [&](const QString& a, const QString& b) {
        for (const QString& n : folders) {
            if (n == a || n == b) {
                f = n;
                return;
            }
        }
    };
    if (f == QStringLiteral("Отправленные"))
        pick(QStringLiteral("Sent"), QStringLiteral("SentBox"));
    if (f == QLatin1String("Sent"))
        pick(QStringLiteral("Отправленные"), QStringLiteral("SentBox"));
    if (f == QLatin1String("SentBox"))
        pick(QStringLiteral("Отправленные"), QStringLiteral("Sent"));
    return f;
}

bool moveCashBase(TModuleSQL& module, TMainState& state, const QString& folder,
                  IMessageService& messages) {
    const QString source = state.CashBasePath;
    const QString target = QDir(folder).absoluteFilePath(QStringLiteral("cashbase.db"));
    const bool samePlace = QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath();

    if (!samePlace && QFile::exists(target)) {
        const Answer a = messages.ask(
            QStringLiteral("Подтверждение"),
            QStringLiteral("В папке \"%1\" уже есть файл cashbase.db. Заменить его текущей кассовой книгой?")
                .arg(QDir::toNativeSeparators(folder)));
        if (a != Answer::Yes)
            return false;
    }

    // Closing comes before the copy, so that the file is not in use by this connection while it is
    // encrypted and read.
    module.FDConnectionCash.close();
    if (module.hasAccountKey())
        module.encryptCashBases();

    if (!samePlace && QFile::exists(source)) {
        // A failed copy is not reported here: the comparison below judges the result.
        try {
            fileutil::copyAtomic(source, target);
        } catch (const AppError&) {
        }
        if (!sameContent(source, target)) {
            messages.error(QStringLiteral("Не удалось скопировать кассовую книгу в папку \"%1\". "
                                          "Кассовая книга осталась в папке \"%2\".")
                               .arg(QDir::toNativeSeparators(folder),
                                    QDir::toNativeSeparators(QFileInfo(source).absolutePath())));
            return false;
        }
    }

    state.CashBasePath = target;
    module.setCashBasePath(target);
    // The base has already moved, so a setting that cannot be stored is reported and the result is
    // still true.
    try {
        settingsOf(state)->set(setting::cashBase, target);
    } catch (const AppError& e) {
        messages.error(e.message(), e.caption());
    }
    return true;
}

} // namespace vort::frames
