#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace vort {
class SqlDb;
}

// The journal of documents and drafts in mydoc.db: listing with filters and totals, the files a
// package made for a document, editing, finishing and deleting entries, the next act number.
namespace vort::journal {

enum class Table { Documents, Drafts };
QString tableName(Table t);

// The files a package registers for a document.
enum class FileTable { Contract, Account, Act };
QString tableName(FileTable t);

enum class Category { All, InWork, Closed };

struct TEntry {
    qint64 id = 0;
    QString data, dataend, name, filename, client, object, summat, sumrab, allsum, month, year;
    bool finished = false;  // status not empty
    QString statusText() const;
};

struct TFilter {
    QString customer;                 // empty: every customer
    Category category = Category::All;  // documents only
    int month = 0;                    // 1-12, 0 none
    QString year;                     // empty: none
    std::optional<QDate> day;         // the day filter; it does not combine with the others
    bool isEmpty() const;
};

struct TListing {
    QVector<TEntry> rows;
    long double allSum = 0, rabSum = 0, matSum = 0;
    // Years of the rows in order of first appearance (filled for an unfiltered listing only).
    QStringList years;
};

struct TMadeFile {
    qint64 id = 0;
    QString data, name, ext, filename;
};

// Month box: index 0 is "Месяц", 1-12 the months.
QStringList monthItems();
int prevMonthIndex(int index);  // "Январь" and "Месяц" go to "Декабрь"
int nextMonthIndex(int index);  // "Декабрь" and "Месяц" go to "Январь"

class TMyDocJournal {
public:
    explicit TMyDocJournal(vort::SqlDb& mydoc);

    TListing list(Table t, const TFilter& f);
    std::optional<TEntry> entry(Table t, qint64 id);
    QVector<TMadeFile> files(FileTable t, qint64 docId);

    // "Редактирование": the date (its compare key, month and year too) and name; for a document
    // also the state and end date.
    void edit(Table t, qint64 id, const QDate& date, const QString& name, bool finished, const QDate& end);
    // "Завершить смету"; false when the row is missing or already finished.
    bool finish(qint64 id, const QDate& today);
    void remove(Table t, qint64 id);

    vort::SqlDb& db() { return db_; }

private:
    void ensureIndexes();
    vort::SqlDb& db_;
};

// The journal's date key: YYYYMMDD followed by six zeros.
QString dateCompare(const QDate& d);

// Next act number for a customer and object: the last act number issued for the pair + 1 (rows
// written for estimate numbers do not reset it); 1 when either name is empty or none was issued.
int NextActNumber(vort::SqlDb& people, const QString& customer, const QString& object);

} // namespace vort::journal
