/*
 * Remembers the last applied change, so that quick repeats on one control count as one series.
 */
#include "remote/series_coalescer.hpp"

namespace velmora {

bool SeriesCoalescer::continues(const std::string& control, std::int64_t nowMs, const std::shared_ptr<const void>& scene) const {
    // The scene must still be the one the series left, so a change made elsewhere ends it.
    return series_ && series_->control == control && nowMs >= series_->lastMs && nowMs - series_->lastMs <= kSeriesGapMs &&
           series_->scene == scene;
}

void SeriesCoalescer::noteApplied(const std::string& control, std::int64_t nowMs, const std::shared_ptr<const void>& before,
                                  const std::shared_ptr<const void>& after) {
    if (continues(control, nowMs, before)) {
        series_->lastMs = nowMs;
        series_->scene = after;
        return;
    }
    // A change without effect starts no series, though it can prolong a running one.
    if (after == before) {
        series_.reset();
        return;
    }
    series_ = Series{control, nowMs, after};
}

} // namespace velmora
