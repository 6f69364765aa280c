/*
 * Runs the autosave scheduler on a hand-driven clock and checks when the writer is called and with
 * which scene. sceneChanged either writes at once or leaves the newest scene waiting on the timer,
 * so that writes stay at least 1000 ms apart. FakeTime is both the clock and the timer, and in
 * most tests advanceTo is what fires the waiting write.
 */
#include "scene/autosave_scheduler.hpp"
#include "scene_fixtures.hpp"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Manual clock and timer: time moves only when the test says so.
struct FakeTime final : AutosaveTimer {
    std::int64_t now = 10'000;
    std::optional<std::int64_t> due;
    std::function<void()> callback;

    void start(std::int64_t delayMs, std::function<void()> cb) override {
        due = now + delayMs;
        callback = std::move(cb);
    }
    void cancel() override {
        due.reset();
        callback = nullptr;
    }
    // Fires a timer at its own due time, not at t: advanceTo(20'000) with a write due at 11'000
    // records 11'000. The loop goes on if the callback starts a new timer that also falls due by
    // t.
    void advanceTo(std::int64_t t) {
        while (due && *due <= t) {
            now = *due;
            // callback and due are cleared before the call, so a timer started from inside cb
            // survives; clearing them afterwards would wipe it.
            auto cb = std::move(callback);
            due.reset();
            cb();
        }
        now = t;
    }
};

struct Write {
    std::int64_t at;
    std::string name;
};

struct AutosaveFixture : ::testing::Test {
    FakeTime time;
    std::vector<Write> writes;
    // Declared last because its callbacks use time and writes: it is built after them and
    // destroyed before them.
    AutosaveScheduler scheduler{[this] { return time.now; }, time,
                                [this](const Scene& s) { writes.push_back({time.now, s.surfaces[0]->name}); }};

    ScenePtr named(const std::string& name) {
        Scene scene = lettersScene(1);
        Surface s = *scene.surfaces[0];
        s.name = name;
        scene.surfaces[0] = std::make_shared<const Surface>(s);
        return std::make_shared<const Scene>(scene);
    }
};

} // namespace

TEST_F(AutosaveFixture, FirstChangeIsWrittenAtOnce) {
    scheduler.sceneChanged(named("start"));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].at, 10'000);
}

// The second is counted from the write at 10'000, not from the last change at 10'500, and only the
// newest of the ten scenes is written.
TEST_F(AutosaveFixture, BurstAfterAWriteGivesOneWriteOneSecondLater) {
    scheduler.sceneChanged(named("start"));
    for (int i = 1; i <= 10; ++i) {
        time.advanceTo(10'000 + 50 * i); // ten changes within half a second
        scheduler.sceneChanged(named("change " + std::to_string(i)));
    }
    EXPECT_EQ(writes.size(), 1u);
    time.advanceTo(10'999);
    EXPECT_EQ(writes.size(), 1u);
    time.advanceTo(11'000);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].at, 11'000);
    EXPECT_EQ(writes[1].name, "change 10");
    time.advanceTo(20'000);
    EXPECT_EQ(writes.size(), 2u);
}

TEST_F(AutosaveFixture, ChangeAfterAQuietSecondIsWrittenAtOnce) {
    scheduler.sceneChanged(named("a"));
    time.advanceTo(11'000);
    // Exactly 1000 ms after a write already counts as quiet, while the change at 11'400 has to
    // wait for 12'000.
    scheduler.sceneChanged(named("b"));
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].at, 11'000);
    time.advanceTo(11'400);
    scheduler.sceneChanged(named("c"));
    EXPECT_EQ(writes.size(), 2u);
    time.advanceTo(12'000);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[2].name, "c");
}

TEST_F(AutosaveFixture, WritesAreAtLeastASecondApart) {
    for (int i = 0; i < 500; ++i) {
        time.advanceTo(10'000 + i * 37);
        scheduler.sceneChanged(named(std::to_string(i)));
    }
    // The last change comes at 10'000 + 499 * 37 = 28'463; going on to 40'000 lets its waiting
    // write fire.
    time.advanceTo(40'000);
    for (std::size_t i = 1; i < writes.size(); ++i) EXPECT_GE(writes[i].at - writes[i - 1].at, 1000);
    EXPECT_EQ(writes.back().name, "499");
}

TEST(Autosave, FailingWriterIsIgnored) {
    FakeTime time;
    int attempts = 0;
    AutosaveScheduler scheduler([&] { return time.now; }, time, [&](const Scene&) {
        ++attempts;
        throw std::runtime_error("disque plein");
    });
    auto scene = std::make_shared<const Scene>(lettersScene(1));
    scheduler.sceneChanged(scene);
    time.advanceTo(time.now + 200);
    scheduler.sceneChanged(scene);
    time.advanceTo(time.now + 2000);
    // One attempt per change: the exception reaches neither sceneChanged's caller nor the timer's,
    // and a failed write is not repeated.
    EXPECT_EQ(attempts, 2);
}

TEST(Autosave, PendingWriteDroppedWithTheScheduler) {
    FakeTime time;
    int writes = 0;
    {
        AutosaveScheduler scheduler([&] { return time.now; }, time, [&](const Scene&) { ++writes; });
        auto scene = std::make_shared<const Scene>(lettersScene(1));
        scheduler.sceneChanged(scene);
        scheduler.sceneChanged(scene);
        EXPECT_TRUE(scheduler.hasPendingWrite());
    }
    // An empty due shows that the timer was cancelled; a callback left there would run into a
    // destroyed scheduler.
    EXPECT_FALSE(time.due);
    EXPECT_EQ(writes, 1);
}

TEST(Autosave, FlushWritesThePendingSceneNow) {
    FakeTime time;
    std::vector<std::string> written;
    AutosaveScheduler scheduler([&] { return time.now; }, time,
                                [&](const Scene& s) { written.push_back(s.surfaces[0]->name); });
    Scene first = lettersScene(1);
    scheduler.sceneChanged(std::make_shared<const Scene>(first));
    Scene second = first;
    Surface renamed = *second.surfaces[0];
    renamed.name = "dernier";
    second.surfaces[0] = std::make_shared<const Surface>(renamed);
    time.advanceTo(time.now + 100);
    scheduler.sceneChanged(std::make_shared<const Scene>(second));
    // Only 100 ms have passed since the first write: flush does not wait for the full second.
    scheduler.flush();
    EXPECT_EQ(written, (std::vector<std::string>{"Surface 1", "dernier"}));
    EXPECT_FALSE(time.due);
    scheduler.flush(); // nothing pending: nothing written
    EXPECT_EQ(written.size(), 2u);
}
