#include "app/StartupSettings.h"

#include "dbstore/IniFile.h"

namespace {

const QString P = QStringLiteral("Param");
const QString PATH = QStringLiteral("Path");
const QString V = QStringLiteral("View");

QString capitalizedOnce(const QString& s) {
    if (s.isEmpty())
        return s;
    return s.left(1).toUpper() + s.mid(1).toLower();
}

} // namespace

int panelWidth(qint64 stored) { return stored == 0 ? 5 : int(stored); }

TStartupSettings readStartupSettings(TSQLiteIniFile& ini, const QString& homeDir,
                                     const std::function<void(const TStartupSettings&)>& afterLastDir) {
    TStartupSettings s;
    s.Cashbook = ini.ReadString(PATH, QStringLiteral("Cashbook"), homeDir + QStringLiteral("/Sp/cashbase.db"));
    s.Smeta = ini.ReadString(PATH, QStringLiteral("Smeta"), homeDir + QStringLiteral("/Sm"));
    s.LastDir = ini.ReadString(PATH, QStringLiteral("LastDir"), s.Smeta);
    if (afterLastDir)
        afterLastDir(s);
    s.CheckBossDir = ini.ReadBool(V, QStringLiteral("CheckBossDir"), true);
    s.Customer = ini.ReadString(P, QStringLiteral("Customer"), QString());
    s.Contractor = ini.ReadString(P, QStringLiteral("Contractor"), QString());
    s.Currency = int(ini.ReadInteger(P, QStringLiteral("Currency"), 0));
    s.SpinAutosave = int(ini.ReadInteger(P, QStringLiteral("SpinAutosave"), 5));
    s.CheckBoxAutosave = ini.ReadBool(P, QStringLiteral("CheckBoxAutosave"), false);
    s.CheckBoxAutosaveServer = ini.ReadBool(P, QStringLiteral("CheckBoxAutosaveServer"), false);
    s.CheckBoxLoadLastDoc = ini.ReadBool(P, QStringLiteral("CheckBoxLoadLastDoc"), false);
    s.PanelRasLeft = panelWidth(ini.ReadInteger(V, QStringLiteral("PanelRasLeft"), 300));
    s.PanelDocLeft = panelWidth(ini.ReadInteger(V, QStringLiteral("PanelDocLeft"), 300));
    s.PanelDocRight = panelWidth(ini.ReadInteger(V, QStringLiteral("PanelDocRight"), 170));
    s.PanelRasRight = panelWidth(ini.ReadInteger(V, QStringLiteral("PanelRasRight"), 170));
    s.ViewInfo = ini.ReadBool(V, QStringLiteral("ViewInfo"), true);
    s.ListMat = ini.ReadBool(V, QStringLiteral("ListMat"), false);
    s.CheckBoxBoss = ini.ReadBool(V, QStringLiteral("CheckBoxBoss"), true);
    s.CheckBoxDetailAddress = ini.ReadBool(V, QStringLiteral("CheckBoxDetailAddress"), false);
    s.CheckBoxRegion = ini.ReadBool(V, QStringLiteral("CheckBoxRegion"), false);
    s.CheckBoxCity = ini.ReadBool(V, QStringLiteral("CheckBoxCity"), false);
    s.CheckBoxArea = ini.ReadBool(V, QStringLiteral("CheckBoxArea"), false);
    s.CheckBoxStreet = ini.ReadBool(V, QStringLiteral("CheckBoxStreet"), false);
    s.CheckBoxHouse = ini.ReadBool(V, QStringLiteral("CheckBoxHouse"), false);
    s.CheckBoxApartment = ini.ReadBool(V, QStringLiteral("CheckBoxApartment"), false);
    s.ZCheckBoxUridDan = ini.ReadBool(V, QStringLiteral("ZCheckBoxUridDan"), false);
    s.EditLocal = capitalizedOnce(
        ini.ReadString(V, QStringLiteral("EditLocal"), QStringLiteral("ЛОКАЛЬНЫЙ РЕСУРСНЫЙ СМЕТНЫЙ РАСЧЕТ")));
    s.templateItems = {QStringLiteral("Ворт"), QStringLiteral("Коммерческое предложение"), s.EditLocal,
                       QStringLiteral("Zadavaridazeduv")};
    s.ComboBoxShablon = int(ini.ReadInteger(P, QStringLiteral("ComboBoxShablon"), 0));
    s.spdDateNumericSmetaWord = ini.ReadBool(V, QStringLiteral("spdDateNumericSmetaWord"), false);
    s.spdRasBrig = ini.ReadBool(V, QStringLiteral("spdRasBrig"), false);
    s.PodryadCheckBoxUridDan = ini.ReadBool(V, QStringLiteral("PodryadCheckBoxUridDan"), false);
    s.CheckBoxGotoFocus = ini.ReadBool(V, QStringLiteral("CheckBoxGotoFocus"), false);
    s.CheckBoxLiveSearch = ini.ReadBool(V, QStringLiteral("CheckBoxLiveSearch"), false);
    s.CheckBoxControlPrice = ini.ReadBool(V, QStringLiteral("CheckBoxControlPrice"), false);
    s.CheckBoxAllControlPrice = ini.ReadBool(V, QStringLiteral("CheckBoxAllControlPrice"), false);
    s.CheckBoxSortWork = ini.ReadBool(V, QStringLiteral("CheckBoxSortWork"), false);
    s.FontSizeTable = int(ini.ReadInteger(V, QStringLiteral("FontSizeTable"), 9));
    s.CheckBoxDraft = ini.ReadBool(P, QStringLiteral("CheckBoxDraft"), false);
    s.CheckBoxPicture = ini.ReadBool(P, QStringLiteral("CheckBoxPicture"), true);
    s.CheckBoxMail = ini.ReadBool(P, QStringLiteral("CheckBoxMail"), true);
    s.CheckBoxAccount = ini.ReadBool(P, QStringLiteral("CheckBoxAccount"), true);
    s.CheckBoxContract = ini.ReadBool(P, QStringLiteral("CheckBoxContract"), true);
    s.CheckBoxActRequest = ini.ReadBool(P, QStringLiteral("CheckBoxActRequest"), false);
    s.CheckBoxKassaBook = ini.ReadBool(P, QStringLiteral("CheckBoxKassaBook"), true);
    s.CheckBoxCalc = ini.ReadBool(P, QStringLiteral("CheckBoxCalc"), false);
    s.TypeStore = ini.ReadString(P, QStringLiteral("TypeStore"), QStringLiteral("Склад"));
    s.ToolCheckRow = ini.ReadBool(V, QStringLiteral("ToolCheckRow"), false);
    s.CheckMatLiveSearch = ini.ReadBool(V, QStringLiteral("CheckMatLiveSearch"), false);
    s.CheckRowMat = ini.ReadBool(V, QStringLiteral("CheckRowMat"), false);
    if (ini.ValueExists(V, QStringLiteral("MUpdateCheck")))
        s.MUpdateCheck = ini.ReadBool(V, QStringLiteral("MUpdateCheck"), true);
    else
        ini.WriteBool(V, QStringLiteral("MUpdateCheck"), true);
    return s;
}

