#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Per-user key-value storage: one file per key in one folder (by default the
// "storage" folder of the per-user data folder, which the cache refresh leaves
// alone). Values are arbitrary bytes.
//
// Every write replaces the whole file atomically: the value goes to a
// temporary file in the same folder, which is flushed to disk and then
// renamed over the key's file. A process killed at any moment, or a machine
// losing power, leaves either the previous value or the new one, never a mix.
// Such a kill can leave the temporary file behind; a later successful write
// removes those that are more than ten minutes old.
//
// Threading: the object holds nothing but its folder, so one store (or several
// stores on the same folder, in any number of processes) may be used from any
// thread at once. Concurrent writes of the same key do not interleave: the
// last one to finish wins, and a concurrent read sees one complete value.
// There is no ordering between concurrent writers beyond that; a caller that
// needs one (the autosave) writes from one thread. On Windows a write can
// fail while another process holds the key's file open.
class KeyValueStore {
public:
    // The store in velmora::dataFolder() / "storage". When there is no data
    // folder, reads find nothing and writes fail.
    KeyValueStore();
    explicit KeyValueStore(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }

    // The stored value, or nothing when the key is absent or unreadable.
    std::optional<std::string> read(std::string_view key) const;

    // Stores value under key, creating the folder when missing. False when the
    // value could not be stored; the previous value is then still in place.
    // Blocks until the value is on disk (the temporary file is synced).
    bool write(std::string_view key, std::string_view value);

    // True when the key is absent afterwards (removed now or never there).
    bool remove(std::string_view key);

    // The file name that holds key: a name valid on every platform, distinct
    // for distinct keys even on file systems that ignore letter case. Bytes
    // outside [a-z0-9_-] are written as %XX (upper-case hex), behind a fixed
    // prefix that keeps reserved device names ("con", "nul") and "." or ".."
    // out of reach. Very long keys end in a hash so the name stays short.
    static std::string fileNameForKey(std::string_view key);

private:
    std::filesystem::path pathForKey(std::string_view key) const;

    std::filesystem::path folder_;
};

}  // namespace velmora
