/*
 * Wraps an Ableton Link instance, reading tempo and beat from a freshly captured session state on
 * each call.
 */
#include "sync/link_session.hpp"

#include <ableton/Link.hpp>

#include <algorithm>

namespace velmora {

// Defined here so that the Link header is needed only by this source file.
struct LinkSession::Impl {
    explicit Impl(double tempo) : link(tempo) {}
    ableton::Link link;
};

LinkSession::LinkSession(double tempo) : impl_(std::make_unique<Impl>(tempo)) {}

LinkSession::~LinkSession()
{
    impl_->link.enable(false);
}

void LinkSession::setEnabled(bool on) { impl_->link.enable(on); }

bool LinkSession::enabled() const { return impl_->link.isEnabled(); }

std::size_t LinkSession::peers() const { return impl_->link.numPeers(); }

double LinkSession::tempo() const { return impl_->link.captureAppSessionState().tempo(); }

std::chrono::microseconds LinkSession::now() const { return impl_->link.clock().micros(); }

double LinkSession::beatAt(std::chrono::microseconds at) const
{
    return impl_->link.captureAppSessionState().beatAtTime(at, kLinkQuantum);
}

std::optional<double> LinkSession::drivingBeat() const
{
    // Without peers there is no shared beat to follow, even when Link is on.
    if (!enabled() || peers() == 0) return std::nullopt;
    return beatAt(now());
}

void LinkSession::proposeTempo(double bpm)
{
    auto state = impl_->link.captureAppSessionState();
    state.setTempo(std::clamp(bpm, 20.0, 999.0), now());
    // The captured state is a local snapshot; the clamped tempo reaches the session only through
    // this commit.
    impl_->link.commitAppSessionState(state);
}

} // namespace velmora