TActivationSettings readActivationSettings(const TSQLiteIniFile& ini) {
    TActivationSettings a;
    a.RadioButtonKoefBrig = ini.ReadBool(V, QStringLiteral("RadioButtonKoefBrig"), true);
    a.EditKoefBrig = ini.ReadString(V, QStringLiteral("EditKoefBrig"), QStringLiteral("0,7"));
    a.Theme = ini.ReadString(V, QStringLiteral("Theme"), QStringLiteral("Windows"));
    return a;
}

void writeExitSettings(TSQLiteIniFile& ini, const TExitSettings& s) {
    TSQLiteIniFile::Batch batch(ini);
    ini.WriteString(PATH, QStringLiteral("Smeta"), s.Smeta);
    ini.WriteString(PATH, QStringLiteral("LastDir"), s.LastDir);
    ini.WriteInteger(P, QStringLiteral("Currency"), s.Currency);
    if (s.PanelRasLeft)
        ini.WriteInteger(V, QStringLiteral("PanelRasLeft"), *s.PanelRasLeft);
    ini.WriteInteger(V, QStringLiteral("PanelDocLeft"), s.PanelDocLeft);
    if (s.Panel6)
        ini.WriteInteger(V, QStringLiteral("Panel6"), *s.Panel6);
    ini.WriteInteger(V, QStringLiteral("PanelDocRight"), s.PanelDocRight);
    ini.WriteBool(V, QStringLiteral("ListMat"), s.ListMat);
    ini.WriteInteger(V, QStringLiteral("PanelRasRight"), s.PanelRasRight);
    ini.WriteBool(V, QStringLiteral("spdRasBrig"), s.spdRasBrig);
    ini.WriteBool(V, QStringLiteral("RadioButtonKoefBrig"), s.RadioButtonKoefBrig);
    ini.WriteString(V, QStringLiteral("EditKoefBrig"), s.EditKoefBrig);
    if (s.CoolBar1) {
        ini.WriteInteger(V, QStringLiteral("CoolBar1BandsWidth"), s.CoolBar1->BandsWidth);
        ini.WriteBool(V, QStringLiteral("CoolBar1BandsBreak"), s.CoolBar1->BandsBreak);
        ini.WriteBool(V, QStringLiteral("CoolBar1Bands1Break"), s.CoolBar1->Bands1Break);
        ini.WriteInteger(V, QStringLiteral("CoolBar1Bands1Width"), s.CoolBar1->Bands1Width);
    }
    ini.WriteString(P, QStringLiteral("Contractor"), s.Contractor);
    ini.WriteInteger(P, QStringLiteral("ComboBoxShablon"), s.ComboBoxShablon);
    ini.WriteBool(V, QStringLiteral("ToolCheckRow"), s.ToolCheckRow);
    if (s.ToolCheckRowListMat)
        ini.WriteBool(V, QStringLiteral("ToolCheckRowListMat"), *s.ToolCheckRowListMat);
    if (s.tabSkladListMat)
        ini.WriteBool(V, QStringLiteral("tabSkladListMat"), *s.tabSkladListMat);
    batch.commit();
}

TExitPaths readExitPaths(const TSQLiteIniFile& ini, const QString& homeDir) {
    TExitPaths p;
    p.Contract = ini.ReadString(PATH, QStringLiteral("Contract"), homeDir + QStringLiteral("/Sh/ДОГОВОР НА РЕМОНТ.docx"));
    p.ZipBase = ini.ReadString(PATH, QStringLiteral("ZipBase"), homeDir + QStringLiteral("/Sp"));
    p.CheckBoxCopyZipToServer = ini.ReadBool(P, QStringLiteral("CheckBoxCopyZipToServer"), false);
    return p;
}
