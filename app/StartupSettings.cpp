/*
 * Moves settings between the store and plain structs at four moments: when the window is shown, at
 * first activation, and at exit, first writing and then reading paths. The caller passes the store
 * in and nothing is kept here between calls, so the structs carry all the values. Many keys
 * written at exit are the ones the next start reads, so a change to how a value is stored must be
 * made on both sides.
 */
#include "app/StartupSettings.h"

#include "dbstore/SettingKeys.h"

namespace {

// Changes the whole text, not just the first letter: "ЛОКАЛЬНАЯ СМЕТА" becomes "Локальная смета".
QString capitalizedOnce(const QString& s) {
    if (s.isEmpty())
        return s;
    return s.left(1).toUpper() + s.mid(1).toLower();
}

} // namespace

// Only an exact 0 is replaced: 3 stays 3. The stored value must fit in an int.
int panelWidth(qint64 stored) { return stored == 0 ? 5 : int(stored); }

// The store is not const here because a missing update-check key is written back during the read.
TStartupSettings readStartupSettings(TAppSettings& ini, const QString& homeDir,
                                     const std::function<void(const TStartupSettings&)>& afterLastDir) {
    TStartupSettings s;
    s.Cashbook = ini.get(setting::cashBase, homeDir + QStringLiteral("/Sp/cashbase.db"));
    s.Smeta = ini.get(setting::documentsFolder, homeDir + QStringLiteral("/Sm"));
    // The fallback is the documents folder read just above, so this line must stay after it: with
    // "/work" stored there and no last folder, LastDir is "/work".
    s.LastDir = ini.get(setting::lastFolder, s.Smeta);
    // The callback sees only the three paths filled in; every other field still holds its struct
    // default. Calling an empty std::function would throw, hence the test.
    if (afterLastDir)
        afterLastDir(s);
    s.CheckBossDir = ini.get(setting::folderPerCustomer);
    s.Customer = ini.get(setting::customer);
    s.Contractor = ini.get(setting::contractor);
    s.Currency = int(ini.get(setting::currency));
    s.SpinAutosave = int(ini.get(setting::autosaveMinutes));
    s.CheckBoxAutosave = ini.get(setting::autosave);
    s.CheckBoxAutosaveServer = ini.get(setting::autosaveToServer);
    s.CheckBoxLoadLastDoc = ini.get(setting::loadLastDocument);
    // The exit writes widths unchanged, so a panel closed to 0 is stored as 0 and comes back here
    // as 5.
    s.PanelRasLeft = panelWidth(ini.get(setting::ratesPanelLeft));
    s.PanelDocLeft = panelWidth(ini.get(setting::docPanelLeft));
    s.PanelDocRight = panelWidth(ini.get(setting::docPanelRight));
    s.PanelRasRight = panelWidth(ini.get(setting::ratesPanelRight));
    s.ViewInfo = ini.get(setting::newsShown);
    s.ListMat = ini.get(setting::materialsListClosed);
    s.CheckBoxBoss = ini.get(setting::suggestDocFolder);
    s.CheckBoxDetailAddress = ini.get(setting::detailedAddress);
    s.CheckBoxRegion = ini.get(setting::addressRegion);
    s.CheckBoxCity = ini.get(setting::addressCity);
    s.CheckBoxArea = ini.get(setting::addressArea);
    s.CheckBoxStreet = ini.get(setting::addressStreet);
    s.CheckBoxHouse = ini.get(setting::addressHouse);
    s.CheckBoxApartment = ini.get(setting::addressApartment);
    s.ZCheckBoxUridDan = ini.get(setting::customerLegalData);
    s.EditLocal = capitalizedOnce(ini.get(setting::localEstimateHeading));
    // The third item is the heading in its corrected case, so EditLocal has to be set before this
    // list is built.
    s.templateItems = {QStringLiteral("Ворт"), QStringLiteral("Коммерческое предложение"), s.EditLocal,
                       QStringLiteral("Zadavaridazeduv")};
    s.ComboBoxShablon = int(ini.get(setting::layout));
    s.spdDateNumericSmetaWord = ini.get(setting::dateNumber);
    s.spdRasBrig = ini.get(setting::brigadeRates);
    s.PodryadCheckBoxUridDan = ini.get(setting::contractorLegalData);
    s.CheckBoxGotoFocus = ini.get(setting::moveFocusDown);
    s.CheckBoxLiveSearch = ini.get(setting::liveSearch);
    s.CheckBoxControlPrice = ini.get(setting::noDuplicateWorks);
    s.CheckBoxAllControlPrice = ini.get(setting::workEditControl);
    s.CheckBoxSortWork = ini.get(setting::sortWorksByRate);
    {
        // The size is stored as text. " 12 " gives 12, while an empty text, "abc" or "9,5" clears
        // the flag and gives 9. Zero and negative whole numbers pass as they are.
        bool whole = false;
        const int size = ini.get(setting::tableFontSize).trimmed().toInt(&whole);
        s.FontSizeTable = whole ? size : 9;
    }
    s.CheckBoxDraft = ini.get(setting::draftsShown);
    s.CheckBoxPicture = ini.get(setting::picturesShown);
    s.CheckBoxMail = ini.get(setting::mailShown);
    s.CheckBoxAccount = ini.get(setting::invoiceShown);
    s.CheckBoxContract = ini.get(setting::contractShown);
    s.CheckBoxActRequest = ini.get(setting::actRequestShown);
    s.CheckBoxKassaBook = ini.get(setting::cashBookShown);
    s.CheckBoxCalc = ini.get(setting::calculatorsShown);
    s.TypeStore = ini.get(setting::storeKind);
    s.ToolCheckRow = ini.get(setting::rateRowOption);
    s.CheckMatLiveSearch = ini.get(setting::materialsLiveSearch);
    s.CheckRowMat = ini.get(setting::materialsManyRows);
    // Asking has() first tells a missing key from a stored false, which is kept. When the key is
    // missing, the field keeps its default of true, the same value that is stored.
    if (ini.has(setting::updateCheck))
        s.MUpdateCheck = ini.get(setting::updateCheck);
    else
        ini.set(setting::updateCheck, true);
    return s;
}

