#pragma once
#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace vort::test {

// A fresh folder removed after the test.
class TempDir {
public:
    TempDir() : dir_(QDir::tempPath() + QStringLiteral("/vort-test-XXXXXX")) {}
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    bool isValid() const { return dir_.isValid(); }

private:
    QTemporaryDir dir_;
};

// Repository source folder (for fixtures), from the test environment.
QString sourceDir();
QString binaryDir();

} // namespace vort::test
