#include "online/InternetState.h"

#include <QNetworkInformation>

namespace vort::online {

TSystemInternetState::TSystemInternetState() {
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
}

bool TSystemInternetState::online() const {
    const QNetworkInformation* info = QNetworkInformation::instance();
    if (!info)
        return true;
    const auto r = info->reachability();
    return r != QNetworkInformation::Reachability::Disconnected && r != QNetworkInformation::Reachability::Local;
}

} // namespace vort::online
