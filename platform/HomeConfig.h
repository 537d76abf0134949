#pragma once
#include <QString>

// The home folder remembered for starts with a document argument (a small file under the
// user's XDG config folder stands in for the registry value).
namespace vort::homeconfig {

QString configFile();  // $XDG_CONFIG_HOME/vort/home.conf
QString readHomeDir();  // empty when none stored
void writeHomeDir(const QString& dir);

} // namespace vort::homeconfig
