#include "app/Startup.h"
#include "platform/Failure.h"

#include "app/AccountKeyStore.h"
#include "dbstore/IniFile.h"
#include "dbstore/Settings.h"
#include "estimate/KoefEditor.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"

#include <QDir>
#include <QFileInfo>
#include <utility>

#ifndef VORT_VERSION
#define VORT_VERSION "8"
#endif

using vort::AppError;

TStartup::TStartup(TMainState& state, TModuleSQL& module, vort::IMessageService& messages,
                   const IAccountKeyStore& keys)
    : state_(state), module_(module), messages_(messages), keys_(keys) {}

QString TStartup::iniFileName() const { return TAppSettings::pathIn(state_.home().dir()); }

void TStartup::showError(const std::exception& e) {
    if (const auto* a = dynamic_cast<const AppError*>(&e))
        messages_.error(a->message(), a->caption());
    else
        messages_.error(vort::failureText(e));
}

void TStartup::FormCreate(const TStartArgs& args) {
    state_.setHome(args.homeDir);
    homeSettings_ = TAppSettings::of(state_.home().dir());
    state_.Settings = homeSettings_;
    state_.OpenFileName = args.documentFile;
    startDocument_ = args.documentFile;
    startNotices_ = args.notices;
    // Noted before anything opens the bases (the window's parts open them while being built).
    newPeopleBase_ = !QFileInfo::exists(module_.FDConnectionPeople.fileName());
    createHomeFolders(state_.home().dir());
    // Plain copies of the encrypted bases a killed run left go home sealed before anything else
    // opens a base.
    try {
        TSqlConnection::sealBackLeftCopies(keys_.read());
    } catch (const std::exception& e) {
        showError(e);
    }
    state_.AccountKey.clear();
    state_.document().setDraft(false);
    state_.document().clearBasesChanged();
    state_.Activated = false;
    state_.StartupDone = false;
}

QString TStartup::caption() const { return QStringLiteral("Ворт-Смета " VORT_VERSION); }

bool TStartup::FormShow() {
    if (showDone_ || state_.Activated)
        return true;
    showDone_ = true;

    // The working base is opened and closed again so that its tables exist. A base that cannot
    // be opened is reported and the others are still opened.
    for (TSqlConnection* c : {&module_.FDConnectionPrice, &module_.FDConnectionSmeta, &module_.FDConnectionPeople}) {
        try {
            c->open();
        } catch (const std::exception& e) {
            showError(e);
        }
    }
    // A new home starts its documents with the ready-made coefficients (all unticked), as the
    // coefficient editor's restore gives them. A set the user emptied later stays empty.
    if (newPeopleBase_ && module_.FDConnectionPeople.connected()) {
        newPeopleBase_ = false;
        try {
            vort::koef::restoreReadyKoefs(module_.FDConnectionPeople.db());
        } catch (const std::exception&) {
            // The panel then starts empty; the editor can restore the set.
        }
    }
    module_.FDConnectionSmeta.close();

    try {
        const auto iniStore = settingsOf(state_);
        TAppSettings& ini = *iniStore;
        state_.AccountKey = keys_.read();
        // A first start writes every default: one transaction, not one wait for the disk each.
        auto batch = ini.batch();
        settings_ = readStartupSettings(ini, state_.home().dir(), [this](const TStartupSettings& s) {
            QDir().mkpath(s.Smeta + QStringLiteral("/Drafts"));
        });
        batch.commit();
    } catch (const std::exception& e) {
        // The rest of the show handler is skipped; the start-up timer still completes the start.
        showError(e);
        return false;
    }
    state_.CashBasePath = settings_.Cashbook;
    state_.DocumentsDir = settings_.Smeta;
    state_.LastDir = settings_.LastDir;
    state_.viewOptions().setTableFontSize(settings_.FontSizeTable);
    state_.viewOptions().setStoreKind(settings_.TypeStore);
    state_.viewOptions().setSuggestDocFolder(settings_.CheckBoxBoss);
    module_.setCashBasePath(state_.CashBasePath);
    module_.setAccountKey(state_.AccountKey);

    try {
        module_.sealLeftBases();
        module_.FDConnectionCash.open();
    } catch (const std::exception& e) {
        showError(e);
    }
    return true;
}

void TStartup::OpenStartDocument() {
    if (startDocumentDone_)
        return;
    startDocumentDone_ = true;
    if (!startDocument_.isEmpty()) {
        state_.document().clearBasesChanged();
        try {
            if (hooks.openStartDocument)
                hooks.openStartDocument(startDocument_);
            else if (hooks.openDocument)
                hooks.openDocument(startDocument_);
        } catch (const std::exception& e) {
            showError(e);
        }
        state_.document().clearBasesChanged();
    }
    // After the document, so that it is on the screen while the user reads.
    for (const QString& n : std::as_const(startNotices_))
        messages_.warning(n);
}

