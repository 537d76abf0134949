#pragma once
#include "../Services.h"

class QWidget;

namespace vort {

// Real message boxes, parented to the given window.
class QtMessageService : public IMessageService {
public:
    explicit QtMessageService(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* p) { parent_ = p; }
    Answer show(const QString& caption, const QString& text, Icon icon, Buttons buttons) override;

private:
    QWidget* parent_;
};

class DesktopShell : public IShellService {
public:
    bool open(const QString& pathOrUrl) override;
};

} // namespace vort
