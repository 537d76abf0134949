#pragma once
#include "estimate/RateTables.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <cstdint>
#include <vector>

// What the figures of the document last found in its rows: the numbering of headings, the
// running totals, the quantities of each rate and the material parts. Each pass keeps the
// grid's journal mark of its last run and looks again only at the rows written since; rows
// inserted, removed or moved make it run over the whole document.
struct TDocFigures {
    struct Row {
        // Totals pass: the row's sum as last read and its value; the name's "Итого" marks.
        QString sum;
        long double value = 0;
        QString name;
        uint8_t nameFlags = 0;
        bool sumKnown = false, nameKnown = false;
        bool startsSub = false;   // a sub-section heading: the sub-section's sum starts again
        bool counts = false;      // its sum counts into the totals
        long double x = 0;        // what it adds (0 when it does not count)
        long double subAfter = 0, sectionAfter = 0;  // running sums after the row
        long double total = 0;    // the running total last written on the row, and its text
        QString totalText;
        bool totalKnown = false;

        // Headings: the row's kind as last numbered, the heading as found and as made.
        uint8_t kindCode = 0;
        QString headingIn, headingOut;
        QString headingName;  // the name a heading or total row was left with
        int headingKind = -1, headingSection = 0, headingSub = 0;

        // The rate the row's quantity counts for (resource table and key) and that quantity.
        bool inRate = false;
        QString rateTable, rateKey;
        long double qty = 0;

        // Material part of the layout with cost parts: quantity x material cost.
        long double matPart = 0;
    };
    std::vector<Row> rows;
    static constexpr uint64_t kNoMark = ~uint64_t(0);  // the grid's NoMark: never looked
    // What each row adds to the work sum (0 when it does not count), side by side, so that the
    // sum in row order runs through memory in one stretch.
    std::vector<long double> adds;

    uint64_t totalsMark = kNoMark;
    uint64_t headingsMark = kNoMark;
    uint64_t ratesMark = kNoMark;
    uint64_t matPartsMark = kNoMark;

    // The add mode the numbering last left.
    bool addModeSection = true, lastSectionClosed = true;

    // Document quantity of each rate: its rows in order and their sum, by table and key.
    struct RateQty {
        std::vector<int> rows;
        long double sum = 0;
    };
    QHash<QString, QHash<QString, RateQty>> rates;

    // Resource rows of the price base as the materials pass read them, valid while the base
    // shows the same change stamp: by table and material name the (rate key, norm) pairs in
    // table order; by table and rate key the rate's resources.
    QString priceStamp;
    struct Norm {
        QString ras;
        long double norma = 0;
    };
    QHash<QString, QHash<QString, QVector<Norm>>> normsByName;
    QHash<QString, QHash<QString, QVector<vort::estimate::RateResource>>> resourcesByRate;
    QHash<QString, bool> tableExists;
};