void TStartup::TimerPriceTimer() {
    if (state_.StartupDone)
        return;
    state_.StartupDone = true;
    const bool startDocumentOpen = startDocumentOpened();

    // Steps whose failure ends the first part of the completion; the window is restored and the
    // closing steps run in any case.
    try {
        if (hooks.loadRateList1)
            hooks.loadRateList1();
        if (hooks.buildLinkToolbar)
            hooks.buildLinkToolbar();
        if (const auto names = WriteContractorBox(module_); names && hooks.showContractors)
            hooks.showContractors(*names);
        if (!settings_.CheckBoxLoadLastDoc && !startDocumentOpen && hooks.newDocument)
            hooks.newDocument();
    } catch (const std::exception& e) {
        showError(e);
    }

    try {
        if (module_.FDConnectionCash.connected())
            CompareCashToPeople(module_);
        const TCustomerAndObject lists = ReadCustomerAndObject(module_);
        if (hooks.showCustomersAndObjects)
            hooks.showCustomersAndObjects(lists);
    } catch (const std::exception& e) {
        showError(e);
    }

    if (hooks.restoreWindow)
        hooks.restoreWindow();
    if (hooks.rebuildKoefPanel) {
        try {
            hooks.rebuildKoefPanel();
        } catch (...) {
            // A panel that cannot be rebuilt stays as it was.
        }
    }

    try {
        module_.FDConnectionMat.open();
        if (!settings_.ListMat && hooks.openListMat) {
            try {
                hooks.openListMat();
            } catch (...) {
                // The button stays visible; the user can open the list by hand.
            }
        }
        module_.FDConnectionMyDoc.open();
        if (hooks.createJournalPrice && settings_.CheckBoxAllControlPrice)
            hooks.createJournalPrice();
        OpenStartDocument();
        if (startDocument_.isEmpty() && settings_.CheckBoxLoadLastDoc) {
            const QVariant last = module_.FDConnectionPeople.db().scalar(
                QStringLiteral("SELECT value FROM LastDoc ORDER BY rowid DESC LIMIT 1"));
            if (last.isValid()) {
                state_.OpenFileName = last.toString();
                if (hooks.openDocument)
                    hooks.openDocument(state_.OpenFileName);
            }
        }
    } catch (const std::exception& e) {
        showError(e);
    }
    if (hooks.applyTableFontSize)
        hooks.applyTableFontSize(state_.viewOptions().tableFontSize());
}

std::optional<TActivationSettings> TStartup::FormActivate() {
    if (state_.Activated)
        return std::nullopt;
    state_.Activated = true;
    try {
        const auto iniStore = settingsOf(state_);
        TAppSettings& ini = *iniStore;
        activation_ = readActivationSettings(ini);
        return activation_;
    } catch (...) {
        // Theme and brigade settings keep their defaults.
        return std::nullopt;
    }
}

TActivationSettings TStartup::activationSettings() {
    if (!activation_) {
        try {
            const auto iniStore = settingsOf(state_);
            TAppSettings& ini = *iniStore;
            activation_ = readActivationSettings(ini);
        } catch (...) {
            return TActivationSettings{};
        }
    }
    return *activation_;
}

bool TStartup::askToSaveChanges() {
    if (!documentChanged_)
        return true;
    const QString name = hooks.documentName ? hooks.documentName() : QString();
    const QString question = name.isEmpty() ? QStringLiteral("Сохранить файл?")
                                            : QStringLiteral("Сохранить файл «%1»?").arg(name);
    const vort::Answer a = messages_.ask(QStringLiteral("Данные изменялись"), question, vort::Buttons::YesNoCancel);
    if (a == vort::Answer::Cancel)
        return false;
    if (a == vort::Answer::Yes) {
        bool saved = false;
        try {
            saved = hooks.saveDocument && hooks.saveDocument();
        } catch (const std::exception& e) {
            showError(e);
            saved = false;
        }
        // A save that failed or was cancelled keeps the document open.
        if (!saved)
            return false;
        documentChanged_ = false;
    }
    return true;
}

bool TStartup::FormCloseQuery(const TExitSettings& exitSettings) {
    if (!askToSaveChanges())
        return false;
    Shutdown(exitSettings);
    return true;
}

void TStartup::Shutdown(const TExitSettings& exitSettings) {
    if (hooks.beforeShutdown) {
        try {
            hooks.beforeShutdown();
        } catch (const std::exception& e) {
            showError(e);
        }
    }
    try {
        module_.closeAll();
    } catch (const std::exception& e) {
        showError(e);
    }
    try {
        const auto iniStore = settingsOf(state_);
        TAppSettings& ini = *iniStore;
        writeExitSettings(ini, exitSettings);
        exitPaths_ = readExitPaths(ini, state_.home().dir());
    } catch (const std::exception& e) {
        showError(e);
    }
    if (accountKeyPresent(state_.AccountKey)) {
        try {
            module_.encryptCashBases();
        } catch (const std::exception& e) {
            showError(e);
        }
    }
    if (hooks.afterShutdown) {
        try {
            hooks.afterShutdown();
        } catch (const std::exception& e) {
            showError(e);
        }
    }
}
