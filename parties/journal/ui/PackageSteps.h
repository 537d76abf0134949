#pragma once
#include "parties/journal/Package.h"
#include "parties/journal/ui/PackageDocument.h"

#include <QObject>
#include <QPointer>
#include <QVector>
#include <functional>
#include <memory>

namespace vort {
class IMessageService;
class IShellService;
namespace journal {
class TMyDocuments;
class TPackage;
class TProgress;
}
}

// The package's steps on the open estimate of the main window: the kind switched for the act
// steps, the KS act data filled, the output commands run silently and each PDF job waited for;
// the window gets back its kind, numbers, page, act data and save state at the end.
class TPackageSteps : public QObject, public vort::journal::IPackageSteps {
    Q_OBJECT
public:
    explicit TPackageSteps(IPackageDocument& doc, QObject* parent = nullptr);
    void begin() override;
    void end() override;
    QString nameWork() const override;
    void runStep(const vort::journal::TStepRequest& r, const vort::journal::TPackageSettings& s, Done done) override;

    // Runs start (which may start a PDF job) and calls done when the file is written or refused.
    void waitPdf(const QString& file, const std::function<void()>& start, std::function<void(bool)> done);
    // The file exists, is not empty and was written since `before` (its old time, or invalid).
    static bool written(const QString& file, const QDateTime& before);

private:
    void actStep(const vort::journal::TStepRequest& r, const vort::journal::TPackageSettings& s, Done done);
    void invoiceStep(const vort::journal::TStepRequest& r, const vort::journal::TPackageSettings& s, Done done);
    void setKind(int kind);

    IPackageDocument& doc_;
    // The window as it was before the run.
    int kind_ = 0, page_ = 0, layout_ = 0;
    QString number_, numberWord_, docBaseName_;
    bool saveOn_ = false, silent_ = false;
    QVector<QStringList> ks2_;
};
