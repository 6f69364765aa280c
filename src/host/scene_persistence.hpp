#pragma once

// The scene's life in the per-user storage: restored at start, rewritten at
// most once a second while the program runs.
//
// Threading: interface thread only (the timer fires on the thread that owns
// the binding).

#include "host/key_value_store.hpp"
#include "scene/autosave_scheduler.hpp"
#include "scene/scene_store.hpp"

#include <QElapsedTimer>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The autosaved scene, or the demonstration scene when there is none or it
// cannot be read.
Scene restoreAutosavedScene(const KeyValueStore& storage);

// The project file behind the autosaved scene, kept beside it so that after
// a restart the status bar names the file and "modifié" compares with what
// was last saved or loaded there.
inline constexpr std::string_view kProjectKey = "velmora:project";

struct ProjectRecord {
    std::string path;
    Scene saved; // the scene as it was saved to or loaded from the path
};

// The record, when there is one and the autosave it belongs with can be
// read too (the demonstration scene has no project behind it).
std::optional<ProjectRecord> restoreProjectRecord(const KeyValueStore& storage);
// Failures are ignored, as the autosave's are.
void storeProjectRecord(KeyValueStore& storage, const std::string& path, const Scene& saved);
void forgetProjectRecord(KeyValueStore& storage);

// An AutosaveTimer on a single-shot QTimer.
class QtAutosaveTimer final : public AutosaveTimer {
public:
    QtAutosaveTimer();
    void start(std::int64_t delayMs, std::function<void()> callback) override;
    void cancel() override;

private:
    QTimer timer_;
    std::function<void()> callback_;
};

// Writes the store's scene to the autosave entry after every new scene
// record, the first one (at construction) included. A write that fails is
// ignored: the next change tries again.
class AutosaveBinding {
public:
    AutosaveBinding(SceneStore& store, KeyValueStore& storage);
    ~AutosaveBinding();
    AutosaveBinding(const AutosaveBinding&) = delete;
    AutosaveBinding& operator=(const AutosaveBinding&) = delete;

    bool hasPendingWrite() const { return scheduler_.hasPendingWrite(); }

private:
    SceneStore& store_;
    QElapsedTimer clock_;
    QtAutosaveTimer timer_;
    AutosaveScheduler scheduler_;
    std::size_t subscription_ = 0;
};

} // namespace velmora
