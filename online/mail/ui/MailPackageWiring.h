#pragma once
#include "online/mail/AttachmentPackage.h"
#include "online/mail/ui/ComposeApi.h"
#include "parties/journal/ui/PackageSteps.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>


namespace vort {
class IMessageService;
namespace journal {
class TProgress;
}
namespace mail {
class TEmailAttachment;
}
}

// "Отправить документы" of the mail window: the frame "Новое сообщение" (host
// "FormEmailAttachment") choosing the estimate, invoice and contract of the open document, then a
// new message whose attachment list fills as each file is made, while the wait window "Вложить
// файлы" shows the run. The estimate is written by the main window's output commands, the invoice
// and the contract by the document package's own steps; the main window stays in the silent PDF
// mode from the frame's opening until the last writer has finished.
class TMailPackageWiring : public QObject, public vort::mail::IAttachmentSteps {
    Q_OBJECT
public:
    TMailPackageWiring(IPackageDocument& doc, vort::IMessageService& msg, QObject* parent = nullptr);
    ~TMailPackageWiring() override;

    // The mail window's hook: the customer chosen in its tree (empty: none) and its compose opener.
    void open(const QString& chosenCustomer, const vort::mail::ComposeOpener& compose);
    void runStep(vort::mail::AttachmentStep k, const vort::mail::TAttachmentSettings& s, Done done) override;
    // A run is going (its last writer has not finished).
    bool running() const { return !run_.isNull(); }

    // The wait window while a run goes.
    QPointer<vort::journal::TProgress> progress;
    // Tests: called once the frame is shown; true presses "Создать", false "Отмена".
    std::function<bool(vort::mail::TEmailAttachment&)> dialog;
    // Tests: a finished estimate PDF job is reported through this (to hold the report back).
    std::function<void(std::function<void()> report)> pdfReported;

private:
    void create(vort::mail::TEmailAttachment& f, const QString& chosenCustomer,
                const vort::mail::ComposeOpener& compose);
    void recipient(const QString& chosenCustomer, vort::mail::TComposeRequest& r);
    void estimateStep(const vort::mail::TAttachmentSettings& s, Done done);
    // Silent PDF mode: on while the frame is open or a run's writer works, then as it was.
    void hold();
    void release();

    IPackageDocument& doc_;
    vort::IMessageService& msg_;
    std::unique_ptr<TPackageSteps> steps_;
    QPointer<vort::mail::TAttachmentRun> run_;
    int holds_ = 0;
    bool silentBefore_ = false;
};
