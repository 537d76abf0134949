#pragma once
#include "dbstore/Settings.h"

// Every setting the program keeps in its settings store: section, key and the one default. The
// sections and keys are those every installation's store already has; never rename one.
namespace setting {

// ---- program, estimate, rates, sheet documents, updater ----

// Places (section Path). Their defaults lie under the home folder or follow another place, so
// they are given where read (TAppSettings::get(key, def)); each comment names that default.
inline constexpr TTextKey cashBase{"Path", "Cashbook"};             // default <home>/Sp/cashbase.db
inline constexpr TTextKey documentsFolder{"Path", "Smeta"};         // default <home>/Sm
inline constexpr TTextKey lastFolder{"Path", "LastDir"};            // the open dialog's; default documentsFolder
inline constexpr TTextKey contractTemplate{"Path", "Contract"};     // default <home>/Sh/ДОГОВОР НА РЕМОНТ.docx
inline constexpr TTextKey archiveFolder{"Path", "ZipBase"};         // the bases' archive; default <home>/Sp

// The document window.
inline constexpr TTextKey customer{"Param", "Customer"};
inline constexpr TTextKey contractor{"Param", "Contractor"};
inline constexpr TNumberKey currency{"Param", "Currency", 0};
inline constexpr TNumberKey layout{"Param", "ComboBoxShablon", 0};  // the template box's item
inline constexpr TSwitchKey customerLegalData{"View", "ZCheckBoxUridDan", false};    // added to the customer's name
inline constexpr TSwitchKey contractorLegalData{"View", "PodryadCheckBoxUridDan", false};
inline constexpr TSwitchKey dateNumber{"View", "spdDateNumericSmetaWord", false};   // number word from the date
inline constexpr TSwitchKey dayMonthYearNumber{"Param", "RadioButtonFormat1", true};  // else year, month, day
inline constexpr TSwitchKey brigadeRates{"View", "spdRasBrig", false};  // the second rate tab prices for a brigade
inline constexpr TSwitchKey brigadeByFactor{"View", "RadioButtonKoefBrig", true};
inline constexpr TTextKey brigadeFactor{"View", "EditKoefBrig", "0,7"};
inline constexpr TSwitchKey moveFocusDown{"View", "CheckBoxGotoFocus", false};
inline constexpr TSwitchKey liveSearch{"View", "CheckBoxLiveSearch", false};
inline constexpr TSwitchKey noDuplicateWorks{"View", "CheckBoxControlPrice", false};
inline constexpr TSwitchKey workEditControl{"View", "CheckBoxAllControlPrice", false};
inline constexpr TSwitchKey sortWorksByRate{"View", "CheckBoxSortWork", false};
inline constexpr TSwitchKey rateRowOption{"View", "ToolCheckRow", false};
inline constexpr TSwitchKey materialsLiveSearch{"View", "CheckMatLiveSearch", false};
inline constexpr TSwitchKey materialsManyRows{"View", "CheckRowMat", false};
inline constexpr TSwitchKey materialsListClosed{"View", "ListMat", false};
inline constexpr TSwitchKey materialsListRowOption{"View", "ToolCheckRowListMat", false};
inline constexpr TSwitchKey materialsListStockTab{"View", "tabSkladListMat", false};
inline constexpr TTextKey storeKind{"Param", "TypeStore", "Склад"};  // or "Магазин"
inline constexpr TTextKey ownEmail{"Param", "Email"};

// Views: panels, theme, table font, link toolbar.
inline constexpr TNumberKey ratesPanelLeft{"View", "PanelRasLeft", 300};
inline constexpr TNumberKey docPanelLeft{"View", "PanelDocLeft", 300};
inline constexpr TNumberKey docPanelRight{"View", "PanelDocRight", 170};
inline constexpr TNumberKey ratesPanelRight{"View", "PanelRasRight", 170};
inline constexpr TNumberKey documentPanelHeight{"View", "Panel6"};  // user view; default half the client - 50
inline constexpr TTextKey theme{"View", "Theme", "Windows"};
// Kept as the settings page's text; a text that is no whole number reads as 9.
inline constexpr TTextKey tableFontSize{"View", "FontSizeTable", "9"};
inline constexpr TNumberKey linkBarWidth{"View", "CoolBar1BandsWidth", 0};
inline constexpr TSwitchKey linkBarBreak{"View", "CoolBar1BandsBreak", false};
inline constexpr TSwitchKey linkBarOwnRow{"View", "CoolBar1Bands1Break", true};
inline constexpr TNumberKey linkBarRowWidth{"View", "CoolBar1Bands1Width", 0};
inline constexpr TNumberKey priceJournalTop{"View", "JournalPriceTop"};    // default: centred on the screen
inline constexpr TNumberKey priceJournalLeft{"View", "JournalPriceLeft"};  // default: centred on the screen

// Program options (menu and settings page).
inline constexpr TSwitchKey folderPerCustomer{"View", "CheckBossDir", true};
inline constexpr TSwitchKey suggestDocFolder{"View", "CheckBoxBoss", true};
inline constexpr TSwitchKey newsShown{"View", "ViewInfo", true};
inline constexpr TSwitchKey updateCheck{"View", "MUpdateCheck", true};
inline constexpr TSwitchKey detailedAddress{"View", "CheckBoxDetailAddress", false};
inline constexpr TSwitchKey addressRegion{"View", "CheckBoxRegion", false};
inline constexpr TSwitchKey addressCity{"View", "CheckBoxCity", false};
inline constexpr TSwitchKey addressArea{"View", "CheckBoxArea", false};
inline constexpr TSwitchKey addressStreet{"View", "CheckBoxStreet", false};
inline constexpr TSwitchKey addressHouse{"View", "CheckBoxHouse", false};
inline constexpr TSwitchKey addressApartment{"View", "CheckBoxApartment", false};
inline constexpr TNumberKey autosaveMinutes{"Param", "SpinAutosave", 5};
inline constexpr TNumberKey autosaveKeepDays{"Param", "SpinDelAutoSave", 3};
inline constexpr TSwitchKey autosave{"Param", "CheckBoxAutosave", false};
inline constexpr TSwitchKey autosaveToServer{"Param", "CheckBoxAutosaveServer", false};
inline constexpr TSwitchKey loadLastDocument{"Param", "CheckBoxLoadLastDoc", false};
inline constexpr TSwitchKey copyArchiveToServer{"Param", "CheckBoxCopyZipToServer", false};
inline constexpr TSwitchKey keepMailPassword{"Param", "CheckBoxEmailPassword", false};
inline constexpr TSwitchKey copySentMail{"Param", "CheckBoxCopyMail", true};
// The toolbar's optional buttons.
inline constexpr TSwitchKey draftsShown{"Param", "CheckBoxDraft", false};
inline constexpr TSwitchKey picturesShown{"Param", "CheckBoxPicture", true};
inline constexpr TSwitchKey mailShown{"Param", "CheckBoxMail", true};
inline constexpr TSwitchKey invoiceShown{"Param", "CheckBoxAccount", true};
inline constexpr TSwitchKey contractShown{"Param", "CheckBoxContract", true};
inline constexpr TSwitchKey actRequestShown{"Param", "CheckBoxActRequest", false};
inline constexpr TSwitchKey cashBookShown{"Param", "CheckBoxKassaBook", true};
inline constexpr TSwitchKey calculatorsShown{"Param", "CheckBoxCalc", false};

// Support contacts of the installation (no made-up defaults but the name); the mail's "Вставить
// e-mail автора программы" takes the address (none: nothing to insert) and the name.
inline constexpr TTextKey supportEmail{"Param", "SupportEmail"};
inline constexpr TTextKey supportName{"Param", "SupportName", "Служба поддержки Ворт-Смета"};
inline constexpr TTextKey supportPhone{"Param", "SupportPhone"};
inline constexpr TTextKey supportPhoneDigits{"Param", "SupportPhoneDigits"};
inline constexpr TTextKey webPage{"Param", "WebPage"};

// Printed documents: the templates' headings.
inline constexpr TTextKey estimateHeading{"View", "EditSmetaName", "СМЕТА"};
inline constexpr TTextKey estimateSubheading{"View", "EditSmeta", "На строительно-монтажные работы"};
inline constexpr TTextKey actHeading{"View", "EditAktName", "АКТ"};
inline constexpr TTextKey actSubheading{"View", "EditAkt", "Выполненных монтажно-строительных работ"};
inline constexpr TTextKey localEstimateHeading{"View", "EditLocal", "ЛОКАЛЬНЫЙ РЕСУРСНЫЙ СМЕТНЫЙ РАСЧЕТ"};
inline constexpr TTextKey localEstimateSubheading{"View", "EditAfterLocal", "(ЛОКАЛЬНАЯ РЕСУРСНАЯ СМЕТА)"};
inline constexpr TTextKey contractorCaption{"View", "EditPodryad", "Подрядчик"};
// The extras page: sign-off lines and the act's footer.
inline constexpr TSwitchKey signCompiledBy{"Param", "CheckBoxSost", false};
inline constexpr TTextKey compiledBy{"Param", "EditSostavil"};
inline constexpr TSwitchKey signCheckedBy{"Param", "CheckBoxProveril", false};
inline constexpr TTextKey checkedBy{"Param", "EditProveril"};
inline constexpr TSwitchKey actFooter{"Param", "CheckBoxFooter", false};
inline constexpr TTextKey footerContractor{"Param", "ComboBoxPodryadFooter"};
inline constexpr TTextKey footerCustomer{"Param", "ComboBoxZakazFooter"};
inline constexpr TNumberKey ks2WorkKind{"View", "KS2ComboBoxTypeWork", 0};  // 1: by the basis, else by the object
inline constexpr TSwitchKey invoiceToggle{"Param", "ToggleSwitch1", false};  // the invoice page's on/off toggle

// Keys named at run time.
// Options kept under their controls' names (the defaults in the tables of those controls).
inline constexpr TKeyFamily viewOptions{"View"};
inline constexpr TKeyFamily paramOptions{"Param"};
inline constexpr TKeyFamily ratesServer{"ServerRates"};  // the rates server's connection fields
inline constexpr TKeyFamily filesServer{"ServerFiles"};  // the estimates server's connection fields
inline constexpr TKeyFamily mailPresets{"MailPresets"};  // <provider>Domains, SMTP, SMTPPort, IMAP, IMAPPort

// ---- parties, stock, schemes, online ----

// The user's own e-mail: the sender of mail and every contractor's address in the requisites.
inline constexpr TTextKey userName{"Param", "EditNameAvtor", ""};  // the sender's name in mail

// Contract: the toolbar button, the template (empty: the home's Sh/ДОГОВОР НА РЕМОНТ.docx) and
// the advance percent, kept as text ("27,5").
inline constexpr TTextKey advancePercent{"Param", "SpinEditAvans", "35"};

// Journal and the documents package.

// Cash book and warehouse.

// The maker's web server: news and updates (no server: nothing is asked).
inline constexpr TTextKey webServer{"Param", "WebServer", ""};
inline constexpr TTextKey webServerCa{"Param", "WebServerCA", ""};  // extra CA bundle
// The date of the last news shown: the server is asked for anything else, and the news window
// is captioned with it (blank until some news arrived, see newsCaption).
inline constexpr TTextKey lastNewsDate{"View", "LastInfo", "14.09.2018"};

// Mail: the servers, the copy into Sent, the account file's pass phrase, the CA bundle and the
// domains whose servers delete for good (no Trash), comma-separated.
inline constexpr TTextKey smtpHost{"Param", "EditSMTP", ""};
inline constexpr TNumberKey smtpPort{"Param", "SpinSMTP", 465};
inline constexpr TTextKey imapHost{"Param", "EditIMAP", ""};
inline constexpr TNumberKey imapPort{"Param", "SpinIMAP", 993};
inline constexpr TTextKey accountFilePassPhrase{"Param", "AccountPassPhrase", "v8smeta2mail"};  // empty: this default
inline constexpr TTextKey mailCa{"Param", "MailCA", ""};
inline constexpr TTextKey mailTrashlessDomains{"Param", "MailTrashlessDomains", ""};
// The OAuth provider of mail; client id and secret have no default: without them no OAuth
// account can log in.
inline constexpr TTextKey oauthDomain{"MailOAuth", "Domain", "gmail.com"};
inline constexpr TTextKey oauthAuthUrl{"MailOAuth", "AuthUrl", "https://accounts.google.com/o/oauth2/auth"};
inline constexpr TTextKey oauthTokenUrl{"MailOAuth", "TokenUrl", "https://accounts.google.com/o/oauth2/token"};
inline constexpr TTextKey oauthImapHost{"MailOAuth", "IMAP", "imap.gmail.com"};
inline constexpr TTextKey oauthSmtpHost{"MailOAuth", "SMTP", "smtp.gmail.com"};
inline constexpr TTextKey oauthScope{"MailOAuth", "Scope", "https://mail.google.com/"};
inline constexpr TTextKey oauthClientId{"MailOAuth", "ClientId", ""};
inline constexpr TTextKey oauthClientSecret{"MailOAuth", "ClientSecret", ""};

}  // namespace setting
