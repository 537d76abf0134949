#pragma once
#include <QString>

// Where the account key lives. It is kept out of the home folder (whose settings store and bases
// go into archives and server copies) in a file only the user can read.
class IAccountKeyStore {
public:
    virtual ~IAccountKeyStore() = default;
    virtual QString read() const = 0;  // empty when none
};

// $XDG_CONFIG_HOME/vort/account.key, mode 0600.
class FileAccountKeyStore : public IAccountKeyStore {
public:
    FileAccountKeyStore();
    explicit FileAccountKeyStore(QString path) : path_(std::move(path)) {}
    QString read() const override;
    void write(const QString& key);
    const QString& path() const { return path_; }

private:
    QString path_;
};

class FixedAccountKey : public IAccountKeyStore {
public:
    explicit FixedAccountKey(QString key = {}) : key_(std::move(key)) {}
    QString read() const override { return key_; }

private:
    QString key_;
};
