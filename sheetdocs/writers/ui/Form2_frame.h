#pragma once
#include "sheetdocs/writers/ExportInputs.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct TDocState;
class TAppSettings;
struct TTextKey;
struct TSwitchKey;

// What the extras page needs of the main window.
struct TForm2Env {
    TDocState* st = nullptr;
    std::shared_ptr<TAppSettings> settings;      // none: nothing is kept
    std::function<void()> Calculated1;           // totals
    std::function<void()> EnableSave;            // mark the document changed
    std::function<std::optional<QString>(const QString&)> readParam;  // parametrs row by name
    std::function<int()> documentTab;            // tab index of the document pages
};

// The extras page of a document: money received and spent, advance, lifting and purchase of
// materials, remainder, closing comment, sign-off lines and the act footer.
class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(TForm2Env env, QWidget* parent = nullptr);

    // The page as the document sheet reads it.
    vort::writers::TExtras values() const;
    // Fills the page (document reader); nothing is recomputed or marked changed.
    void setValues(const vort::writers::TExtras& x);
    // Copies the money fields into the document state the totals read.
    void pushToState();

    // The sign-off boxes read as the document kind says ("Принял"/"Сдал" for acts).
    void applyKindCaptions();

    // Handlers.
    void FrameEnter();
    void FrameExit();
    void BitBtn1Click() { FrameExit(); }
    void EditPrihodChange();
    void EditChekiChange();
    void SpinEditZakupkaChange();
    void EditPodTonnChange();
    void ComboBoxTonnSelect();
    void EditSostavilKeyPress();
    void CheckBoxProverilClick();
    void CheckBoxSostavilClick();
    void EditSostavilSelect(int index);
    void ComboBoxPodryadFooterSelect(int index);
    void EditProverilChange(QComboBox* box);
    void CheckBoxFooterClick();

    QLineEdit *EditPrihod, *EditKomPrihod, *EditZarplata, *EditKomZarplata, *EditCheki, *EditProchii,
        *EditKomPro, *EditDostavka, *Edit2, *EditOstatok, *EditAvans, *EditKomAva, *EditPodem, *EditPodTonn,
        *EditPodCena, *EditPodEtazh, *EditZakupka, *EditKomVse;
    QComboBox *ComboBoxTonn, *EditProveril, *EditSostavil, *ComboBoxPodryadFooter, *ComboBoxZakazFooter;
    QCheckBox *CheckBoxOstatok, *CheckBoxCheckBoxZakupkaAuto, *CheckBoxKomVse, *CheckBoxProveril,
        *CheckBoxSostavil, *CheckBoxFooter;
    QDoubleSpinBox* SpinEditZakupka;
    QLabel* LabelCheki;
    QWidget* PanelFooter;
    QPushButton* BitBtn1;

protected:
    void focusInEvent(QFocusEvent* e) override;

private:
    bool loading() const;
    void recompute();
    void writeSetting(const TTextKey& key, const QString& value);
    void writeSetting(const TSwitchKey& key, bool value);

    TForm2Env env_;
    bool syncing_ = false;
};

// The page lives in one place at a time: the tab's scroll box or the window "Parametrs". These
// make it (once per document) or move it where it is to be shown.
TForm2* placeForm2(TForm2*& form2, QWidget* container, const TForm2Env& env);
// spdDopOptionsClick: shows the page in the modal window "Parametrs" owned by the main window, then
// puts it back where it was.
void showForm2Window(QWidget* mainWindow, TForm2*& form2, const TForm2Env& env);
