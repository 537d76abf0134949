#pragma once
#include "parties/journal/Package.h"

#include <QFrame>
#include <functional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace vort::journal {

// "Пакет документов": what the package makes, with numbers, dates, formats and the folder.
class TPackage : public QFrame {
    Q_OBJECT
public:
    struct TOptions {
        QString actNumber;       // the journal's next act number
        QString folder;          // folder of the estimate's file
        qint64 docId = 0;
        bool dateNumbers = false;   // spdDateNumericSmetaWord down
        bool ddmmyyyy = true;       // Param/RadioButtonFormat1
        QDate today;
        // The folder chooser; the program shows a dialog, tests answer.
        std::function<QString(const QString& start)> chooseFolder;
    };
    explicit TPackage(TOptions o, QWidget* parent = nullptr);

    void FrameEnter();
    void DateEditChange();
    void btnSelectAllClick();
    void btnSelectDirClick();
    // The dialog's values as the run takes them.
    TPackageSettings settings() const;

    QCheckBox *CheckBoxContract = nullptr, *CheckBoxAccount = nullptr, *CheckBoxKS2 = nullptr,
              *CheckBoxKS3 = nullptr, *CheckBoxAct = nullptr;
    QLineEdit *EditNumContract = nullptr, *EditNumAccount = nullptr, *EditNumAktWord = nullptr, *EditNumAkt = nullptr,
              *EditDir = nullptr;
    QDateEdit *DateContractEnd = nullptr, *DateKS2End = nullptr, *DateEdit = nullptr;
    QRadioButton *rbtnContractDOC = nullptr, *rbtnContractPDF = nullptr, *rbtnAccountXLS = nullptr,
                 *rbtnAccountPDF = nullptr, *rbtnActXLS = nullptr, *rbtnActPDF = nullptr;
    QPushButton *btnSelectAll = nullptr, *btnSelectDir = nullptr, *btnOK = nullptr, *btnCancel = nullptr;

Q_SIGNALS:
    void accepted();
    void rejected();

private:
    TOptions o_;
};

// The wait window of a run: the step's caption, the progress and "Остановить".
class TProgress : public QFrame {
    Q_OBJECT
public:
    explicit TProgress(QWidget* parent = nullptr);
    QLabel* Label = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* BitBtn1 = nullptr;  // "Остановить"
Q_SIGNALS:
    void stopRequested();
};

} // namespace vort::journal