// Takes the store as const, so this read cannot add a key. The two brigade values go back through
// writeExitSettings; the theme is not among the exit values.
TActivationSettings readActivationSettings(const TAppSettings& ini) {
    TActivationSettings a;
    a.RadioButtonKoefBrig = ini.get(setting::brigadeByFactor);
    a.EditKoefBrig = ini.get(setting::brigadeFactor);
    a.Theme = ini.get(setting::theme);
    return a;
}

void writeExitSettings(TAppSettings& ini, const TExitSettings& s) {
    auto batch = ini.batch();
    ini.set(setting::documentsFolder, s.Smeta);
    ini.set(setting::lastFolder, s.LastDir);
    ini.set(setting::currency, s.Currency);
    // The test asks whether a value is present, not whether it is nonzero, so a width of 0 is
    // still written.
    if (s.PanelRasLeft)
        ini.set(setting::ratesPanelLeft, *s.PanelRasLeft);
    ini.set(setting::docPanelLeft, s.PanelDocLeft);
    if (s.Panel6)
        ini.set(setting::documentPanelHeight, *s.Panel6);
    ini.set(setting::docPanelRight, s.PanelDocRight);
    ini.set(setting::materialsListClosed, s.ListMat);
    ini.set(setting::ratesPanelRight, s.PanelRasRight);
    ini.set(setting::brigadeRates, s.spdRasBrig);
    ini.set(setting::brigadeByFactor, s.RadioButtonKoefBrig);
    ini.set(setting::brigadeFactor, s.EditKoefBrig);
    // The four link bar values are written together or not at all, so the stored set describes one
    // state of the bar.
    if (s.CoolBar1) {
        ini.set(setting::linkBarWidth, s.CoolBar1->BandsWidth);
        ini.set(setting::linkBarBreak, s.CoolBar1->BandsBreak);
        ini.set(setting::linkBarOwnRow, s.CoolBar1->Bands1Break);
        ini.set(setting::linkBarRowWidth, s.CoolBar1->Bands1Width);
    }
    ini.set(setting::contractor, s.Contractor);
    ini.set(setting::layout, s.ComboBoxShablon);
    ini.set(setting::rateRowOption, s.ToolCheckRow);
    // An optional holding false passes this test, so false is stored; only nullopt leaves the key
    // alone.
    if (s.ToolCheckRowListMat)
        ini.set(setting::materialsListRowOption, *s.ToolCheckRowListMat);
    if (s.tabSkladListMat)
        ini.set(setting::materialsListStockTab, *s.tabSkladListMat);
    // Reached only when every write above has returned; an exception leaves the function without a
    // commit.
    batch.commit();
}

// Both fallbacks depend on the home folder: "/h" gives "/h/Sp" for the archive. Nothing here
// checks that the paths exist.
TExitPaths readExitPaths(const TAppSettings& ini, const QString& homeDir) {
    TExitPaths p;
    p.Contract = ini.get(setting::contractTemplate, homeDir + QStringLiteral("/Sh/ДОГОВОР НА РЕМОНТ.docx"));
    p.ZipBase = ini.get(setting::archiveFolder, homeDir + QStringLiteral("/Sp"));
    p.CheckBoxCopyZipToServer = ini.get(setting::copyArchiveToServer);
    return p;
}
