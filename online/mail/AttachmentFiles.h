#pragma once
#include <QString>
#include <QTemporaryDir>

namespace vort::mail {

// An attachment's name as a plain file name: the last path component only, control characters and
// path separators dropped; empty when nothing usable is left ("", ".", "..").
QString CleanAttachmentName(const QString& raw);

// The path for an attachment saved into folder, or empty when the name is refused or the result
// would not lie directly inside that folder.
QString AttachmentPathIn(const QString& folder, const QString& raw);

// A folder of its own under Temp for the files one message window opens, so two messages with an
// attachment of the same name never share a file; removed with the object.
class MessageViewFolder {
public:
    explicit MessageViewFolder(const QString& tempRoot);
    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    // Writes the attachment's bytes and returns the file's path; empty on a refused name or a failed write.
    QString place(const QString& rawName, const QByteArray& bytes) const;

private:
    QTemporaryDir dir_;
};

} // namespace vort::mail
