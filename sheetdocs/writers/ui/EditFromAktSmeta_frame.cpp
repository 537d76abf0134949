/*
 * Shows seven heading texts in a form and, on OK, writes them back to the settings in one batch.
 * The form is filled once at construction through readSheetSettings, and its fields keep the
 * edited text until OK is pressed. OK then also refills the main window's layout drop-down,
 * because its items are built from the local estimate heading. spdEditAktSmetaClick puts the page
 * into a host dialog.
 */
#include "sheetdocs/writers/ui/EditFromAktSmeta_frame.h"

#include "platform/ui/Dynamic_Form_f.h"
#include "sheetdocs/writers/ExportInputs.h"
#include "sheetdocs/writers/ExportPipeline.h"
#include "dbstore/Settings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

using namespace vort::writers;

TEditFromAktSmeta::TEditFromAktSmeta(std::shared_ptr<TAppSettings> settings, QComboBox* comboBoxShablon, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)), comboBoxShablon_(comboBoxShablon)
{
    setObjectName(QStringLiteral("EditFromAktSmeta"));
    auto* form = new QFormLayout(this);
    // Each row's object name equals its member name; the parent widget owns the edit, so the
    // members are plain pointers.
    auto edit = [&](const QString& name, const QString& caption) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setMinimumWidth(360);
        form->addRow(caption, e);
        return e;
    };
    EditSmetaName = edit(QStringLiteral("EditSmetaName"), QStringLiteral("Заголовок сметы"));
    EditSmeta = edit(QStringLiteral("EditSmeta"), QStringLiteral("Строка под заголовком сметы"));
    EditAktName = edit(QStringLiteral("EditAktName"), QStringLiteral("Заголовок акта"));
    EditAkt = edit(QStringLiteral("EditAkt"), QStringLiteral("Строка под заголовком акта"));
    EditLocal = edit(QStringLiteral("EditLocal"), QStringLiteral("Заголовок локальной сметы"));
    EditAfterLocal = edit(QStringLiteral("EditAfterLocal"), QStringLiteral("Строка под заголовком локальной сметы"));
    EditPodryad = edit(QStringLiteral("EditPodryad"), QStringLiteral("Подрядчик"));
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    form->addRow(Button1);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    fillFromSettings();
}

void TEditFromAktSmeta::fillFromSettings()
{
    // Without a settings object the edits show the values of a default-constructed TSheetSettings.
    TSheetSettings s;
    if (settings_)
        s = readSheetSettings(*settings_);
    EditSmetaName->setText(s.EditSmetaName);
    EditSmeta->setText(s.EditSmeta);
    EditAktName->setText(s.EditAktName);
    EditAkt->setText(s.EditAkt);
    EditLocal->setText(s.EditLocal);
    EditAfterLocal->setText(s.EditAfterLocal);
    EditPodryad->setText(s.EditPodryad);
}

void TEditFromAktSmeta::Button1Click()
{
    // The order must match headingKeys(), since text i is stored under key i: EditSmetaName goes
    // to key 0, EditPodryad to key 6. Reordering one list alone would save headings under the
    // wrong keys.
    const QList<QLineEdit*> edits{EditSmetaName, EditSmeta, EditAktName, EditAkt, EditLocal, EditAfterLocal,
                                  EditPodryad};
    if (settings_) {
        auto batch = settings_->batch();
        for (int i = 0; i < edits.size(); ++i)
            settings_->set(*headingKeys()[i], edits[i]->text());
        batch.commit();
    }
    if (comboBoxShablon_) {
        // The layout change handler is not run here.
        const QSignalBlocker block(comboBoxShablon_);
        comboBoxShablon_->clear();
        // Uses the text just typed, so the items are right even when there is no settings object
        // to save to.
        comboBoxShablon_->addItems(layoutItems(EditLocal->text()));
        comboBoxShablon_->setCurrentIndex(0);
    }
}

void spdEditAktSmetaClick(QWidget* mainWindow, std::shared_ptr<TAppSettings> settings, QComboBox* comboBoxShablon,
                          vort::IMessageService& messages)
{
    // The lambda captures by reference, so the page has to be built before this function returns.
    launchInHost(mainWindow, QStringLiteral("FormEditAktSmeta"),
                 QStringLiteral("Редактирование. Замена нименований в шаблонах"),
                 [&](TDynamic_Form* host) -> QWidget* {
                     return new TEditFromAktSmeta(settings, comboBoxShablon, host);
                 },
                 messages);
}
