#pragma once
#include "online/mail/AttachmentPackage.h"

#include <QFrame>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vort::mail {

// "Новое сообщение" before the message: which files of the open document to attach (the
// estimate, the invoice, the contract), their numbers and formats.
class TEmailAttachment : public QFrame {
    Q_OBJECT
public:
    // What the frame takes from the main window when it is entered.
    struct TEntry {
        QString numberWord, number;  // the estimate's number fields
        QString total;               // the estimate total as shown
        QDate today;
    };
    explicit TEmailAttachment(QWidget* parent = nullptr);

    void FrameEnter(const TEntry& e);
    // The choices as the run takes them (folder, date and kind are the caller's).
    TAttachmentSettings settings() const;

    QCheckBox *CheckBoxSmeta = nullptr, *CheckBoxAccount = nullptr, *CheckBoxContract = nullptr;
    QLineEdit *NumericSmetaWord = nullptr, *NumericSmeta = nullptr, *Edit5 = nullptr, *EditNumAccount = nullptr,
              *edSummaAccount = nullptr, *EditNumContract = nullptr;
    QDateEdit* DateContractEnd = nullptr;
    QRadioButton *rbtnSmetaXLS = nullptr, *rbtnSmetaPDF = nullptr, *rbtnAccountXLS = nullptr,
                 *rbtnAccountPDF = nullptr, *rbtnContractDOC = nullptr, *rbtnContractPDF = nullptr;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr;

Q_SIGNALS:
    void accepted();  // "Создать"
    void rejected();  // "Отмена"
};

} // namespace vort::mail
