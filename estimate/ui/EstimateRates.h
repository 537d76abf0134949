#pragma once
#include "estimate/tools/LiveRateSearch.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// The rates panel as the estimate sees it: the list it shows and what follows a change here.
struct TEstimateRates {
    std::function<bool()> present;                       // the panel exists
    std::function<QString()> priceTable;                 // the rate list loaded last
    std::function<vort::estimate::tools::TRateTables()> rateTables;  // where a live-search pick is looked up
    std::function<void()> ReadSqlMAT;                    // the materials list again
    std::function<void(const QVector<QStringList>&)> totalsChanged;
    std::function<void()> koefModeChosen;                // the brigade page's modes
    std::function<void()> rateModeChosen;
    std::function<int()> currency;                       // the panel's currency box; -1: none
    std::function<void(int)> setCurrency;                // shown in that box when it has the item
    std::function<bool()> materialsShown;                // the materials tab is down
    std::function<void(bool controlPrice, bool sortWork)> optionsChanged;  // the options the panel follows
};
