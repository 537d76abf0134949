#pragma once
#include <QString>
#include <functional>

class TModuleSQL;

namespace vort {
class SqlDb;
}

// The merge of the phone's exchange copy cashbasemobail.db (beside the cash base) into the cash
// and people bases, and what an upload for the phone keeps of itself.
//
// The exchange is a cycle: "Сохранить кассу для Android" sends a snapshot of the cash base marked
// with a new snapshot id; the phone keeps working on that base, mark included; a download brings
// the phone's base back. The cash base keeps, in table mobile_sync, the state both sides last
// agreed on (the phone's rows as last merged or sent, with the desktop row each stands for), the
// id of the snapshot that state descends from, and the digests of the copies already merged or
// sent. A copy is merged only when it descends from that state and has not been merged before:
// the desktop's own upload coming back, a copy merged already, and a copy of an older upload (or
// of another cash base in the same folder) change nothing. An empty mobile_sync is no agreed
// state, as a missing one.
namespace vort::stock::cash {

// Who asks for the merge. The cash base's open takes only a copy of its own exchange that came
// after the agreed state; a download may also start the exchange.
enum class MergeCall { Open, BeforeDownload, Download };

// What the merge made of the copy.
enum class CopyVerdict {
    Merged,      // the phone's changes since the agreed state came in
    Adopted,     // no agreed state and a book with movements: the copy became the agreed state
    Taken,       // no agreed state and a book without movements: the copy's rows came in
    Empty,       // an unmarked copy without rows: never taken as the phone deleting everything
    Seen,        // merged before
    OwnUpload,   // the snapshot this desktop sent
    Stale,       // of an older upload or of another cash base
    Unmarked,    // no snapshot id, while the agreed state descends from a marked upload
    NotHere,     // nothing to do for this call (an open without an agreed state of the copy's)
};

struct TMergeOutcome {
    CopyVerdict verdict = CopyVerdict::NotHere;
    int conflicts = 0;  // rows changed on both sides, the desktop's kept
    int keptNamed = 0;  // customers and objects deleted on the phone, kept since something names them
    int changes = 0;    // rows the copy changed here
};

// The open document's parties: they stay in the people base whatever the phone deleted.
struct TDocParties {
    QString customer, object;
};

// The files are opened through the data module (a missing exchange copy is made empty, sealed
// bases are unsealed); then, in one transaction over the cash base with the people base and the
// copy attached, the bases are upgraded, the people base's parties copied into the cash base and
// the copy merged as the call allows: a row the phone changed or deleted since the agreed state
// takes the phone's change when the desktop left it as agreed; one the desktop changed or
// deleted stays as the desktop has it; a row new on the phone is added under a key free on the
// desktop. A customer or object deleted on the phone stays while a cash or sale row, an object,
// the journal or the open document names it. A failure leaves all three as they were. The data
// module's people, cash and exchange connections are left closed. beforeCommit runs inside the
// transaction, last (tests make it fail there).
TMergeOutcome mergeMobileCopy(TModuleSQL& m, MergeCall call, const TDocParties& doc = {},
                              const std::function<void()>& beforeCommit = {});

// The lines the user is told of a merge, empty for none. After an open only conflicts and kept
// parties are told; after a download also why the copy brought nothing new.
QString mergeNote(const TMergeOutcome& o, MergeCall call);

// The words for rows changed on both sides; empty for none.
QString conflictNote(int conflicts);

// A snapshot of the cash base open on cash, for the phone.
struct TSnapshot {
    QString id;
    QString digest;
};
// Writes it to file (marked with a new id, without the agreed state) and keeps it in the cash
// base as sent but not yet confirmed: a copy of it coming back proves the phone got it, so a
// killed upload after the server took it loses nothing.
TSnapshot prepareSnapshot(SqlDb& cash, const QString& file);
// The server took the snapshot: it is what both sides agree on.
void confirmSnapshot(SqlDb& cash, const QString& id);

} // namespace vort::stock::cash
