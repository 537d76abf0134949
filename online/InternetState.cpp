#include "online/InternetState.h"
#include "platform/AfterFirstPaint.h"

#include <QNetworkInformation>

namespace vort::online {

TSystemInternetState::TSystemInternetState() {
    // Loading the backend (a plug-in) costs more than the window's first paint should wait for;
    // until it is in, the state counts as unknown, that is online.
    vort::firstpaint::whenShown([] {
        if (!QNetworkInformation::instance())
            QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    });
}

bool TSystemInternetState::online() const {
    const QNetworkInformation* info = QNetworkInformation::instance();
    if (!info)
        return true;
    const auto r = info->reachability();
    return r != QNetworkInformation::Reachability::Disconnected && r != QNetworkInformation::Reachability::Local;
}

} // namespace vort::online
