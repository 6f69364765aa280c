#pragma once
// A clock the test moves by hand, shared with a player's threads.

#include <atomic>
#include <functional>
#include <memory>

namespace velmora::testmedia {

struct ManualClock {
    std::shared_ptr<std::atomic<double>> now = std::make_shared<std::atomic<double>>(100.0);
    std::function<double()> fn() const {
        return [t = now] { return t->load(); };
    }
    void set(double t) { now->store(t); }
};

} // namespace velmora::testmedia
