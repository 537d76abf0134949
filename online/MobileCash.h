#pragma once
#include "platform/Errors.h"
#include "online/HttpClient.h"
#include "stock/cash/MobileMerge.h"

#include <QList>

#include <QString>
#include <functional>

class TModuleSQL;

namespace vort {
class IMessageService;
}

// The exchange of the cash base with the mobile application through the maker's web server.
namespace vort::online {

// A downloaded exchange copy must be one: a base sealed with the account key or a plain SQLite
// base that passes its check and has the cash base's tables. Unseals it in place. Throws AppError.
void checkMobileBase(const QString& path, const QString& accountKey);

struct TMobileCashEnv {
    TModuleSQL* module = nullptr;
    vort::IMessageService* msg = nullptr;
    std::function<bool()> online;
    std::function<HttpSettings()> http;
    std::function<QString()> accountKey;
    // Runs network work off the main thread and waits for it (the window keeps painting).
    std::function<void(const std::function<void()>&)> wait;
    // After a merge of a download: labels emptied, ReadSQL, and the main window's lists.
    std::function<void()> afterMerge;
    std::function<void()> clearCustomer;  // clearPartyFilter
    std::function<void()> basesChanged;
    // The open document's customer and object: the merge keeps them in the people base.
    std::function<stock::cash::TDocParties()> docParties;
};

// The two commands of the cash book's "Мобильная касса" button.
class TMobileCash {
public:
    explicit TMobileCash(TMobileCashEnv env) : env_(std::move(env)) {}

    // Commands are available only with an account key fit for the server's folder names.
    bool available() const;
    void loadMobileCash();    // "Загрузить мобильную кассу"
    void postForAndroid();  // "Сохранить кассу для Android"

private:
    TMobileCashEnv env_;
};

} // namespace vort::online
