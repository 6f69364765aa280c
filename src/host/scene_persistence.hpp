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

namespace velmora {

// The autosaved scene, or the demonstration scene when there is none or it
// cannot be read.
Scene restoreAutosavedScene(const KeyValueStore& storage);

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
