#pragma once
#include <QWidget>
#include <memory>

class TAppSettings;

class QComboBox;
class QLineEdit;
class QPushButton;

namespace vort {
class IMessageService;
}

// The dialog page that edits the heading texts of the templates (section View of the settings).
class TEditFromAktSmeta : public QWidget {
    Q_OBJECT
public:
    // comboBoxShablon: the main window's layout drop-down, rebuilt by "OK".
    TEditFromAktSmeta(std::shared_ptr<TAppSettings> settings, QComboBox* comboBoxShablon, QWidget* parent = nullptr);

    // Fills the seven edits from the settings (their defaults when a key is absent).
    void fillFromSettings();
    // Stores the seven texts and rebuilds the layout items; the dialog stays open.
    void Button1Click();

    QLineEdit *EditSmetaName, *EditSmeta, *EditAktName, *EditAkt, *EditLocal, *EditAfterLocal, *EditPodryad;
    QPushButton* Button1;

private:
    std::shared_ptr<TAppSettings> settings_;
    QComboBox* comboBoxShablon_;
};

// spdEditAktSmetaClick: the page in a modal host "FormEditAktSmeta"; host and page freed afterwards.
void spdEditAktSmetaClick(QWidget* mainWindow, std::shared_ptr<TAppSettings> settings, QComboBox* comboBoxShablon,
                          vort::IMessageService& messages);
