#pragma once
#include <QString>
#include <QStringList>

#include <array>

// What the open document is. The numbers are the ones the document files, the bases and the
// settings store keep (and the order of the kind box): convert only where a number is read or
// written.
enum class DocKind { Estimate = 0, Act = 1, Ks2 = 2, Ks3 = 3 };

// How an estimate or act is laid out on its sheet, that is which template it is written into; KS
// forms have templates of their own but still follow the layout in details. Stored as the kind is.
enum class DocLayout {
    Standard = 0,         // the program's own estimate and act ("Ворт")
    CommercialOffer = 1,  // "Коммерческое предложение"
    LocalEstimate = 2,    // the local resource estimate, headed by a setting
    MaterialsInRows = 3,  // "Zadavaridazeduv": every row carries its materials' unit cost
};

inline constexpr std::array<DocLayout, 4> kDocLayouts{DocLayout::Standard, DocLayout::CommercialOffer,
                                                          DocLayout::LocalEstimate, DocLayout::MaterialsInRows};

inline constexpr int storedNumber(DocKind k) { return static_cast<int>(k); }
inline constexpr int storedNumber(DocLayout l) { return static_cast<int>(l); }
inline constexpr bool isStoredDocKind(int n) { return n >= 0 && n <= 3; }
inline constexpr bool isStoredDocLayout(int n) { return n >= 0 && n <= 3; }
// A number that names no kind reads as the estimate; one that names no layout (an empty choice
// is -1) as the standard layout.
inline constexpr DocKind docKindFromStored(int n) { return isStoredDocKind(n) ? DocKind(n) : DocKind::Estimate; }
inline constexpr DocLayout docLayoutFromStored(int n)
{
    return isStoredDocLayout(n) ? DocLayout(n) : DocLayout::Standard;
}

inline constexpr bool isKsAct(DocKind k) { return k == DocKind::Ks2 || k == DocKind::Ks3; }
// The estimate and the plain act share one writer and one set of templates.
inline constexpr bool isEstimateOrAct(DocKind k) { return k == DocKind::Estimate || k == DocKind::Act; }

// The kind box's captions in kind order: "СМЕТА", "АКТ", "АКТ КС-2", "АКТ КС-3".
inline const QStringList& docKindCaptions()
{
    static const QStringList k{QStringLiteral("СМЕТА"), QStringLiteral("АКТ"), QStringLiteral("АКТ КС-2"),
                               QStringLiteral("АКТ КС-3")};
    return k;
}
inline QString docKindCaption(DocKind k) { return docKindCaptions().value(storedNumber(k)); }
