#include "remote/series_coalescer.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Scene = std::shared_ptr<const int>;
Scene scene(int n) { return std::make_shared<const int>(n); }

// Drives the coalescer as the bridge does: `changes` false for a value
// equal to the current one.
struct Driver {
    SeriesCoalescer series;
    Scene current = scene(0);
    int made = 0;
    bool send(const std::string& control, std::int64_t ms, bool changes = true) {
        const bool joins = series.continues(control, ms, current);
        const Scene before = current;
        if (changes) {
            current = scene(made + 1);
            if (!joins) ++made;
        }
        series.noteApplied(control, ms, before, current);
        return joins;
    }
};

TEST(SeriesCoalescer, ValuesCloseTogetherAreOneStep) {
    Driver d;
    for (int i = 0; i < 120; ++i) d.send("opacity:a", i * 2000 / 120);
    EXPECT_EQ(d.made, 1);
}

TEST(SeriesCoalescer, AGapOrAnotherControlStartsAStep) {
    Driver d;
    d.send("opacity:a", 0);
    d.send("opacity:a", 500);  // just within
    d.send("opacity:a", 1001); // more than 500 after the last
    d.send("opacity:b", 1002);
    d.send("opacity:a", 1003);
    EXPECT_EQ(d.made, 4);
}

TEST(SeriesCoalescer, AnyOtherChangeOfTheSceneEndsTheSeries) {
    Driver d;
    d.send("opacity:a", 0);
    d.current = scene(100); // the person moved a corner, or undid
    EXPECT_FALSE(d.send("opacity:a", 10));
    EXPECT_EQ(d.made, 2);
}

TEST(SeriesCoalescer, AValueThatChangedNothingOpensNoSeries) {
    Driver d;
    d.send("opacity:a", 0, false);
    // The next change must make its own step, not fold into an older one.
    EXPECT_FALSE(d.send("opacity:a", 10));
    // Repeated values inside a series keep it going.
    d.send("opacity:a", 300, false);
    EXPECT_TRUE(d.send("opacity:a", 700));
    EXPECT_EQ(d.made, 1);
}

TEST(SeriesCoalescer, AClockGoingBackEndsTheSeries) {
    Driver d;
    d.send("opacity:a", 1000);
    EXPECT_FALSE(d.send("opacity:a", 900));
}

} // namespace
} // namespace velmora
