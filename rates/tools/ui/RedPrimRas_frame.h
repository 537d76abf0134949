#pragma once
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace vort {
class IMessageService;
}

// "Примечание к расценкам": the note printed under every rate list sheet.
class TRedPrimRas : public QWidget {
    Q_OBJECT
public:
    // Loads the note of the home folder (the default lines while it has none).
    TRedPrimRas(const QString& homeDir, vort::IMessageService& msg, QWidget* parent = nullptr);

    // OK: writes the memo to the note file. True when written.
    bool BitBtn1Click();

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

Q_SIGNALS:
    void closeRequested();

private:
    QString homeDir_;
    vort::IMessageService& msg_;
};
