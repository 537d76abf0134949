#pragma once
#include "online/HttpClient.h"
#include "dbstore/MySql.h"
#include "online/ServerFiles.h"

#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TModuleSQL;

namespace vort {
class IMessageService;
}

namespace vort::online {

struct TServerSmetaEnv {
    TModuleSQL* module = nullptr;
    vort::IMessageService* msg = nullptr;
    QString homeDir;
    QString accountKey;
    QString cashBasePath;
    QString documentFolder;          // the current document's folder
    QStringList customers;           // the main window's customer list
    QString currentCustomer;
    std::function<bool()> online;
    std::function<mysql::Settings()> serverSettings;
    std::function<HttpSettings()> http;
    std::function<void()> serverFailed;  // the main window's "Сервер недоступен" panel
    // Runs network work off the main thread and waits for it.
    std::function<void(const std::function<void()>&)> wait;
    // Dialogs; empty means cancelled.
    std::function<QString(const QString& folder)> openFile;
    std::function<QString(const QString& folder, const QString& name, const QString& filter)> saveFile;
    std::function<QDateTime()> now;
    // The parties after a base came from the server.
    std::function<void()> comparePeopleToCash, compareCashToPeople, readCustomerAndObject;
};

// "Файлы на сервере Ворт": the user's files in the server file table and pictures on the web
// server, by type and by customer.
class TServerSmeta : public QWidget {
    Q_OBJECT
public:
    TServerSmeta(TServerSmetaEnv env, QWidget* parent = nullptr);
    ~TServerSmeta() override;

    QAction* spdDropTable = nullptr;
    QAction* spdFirst = nullptr;
    QAction* spdLast = nullptr;
    QAction* spdDeleteFile = nullptr;
    QAction* spdLoadServer = nullptr;
    QAction* spdSaveFileServer = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QTreeWidget* TreeView2 = nullptr;
    QTableWidget* AdvStringGrid1 = nullptr;
    QLabel* LabelZakaz = nullptr;
    QLabel* LabelType = nullptr;
    QLabel* Picture = nullptr;  // the preview in place of the embedded browser
    QPushButton* ButtonClose = nullptr;
    QTimer* Timer1 = nullptr;

    void FrameEnter();
    void Timer1Timer();
    void ReadServerFiles();
    void AdvStringGrid1SelectCell(int row);
    void spdSaveFileServerClick();
    void spdLoadServerClick();
    void spdDeleteFileClick();
    void spdDropTableClick();

    // The grid's rows as shown (name, upload time).
    QVector<ServerFileRow> rows() const { return rows_; }

Q_SIGNALS:
    void closeRequested();

private:
    bool offline();
    // Connects when needed and gives the store; a failure is thrown.
    TServerFileStore& store();
    void connectionFailed();
    FileNode currentNode() const;
    void showRows();
    void addRow(const ServerFileRow& r);
    int selectedRow() const;
    bool PictureSaveServer(const QString& filePath);
    void downloadLiveBase(const ServerFileRow& r, bool cash);

    TServerSmetaEnv env_;
    std::unique_ptr<TServerFileStore> store_;
    QVector<ServerFileRow> rows_;
};

// Replaces a live base by a downloaded file (in the target's folder): the file must be a base
// with the tables named (when maySealed, a sealed base must open with the account key into one),
// the base's connections are closed, the download renamed over the live file in one step with a
// link of the old file kept until the reopen succeeded, and put back when it did not. Throws
// AppError.
void replaceLiveBase(const QString& downloaded, const QString& target, const QStringList& tables,
                     bool maySealed, const QString& accountKey, const std::function<void()>& closeBases,
                     const std::function<void()>& reopenBases);

} // namespace vort::online
