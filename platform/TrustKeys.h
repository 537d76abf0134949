#pragma once
#include <QString>
#include <QStringList>

// Trust anchors: the public keys (PEM) downloads are checked against. They come only from places
// that neither a user process nor a restore can write: the installed program and the
// administrator's /etc. Nothing under the home folder, ~/.config, the settings store or anything
// the bases' archive carries is read, so that a restored archive cannot choose what the program
// trusts. There is no built-in key: without a file nothing is trusted.
namespace vort::trustkeys {

// Key names the program uses: "update" (the installer pullkit opens), "plugin" (the plug-in).
inline constexpr const char* kUpdate = "update";
inline constexpr const char* kPlugin = "plugin";

// Folders searched for "<name>.pem", first found wins:
//   <program folder>/keys, <program folder>/../share/vort8/keys,
//   <program folder>/../../share/vort8/keys                       (installed with the program),
//   /etc/vort8/keys                                                (set by the administrator).
QStringList searchFolders();

// The PEM text of the named key, or empty when none is found or the name is not a plain word.
QString trustKey(const QString& name);
QString trustKey(const QString& name, const QStringList& folders);

// For tests only: while an instance lives, searchFolders() gives these folders instead, so that a
// test can install a key of its own without touching the program's folder or the user's home.
class TestFolders {
public:
    explicit TestFolders(QStringList folders);
    ~TestFolders();
    TestFolders(const TestFolders&) = delete;
    TestFolders& operator=(const TestFolders&) = delete;

private:
    QStringList previous_;
    bool hadPrevious_;
};

} // namespace vort::trustkeys
