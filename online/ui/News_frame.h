#pragma once
#include <QWidget>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace vort::online {

// The text window of the news and of the version history: a picture strip, the text and the
// switch "Получать информацию" that mirrors the main window's menu item.
class TNews : public QWidget {
    Q_OBJECT
public:
    explicit TNews(QWidget* parent = nullptr);

    void showFile(const QString& path);  // Windows-1251, or UTF-8 with a BOM
    void setText(const QString& text);

    QPlainTextEdit* Memo1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* Button1 = nullptr;  // "Закрыть"

Q_SIGNALS:
    void receiveToggled(bool on);
};

// "Доступно обновление программы" with "Загрузить" and "Отмена".
class TFormUpdate : public QWidget {
    Q_OBJECT
public:
    explicit TFormUpdate(QWidget* parent = nullptr);
    QPushButton* BitBtn1 = nullptr;  // "Загрузить"
    QPushButton* BitBtn2 = nullptr;  // "Отмена"

Q_SIGNALS:
    void loadClicked();
};

} // namespace vort::online
