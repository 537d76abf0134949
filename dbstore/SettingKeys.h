#pragma once
#include "dbstore/Settings.h"

// Every setting the program keeps in its settings store: section, key and the one default. The
// sections and keys are those every installation's store already has; never rename one.
namespace setting {

// ---- program, estimate, rates, sheet documents, updater ----

// ---- parties, stock, schemes, online ----

// The user's own e-mail: the sender of mail and every contractor's address in the requisites.
inline constexpr TTextKey userEmail{"Param", "Email", ""};
inline constexpr TTextKey userName{"Param", "EditNameAvtor", ""};  // the sender's name in mail

// Contract: the toolbar button, the template (empty: the home's Sh/ДОГОВОР НА РЕМОНТ.docx) and
// the advance percent, kept as text ("27,5").
inline constexpr TSwitchKey contractButtonShown{"Param", "CheckBoxContract", true};
inline constexpr TTextKey contractTemplate{"Path", "Contract", ""};
inline constexpr TTextKey advancePercent{"Param", "SpinEditAvans", "35"};

// Journal and the documents package.
inline constexpr TSwitchKey journalShowsDrafts{"Param", "CheckBoxDraft", false};
inline constexpr TSwitchKey packageDatesDdMmYyyy{"Param", "RadioButtonFormat1", true};  // else yyyy-mm-dd

// Cash book and warehouse.
inline constexpr TSwitchKey cashBookButtonShown{"Param", "CheckBoxKassaBook", true};
inline constexpr TTextKey cashBookBase{"Path", "Cashbook", ""};  // the cash base file in use
inline constexpr TTextKey storeMode{"Param", "TypeStore", "Склад"};  // "Склад" or "Магазин"
inline constexpr TSwitchKey materialsListMultiRow{"View", "ToolCheckRowListMat", false};
inline constexpr TSwitchKey materialsListWarehouseShown{"View", "tabSkladListMat", false};

// The maker's web server: news and updates (no server: nothing is asked).
inline constexpr TTextKey webServer{"Param", "WebServer", ""};
inline constexpr TTextKey webServerCa{"Param", "WebServerCA", ""};  // extra CA bundle
inline constexpr TSwitchKey newsWanted{"View", "ViewInfo", true};
inline constexpr TSwitchKey updateCheckWanted{"View", "MUpdateCheck", true};
// The date of the last news received: the server is asked for anything newer.
inline constexpr TTextKey lastNewsDate{"View", "LastInfo", "14.09.2018"};
// The same key as the caption of the news window: blank until some news arrived.
inline constexpr TTextKey lastNewsCaption{"View", "LastInfo", ""};

// Mail: the servers, the copy into Sent, the account file's pass phrase, the CA bundle and the
// domains whose servers delete for good (no Trash), comma-separated.
inline constexpr TTextKey smtpHost{"Param", "EditSMTP", ""};
inline constexpr TNumberKey smtpPort{"Param", "SpinSMTP", 465};
inline constexpr TTextKey imapHost{"Param", "EditIMAP", ""};
inline constexpr TNumberKey imapPort{"Param", "SpinIMAP", 993};
inline constexpr TSwitchKey mailKeepsSentCopy{"Param", "CheckBoxCopyMail", true};
inline constexpr TTextKey accountFilePassPhrase{"Param", "AccountPassPhrase", "v8smeta2mail"};  // empty: this default
inline constexpr TTextKey mailCa{"Param", "MailCA", ""};
inline constexpr TTextKey mailTrashlessDomains{"Param", "MailTrashlessDomains", ""};
// "Вставить e-mail автора программы": the support address (none: nothing to insert) and name.
inline constexpr TTextKey supportEmail{"Param", "SupportEmail", ""};
inline constexpr TTextKey supportName{"Param", "SupportName", "Служба поддержки Ворт-Смета"};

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
