#include "online/MobileCash.h"

#include "stock/cash/MobileMerge.h"

#include "platform/BaseCipher.h"
#include "platform/FileUtil.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/RuntimeDir.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "online/WebApi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

namespace vort::online {

namespace {

const QString kWarn = QStringLiteral("Предупреждение");
const QString kErr = QStringLiteral("Ошибка");
const QString kOffline = QStringLiteral("Отсутствует подключение к интернету");
const QString kNoKey = QStringLiteral("Обмен с мобильной кассой возможен только с ключом учётной записи "
                                      "(латинские буквы, цифры и подчёркивание). Задайте его в установках.");

bool hasTable(SqlDb& db, const QString& table) {
    return db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE"),
                     {table})
               .toInt() > 0;
}

} // namespace

void checkMobileBase(const QString& path, const QString& accountKey) {
    const QString bad = QStringLiteral("Полученный файл не является базой кассы или повреждён");
    if (basecipher::isEncrypted(path)) {
        try {
            // The download is a temporary of ours: opened in place, readable by its owner only.
            basecipher::decryptTo(path, path, accountKey);
        } catch (const AppError&) {
            throw AppError(bad + QStringLiteral(" (не расшифровывается ключом учётной записи)"));
        }
    }
    if (!isSqliteFile(path))
        throw AppError(bad);
    try {
        SqlDb db;
        db.open(path, true);
        if (db.scalar(QStringLiteral("PRAGMA quick_check")).toString() != QStringLiteral("ok"))
            throw AppError(bad);
        for (const char* t : {"cash", "customer", "Object", "checks", "storage"})
            if (!hasTable(db, QString::fromLatin1(t)))
                throw AppError(bad);
    } catch (const SqlError&) {
        throw AppError(bad);
    }
}

bool TMobileCash::available() const {
    if (!env_.accountKey)
        return false;
    const QString key = env_.accountKey();
    return accountKeyPresent(key) && accountKeyUsable(key);
}

void TMobileCash::loadMobileCash() {
    IMessageService& msg = *env_.msg;
    // Without a key the base would go to a folder every key-less user shares.
    if (!available()) {
        msg.warning(kNoKey);
        return;
    }
    if (env_.online && !env_.online()) {
        msg.warning(kOffline);
        return;
    }
    if (msg.ask(QStringLiteral("Загрузить мобильную кассу"), QStringLiteral("Синхронизировать кассу с мобильной?")) !=
        Answer::Yes)
        return;
    const QString key = env_.accountKey ? env_.accountKey() : QString();
    const TWebApi api(env_.http());
    ExistsOutcome exists;
    env_.wait([&] { exists = api.existsCashbase(key); });
    if (!exists.ok) {
        msg.error(QStringLiteral("Ошибка запроса к серверу"));
        return;
    }
    if (!exists.exists) {
        msg.warning(QStringLiteral("Отсутствует база кассы на сервере"));
        return;
    }
    TModuleSQL& m = *env_.module;
    const QString target = m.FDConnectionCashMobail.fileName();
    // Downloads a killed run left beside the exchange copy go first.
    fileutil::removeStaleTemps(target);
    const QString temp = fileutil::tempPathFor(target);
    // The download is checked in the clear in the private runtime folder, never in the home.
    QString plain;
    std::optional<fileutil::FileSwap> swap;
    try {
        plain = fileutil::tempPathFor(runtimedir::path() + QStringLiteral("/mobile-download.db"));
        WebOutcome got;
        env_.wait([&] { got = api.downloadMobileCash(key, plain); });
        if (!got.ok)
            throw AppError(QStringLiteral("Файл не получен: ") + got.error);
        checkMobileBase(plain, key);
        const QByteArray bytes = fileutil::readAll(plain);
        QFile::remove(plain);
        const stock::cash::TDocParties doc = env_.docParties ? env_.docParties() : stock::cash::TDocParties{};
        // A cash base from before the agreed state was kept takes the copy it merged last as it.
        stock::cash::mergeMobileCopy(m, stock::cash::MergeCall::BeforeDownload, doc);
        m.FDConnectionPeople.close();
        m.FDConnectionCash.close();
        m.FDConnectionCashMobail.close();
        // Written once the bases are closed: closing clears what killed runs left beside them.
        fileutil::writePrivateAtomic(temp, m.FDConnectionCashMobail.sealedBase() ? basecipher::encrypt(bytes, key) : bytes);
        // One rename puts the download in; the old copy stays linked aside until the merge has
        // gone through.
        swap.emplace(target);
        swap->swapIn(temp);
        const stock::cash::TMergeOutcome merged =
            stock::cash::mergeMobileCopy(m, stock::cash::MergeCall::Download, doc);
        swap->keep();
        swap.reset();
        if (env_.afterMerge)
            env_.afterMerge();
        const QString note = stock::cash::mergeNote(merged, stock::cash::MergeCall::Download);
        msg.info(note.isEmpty() ? QStringLiteral("Сделано") : QStringLiteral("Сделано\n") + note,
                 QStringLiteral("Касса загружена"));
        if (env_.basesChanged)
            env_.basesChanged();
    } catch (const std::exception& e) {
        QFile::remove(temp);
        if (!plain.isEmpty())
            QFile::remove(plain);
        if (swap) {
            m.FDConnectionCashMobail.close();
            swap->undo();
            swap.reset();
        }
        try {
            m.FDConnectionCash.open();
        } catch (...) {
        }
        m.FDConnectionCashMobail.close();
        const auto* app = dynamic_cast<const AppError*>(&e);
        msg.error(QStringLiteral("Ошибка при загрузке базы") +
                  (app ? QStringLiteral("\n") + app->message() : QString()));
        if (env_.clearCustomer)
            env_.clearCustomer();
    }
}

