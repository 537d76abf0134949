#pragma once
#include "platform/Errors.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

namespace vort::mysql {
class Connection;
}

// The user's files on the maker's MySQL server: one table per user named by the account key.
namespace vort::online {

// Largest file the window stores; tinytext and mediumblob limits of the table.
inline constexpr qint64 kMaxServerFile = 15728600;
inline constexpr qint64 kMaxBlob = 16777215;
inline constexpr int kMaxTinyText = 255;

// The type tree's nodes in their order below "Все файлы".
enum class FileNode { All, Smeta, Excel, Text, Pdf, Zip, Rar, Db, Images };
QString nodeCaption(FileNode n);
QStringList nodeTypes(FileNode n);  // the extensions of a node; empty for All
int iconOfType(const QString& type);  // icon number of the window's image list
bool isPictureType(const QString& type);
// The extension in lower case with its dot (".sim"), empty when there is none.
QString typeOfName(const QString& fileName);

// The date and time texts of the table: the Russian short date and long time.
QString dateTimeText(const QDateTime& t);
std::optional<QDateTime> parseDateTimeText(const QString& text);
// FileDateText: a file's last-write time as such a text (empty when it cannot be read).
QString FileDateText(const QString& path);
// FileSizeOf: size in bytes, -1 when the file cannot be opened.
qint64 FileSizeOf(const QString& path);

struct ServerFileRow {
    QString data;      // upload time text
    QString name;
    QString type;
    QString address;   // customer (double quotes stored as back-quotes), empty for none
    QString datefile;  // the file's own time text (read only where asked)
};

// A failure with the text and caption to show.
class ServerFileError : public AppError {
public:
    using AppError::AppError;
};

class TServerFileStore {
public:
    // Throws ServerFileError before any SQL when the key cannot name a table.
    TServerFileStore(mysql::Connection& c, const QString& accountKey);

    const QString& accountKey() const { return key_; }

    // Creates the table when missing; an older table gains datefile, address and user.
    void prepareTable();

    // Rows of a node and customer (empty: all customers), by upload time (stable); no blob is read.
    QVector<ServerFileRow> list(FileNode node, const QString& customer) const;
    std::optional<ServerFileRow> find(const QString& name, const QString& data) const;

    // Checks a file before it is sent: empty, too big, a name or customer the table cannot hold.
    // Throws ServerFileError with the message to show.
    static void checkUpload(const QString& filePath, const QString& customer);

    // Inserts a row; the bytes come from filePath, streamed, or none for a picture (empty path).
    void insertFile(const ServerFileRow& row, const QString& filePath);
    // Writes the row's bytes into target (aside, then renamed), read in pieces.
    void saveTo(const QString& name, const QString& data, const QString& target) const;
    void remove(const QString& name, const QString& data);
    void removeAll();

    // The server copy of a file: the row of that name (and that customer; without a customer
    // only rows without one) gets new data, datefile and bytes, else a row is inserted.
    // The bases archive matches by name alone (byNameOnly).
    void storeCopy(const QString& filePath, const QString& customer, const QDateTime& now, bool byNameOnly = false);

private:
    mysql::Connection& c_;
    QString key_;
    QString table_;
};

} // namespace vort::online
