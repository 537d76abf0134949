#pragma once

namespace vort::online {

// Whether the system says it is connected; online commands and jobs ask it first.
class IInternetState {
public:
    virtual ~IInternetState() = default;
    virtual bool online() const = 0;
};

// The system's network state (QNetworkInformation). A system that cannot tell counts as online,
// so that a missing backend never switches the online features off.
class TSystemInternetState : public IInternetState {
public:
    TSystemInternetState();
    bool online() const override;
};

class TFixedInternetState : public IInternetState {
public:
    explicit TFixedInternetState(bool on) : on_(on) {}
    bool online() const override { return on_; }
    void set(bool on) { on_ = on; }

private:
    bool on_;
};

} // namespace vort::online
