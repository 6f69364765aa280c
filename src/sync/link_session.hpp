#pragma once

// This program's membership of an Ableton Link session: off until switched
// on; while on, tempo and beat phase (quantum 4) are shared with every peer
// on the network.
//
// Threading: every member may be called from any thread (Link's own
// application-thread calls, which take no lock the audio path waits on).
// Link runs its network on a thread of its own; nothing here calls back.

#include <chrono>
#include <memory>
#include <optional>

namespace velmora {

inline constexpr double kLinkQuantum = 4.0;

class LinkSession {
public:
    explicit LinkSession(double tempo = 120.0);
    ~LinkSession();
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    void setEnabled(bool on);
    bool enabled() const;
    std::size_t peers() const;
    double tempo() const;
    // Link's clock (microseconds, the same steady clock in every process).
    std::chrono::microseconds now() const;
    // The session's beat at `at` (quantum 4: beat 0, 4, 8... is the bar's
    // start on every peer).
    double beatAt(std::chrono::microseconds at) const;
    // The beat that drives this program: only while on and joined to at
    // least one peer; otherwise nothing, and the soundtrack's beat holds.
    std::optional<double> drivingBeat() const;
    // Proposes a tempo to the session (kept in 20..999 as Link keeps it).
    void proposeTempo(double bpm);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace velmora
