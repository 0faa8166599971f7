#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "timeline/DemoScript.h"

using namespace quorvane;

namespace {

std::vector<int> created;

class NullEffect final : public Effect {
  public:
    void render(const EffectState&) override {}
};

class CountingFactory final : public EffectFactory {
  public:
    explicit CountingFactory(int t) : type(t) {}
    std::int32_t typeId() const override { return type; }
    Effect* create(std::intptr_t) override {
        created.push_back(type);
        return new NullEffect;
    }
    void loadShared() override {}
    void freeShared() override {}
    int type;
};

// Every moment at which the set of active rows can change, and a point inside each stretch.
std::vector<double> probeTimes() {
    std::set<double> edges{0.0, demoEndTime};
    for (const auto& r : demoScript) {
        edges.insert(r.start);
        edges.insert(r.end);
    }
    std::vector<double> times(edges.begin(), edges.end());
    const std::size_t n = times.size();
    for (std::size_t i = 0; i + 1 < n; ++i) times.push_back((times[i] + times[i + 1]) / 2);
    return times;
}

int activeAt(double t) {
    return static_cast<int>(
        std::count_if(std::begin(demoScript), std::end(demoScript),
                      [t](const TimelineEntry& r) { return r.start <= t && t < r.end; }));
}

}  // namespace

TEST(DemoScript, InstancesAreCreatedInScriptOrder) {
    std::vector<CountingFactory> factories;
    for (int t = 0; t <= 8; ++t) factories.emplace_back(t);
    Sequencer sequencer;
    for (auto& f : factories) sequencer.registerFactory(&f);
    created.clear();
    std::vector<std::pair<int, int>> firstRows;
    std::set<std::pair<int, int>> seen;
    for (const auto& r : demoScript) {
        if (seen.insert({r.type, r.instance}).second) firstRows.emplace_back(r.type, r.instance);
    }
    sequencer.build(demoScriptRowCount, demoScript);
    const std::vector<std::pair<int, int>> expected{{2, 0}, {1, 0}, {1, 1}, {0, 0}, {5, 0}, {1, 2},
                                                    {3, 0}, {7, 0}, {6, 0}, {6, 1}, {6, 3}, {6, 2},
                                                    {6, 4}, {3, 1}, {1, 3}, {8, 0}};
    EXPECT_EQ(firstRows, expected);
    ASSERT_EQ(created.size(), 16u);
    for (std::size_t i = 0; i < created.size(); ++i) EXPECT_EQ(created[i], expected[i].first);
    sequencer.teardown();
}

TEST(DemoScript, HasSixtyTwoRowsWithFileArgumentsForMeshesAndPicture) {
    EXPECT_EQ(demoScriptRowCount, 62);
    EXPECT_STREQ(argumentFileName(demoScript[6].argument), "data/dom.jpg");
    for (int i = 10; i <= 19; ++i)
        EXPECT_STREQ(argumentFileName(demoScript[i].argument), "data/rcube23.rad");
    for (int i = 32; i <= 41; ++i)
        EXPECT_STREQ(argumentFileName(demoScript[i].argument), "data/rcube20.rad");
    EXPECT_EQ(demoScript[61].layer, -5);
    EXPECT_EQ(demoScript[8].settings, 0x21E20604u);
    EXPECT_DOUBLE_EQ(demoScript[58].start, 125.75);
}

TEST(DemoScript, NeverMoreThanThreeRowsAtOnce) {
    int most = 0;
    for (double t : probeTimes()) most = std::max(most, activeAt(t));
    EXPECT_EQ(most, 3);
    EXPECT_EQ(activeAt(22.0), 3);
}

TEST(DemoScript, BlackStretchesHaveNoActiveRow) {
    for (auto [from, to] : {std::pair{35.5, 36.0}, {125.66, 125.75}, {140.0, 141.7}}) {
        for (int k = 0; k < 20; ++k) {
            const double t = from + (to - from) * k / 20.0;
            EXPECT_EQ(activeAt(t), 0) << "at " << t;
        }
        EXPECT_GT(activeAt(from - 0.01), 0) << "before " << from;
    }
}

TEST(DemoScript, DrawingOrderAtTwentyTwoSecondsFollowsLayers) {
    std::vector<CountingFactory> factories;
    for (int t = 0; t <= 8; ++t) factories.emplace_back(t);
    Sequencer sequencer;
    for (auto& f : factories) sequencer.registerFactory(&f);
    sequencer.build(demoScriptRowCount, demoScript);
    sequencer.update(22.0);
    EXPECT_EQ(sequencer.getActiveRows(), (std::vector<std::int32_t>{8, 7, 5}));
    // The credits (layer -5) come after the final fade and the surfaces.
    sequencer.update(135.0);
    EXPECT_EQ(sequencer.getActiveRows(), (std::vector<std::int32_t>{59, 60, 61}));
    // Rows 17 and 18 meet at 55.8 s: only the later one is active.
    sequencer.update(55.8);
    EXPECT_EQ(sequencer.getActiveRows(), (std::vector<std::int32_t>{18}));
    sequencer.teardown();
}
