/*
 * Restores the scene and its project record from storage at start, and keeps the autosave entry
 * current while the program runs. AutosaveBinding passes scene changes from the store to the
 * scheduler, which waits on QtAutosaveTimer and writes through the storage callback. The store and
 * the storage must both outlive the binding, since its destructor still uses them.
 */
#include "host/scene_persistence.hpp"

#include "scene/scene_factories.hpp"
#include "scene/scene_file.hpp"

#include <nlohmann/json.hpp>

namespace velmora {

Scene restoreAutosavedScene(const KeyValueStore& storage) {
    const auto text = storage.read(kAutosaveKey);
    if (text && !text->empty()) {
        if (auto scene = readSceneText(*text)) return std::move(*scene);
    }
    return demoScene();
}

std::optional<ProjectRecord> restoreProjectRecord(const KeyValueStore& storage) {
    const auto autosaved = storage.read(kAutosaveKey);
    if (!autosaved || autosaved->empty() || !readSceneText(*autosaved)) return std::nullopt;
    const auto text = storage.read(kProjectKey);
    if (!text) return std::nullopt;
    // With exceptions off, malformed text gives a discarded value, which fails the is_object()
    // test below.
    const auto record = nlohmann::json::parse(*text, nullptr, false);
    if (!record.is_object() || !record.contains("path") || !record["path"].is_string() || !record.contains("saved") ||
        !record["saved"].is_string()) {
        return std::nullopt;
    }
    auto saved = readSceneText(record["saved"].get<std::string>());
    if (!saved) return std::nullopt;
    return ProjectRecord{record["path"].get<std::string>(), std::move(*saved)};
}

void storeProjectRecord(KeyValueStore& storage, const std::string& path, const Scene& saved) {
    const nlohmann::json record = {{"path", path}, {"saved", sceneToText(saved, false)}};
    storage.write(kProjectKey, record.dump());
}

void forgetProjectRecord(KeyValueStore& storage) { storage.remove(kProjectKey); }

QtAutosaveTimer::QtAutosaveTimer() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // The callback is moved out before it runs, so it can call start() again without its new
        // callback being cleared afterwards.
        auto callback = std::move(callback_);
        callback_ = nullptr;
        if (callback) callback();
    });
}

void QtAutosaveTimer::start(std::int64_t delayMs, std::function<void()> callback) {
    callback_ = std::move(callback);
    timer_.start(static_cast<int>(delayMs));
}

void QtAutosaveTimer::cancel() {
    timer_.stop();
    callback_ = nullptr;
}

AutosaveBinding::AutosaveBinding(SceneStore& store, KeyValueStore& storage)
    : store_(store),
      scheduler_([this] { return clock_.elapsed(); }, timer_,
                 [&storage](const Scene& scene) { storage.write(kAutosaveKey, sceneToText(scene, false)); }) {
    // The clock must run before the scheduler gets its first scene, because elapsed() means
    // nothing on a timer that was not started.
    clock_.start();
    scheduler_.sceneChanged(store.scene());
    subscription_ = store.subscribe([this](const AppState& before, const AppState& after) {
        // Changes to the rest of AppState cause no autosave.
        if (before.scene != after.scene) scheduler_.sceneChanged(after.scene);
    });
}

AutosaveBinding::~AutosaveBinding() {
    // The subscription captures this, so it has to go before the members do.
    store_.unsubscribe(subscription_);
    // The last changes before closing are kept too.
    scheduler_.flush();
}

} // namespace velmora
