#pragma once
#include "dbstore/MySql.h"
#include "rates/ServerRates.h"

#include <QDialog>
#include <QObject>
#include <functional>

class QLineEdit;
class QRadioButton;
class QSpinBox;
class QToolButton;
class TRatesPanel;

namespace vort {
class IMessageService;
class SqlDb;
}

namespace vort::rates::server {

// What the server rate list needs of the program.
struct TServerRatesEnv {
    vort::mysql::Connection* connection = nullptr;  // the data module's FDConnectionServer
    std::function<vort::mysql::Settings()> settings;
    std::function<void(const vort::mysql::Settings&)> saveSettings;  // host, port, user, base, CA, password
    std::function<QString()> accountKey;
    std::function<bool()> online;
    std::function<vort::SqlDb&()> price;
    vort::IMessageService* msg = nullptr;
    std::function<void()> basesChanged;
    // The modal frames; tests answer them. createRasVort: OK with "price1" or "price2" chosen.
    std::function<bool(QString& table)> createRasVort;
    // copyRas: the two choices' captions in; OK with 1 or 2 chosen.
    std::function<bool(const QString& caption, const QStringList& choices, int& choice)> copyRas;
};

// The server side of the rates panel: the connect button ToolServerRas, the copy tool ToolCopyRas,
// the server settings, and the list the server tab shows.
class TServerRatesTools : public QObject, public IServerRateList {
    Q_OBJECT
public:
    TServerRatesTools(TRatesPanel& panel, TServerRatesEnv env);
    ~TServerRatesTools() override;

    QToolButton* ToolServerRas = nullptr;
    QToolButton* ToolCopyRas = nullptr;
    QToolButton* ToolServerSettings = nullptr;

    void ToolServerRasClick(bool down);
    void ToolCopyRasClick();
    void ToolServerSettingsClick();
    // The server tab and button follow whether an account key names a table.
    void refreshAvailability();

    bool available() const override;
    bool connected() const override;
    RateListData read(const RasFilter& filter, bool buildSections) override;
    void write(const QVector<RateRow>& rows, const Progress& progress) override;
    void deleteRate(const QString& id) override;
    void clearList() override;

private:
    void disconnectServer();
    void openServer();  // connects and prepares the table
    QString key() const;
    QString currentValuta() const;
    bool defaultCreateRasVort(QString& table);
    bool defaultCopyRas(const QString& caption, const QStringList& choices, int& choice);

    TRatesPanel& panel_;
    TServerRatesEnv env_;
};

// Host, port, user, database, CA file and password of the server rate list.
class TServerSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TServerSettingsDialog(const vort::mysql::Settings& s, QWidget* parent = nullptr);
    vort::mysql::Settings settings() const;

    QLineEdit* EditHost = nullptr;
    QSpinBox* EditPort = nullptr;
    QLineEdit* EditUser = nullptr;
    QLineEdit* EditDatabase = nullptr;
    QLineEdit* EditCA = nullptr;
    QLineEdit* EditPassword = nullptr;

private:
    QString oldPassword_;
};

} // namespace vort::rates::server
