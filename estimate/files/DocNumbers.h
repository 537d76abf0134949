#pragma once
#include "estimate/DocKind.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace vort {
class SqlDb;
class TPartyReader;
}

// Document numbers per customer and object, and the folders and base names of documents.
namespace vort::docfiles {

// Customer and object as the number table keys them: every blank removed.
QString numDocKey(const QString& s);

// The last number issued for the customer, object and kind (estimate or act); 0 when
// either name is empty, for other kinds, or when the newest row of the pair is of the other kind.
int GetLastNumDoc(vort::SqlDb& people, const QString& customer, const QString& object,
                 std::optional<DocKind> kind);

// Records the number a save used when it is not the last one issued. Returns true when a row was
// added. Nothing for an empty customer, object or number, nor for the KS kinds.
bool recordDocNumber(vort::SqlDb& people, const QString& customer, const QString& object, std::optional<DocKind> kind,
                     const QString& number);

// The number an open document holds for each kind. A kind the document was saved as keeps the
// number it was saved with; any other kind draws the next free number once, for the customer and
// object it was drawn for; a number typed for a kind stays with that kind.
class TKindNumbers {
public:
    // A new document: nothing saved or drawn yet.
    void clear() { kinds_.clear(); }
    // The document was read or written as kind with this number.
    void saved(DocKind kind, const QString& number);
    // A number drawn (or proposed) for kind while the parties were customer and object.
    void drawn(DocKind kind, const QString& number, const QString& customer, const QString& object);
    // The number shown for kind now (the user may have typed it); adopt: take it as the kind's
    // number for these parties when the kind has none yet.
    void shown(DocKind kind, const QString& number, const QString& customer, const QString& object, bool adopt);
    // The number to show for kind, or nothing when a new one is to be drawn for these parties.
    std::optional<QString> known(DocKind kind, const QString& customer, const QString& object) const;

private:
    struct Entry {
        QString number, customer, object;
        bool saved = false;
    };
    QMap<DocKind, Entry> kinds_;
};

// What the folder routine needs of the window.
struct TFolderInput {
    DocKind kind = DocKind::Estimate;
    QString numberWord, number;
    QDate date;
    QString nameWork;
    QString customer, object;
    bool isDraft = false;
    QString documentsDir;
    // Menu check items shaping the sub-folder.
    bool bossDir = false;       // CheckBossDir
    bool detailAddress = false; // CheckBoxDetailAddress
    bool region = false, area = false, city = false, street = false, house = false, apartment = false;
    // Current captions of the address items (design captions when nothing was looked up).
    QString captionAddress = QStringLiteral("Address");
    QString captionRegion = QStringLiteral("CheckBoxRegion"), captionArea = QStringLiteral("CheckBoxArea"),
            captionCity = QStringLiteral("CheckBoxCity"), captionStreet = QStringLiteral("CheckBoxStreet"),
            captionHouse = QStringLiteral("CheckBoxHouse"), captionApartment = QStringLiteral("CheckBoxApartment");
};

struct TFolderResult {
    QString baseName;     // "Смета №7 от 05.03.2024  Кухня.ванная"
    QString saveFolder;   // the save dialog's folder
    QString openFolder;   // the open dialog's folder
    QString title;        // "Сохранить документ" / "Сохранить черновик"
    QString outputBase;   // saveFolder + "/" + baseName + ".xlsx" (spreadsheets are written as .xlsx)
    // New captions of the address menu when the customer was found.
    std::optional<QStringList> captions;  // address, region, area, city, street, house, apartment
};

// Longest base name (UTF-8 bytes) a document file, its spreadsheet and their temporary copies are
// made from: file systems refuse names over 255 bytes.
constexpr int kMaxBaseNameBytes = 200;

// The base name made from kind, number, date and name of works; a long name of works is cut so
// that the whole stays within kMaxBaseNameBytes (number and date are kept).
QString docBaseNameOf(DocKind kind, const QString& numberWord, const QString& number, const QDate& date,
                      const QString& nameWork);

// Builds names and folders and creates the folder (and its "Picture"); people may be null. The
// customer's address parts are read through parties.
TFolderResult SetDirectoryCustomerAndObject(const TFolderInput& in, vort::SqlDb* people,
                                            const vort::TPartyReader& parties);

} // namespace vort::docfiles
