#include "timeline/Sequencer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quorvane;

// Counts every allocation of the process, to show that a warm frame allocates nothing.
// These replacements pair malloc with free themselves; GCC cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<long> allocations{0};
void* operator new(std::size_t n) {
    ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Out of line, so the compiler does not pair an inlined new with free().
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

struct Call {
    std::string what;
    int id;
    EffectState state;
};

std::vector<Call> calls;

class RecordingEffect final : public Effect {
  public:
    explicit RecordingEffect(int id_) : id(id_) { calls.push_back({"create", id, {}}); }
    ~RecordingEffect() override { calls.push_back({"destroy", id, {}}); }
    void render(const EffectState& s) override { calls.push_back({"render", id, s}); }
    int id;
};

class RecordingFactory final : public EffectFactory {
  public:
    explicit RecordingFactory(int type_, bool failCreate = false) : type(type_), fail(failCreate) {}
    ~RecordingFactory() override { calls.push_back({"factory", type, {}}); }
    std::int32_t typeId() const override { return type; }
    std::unique_ptr<Effect> create(std::intptr_t argument) override {
        if (fail) return nullptr;
        return std::make_unique<RecordingEffect>(static_cast<int>(argument));
    }
    int type;
    bool fail;
};

class RecordingResources final : public SharedResources {
  public:
    ~RecordingResources() override { calls.push_back({"shared", 0, {}}); }
};

std::vector<std::string> names(const std::string& what) {
    std::vector<std::string> r;
    for (const auto& c : calls) {
        if (c.what == what) r.push_back(std::to_string(c.id));
    }
    return r;
}

class SequencerTest : public ::testing::Test {
  protected:
    void SetUp() override { calls.clear(); }
    void buildWith(const std::vector<TimelineEntry>& rows) {
        script = rows;
        for (int type : {0, 1, 2})
            sequencer.registerFactory(std::make_unique<RecordingFactory>(type));
        sequencer.build(static_cast<std::int32_t>(script.size()), script.data());
    }
    std::vector<int> renderedIds(double t) {
        calls.clear();
        sequencer.update(t);
        std::vector<int> ids;
        for (const auto& c : calls) ids.push_back(c.id);
        return ids;
    }
    std::vector<TimelineEntry> script;
    Sequencer sequencer;
};

}  // namespace

TEST_F(SequencerTest, RowIsActiveFromStartUntilBeforeEnd) {
    // type, instance, argument (effect id), settings, start, end, from, to, layer
    buildWith({{0, 0, 10, 0, 1.0, 2.0, 0, 1, 0},
               {0, 1, 11, 0, 2.0, 3.0, 0, 1, 0},
               {0, 2, 12, 0, 2.5, 2.5, 0, 1, 0}});
    EXPECT_EQ(renderedIds(0.999), std::vector<int>{});
    EXPECT_EQ(renderedIds(1.0), std::vector<int>{10});
    // Where one row ends and another starts, only the later row is active.
    EXPECT_EQ(renderedIds(2.0), std::vector<int>{11});
    // A row with end == start is never active.
    EXPECT_EQ(renderedIds(2.5), std::vector<int>{11});
    EXPECT_EQ(renderedIds(3.0), std::vector<int>{});
}

TEST_F(SequencerTest, HigherLayersDrawFirstAndTiesKeepRowOrder) {
    buildWith({{0, 0, 1, 0, 0, 10, 0, 1, -1},
               {0, 1, 2, 0, 0, 10, 0, 1, 0},
               {0, 2, 3, 0, 0, 10, 0, 1, -5},
               {0, 3, 4, 0, 0, 10, 0, 1, 10},
               {0, 4, 5, 0, 0, 10, 0, 1, 0}});
    EXPECT_EQ(renderedIds(5.0), (std::vector<int>{4, 2, 5, 1, 3}));
    EXPECT_EQ(sequencer.getActiveRows(), (std::vector<std::int32_t>{3, 1, 4, 0, 2}));
}

TEST_F(SequencerTest, StateIsRefreshedBeforeEachRender) {
    buildWith({{0, 0, 1, 0xABCDu, 2.0, 4.0, 10.0, 20.0, 0}});
    const RowState& rs = sequencer.rowState(0);
    EXPECT_EQ(rs.state.value, 10.0);
    EXPECT_EQ(rs.state.time, 2.0);
    renderedIds(2.5);
    const EffectState first = calls.at(0).state;
    EXPECT_EQ(first.previousValue, 10.0);
    EXPECT_EQ(first.previousTime, 2.0);
    EXPECT_EQ(first.frameCount, 0);
    EXPECT_DOUBLE_EQ(first.value, 12.5);
    EXPECT_EQ(first.time, 2.5);
    EXPECT_EQ(first.settings, 0xABCDu);
    EXPECT_EQ(first.entry, &script[0]);
    renderedIds(3.0);
    const EffectState second = calls.at(0).state;
    EXPECT_DOUBLE_EQ(second.previousValue, 12.5);
    EXPECT_EQ(second.previousTime, 2.5);
    EXPECT_EQ(second.frameCount, 1);
    EXPECT_DOUBLE_EQ(second.value, 15.0);
    EXPECT_EQ(rs.state.frameCount, 2);
}