void TMobileCash::postForAndroid() {
    IMessageService& msg = *env_.msg;
    // Without a key the base would go to a folder every key-less user shares.
    if (!available()) {
        msg.warning(kNoKey);
        return;
    }
    if (env_.online && !env_.online()) {
        msg.warning(kOffline);
        return;
    }
    if (msg.ask(QStringLiteral("Сохранить мобильную кассу"),
                QStringLiteral("Заменить мобильную кассу на базу с компьютера?")) != Answer::Yes)
        return;
    const QString key = env_.accountKey ? env_.accountKey() : QString();
    TModuleSQL& m = *env_.module;
    // A snapshot of the live base, sealed with the key, under the name the phone asks for.
    QString runtime;
    try {
        runtime = runtimedir::path();
    } catch (const AppError& e) {
        msg.error(e.message());
        return;
    }
    QTemporaryDir dir(runtime + QStringLiteral("/post-XXXXXX"));
    const QString snap = dir.filePath(QStringLiteral("cashbase.db"));
    WebOutcome sent;
    stock::cash::TSnapshot snapshot;
    try {
        if (!accountKeyUsable(key))
            throw AppError(QStringLiteral("Ключ учётной записи не задан"));
        // What the phone gets is what both sides agree on once it is on the server; until then
        // it is kept as sent, so that a run killed after the server took it loses nothing.
        snapshot = stock::cash::prepareSnapshot(m.FDConnectionCash.db(), snap);
        basecipher::encryptFile(snap, key);
        const TWebApi api(env_.http());
        env_.wait([&] { sent = api.postFile(key, snap); });
    } catch (const std::exception&) {
        sent = {};
    }
    if (!sent.ok && !sent.answered) {
        msg.error(QStringLiteral("Файл не отправлен"));
        return;
    }
    if (sent.ok) {
        try {
            stock::cash::confirmSnapshot(m.FDConnectionCash.db(), snapshot.id);
        } catch (const AppError& e) {
            msg.error(e.message());
        }
        msg.info(QStringLiteral("Готово"), kUploadedPhrase);
        if (env_.basesChanged)
            env_.basesChanged();
    } else {
        msg.error(QStringLiteral("Касса не загружена"), QStringLiteral("Проблема с сервером"));
    }
}

} // namespace vort::online
