#pragma once
#include "platform/Errors.h"
#include "online/HttpClient.h"

#include <QString>
#include <functional>

class TModuleSQL;

namespace vort {
class IMessageService;
}

// The exchange of the cash base with the mobile application through the maker's web server.
namespace vort::online {

// The merge of the exchange copy cashbasemobail.db into the cash and people bases: the three
// files are opened through the data module (a missing exchange copy is made empty, sealed bases
// are unsealed), then, in one transaction over the cash base with the other two attached, the
// bases are upgraded and the copies made in order: checks, storage, customers (people, then
// cash), objects (cash, then people), cash rows. A failure leaves all three as they were.
// The data module's people, cash and exchange connections are closed first and left closed.
// beforeCommit runs inside the transaction, last (tests make it fail).
void CompareZakazAndObject(TModuleSQL& m, const std::function<void()>& beforeCommit = {});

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
    std::function<void()> clearCustomer;  // ButtonClearZakazClick
    std::function<void()> basesChanged;
};

// The two commands of the cash book's "Мобильная касса" button.
class TMobileCash {
public:
    explicit TMobileCash(TMobileCashEnv env) : env_(std::move(env)) {}

    // Commands are available only with an account key fit for the server's folder names.
    bool available() const;
    void NGetMobailClick();    // "Загрузить мобильную кассу"
    void NPostAndroidClick();  // "Сохранить кассу для Android"

private:
    TMobileCashEnv env_;
};

} // namespace vort::online
