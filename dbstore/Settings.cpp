/*
 * Maps typed setting keys onto string-keyed reads and writes of one SQLite-backed store, and
 * shares open stores between callers. A key struct supplies section, key and default; the overload
 * chosen by its type decides which store call runs, so a key's type must stay the same for reading
 * and writing. Sharing goes through ofFile, which keeps a process-wide table from path to live
 * object; of and settingsOf end up there when no object is at hand.
 */
#include "dbstore/Settings.h"

#include "dbstore/MainState.h"

#include <QDir>
#include <QFileInfo>

#include <map>
#include <mutex>

// An object made directly is not entered in ofFile's table, so a later of() for the same folder
// opens another one.
TAppSettings::TAppSettings(const QString& homeDir) : homeDir_(homeDir), store_(pathIn(homeDir)) {}

// The home folder is derived from the path: for /a/b/copy.db it is /a/b, whatever the file is
// called.
TAppSettings::TAppSettings(FileTag, const QString& path) : homeDir_(QFileInfo(path).absolutePath()), store_(path) {}

std::unique_ptr<TAppSettings> TAppSettings::atFile(const QString& path) {
    return std::unique_ptr<TAppSettings>(new TAppSettings(FileTag{}, path));
}

QString TAppSettings::fileName() { return QStringLiteral("IniFile.db"); }

QString TAppSettings::pathIn(const QString& folder) { return folder + QLatin1Char('/') + fileName(); }

namespace {
// The keys' literals include Cyrillic defaults such as "Склад", so they must be decoded as UTF-8.
QString str(const char* s) { return QString::fromUtf8(s); }
}  // namespace

QString TAppSettings::get(const TTextKey& k) const { return store_.ReadString(str(k.section), str(k.key), str(k.def)); }
qint64 TAppSettings::get(const TNumberKey& k) const { return store_.ReadInteger(str(k.section), str(k.key), k.def); }
bool TAppSettings::get(const TSwitchKey& k) const { return store_.ReadBool(str(k.section), str(k.key), k.def); }
double TAppSettings::get(const TRealKey& k) const { return store_.ReadFloat(str(k.section), str(k.key), k.def); }
void TAppSettings::set(const TTextKey& k, const QString& value) { store_.WriteString(str(k.section), str(k.key), value); }
void TAppSettings::set(const TNumberKey& k, qint64 value) { store_.WriteInteger(str(k.section), str(k.key), value); }
void TAppSettings::set(const TSwitchKey& k, bool value) { store_.WriteBool(str(k.section), str(k.key), value); }
void TAppSettings::set(const TRealKey& k, double value) { store_.WriteFloat(str(k.section), str(k.key), value); }

// The declared k.def is ignored here; only the caller's def counts.
QString TAppSettings::get(const TTextKey& k, const QString& def) const {
    return store_.ReadString(str(k.section), str(k.key), def);
}
qint64 TAppSettings::get(const TNumberKey& k, qint64 def) const {
    return store_.ReadInteger(str(k.section), str(k.key), def);
}

QString TAppSettings::text(const TKeyFamily& f, const QString& key, const QString& def) const {
    return store_.ReadString(str(f.section), key, def);
}
qint64 TAppSettings::number(const TKeyFamily& f, const QString& key, qint64 def) const {
    return store_.ReadInteger(str(f.section), key, def);
}
bool TAppSettings::isOn(const TKeyFamily& f, const QString& key, bool def) const {
    return store_.ReadBool(str(f.section), key, def);
}
void TAppSettings::writeText(const TKeyFamily& f, const QString& key, const QString& value) {
    store_.WriteString(str(f.section), key, value);
}
void TAppSettings::writeNumber(const TKeyFamily& f, const QString& key, qint64 value) {
    store_.WriteInteger(str(f.section), key, value);
}
void TAppSettings::writeSwitch(const TKeyFamily& f, const QString& key, bool value) {
    store_.WriteBool(str(f.section), key, value);
}

void TAppSettings::rebuildInto(const QString& foreign, const QString& target) const {
    TSQLiteIniFile::rebuildFrom(foreign, target, store_);
}

std::shared_ptr<TAppSettings> TAppSettings::of(const QString& homeDir) { return ofFile(pathIn(homeDir)); }

// Paths are compared as plain text, so two spellings of one file give two stores.
std::shared_ptr<TAppSettings> TAppSettings::ofFile(const QString& path) {
    // Held weakly: the program's own hold keeps one connection for the run, and nothing stays
    // open for a home nobody holds.
    static std::mutex mutex;
    static std::map<QString, std::weak_ptr<TAppSettings>> live;
    // Held until return, so two threads asking for a new path cannot both open it. It guards the
    // table, not later use of the store.
    const std::lock_guard lock(mutex);
    // For an unknown path, live[path] inserts an empty entry, which the sweep below removes again.
    if (auto s = live[path].lock())
        return s;
    for (auto it = live.begin(); it != live.end();)
        it = it->second.expired() ? live.erase(it) : std::next(it);
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<TAppSettings> s(new TAppSettings(FileTag{}, path));
    live[path] = s;
    return s;
}

// With no Settings in the state, the caller must keep the returned pointer, or the store closes
// once its last holder lets go.
std::shared_ptr<TAppSettings> settingsOf(const TMainState& state) {
    return state.Settings ? state.Settings : TAppSettings::of(state.home().dir());
}
