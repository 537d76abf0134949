#pragma once
#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

namespace vort {
class IMessageService;
}

// The one error boundary of the program's commands. Whatever a menu item, a tool bar button, a
// key, a dialog or a timer starts is run by the event loop through TGuardedApplication::notify:
// an error stops that command there, its Russian text goes into a box and its raw text into the
// log, and the program goes on with the document as the command left it.
namespace vort::ui {

// Shows the failure that stopped a command (Russian text, cause named) and logs its raw text.
void reportFailure(vort::IMessageService& messages, std::exception_ptr error);

// Runs one command inside the boundary: false when it failed (already reported).
bool guarded(vort::IMessageService& messages, const std::function<void()>& command);

// The message service the boundary shows its boxes through (the main window's); null: none, then
// an error that reaches the event loop ends the program through the last guard.
void setBoundaryMessages(vort::IMessageService* messages);
vort::IMessageService* boundaryMessages();

// What keeps the typed document when the program has to end after all (an error outside every
// command, a failure while ending): returns where the copy went, empty when none was written.
void setRescue(std::function<QString()> rescue);
// Runs the rescue once (later calls return the first answer).
QString runRescue();

// The last guard: an error that ends the program anyway first runs the rescue and logs.
void installLastGuard();

// Installs the last guard as it is made.
class TGuardedApplication : public QApplication {
public:
    TGuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace vort::ui
