#pragma once
#include "online/mail/MailAccount.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace vort::mail {

// The provider's authorisation for an OAuth account: an access token from the stored refresh
// token when there is one, else the authorisation-code flow in the user's browser with a
// redirect to 127.0.0.1 on a free port. The refresh token is kept in a 0600 file outside the home
// folder, never in the settings store.
class TOAuthAuthorizer {
public:
    TOAuthAuthorizer(OAuthConfig cfg, QString login);

    std::function<void(const QUrl&)> openBrowser;  // default: the desktop's browser
    QString caFile;                                 // trusted besides the system's CAs
    int timeoutMs = 180000;

    // Waits (with the event loop running) for the token; empty on refusal, failure or time-out.
    QString accessToken();
    QString lastError() const { return error_; }

    static inline const char* kSuccessPage =
        "<html><body><h3 style=\"color:green;margin:30px\">OAuth Authorization Successful!</h3></body></html>";
    static inline const char* kFailurePage =
        "<html><body><h3 style=\"color:red;margin:30px\">OAuth Authorization Failed!</h3></body></html>";

private:
    QString run(bool refresh, const QString& refreshToken);

    OAuthConfig cfg_;
    QString login_;
    QString error_;
};

} // namespace vort::mail
