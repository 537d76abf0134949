#pragma once
#include <QString>
#include <QStringList>

// Trust anchors: the public keys (PEM) downloads are checked against. They come with the
// installation or from the user's own configuration, never from the home folder's settings
// store or anything the bases' archive carries, so that a restored archive cannot choose what
// the program trusts. There is no built-in key: without a file nothing is trusted.
namespace vort::trustkeys {

// Key names the program uses: "update" (the installer pullkit opens), "plugin" (the plug-in).
inline constexpr const char* kUpdate = "update";
inline constexpr const char* kPlugin = "plugin";

// Folders searched for "<name>.pem", first found wins:
//   <program folder>/keys, <program folder>/../share/vort8/keys,
//   <program folder>/../../share/vort8/keys                       (installed with the program),
//   /etc/vort8/keys                                                (set by the administrator),
//   $XDG_CONFIG_HOME/vort/keys (~/.config/vort/keys)               (set by the user).
QStringList searchFolders();

// The PEM text of the named key, or empty when none is found or the name is not a plain word.
QString trustKey(const QString& name);
QString trustKey(const QString& name, const QStringList& folders);

} // namespace vort::trustkeys
