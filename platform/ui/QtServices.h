#pragma once
#include "platform/Services.h"

#include <memory>

class QWidget;

namespace vort {

// Real message boxes, centred on the window they belong to: the modal window open at the time, else
// the active window, else the given (main) window.
class QtMessageService : public IMessageService {
public:
    explicit QtMessageService(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* p) { parent_ = p; }
    Answer show(const QString& caption, const QString& text, Icon icon, Buttons buttons) override;

private:
    QWidget* owner() const;

    QWidget* parent_;
};

// Opens files with the desktop's program for their type and folders with its file manager
// (xdg-open from xdg-utils), links with the desktop's handler. When the desktop cannot open a file
// or folder, an information box names it (the file is written; only its opening is missing); a
// failure reported after kFailureWindowMs (the program the desktop started has run and ended on
// its own) is not the opening's.
class DesktopShell : public IShellService {
public:
    explicit DesktopShell(IMessageService* messages = nullptr) : messages_(std::make_shared<IMessageService*>(messages)) {}
    ~DesktopShell() override { *messages_ = nullptr; }
    void setMessages(IMessageService* m) { *messages_ = m; }
    bool open(const QString& pathOrUrl) override;

    static constexpr int kFailureWindowMs = 20000;
    static QString failureText(const QString& path);

private:
    void failed(const QString& path);
    // Shared with the launches still running, which must not report to a service that is gone.
    std::shared_ptr<IMessageService*> messages_;
};

} // namespace vort
