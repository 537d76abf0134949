#pragma once
#include <QHash>
#include "app/frames/MailPresets.h"
#include "dbstore/Settings.h"

#include <QFrame>
#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTextBrowser;
class QTextDocument;
class QToolButton;
class TLinkToolbar;
class TModuleSQL;
struct TMainState;

namespace vort {
class IMessageService;
class IShellService;
}

// What the settings frame changes in the main window. The main window fills these; a hook left
// empty is skipped (its command is not available there).
struct SettingsHooks {
    // Check marks of the main window's menu items named by their captions ("Создавать папки для
    // каждого заказчика", "Детализиция адреса для создания папок", "Автосохранение документа",
    // "Автосохранение на сервер", "Загружать последний документ при запуске").
    std::function<bool(const QString& item)> menuChecked;
    std::function<void(const QString& item, bool checked)> setMenuChecked;
    // Optional toolbar buttons by the check box's name (CheckBoxPicture, CheckBoxAccount,
    // CheckBoxContract, CheckBoxMail, CheckBoxKassaBook, CheckBoxActRequest, CheckBoxCalc); the main
    // window keeps their separators and the toolbar's width in step.
    std::function<void(const QString& checkBox, bool visible)> setOptionalButton;
    // Drafts on or off: draft buttons, their separator, the menu items "Создать черновик",
    // "Открыть черновик" and the separator; off also turns a "Новый черновик" tab into
    // "Новый документ" with image 26.
    std::function<void(bool on)> setDraftsEnabled;
    std::function<void(int intervalMs)> setAutosaveInterval;  // TimerAutosave
    std::function<void(const QString& theme)> changeTheme;    // as the theme menu does
    std::function<void()> applyFontSize;                      // SetFontSizeTable
    std::function<void()> numberFormatChanged;                // date number prefix rebuilt when on
    std::function<void(const QString& folder)> setSaveDialogFolder;
    std::function<void()> openRestore;                        // "ExtractZip" host
    // Stores the account key outside the home folder; throws AppError when it cannot.
    std::function<void(const QString& key)> writeAccountKey;
    // Dialogs (tests answer them): folder chooser (caption, start) and file chooser (caption, filter).
    std::function<QString(const QString& caption, const QString& start)> chooseFolder;
    std::function<QString(const QString& caption, const QString& filter)> chooseFile;
    // Rich text of the signature in RTF, when the program has the converters.
    std::function<bool(const QString& rtfPath, QTextDocument& doc)> readRtf;
    std::function<bool(const QTextDocument& doc, const QString& rtfPath)> writeRtf;
    TLinkToolbar* links = nullptr;
};

// The settings frame "Установки".
class TSettings : public QFrame {
    Q_OBJECT
public:
    TSettings(QWidget* parent, TMainState& state, TModuleSQL* module, vort::IMessageService& messages,
              vort::IShellService& shell, SettingsHooks hooks);


