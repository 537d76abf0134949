#pragma once
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace vort::mail {

// What an opener puts into a new message.
struct TComposeRequest {
    QString toEmail, toName, subject;
    QString quote;            // a reply: the quoted text, under two empty paragraphs, in the style "Quest"
    QStringList attachments;  // full paths
};

// The compose frame as its openers see it while it is open.
class IComposeFrame {
public:
    virtual ~IComposeFrame() = default;
    virtual QWidget* widget() = 0;  // for guarding: the frame goes when its window closes
    virtual void setRecipient(const QString& email, const QString& name) = 0;
    virtual void addAttachment(const QString& path) = 0;  // appended to the list, the list shown
    virtual void clearAttachments() = 0;
};

using ComposeStarted = std::function<void(IComposeFrame&)>;
// Opens "Новое сообщение" (host "EmailNewForm") modally and returns when it has closed. `started`
// runs once the frame exists, before the modal loop, so that a caller can feed it while it is open.
using ComposeOpener = std::function<void(const TComposeRequest& request, const ComposeStarted& started)>;

} // namespace vort::mail
