#include "SqlConnection.h"

#include "BaseCipher.h"
#include "FileUtil.h"
#include "Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using vort::AppError;

namespace {

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

AppError damagedBase(const QString& path, const QString& detail = {}) {
    QString text = QStringLiteral("Файл \"%1\" не является базой данных или повреждён. "
                                  "Файл оставлен без изменений.")
                       .arg(shown(path));
    if (!detail.isEmpty())
        text += QStringLiteral("\n") + detail;
    return AppError(text, QStringLiteral("Ошибка базы данных"));
}

} // namespace

bool accountKeyPresent(const QString& key) {
    return !key.isEmpty() && key != QStringLiteral("no");
}

TSqlConnection::TSqlConnection(QString name, QStringList afterConnect, Cipher cipher)
    : name_(std::move(name)), afterConnect_(std::move(afterConnect)), cipher_(cipher) {}

TSqlConnection::~TSqlConnection() {
    try {
        close();
    } catch (...) {
        // A destructor must not throw; the base stays plain and is encrypted at the next close.
    }
}

void TSqlConnection::setFileName(const QString& path) {
    if (path == fileName_)
        return;
    close();
    fileName_ = path;
}

bool TSqlConnection::hasPassword() const { return accountKeyPresent(password_); }

vort::SqlDb& TSqlConnection::db() {
    if (!db_.isOpen())
        open();
    return db_;
}

void TSqlConnection::open() {
    if (db_.isOpen())
        return;
    if (fileName_.isEmpty())
        throw AppError(QStringLiteral("Не задан файл базы %1").arg(name_));
    QDir().mkpath(QFileInfo(fileName_).absolutePath());
    // A run killed while this base was unsealed or sealed left its temporary copy beside it,
    // perhaps in the clear.
    if (encryptable())
        vort::fileutil::removeStaleTemps(fileName_);
    decryptBeforeConnect();
    const QFileInfo fi(fileName_);
    const bool existed = fi.exists() && fi.size() > 0;
    if (existed && !vort::isSqliteFile(fileName_))
        throw damagedBase(fileName_);
    try {
        db_.open(fileName_);
        if (scratch_)
            db_.useWriteAheadLog();
        afterConnect();
        // The plain working copy of a base kept under the account key: its owner's alone.
        if (encryptable() && hasPassword())
            QFile::setPermissions(fileName_, QFile::ReadOwner | QFile::WriteOwner);
    } catch (const AppError& e) {
        db_.close();
        if (existed)
            throw damagedBase(fileName_, e.message());
        throw AppError(QStringLiteral("Не удалось создать базу \"%1\".\n%2").arg(shown(fileName_), e.message()),
                       QStringLiteral("Ошибка базы данных"));
    }
}

void TSqlConnection::decryptBeforeConnect() {
    if (cipher_ == Cipher::None || !QFileInfo::exists(fileName_))
        return;
    if (!vort::basecipher::isEncrypted(fileName_))
        return;
    if (!hasPassword())
        throw AppError(QStringLiteral("База \"%1\" зашифрована, а ключ учётной записи не задан. "
                                      "Файл оставлен без изменений.")
                           .arg(shown(fileName_)),
                       QStringLiteral("Ошибка базы данных"));
    try {
        vort::basecipher::decryptFile(fileName_, password_);
    } catch (const AppError&) {
        // The cipher's own text may not name the file; never repeat the key.
        throw AppError(QStringLiteral("Не удалось расшифровать базу \"%1\": неверный ключ учётной записи "
                                      "или файл повреждён. Файл оставлен без изменений.")
                           .arg(shown(fileName_)),
                       QStringLiteral("Ошибка базы данных"));
    }
}

void TSqlConnection::afterConnect() {
    if (afterConnect_.isEmpty()) {
        // Reading the schema proves the file is a readable base.
        db_.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        return;
    }
    // One transaction: a fresh base is created in one write instead of one per table.
    vort::SqlTransaction tr(db_);
    for (const QString& sql : afterConnect_)
        db_.exec(sql);
    tr.commit();
}

void TSqlConnection::close() {
    if (!db_.isOpen())
        return;
    if (scratch_)
        db_.checkpoint();
    db_.close();
    if (cipher_ == Cipher::DecryptOnConnectEncryptOnClose)
        encryptFile();
}

void TSqlConnection::encryptFile() {
    if (cipher_ == Cipher::None || db_.isOpen() || fileName_.isEmpty())
        return;
    if (hasPassword() && QFileInfo::exists(fileName_) && !vort::basecipher::isEncrypted(fileName_)
        // Only a real base is sealed: a damaged file stays byte for byte as it was.
        && vort::isSqliteFile(fileName_))
        vort::basecipher::encryptFile(fileName_, password_);
    vort::fileutil::removeStaleTemps(fileName_);
}

QString TSqlConnection::createStatementOf(const QString& table) const {
    for (const QString& sql : afterConnect_)
        if (schema::tableOf(sql).compare(table, Qt::CaseInsensitive) == 0)
            return sql;
    return {};
}