    // Controls named as the settings they show.
    QTabWidget* PageControl = nullptr;
    QLineEdit* EditBoss = nullptr;
    QLineEdit* EditCashBook = nullptr;
    QLineEdit* EditZipBase = nullptr;
    QLineEdit* EditAccountKey = nullptr;  // a new account key, never shown
    QLabel* LabelAccountKey = nullptr;     // whether a key is set
    QCheckBox* CheckBoxBoss = nullptr;
    QCheckBox* CheckBossDir = nullptr;
    QCheckBox* CheckBoxDetailAddress = nullptr;
    QComboBox* ComboBoxTheme = nullptr;
    QComboBox* FontSizeTable = nullptr;
    QCheckBox* CheckBoxAutosave = nullptr;
    QSpinBox* SpinAutosave = nullptr;
    QCheckBox* CheckBoxAutosaveServer = nullptr;
    QCheckBox* CheckBoxLoadLastDoc = nullptr;
    QSpinBox* SpinDelAutoSave = nullptr;
    QRadioButton* RadioButtonFormat1 = nullptr;
    QRadioButton* RadioButtonFormat2 = nullptr;
    QCheckBox* CheckBoxCopyZipToServer = nullptr;
    QCheckBox* CheckBoxDraft = nullptr;
    QWidget* PanelDraft = nullptr;
    QLabel* LabelDraft = nullptr;
    QLabel* LabelAutosave = nullptr;
    QCheckBox* CheckBoxPicture = nullptr;
    QCheckBox* CheckBoxAccount = nullptr;
    QCheckBox* CheckBoxContract = nullptr;
    QCheckBox* CheckBoxMail = nullptr;
    QCheckBox* CheckBoxKassaBook = nullptr;
    QCheckBox* CheckBoxActRequest = nullptr;
    QCheckBox* CheckBoxCalc = nullptr;
    QLineEdit* EditEmail = nullptr;
    QLineEdit* EditNameAvtor = nullptr;
    QLineEdit* EditSMTP = nullptr;
    QSpinBox* SpinSMTP = nullptr;
    QLineEdit* EditIMAP = nullptr;
    QSpinBox* SpinIMAP = nullptr;
    QLineEdit* EditUser = nullptr;
    QLineEdit* EditPassword = nullptr;
    QToolButton* tbnLookPass = nullptr;
    QCheckBox* CheckBoxEmailPassword = nullptr;
    QCheckBox* CheckBoxCopyMail = nullptr;
    QLineEdit* EditBoxSent = nullptr;
    QPushButton* btnFindFolder = nullptr;
    QTextBrowser* SignaturePreview = nullptr;
    QTableWidget* AdvStringGrid1 = nullptr;
    QPushButton* btnAddLink = nullptr;
    QPushButton* btnClose = nullptr;
    // TLS modes the presets chose, for the mail client.
    vort::frames::TlsMode smtpTls = vort::frames::TlsMode::Implicit;
    vort::frames::TlsMode imapTls = vort::frames::TlsMode::Implicit;

public Q_SLOTS:
    void FrameEnter();
    void btnCloseClick();
    void CheckBossDirClick();
    void CheckBoxAutosaveClick();
    void CheckBoxDraftClick();
    void SpinAutosaveChange();
    void RadioButtonFormat1Click();
    void FontSizeTableChange();
    void ComboBoxThemeSelect();
    void EditEmailChange();
    void tbnLookPassClick();
    void spdOpenBossClick();
    void spdOpenFKassaClick();
    void spdOpenZipBaseClick();
    void spdExtractZipClick();
    void spdAccountKeyClick();
    void showAccountKeyState();
    void RzToolButton1Click();
    void btnAddLinkClick();
    void AdvStringGrid1Resize();
    // Column 2 (change icon) and column 3 (delete) of a grid row.
    void changeLinkIcon(int row);
    void deleteLink(int row);
    void ReadSQlToolBar2();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void buildMainPage(QWidget* page);
    void buildToolbarPage(QWidget* page);
    void buildMailPage(QWidget* page);
    // Each write reports a store that cannot be written and says whether it was kept.
    bool write(const TKeyFamily& family, const QString& key, const QVariant& value);
    bool write(const TTextKey& key, const QString& value);
    bool write(const TSwitchKey& key, bool value);
    bool write(const std::function<void(TAppSettings&)>& put);
    void applyFontBoxColours(const QString& theme);
    void showSignaturePreview();
    void fillLinkRow(int row, qint64 id, const QString& path, const QIcon& icon);
    void refreshDraftPanel(bool on);
    void applyPreset(bool fromEnter);
    // What the provider proposal last put into each field: a field still holding it may take the
    // next proposal; one the user typed into (or that came from the settings) is kept.
    QHash<QObject*, QString> proposed_;
    void SpinAutosaveChangeFor(QSpinBox* s);

    TMainState& state_;
    TModuleSQL* module_;
    vort::IMessageService& messages_;
    vort::IShellService& shell_;
    SettingsHooks hooks_;
    bool entered_ = false;
    bool entering_ = false;
};

// The signature editor "Текст подписи": a rich editor whose "Сохранить" writes Sh/signature.html
// (pictures beside it) and, when the converter is there, Sh/signature.rtf.
class TSetting_html : public QFrame {
    Q_OBJECT
public:
    TSetting_html(QWidget* parent, const QString& homeDir, vort::IMessageService& messages,
                  const SettingsHooks& hooks);
    class QTextEdit* RichEdit = nullptr;
    QPushButton* BitBtn1 = nullptr;  // "Сохранить"
    QPushButton* BitBtn2 = nullptr;  // "Закрыть"
    // Loads signature.rtf (or, without the RTF converter, signature.html) when present.
    void load();

public Q_SLOTS:
    void BitBtn1Click();

private:
    QString homeDir_;
    vort::IMessageService& messages_;
    SettingsHooks hooks_;
};

// The launcher of the settings window: host "Settings" captioned "Установки".
int showSettings(QWidget* mainWindow, TMainState& state, TModuleSQL* module, vort::IMessageService& messages,
                 vort::IShellService& shell, const SettingsHooks& hooks);
