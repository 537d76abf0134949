#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vort::mail {

// An attachment's name as a plain file name: the last path component only, control characters and
// path separators dropped; empty when nothing usable is left ("", ".", "..").
QString CleanAttachmentName(const QString& raw);

// The longest a file name may be on the file systems the program writes to, in bytes of UTF-8.
inline constexpr int kMaxFileNameBytes = 255;

// base cut at a character boundary so that base + tail takes at most maxBytes of UTF-8.
QString FitNameBase(const QString& base, const QString& tail, int maxBytes = kMaxFileNameBytes);
// A file name cut to maxBytes of UTF-8, keeping its extension.
QString FitFileName(const QString& name, int maxBytes = kMaxFileNameBytes);

// The file names a message's attachments take in one folder: each cleaned and fitted; a name
// already taken by an earlier attachment gets "(n)" before its extension.
QStringList DistinctAttachmentNames(const QStringList& rawNames);

// The path for an attachment saved into folder (its name cleaned and fitted), or empty when the name is refused or the result
// would not lie directly inside that folder.
QString AttachmentPathIn(const QString& folder, const QString& raw);

// Where message windows open attachments: a private folder in the runtime folder (memory-backed,
// never the home's disk), else the home's Temp.
QString AttachmentViewRoot(const QString& homeDir);
// Removes the message folders a run that ended without closing its windows left there (and in
// the home's Temp, where older versions put them).
void RemoveLeftViewFolders(const QString& homeDir);

// A folder of its own under the view root for the files one message window opens, so two messages with an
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
