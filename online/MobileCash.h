#pragma once
#include "platform/Errors.h"
#include "online/HttpClient.h"
#include "platform/Sql.h"

#include <QList>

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
// bases are upgraded, the people base's parties copied into the cash base, and the phone's
// checks, storage, customers, objects and cash rows merged against the state both sides last
// agreed on (kept in the cash base): a row the phone changed or deleted since takes the phone's
// change when the desktop left it as agreed; one the desktop changed or deleted stays as the
// desktop has it; a row new on the phone is added under a key free on the desktop, never over a
// desktop row. A copy merged once changes nothing when merged again. Without an agreed state the
// copy in place becomes it when the cash book holds movements (it was merged when it came); a
// book without movements takes it whole. Returns how many rows were changed on both sides (the desktop's
// kept). A failure leaves all three as they were. The data module's people, cash and exchange
// connections are closed first and left closed. beforeCommit runs inside the transaction, last
// (tests make it fail).
int CompareZakazAndObject(TModuleSQL& m, const std::function<void()>& beforeCommit = {});

// The words of the final message for rows changed on both sides; empty for none.
QString conflictNote(int conflicts);

// The cash base holds a state agreed with the phone.
bool hasAgreedState(TModuleSQL& m);

// One row of a base sent to the phone, as the agreed state keeps it.
struct AgreedRow {
    QString table;
    qint64 key = 0;
    QString row;
};
// The rows of a snapshot of the cash base, read before it is sealed and sent.
QList<AgreedRow> agreedRowsOf(const QString& snapshot);
// After the phone was sent that snapshot, it is what both sides agree on, under the same keys.
void recordAgreedState(SqlDb& cash, const QList<AgreedRow>& rows);
// The agreed state is the desktop's own: a snapshot for the phone goes without it.
void dropAgreedState(const QString& snapshot);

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
