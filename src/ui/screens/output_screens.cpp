/*
 * Keeps a window on the screen the user chose while screens come and go. The choice (chosen_) and
 * the place where the window was last put (placedOn_) are separate: losing a screen changes only
 * the second, which is how the window can return later. The provider's screensChanged refreshes
 * list_, then follow decides on a move, then changed tells the views.
 */
#include "ui/screens/output_screens.hpp"

#include "host/key_value_store.hpp"
#include "ui/main_window.hpp"

#include <nlohmann/json.hpp>

namespace velmora {

namespace {

// Parsing is told not to throw, and a damaged text yields a value that is not an object; it
// therefore reads as no choice, like a missing entry.
QString readChoice(const KeyValueStore& storage) {
    const auto stored = storage.read(kOutputScreenKey);
    if (!stored) return {};
    const nlohmann::json j = nlohmann::json::parse(*stored, nullptr, false);
    if (!j.is_object()) return {};
    const auto it = j.find("name");
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

OutputScreens::OutputScreens(KeyValueStore& storage, ScreenProvider& screens, QObject* parent)
    : QObject(parent), storage_(storage), screens_(screens), list_(screens.screens()), chosen_(readChoice(storage)) {
    connect(&screens_, &ScreenProvider::screensChanged, this, [this] {
        // The list must be renewed before follow runs, as isPlugged looks only there.
        list_ = screens_.screens();
        follow();
        emit changed();
    });
}

void OutputScreens::attach(MainWindow& window) {
    window_ = &window;
    placedOn_.clear();
    shownError_.clear();
    list_ = screens_.screens();
    if (!chosen_.isEmpty() && isPlugged(chosen_)) {
        moveTo(chosen_);
    } else if (!chosen_.isEmpty()) {
        placedOn_ = screens_.screenOf(window);
        shownError_ = QStringLiteral("Écran de sortie « %1 » introuvable : la sortie reste sur « %2 ».").arg(chosen_, placedOn_);
        window.showError(shownError_);
    }
    emit changed();
}

void OutputScreens::detach() { window_ = nullptr; }

// The remembered place comes before the real one, so after an unplugging follow still learns which
// screen was lost.
QString OutputScreens::current() const {
    if (!placedOn_.isEmpty()) return placedOn_;
    return window_ ? screens_.screenOf(*window_) : QString();
}

// A name outside the list is ignored. With no window attached the choice is still stored, and
// attach applies it later.
void OutputScreens::choose(const QString& name) {
    if (!isPlugged(name)) return;
    chosen_ = name;
    storage_.write(kOutputScreenKey, nlohmann::json{{"name", name.toStdString()}}.dump());
    moveTo(name);
    emit changed();
}

QString OutputScreens::entryText(const ScreenInfo& s) {
    return QStringLiteral("%1 · %2 × %3").arg(s.name).arg(s.pixels.width()).arg(s.pixels.height());
}

bool OutputScreens::isPlugged(const QString& name) const {
    for (const ScreenInfo& s : list_) {
        if (s.name == name) return true;
    }
    return false;
}

void OutputScreens::moveTo(const QString& name) {
    placedOn_ = name;
    if (window_) screens_.moveWindow(*window_, name);
}

// With HDMI-1 chosen and unplugged, placedOn_ is no longer in the list, so the window goes to the
// first screen and the message is shown. When HDMI-1 returns, placedOn_ differs from chosen_ and
// the window moves back. The error line is cleared only if it still holds this object's own
// message.
void OutputScreens::follow() {
    if (!window_ || list_.empty()) return;
    if (!chosen_.isEmpty() && isPlugged(chosen_)) {
        if (placedOn_ == chosen_) return;
        moveTo(chosen_);
        // Back where it belongs: the message about its absence is over.
        if (!shownError_.isEmpty() && window_->errorMessage() == shownError_) window_->clearError();
        shownError_.clear();
        return;
    }
    // The screen the window was put on went away: the main remaining one.
    const QString where = current();
    // The choice may be absent, but the window's present screen is still there: no move and no new
    // message.
    if (!where.isEmpty() && isPlugged(where)) return;
    const QString lost = where.isEmpty() ? chosen_ : where;
    moveTo(list_.front().name);
    shownError_ = QStringLiteral("Écran de sortie « %1 » débranché : la sortie passe sur « %2 ».").arg(lost, list_.front().name);
    window_->showError(shownError_);
}

} // namespace velmora
