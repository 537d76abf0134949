#pragma once
#include "online/mail/AccountFile.h"
#include "online/mail/MailSettings.h"

#include <QString>
#include <QStringList>

class TModuleSQL;
struct TMainState;

namespace vort {
class IMessageService;
}

namespace vort::frames {

// OK of the settings frame for the account file: with "Запомнить пароль" and a password that is
// not blank the account file is written; otherwise an existing file stays as it is.
// Returns true when the file was written; throws AppError when writing fails.
bool saveAccountOnOk(const QString& homeDir, bool remember, const QString& user, const QString& password,
                     const QString& passPhrase);

// The sent-folder field after the server's folder list is known (three substitutions in turn).
QString substituteSentFolder(const QString& field, const QStringList& serverFolders);

// Moves the cash base into another folder. The base is closed (and encrypted when an account key is
// present), copied to <folder>/cashbase.db and the copy compared with its source; an existing file
// of that name is replaced only when the user agrees. On success CashBasePath, the data module and
// Path/Cashbook follow; on failure nothing moves. Returns true when the base moved.
bool moveCashBase(TModuleSQL& module, TMainState& state, const QString& folder,
                  IMessageService& messages);

} // namespace vort::frames
