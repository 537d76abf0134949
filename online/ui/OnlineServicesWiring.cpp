#include "OnlineServicesWiring.h"

#include "DocModelWindow.h"
#include "Form1_f.h"
#include "OnlineServices.h"

#include <QComboBox>
#include <QFileInfo>
#include <QPointer>

namespace vort::online {

TOnlineServices* makeOnlineServices(TForm1& form, QMenu* menu, vort::IMessageService& messages,
                                    vort::docfiles::TDocModelWindow& docWindow, std::function<void()> refreshParties,
                                    QObject* parent) {
    TOnlineServicesContext c;
    c.window = &form;
    c.state = &form.State;
    c.module = &form.ModuleSQL;
    c.messages = &messages;
    c.PanelErrorServer = form.PanelErrorServer;
    c.MAutosaveServer = form.MAutosaveServer;
    c.toolBar = form.ToolBar1;
    c.menu = menu;
    c.customers = [&form] {
        QStringList out;
        for (int i = 0; i < form.ComboBoxZakaz->count(); ++i)
            out << form.ComboBoxZakaz->itemText(i);
        return out;
    };
    c.currentCustomer = [&form] { return form.ComboBoxZakaz->currentText(); };
    c.documentFolder = [&form] {
        return form.State.DocFileName.isEmpty() ? form.State.DocumentsDir
                                                : QFileInfo(form.State.DocFileName).absolutePath();
    };
    c.readCustomerAndObject = std::move(refreshParties);
    auto* s = new TOnlineServices(c, parent);
    // The hooks may outlive the services (a workspace freed before its window closes).
    QPointer<TOnlineServices> guard(s);
    docWindow.onSaved = [guard](const QString& path, const QString& customer) {
        if (guard)
            guard->ThreadServerSave(path, customer);
    };
    form.hooks().afterShutdown = [guard, &form] {
        if (!guard)
            return;
        const TExitPaths& p = form.startup().exitPaths();
        guard->ThreadServerZipSave(p.Contract, p.ZipBase, p.CheckBoxCopyZipToServer);
    };
    return s;
}

} // namespace vort::online
