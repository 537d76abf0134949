/*
 * Hosts frames made at run time in a dialog and runs them modally. launchInHost creates the host,
 * gets the frame from makeFrame, sizes and centres the host and blocks in exec(). When the host is
 * shown, showEvent puts a frame too big for the screen into a scroll area and then fits the window
 * to the work area. findHost finds a host by the object name it was launched with.
 */
#include "platform/ui/Dynamic_Form_f.h"
#include "platform/Failure.h"

#include "platform/Errors.h"
#include "platform/ui/FindForm_f.h"
#include "platform/Services.h"

#include "platform/ui/ScreenFit.h"

#include <QCloseEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

TDynamic_Form::TDynamic_Form(QWidget* mainWindow) : QDialog(mainWindow, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Dynamic_Form"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
}

bool TDynamic_Form::freesItselfOnClose(const QString& name) {
    return name == QLatin1String("FormCalcMat") || name == QLatin1String("FormCalcMatKolvo")
        || name == QLatin1String("FormProgress");
}

void TDynamic_Form::centreOnOwner() {
    centred_ = true;
    if (QWidget* p = parentWidget()) {
        const QRect g = p->frameGeometry();
        move(g.center() - QPoint(width() / 2, height() / 2));
    }
}

void TDynamic_Form::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Goes before the fitting: until the frame is in a scroll area, its minimum size can keep the
    // host from shrinking.
    scrollIfTooBig();
    vort::ui::fitToWorkArea(this, centred_);
}

void TDynamic_Form::scrollIfTooBig() {
    QLayout* l = layout();
    if (!l || l->count() != 1)
        return;
    QWidget* frame = l->itemAt(0)->widget();
    // A frame that is already a scroll area is left alone, so showing the host again does not nest
    // a second one.
    if (!frame || qobject_cast<QScrollArea*>(frame))
        return;
    // The room is the work area less the window's borders: 1024 x 700 with 10 x 40 of borders
    // leaves 1014 x 660, so a frame needing 900 x 800 gets scrolled for its height.
    const QSize room = vort::ui::workArea(this).size().shrunkBy(vort::ui::windowFrame(this));
    const QSize need = frame->minimumSizeHint().expandedTo(frame->minimumSize());
    if (need.width() <= room.width() && need.height() <= room.height())
        return;
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("HostScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    l->removeWidget(frame);
    scroll->setWidget(frame);
    l->addWidget(scroll);
}

void TDynamic_Form::closeEvent(QCloseEvent* e) {
    // Whatever host closes, the shared search dialog goes with it.
    if (TFindForm* f = TFindForm::instance())
        f->close();
    if (freesItselfOnClose(objectName()))
        deleteLater();
    QDialog::closeEvent(e);
}

int launchInHost(QWidget* mainWindow, const QString& name, const QString& caption,
                 const std::function<QWidget*(TDynamic_Form* host)>& makeFrame, vort::IMessageService& messages,
                 const HostOptions& options) {
    // Every early return frees the host through this pointer, and with it a frame already made its
    // child.
    std::unique_ptr<TDynamic_Form> host;
    QWidget* frame = nullptr;
    try {
        host = std::make_unique<TDynamic_Form>(mainWindow);
        host->setObjectName(name);
        host->setWindowTitle(caption);
        frame = makeFrame(host.get());
        if (!frame)
            return -1;
        frame->setParent(host.get());
        host->layout()->addWidget(frame);
        // A frame that was never sized would give its host the default 100 x 30.
        QSize client = options.fixedClient.isValid() ? options.fixedClient
                                                     : frame->size().expandedTo(frame->sizeHint());
        // The extra is added to a fixed client size as well. For example, a frame of 300 x 200
        // with a hint of 320 x 150 gives 320 x 200, and an extra of 10 x 20 makes it 330 x 220.
        if (options.extra.isValid())
            client += options.extra;
        if (options.resizable) {
            host->setSizeGripEnabled(true);
            host->resize(client);
        } else {
            host->setFixedSize(client);
        }
        host->centreOnOwner();
    } catch (const vort::AppError& e) {
        messages.error(e.message(), e.caption());
        return -1;
    } catch (const std::exception& e) {
        messages.error(vort::failureText(e));
        return -1;
    }
    // Outside the try, so the handlers above report only failures while the host and frame are
    // being made.
    const int r = host->exec();
    delete frame;  // the frame goes first, then its host
    return r;
}

TDynamic_Form* findHost(QWidget* mainWindow, const QString& name) {
    return mainWindow ? mainWindow->findChild<TDynamic_Form*>(name, Qt::FindDirectChildrenOnly) : nullptr;
}
