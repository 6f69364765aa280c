#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace velmora {

// What a refresh did. Callers at start-up ignore it (every failure of the
// refresh is silent); it exists so the behaviour can be checked.
enum class VersionRefreshOutcome {
    Skipped,          // no data folder: nothing read, deleted or written
    UpToDate,         // the stamp already names this version: nothing touched
    Refreshed,        // both caches gone; the stamp write was attempted
    CachesKept,       // a cache could not be removed: the stamp stays as it was
};

// Removes a cache folder with everything in it. Returns true when the folder
// is gone afterwards, including when it never existed.
using CacheRemover = std::function<bool(const std::filesystem::path&)>;

// The default remover. A symbolic link in place of a cache is removed itself,
// never followed, so nothing outside the data folder is ever deleted.
bool removeCacheFolder(const std::filesystem::path& folder);

// File names inside the data folder.
inline constexpr std::string_view versionStampName = ".last-run-version";
inline constexpr std::string_view mediaCacheName = "cache";
inline constexpr std::string_view shaderCacheName = "shader-cache";

// Empties our two caches once after the program version changes. The stamp
// file in dataFolder holds the version of the last run that completed a
// refresh; when it reads (as UTF-8, surrounding white space ignored) as the
// current version, nothing happens. Otherwise both caches are deleted, the
// second whatever became of the first, and only when both are gone is the
// stamp rewritten, so a cache held open elsewhere is retried at the next
// start. Never throws; failures are silent.
VersionRefreshOutcome refreshCachesOnVersionChange(const std::filesystem::path& dataFolder,
                                                   const CacheRemover& removeCache = removeCacheFolder);

// The start-up form: runs the refresh in velmora::dataFolder(), or skips it
// when there is no such folder.
VersionRefreshOutcome refreshCachesOnVersionChange();

}  // namespace velmora
