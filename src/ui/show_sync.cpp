/*
 * Joins a Link session and an LTC timecode input to one window's playback. The constructor reads
 * the settings and apply() turns them into running or stopped timers and input; changeSettings()
 * goes through the same path. Each decoded frame enters the chase through frameRead(), and the
 * step timer asks the chase for a position, which moves the videos, sets the global play flag and
 * goes out as positionChased. The window and the store come and go with attach() and detach(), so
 * the steps must also work without them.
 */
#include "ui/show_sync.hpp"

#include "host/key_value_store.hpp"
#include "scene/scene_store.hpp"
#include "sync/io/ltc_input.hpp"
#include "ui/audio_director.hpp"
#include "ui/main_window.hpp"
#include "ui/output_view.hpp"

#include <chrono>

namespace velmora {

namespace {

constexpr int kStepMs = 4;
constexpr int kWatchMs = 250;

} // namespace

ShowSync::ShowSync(KeyValueStore& storage, QObject* parent)
    : QObject(parent), storage_(storage), ltc_(std::make_unique<LtcInput>())
{
    if (const auto stored = storage_.read(kSyncSettingsKey)) settings_ = readSyncSettings(*stored);
    ticker_.setTimerType(Qt::PreciseTimer);
    ticker_.setInterval(kStepMs);
    connect(&ticker_, &QTimer::timeout, this, &ShowSync::step);
    watcher_.setInterval(kWatchMs);
    // Compares with the values last announced and stays quiet when none has changed, so an idle
    // session does not refresh the rows four times a second.
    connect(&watcher_, &QTimer::timeout, this, [this] {
        const std::size_t peers = link_.peers();
        const double tempo = link_.tempo();
        const bool propose = canProposeTempo();
        if (peers == peers_ && tempo == tempo_ && propose == canPropose_) return;
        peers_ = peers;
        tempo_ = tempo;
        canPropose_ = propose;
        emit statusChanged();
    });
    // Connected before apply(), which may already start the input, so nothing it reports from then
    // on is missed.
    connect(ltc_.get(), &LtcInput::frameRead, this, &ShowSync::frameRead);
    connect(ltc_.get(), &LtcInput::statusChanged, this, &ShowSync::statusChanged);
    apply();
}

ShowSync::~ShowSync()
{
    // The window's beat source captures this object, so it must be cleared before link_ is
    // destroyed.
    detach();
    ltc_->stop();
}

double ShowSync::now() const
{
    if (clock_) return clock_();
    using namespace std::chrono;
    // A steady clock is not set back when the system time changes, so the difference taken in
    // step() cannot turn negative.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void ShowSync::attach(SceneStore& store, MainWindow& window)
{
    store_ = &store;
    window_ = &window;
    // The source stays in place until detach(). Call detach() before attaching another window, as
    // only the current one's source gets cleared.
    window.audio().setBeatSource([this] { return link_.drivingBeat(); });
}

void ShowSync::detach()
{
    if (window_) window_->audio().setBeatSource({});
    window_ = nullptr;
    store_ = nullptr;
}

void ShowSync::changeSettings(const SyncSettings& settings)
{
    // Choosing the same settings again neither writes to the store nor restarts the input.
    if (settings == settings_) return;
    storage_.write(kSyncSettingsKey, writeSyncSettings(settings));
    settings_ = settings;
    apply();
}

void ShowSync::apply()
{
    link_.setEnabled(settings_.link);
    if (settings_.link) watcher_.start();
    else watcher_.stop();
    peers_ = link_.peers();
    tempo_ = link_.tempo();
    if (settings_.chase) {
        ltc_->start(settings_.ltcDevice ? std::optional<QString>(QString::fromStdString(*settings_.ltcDevice)) : std::nullopt);
        ticker_.start();
    } else {
        ltc_->stop();
        ticker_.stop();
        // Clears the last reading too, otherwise the read-out and chasedPosition() would go on
        // showing a timecode nobody follows.
        chase_.reset();
        state_ = {};
    }
    emit statusChanged();
}

bool ShowSync::canProposeTempo() const
{
    return settings_.link && window_ && window_->audio().playingSoundtrackTempo().has_value();
}

bool ShowSync::proposeTempo()
{
    if (!settings_.link || !window_) return false;
    const std::optional<double> tempo = window_->audio().playingSoundtrackTempo();
    if (!tempo) return false;
    link_.proposeTempo(*tempo);
    // Read back at once so that the watcher does not take this change for a new one and announce
    // it again.
    tempo_ = link_.tempo();
    emit statusChanged();
    return true;
}

void ShowSync::frameRead(const LtcReading& reading, double startedAt)
{
    const bool was = state_.timecode.has_value();
    // The offset in seconds depends on the frame's rate, so it is set before the frame goes in. An
    // offset that gives no value counts as zero.
    chase_.setOffset(offsetSeconds(settings_.ltcOffset, reading.rate).value_or(0.0));
    chase_.frameRead(reading.timecode, reading.rate, startedAt);
    state_.timecode = reading.timecode;
    state_.rate = reading.rate;
    if (!was) emit statusChanged();
}

void ShowSync::step()
{
    const double t = now();
    // The first step has no predecessor and gets 0; after that, steps at 10.000 and 10.004 give
    // 0.004 s.
    const double dt = lastStep_ < 0.0 ? 0.0 : t - lastStep_;
    lastStep_ = t;
    const LtcChase::State before = state_;
    state_ = chase_.step(t);
    // The previous state counts as well, so the step on which reading ends still passes through
    // here and can clear the play flag. On the next one both are false and the window is left
    // alone.
    if (state_.reading || before.reading) {
        if (window_ && state_.position) {
            const double fps = framesPerSecond(state_.rate.value_or(TimecodeRate::Fps25));
            if (state_.playing) window_->outputView().followPosition(*state_.position, state_.jumped, fps, dt);
            // Dispatched only on a difference; otherwise the store would receive the same action
            // at every 4 ms step.
            if (store_ && store_->state().isPlayingGlobal != state_.playing)
                store_->dispatch(action::SetPlayingGlobal{state_.playing});
        }
        if (state_.position) emit positionChased(*state_.position, state_.jumped);
    }
    const bool shown = before.reading != state_.reading || before.timecode != state_.timecode;
    if (shown) emit statusChanged();
}

QString ShowSync::timecodeText() const
{
    if (!state_.reading || !state_.timecode || !state_.rate) return QString::fromUtf8(kNoTimecodeText);
    return QString::fromStdString(formatTimecode(*state_.timecode, *state_.rate));
}

QString ShowSync::rateText() const
{
    if (!state_.reading || !state_.rate) return {};
    return QString::fromStdString(rateLabel(*state_.rate)) + QStringLiteral(" i/s");
}

std::vector<OscReplyValue> ShowSync::oscStatus() const
{
    // The entries below are told apart by their place, so their order must stay. A missing value
    // is sent as 0 or as text, never left out, which keeps the later ones in position.
    const bool reading = state_.reading && state_.timecode && state_.rate;
    return {
        {'i', settings_.link ? 1.0 : 0.0, {}},
        {'i', settings_.link ? static_cast<double>(link_.peers()) : 0.0, {}},
        {'f', link_.tempo(), {}},
        {'s', 0.0, timecodeText().toStdString()},
        {'s', 0.0, reading ? rateLabel(*state_.rate) : std::string()},
        {'i', settings_.chase ? 1.0 : 0.0, {}},
    };
}

const MicStatus& ShowSync::ltcInputStatus() const { return ltc_->status(); }

} // namespace velmora
