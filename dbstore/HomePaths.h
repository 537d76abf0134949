#pragma once
#include <QString>

// The home folder the program runs on. Picked once at start-up (a test picks its own) and read
// only after that: everything else of the home is reached from it.
class THomePaths {
public:
    THomePaths() = default;
    explicit THomePaths(QString dir) : dir_(std::move(dir)) {}

    // No trailing separator.
    const QString& dir() const { return dir_; }
    // The autosave copies live under the home folder, whatever the documents folder is.
    const QString& autosaveRoot() const { return dir_; }

private:
    QString dir_;
};