TEST_F(SequencerTest, RowsOfOneInstanceShareTheEffectButNotTheState) {
    buildWith({{1, 0, 7, 0, 0, 10, 0, 1, 0},
               {1, 0, 99, 0, 0, 10, 5, 6, 0},
               {1, 1, 8, 0, 0, 10, 0, 1, 0}});
    // The second row's argument is never used: only effects 7 and 8 exist.
    EXPECT_EQ(names("create"), (std::vector<std::string>{"7", "8"}));
    EXPECT_EQ(sequencer.rowState(0).effect, sequencer.rowState(1).effect);
    EXPECT_NE(sequencer.rowState(0).effect, sequencer.rowState(2).effect);
    renderedIds(5.0);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].id, 7);
    EXPECT_EQ(calls[1].id, 7);
    EXPECT_DOUBLE_EQ(calls[0].state.value, 0.5);
    EXPECT_DOUBLE_EQ(calls[1].state.value, 5.5);
}

TEST_F(SequencerTest, TeardownDestroysInstancesThenFactoriesThenSharedResources) {
    sequencer.adoptShared(std::make_unique<RecordingResources>());
    buildWith({{2, 0, 1, 0, 0, 1, 0, 1, 0},
               {0, 0, 2, 0, 0, 1, 0, 1, 0},
               {2, 0, 3, 0, 0, 1, 0, 1, 0},
               {2, 1, 4, 0, 0, 1, 0, 1, 0}});
    EXPECT_EQ(names("create"), (std::vector<std::string>{"1", "2", "4"}));
    calls.clear();
    sequencer.teardown();
    std::vector<std::string> order;
    for (const auto& c : calls) order.push_back(c.what + std::to_string(c.id));
    // Instances once each in the order of their first row, then every factory (type 1 too),
    // then what the instances shared.
    EXPECT_EQ(order, (std::vector<std::string>{"destroy1", "destroy2", "destroy4", "factory0",
                                               "factory1", "factory2", "shared0"}));
    EXPECT_EQ(sequencer.getRowCount(), 0);
    EXPECT_EQ(sequencer.sharedResources(), nullptr);
    calls.clear();
    sequencer.teardown();
    EXPECT_TRUE(calls.empty());
}

TEST_F(SequencerTest, UnknownTypeFailsNamingTheRow) {
    script = {{0, 0, 1, 0, 0, 1, 0, 1, 0}, {5, 0, 2, 0, 0, 1, 0, 1, 0}};
    sequencer.registerFactory(std::make_unique<RecordingFactory>(0));
    try {
        sequencer.build(2, script.data());
        FAIL() << "build accepted a row without factory";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("row 1"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("type 5"), std::string::npos) << e.what();
    }
}

TEST_F(SequencerTest, ConstructorExceptionPassesOutOfBuildAndBuiltInstancesAreFreed) {
    class ThrowingFactory final : public EffectFactory {
      public:
        std::int32_t typeId() const override { return 1; }
        std::unique_ptr<Effect> create(std::intptr_t) override {
            throw std::runtime_error("no such effect");
        }
    };
    script = {{0, 0, 1, 0, 0, 1, 0, 1, 0}, {1, 0, 2, 0, 0, 1, 0, 1, 0}};
    sequencer.registerFactory(std::make_unique<RecordingFactory>(0));
    sequencer.registerFactory(std::make_unique<ThrowingFactory>());
    EXPECT_THROW(sequencer.build(2, script.data()), std::runtime_error);
    sequencer.teardown();
    EXPECT_EQ(names("destroy"), std::vector<std::string>{"1"});
}

TEST_F(SequencerTest, RowWithoutEffectIsSkipped) {
    script = {{1, 0, 1, 0, 0, 10, 0, 1, 0}, {0, 0, 2, 0, 0, 10, 0, 1, 0}};
    sequencer.registerFactory(std::make_unique<RecordingFactory>(1, true));
    sequencer.registerFactory(std::make_unique<RecordingFactory>(0));
    sequencer.build(2, script.data());
    EXPECT_EQ(sequencer.rowState(0).effect, nullptr);
    EXPECT_EQ(renderedIds(1.0), std::vector<int>{2});
    calls.clear();
    sequencer.teardown();
    EXPECT_EQ(names("destroy"), std::vector<std::string>{"2"});
}

TEST_F(SequencerTest, NothingActiveRendersNothing) {
    buildWith({{0, 0, 1, 0, 5, 6, 0, 1, 0}});
    EXPECT_TRUE(renderedIds(1.0).empty());
    EXPECT_TRUE(sequencer.getActiveRows().empty());
}

TEST_F(SequencerTest, WarmFramesAllocateNothing) {
    std::vector<TimelineEntry> rows;
    for (int i = 0; i < 40; ++i) rows.push_back({0, i, i, 0, 0.0, 100.0, 0, 1, i % 3});
    buildWith(rows);
    calls.reserve(1000);
    for (double t = 0.0; t < 1.0; t += 0.1) sequencer.update(t);
    calls.clear();
    const long before = allocations.load();
    for (double t = 1.0; t < 2.0; t += 0.1) sequencer.update(t);
    EXPECT_EQ(allocations.load(), before);
}
