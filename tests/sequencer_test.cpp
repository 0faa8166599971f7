/*
 * Checks the sequencer by handing it effects that write down what it asks of them, then comparing
 * those records with tables worked out by hand or with a second run. The first group of tests
 * reads one global log of calls, cleared before each test, and covers activity, draw order, row
 * state, building, teardown and allocation. The second group uses an effect whose simulation
 * depends on the steps taken, their order and the shared random sequence, so a missed, repeated or
 * misplaced step changes what a frame shows. That random sequence belongs to the whole process, so
 * one simulated run has to finish playing before the next is constructed.
 */
#include "timeline/Sequencer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "math/Random.h"
#include "timeline/TimeGrid.h"

using namespace quorvane;

// ThreadSanitizer's runtime defines the allocation operators itself, and they cannot be
// replaced there.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUORVANE_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QUORVANE_TSAN 1
#endif

// Counts every allocation of the process, to show that a warm frame allocates nothing.
// These replacements pair malloc with free themselves; GCC cannot see that.
static std::atomic<long> allocations{0};
#if !defined(QUORVANE_TSAN)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// A request for zero bytes is raised to one, because malloc(0) may return null and that would be
// taken here for exhausted memory. The standard array form of new calls this one by default, so
// vector and string buffers as well as single objects are counted.
void* operator new(std::size_t n) {
    ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Out of line, so the compiler does not pair an inlined new with free().
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
// Compilers that pass the size on deallocation pick this overload. Both forms have to end in free,
// since the memory came from malloc.
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif

namespace {

// One entry of the log. For effects the id is the row argument they were created from, for
// factories it is their type, and for the shared resources it is 0.
struct Call {
    std::string what;
    int id;
    // Held by value, so it keeps what the effect saw even after the sequencer has moved its own
    // row state on. Events that carry no state leave it at its defaults.
    EffectState state;
};

// Outside the fixture because effects, factories and shared resources report here from their
// destructors too, when the sequencer that owns them lets them go.
std::vector<Call> calls;

// Logs its creation and destruction along with the calls between them, so a test can check
// lifetimes and order from the same list.
class RecordingEffect final : public Effect {
  public:
    explicit RecordingEffect(int id_) : id(id_) { calls.push_back({"create", id, {}}); }
    ~RecordingEffect() override { calls.push_back({"destroy", id, {}}); }
    void render(const EffectState& s) override { calls.push_back({"render", id, s}); }
    void workAhead(const EffectState& s) override { calls.push_back({"ahead", id, s}); }
    void dropWorkAhead() override { calls.push_back({"drop", id, {}}); }
    int id;
};

class RecordingFactory final : public EffectFactory {
  public:
    // With failCreate set, create returns null instead of an effect, which stands for a row that
    // has nothing to draw.
    explicit RecordingFactory(int type_, bool failCreate = false) : type(type_), fail(failCreate) {}
    ~RecordingFactory() override { calls.push_back({"factory", type, {}}); }
    EffectType typeId() const override { return EffectType{type}; }
    // The id comes from the row that caused the creation. Rows that later share the effect leave
    // no trace of their own argument.
    std::unique_ptr<Effect> create(const TimelineEntry& row) override {
        if (fail) return nullptr;
        return std::make_unique<RecordingEffect>(row.argument);
    }
    int type;
    bool fail;
};

class RecordingResources final : public SharedResources {
  public:
    ~RecordingResources() override { calls.push_back({"shared", 0, {}}); }
};

// Picks one kind of event out of the log and returns its ids as text, in the order the events
// happened.
std::vector<std::string> names(const std::string& what) {
    std::vector<std::string> r;
    for (const auto& c : calls) {
        if (c.what == what) r.push_back(std::to_string(c.id));
    }
    return r;
}

// The script is declared before the sequencer and so destroyed after it. That order matters
// because the row states point into the script's entries.
class SequencerTest : public ::testing::Test {
  protected:
    // Also removes whatever the previous test's objects logged while its fixture was being
    // destroyed.
    void SetUp() override { calls.clear(); }
    void buildWith(const std::vector<TimelineEntry>& rows) {
        // Copied into the fixture first, because the rows passed in are usually a temporary, while
        // the entries must stay in place for as long as the sequencer refers to them.
        script = rows;
        // All three types are registered whether or not the script uses them; the teardown test
        // counts on the unused one.
        for (int type : {0, 1, 2})
            sequencer.registerFactory(std::make_unique<RecordingFactory>(type));
        sequencer.build(static_cast<std::int32_t>(script.size()), script.data());
    }
    // Plays one frame and returns the ids of everything logged during it. Nothing is filtered by
    // kind, so an unexpected create or destroy would show up in the result as well. The log is
    // left filled, so callers can go on to read the recorded states.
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

// A row covers start <= t < end. Effect 10 runs from 1.0 up to but not including 2.0, and effect
// 11 takes over at exactly 2.0.
TEST_F(SequencerTest, RowIsActiveFromStartUntilBeforeEnd) {
    // type, instance, argument (effect id), file, settings, start, end, from, to, layer
    buildWith({{EffectType{0}, 0, 10, nullptr, 0, 1.0, 2.0, 0, 1, 0},
               {EffectType{0}, 1, 11, nullptr, 0, 2.0, 3.0, 0, 1, 0},
               {EffectType{0}, 2, 12, nullptr, 0, 2.5, 2.5, 0, 1, 0}});
    EXPECT_EQ(renderedIds(0.999), std::vector<int>{});
    EXPECT_EQ(renderedIds(1.0), std::vector<int>{10});
    // Where one row ends and another starts, only the later row is active.
    EXPECT_EQ(renderedIds(2.0), std::vector<int>{11});
    // A row with end == start is never active.
    EXPECT_EQ(renderedIds(2.5), std::vector<int>{11});
    // The last row's end is excluded in the same way, even though no other row follows it.
    EXPECT_EQ(renderedIds(3.0), std::vector<int>{});
}

TEST_F(SequencerTest, HigherLayersDrawFirstAndTiesKeepRowOrder) {
    buildWith({{EffectType{0}, 0, 1, nullptr, 0, 0, 10, 0, 1, -1},
               {EffectType{0}, 1, 2, nullptr, 0, 0, 10, 0, 1, 0},
               {EffectType{0}, 2, 3, nullptr, 0, 0, 10, 0, 1, -5},
               {EffectType{0}, 3, 4, nullptr, 0, 0, 10, 0, 1, 10},
               {EffectType{0}, 4, 5, nullptr, 0, 0, 10, 0, 1, 0}});
    // By layer: id 4 on 10, then ids 2 and 5 on 0 in row order, then id 1 on -1 and id 3 on -5.
    EXPECT_EQ(renderedIds(5.0), (std::vector<int>{4, 2, 5, 1, 3}));
    // These are row indexes in draw order, not effect ids; in this script each index is one less
    // than the id.
    EXPECT_EQ(sequencer.getActiveRows(), (std::vector<std::int32_t>{3, 1, 4, 0, 2}));
}

TEST_F(SequencerTest, StateIsRefreshedBeforeEachRender) {
    buildWith({{EffectType{0}, 0, 1, nullptr, 0xABCDu, 2.0, 4.0, 10.0, 20.0, 0}});
    // Held as a reference across both frames, so the last check of the test reads the live state
    // and not a copy.
    const RowState& rs = sequencer.rowState(0);
    // Before its first frame a row holds its start value and start time. The first render then
    // reports them as the previous ones.
    EXPECT_EQ(rs.state.value, 10.0);
    EXPECT_EQ(rs.state.time, 2.0);
    renderedIds(2.5);
    // Copied out, because the next call to renderedIds clears the log.
    const EffectState first = calls.at(0).state;
    EXPECT_EQ(first.previousValue, 10.0);
    EXPECT_EQ(first.previousTime, 2.0);
    // The count a render sees is the number of frames drawn before it, and it goes up afterwards:
    // the two renders see 0 and 1, and the row holds 2 at the end.
    EXPECT_EQ(first.frameCount, 0);
    // At 2.5 a quarter of the span from 2 to 4 has passed, so the value is 10 + 0.25 * (20 - 10) =
    // 12.5.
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

// Work ahead gets, for the rows active at t, the very state the frame at t renders with, and
// drops every instance's earlier work first; the rows' own states stay as they were.
TEST_F(SequencerTest, WorkAheadSeesTheStateTheFrameRendersWith) {
    buildWith({{EffectType{0}, 0, 1, nullptr, 0xABCDu, 2.0, 4.0, 10.0, 20.0, 0},
               {EffectType{1}, 0, 2, nullptr, 0x1234u, 3.0, 5.0, -1.0, 5.0, 1},
               {EffectType{2}, 0, 3, nullptr, 0, 6.0, 7.0, 0.0, 1.0, 0}});
    renderedIds(2.5);
    // At 2.9 only the first row is active. At 3.7 the second has joined and, being on layer 1,
    // comes first. The third is active at neither time, yet its effect must still be told to drop
    // its work.
    for (const double t : {2.9, 3.7}) {
        const EffectState kept = sequencer.rowState(0).state;
        calls.clear();
        sequencer.workAhead(t);
        // Taken before renderedIds clears the log for the real frame.
        std::vector<Call> ahead = calls;
        EXPECT_EQ(names("drop"), (std::vector<std::string>{"1", "2", "3"})) << t;
        EXPECT_EQ(sequencer.rowState(0).state.value, kept.value) << t;
        EXPECT_EQ(sequencer.rowState(0).state.frameCount, kept.frameCount) << t;
        // Draws the frame that was just prepared. On the second pass this makes 2.9 the previous
        // time that both calls must report.
        renderedIds(t);
        std::vector<Call> rendered = calls;
        // The log of workAhead also holds the drops, which have no counterpart among the renders.
        std::erase_if(ahead, [](const Call& c) { return c.what != "ahead"; });
        ASSERT_EQ(ahead.size(), rendered.size()) << t;
        for (std::size_t k = 0; k < ahead.size(); ++k) {
            EXPECT_EQ(ahead[k].id, rendered[k].id) << t;
            const EffectState& a = ahead[k].state;
            const EffectState& r = rendered[k].state;
            // Compares the bytes, which is stricter than ==: a value of 0.0 against -0.0 would
            // fail.
            EXPECT_EQ(std::memcmp(&a.value, &r.value, sizeof a.value), 0) << t;
            EXPECT_EQ(a.time, r.time) << t;
            EXPECT_EQ(a.previousValue, r.previousValue) << t;
            EXPECT_EQ(a.previousTime, r.previousTime) << t;
            EXPECT_EQ(a.frameCount, r.frameCount) << t;
            EXPECT_EQ(a.settings, r.settings) << t;
            EXPECT_EQ(a.entry, r.entry) << t;
        }
    }
}

// An instance is identified by type and instance number together. The first two rows share type 1,
// instance 0, while the third has the same type but instance 1.
TEST_F(SequencerTest, RowsOfOneInstanceShareTheEffectButNotTheState) {
    buildWith({{EffectType{1}, 0, 7, nullptr, 0, 0, 10, 0, 1, 0},
               {EffectType{1}, 0, 99, nullptr, 0, 0, 10, 5, 6, 0},
               {EffectType{1}, 1, 8, nullptr, 0, 0, 10, 0, 1, 0}});
    // The second row's argument is never used: only effects 7 and 8 exist.
    EXPECT_EQ(names("create"), (std::vector<std::string>{"7", "8"}));
    EXPECT_EQ(sequencer.rowState(0).effect, sequencer.rowState(1).effect);
    EXPECT_NE(sequencer.rowState(0).effect, sequencer.rowState(2).effect);
    renderedIds(5.0);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].id, 7);
    EXPECT_EQ(calls[1].id, 7);
    // Both rows are halfway at 5.0, but one runs from 0 to 1 and the other from 5 to 6, so the one
    // effect is rendered twice with different values.
    EXPECT_DOUBLE_EQ(calls[0].state.value, 0.5);
    EXPECT_DOUBLE_EQ(calls[1].state.value, 5.5);
}

// The page builds the piece an effect a step: the same effects in the same order, one row a
// step, the rows of an instance sharing it; a build torn down half way frees what it made.
TEST_F(SequencerTest, ABuildInStepsMakesWhatABuildMakesOneRowAStep) {
    // Set up by hand instead of through buildWith, which would build the whole script at once.
    script = {{EffectType{1}, 0, 7, nullptr, 0, 0, 10, 0, 1, 0},
              {EffectType{1}, 0, 99, nullptr, 0, 0, 10, 5, 6, 0},
              {EffectType{2}, 1, 8, nullptr, 0, 0, 10, 0, 1, 0}};
    for (int type : {0, 1, 2}) sequencer.registerFactory(std::make_unique<RecordingFactory>(type));
    sequencer.beginBuild(static_cast<std::int32_t>(script.size()), script.data());
    // Beginning a build creates no effect; that is left to the steps.
    EXPECT_TRUE(names("create").empty());
    EXPECT_FALSE(sequencer.buildStep());
    EXPECT_EQ(names("create"), (std::vector<std::string>{"7"}));
    // The second row finds effect 7 already made. It still uses up a step, although nothing is
    // created.
    EXPECT_FALSE(sequencer.buildStep());
    EXPECT_EQ(names("create"), (std::vector<std::string>{"7"}));
    // The step that handles the last row already returns true, so no extra call is needed to learn
    // that the build is complete.
    EXPECT_TRUE(sequencer.buildStep());
    EXPECT_TRUE(sequencer.buildStep());  // done stays done
    EXPECT_EQ(names("create"), (std::vector<std::string>{"7", "8"}));
    EXPECT_EQ(sequencer.rowState(0).effect, sequencer.rowState(1).effect);
    EXPECT_EQ(renderedIds(5.0), (std::vector<int>{7, 7, 8}));

    sequencer.teardown();
    calls.clear();
    // Teardown destroyed the factories along with the effects, so a new build needs them
    // registered again.
    for (int type : {0, 1, 2}) sequencer.registerFactory(std::make_unique<RecordingFactory>(type));
    sequencer.beginBuild(static_cast<std::int32_t>(script.size()), script.data());
    EXPECT_FALSE(sequencer.buildStep());
    sequencer.teardown();
    EXPECT_EQ(names("destroy"), (std::vector<std::string>{"7"}));
}

// This order lets an effect's destructor still use its factory and the shared resources.
TEST_F(SequencerTest, TeardownDestroysInstancesThenFactoriesThenSharedResources) {
    sequencer.adoptShared(std::make_unique<RecordingResources>());
    buildWith({{EffectType{2}, 0, 1, nullptr, 0, 0, 1, 0, 1, 0},
               {EffectType{0}, 0, 2, nullptr, 0, 0, 1, 0, 1, 0},
               {EffectType{2}, 0, 3, nullptr, 0, 0, 1, 0, 1, 0},
               {EffectType{2}, 1, 4, nullptr, 0, 0, 1, 0, 1, 0}});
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
    EXPECT_EQ(sequencer.getSharedResources(), nullptr);
    calls.clear();
    // A second teardown finds nothing left and must not destroy anything twice.
    sequencer.teardown();
    EXPECT_TRUE(calls.empty());
}

// The message counts rows from 0, so the second entry is row 1.
TEST_F(SequencerTest, UnknownTypeFailsNamingTheRow) {
    script = {{EffectType{0}, 0, 1, nullptr, 0, 0, 1, 0, 1, 0},
              {EffectType{5}, 0, 2, nullptr, 0, 0, 1, 0, 1, 0}};
    sequencer.registerFactory(std::make_unique<RecordingFactory>(0));
    try {
        sequencer.build(2, script.data());
        FAIL() << "build accepted a row without factory";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("row 1"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("type 5"), std::string::npos) << e.what();
    }
}

// The log is not cleared between the failed build and the teardown. The check therefore asks that
// effect 1 is destroyed exactly once by the end, whichever of the two does it.
TEST_F(SequencerTest, ConstructorExceptionPassesOutOfBuildAndBuiltInstancesAreFreed) {
    class ThrowingFactory final : public EffectFactory {
      public:
        EffectType typeId() const override { return EffectType{1}; }
        std::unique_ptr<Effect> create(const TimelineEntry&) override {
            throw std::runtime_error("no such effect");
        }
    };
    script = {{EffectType{0}, 0, 1, nullptr, 0, 0, 1, 0, 1, 0},
              {EffectType{1}, 0, 2, nullptr, 0, 0, 1, 0, 1, 0}};
    sequencer.registerFactory(std::make_unique<RecordingFactory>(0));
    sequencer.registerFactory(std::make_unique<ThrowingFactory>());
    EXPECT_THROW(sequencer.build(2, script.data()), std::runtime_error);
    sequencer.teardown();
    EXPECT_EQ(names("destroy"), std::vector<std::string>{"1"});
}

// A null effect is no build error: the row stays in the script, is passed over when drawing, and
// leaves nothing to destroy at teardown.
TEST_F(SequencerTest, RowWithoutEffectIsSkipped) {
    script = {{EffectType{1}, 0, 1, nullptr, 0, 0, 10, 0, 1, 0},
              {EffectType{0}, 0, 2, nullptr, 0, 0, 10, 0, 1, 0}};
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
    buildWith({{EffectType{0}, 0, 1, nullptr, 0, 5, 6, 0, 1, 0}});
    EXPECT_TRUE(renderedIds(1.0).empty());
    EXPECT_TRUE(sequencer.getActiveRows().empty());
}

TEST_F(SequencerTest, WarmFramesAllocateNothing) {
#if defined(QUORVANE_TSAN)
    // Returns from the test. The replaced operators are not compiled in here, so the counter would
    // stay at 0 and the check would prove nothing.
    GTEST_SKIP() << "allocations are not counted under ThreadSanitizer";
#endif
    std::vector<TimelineEntry> rows;
    // All 40 rows are active during the whole test and spread over three layers, so the warm-up
    // already brings the active list to its full size and the ordering has work to do.
    for (int i = 0; i < 40; ++i)
        rows.push_back({EffectType{0}, i, i, nullptr, 0, 0.0, 100.0, 0, 1, i % 3});
    buildWith(rows);
    // The log itself must not grow while allocations are counted. About ten updates of 40 renders
    // make some 400 entries, and clear keeps the capacity. The short event names fit in the buffer
    // inside std::string in the common standard libraries.
    calls.reserve(1000);
    for (double t = 0.0; t < 1.0; t += 0.1) sequencer.update(t);
    calls.clear();
    // Read after the warm-up and the clear, so only the second loop falls between the two
    // readings.
    const long before = allocations.load();
    for (double t = 1.0; t < 2.0; t += 0.1) sequencer.update(t);
    EXPECT_EQ(allocations.load(), before);
}

namespace {

// A simulation whose state depends on every step it took, on their order and on the shared
// random sequence; it remembers the last frame it was shown in (drawn or passed over).
struct SimulationView {
    EffectState state;      // the row's state at the render
    double simulation = 0;  // the simulation at the render
    // Number of the last grid point stepped, or -1 if no step was taken yet.
    std::int64_t lastStep = -1;
    double lastFrameTime = -1;  // the frame before this one
    // State of the shared random sequence at the render, which shows whether the same count of
    // numbers was drawn before it.
    std::uint32_t random = 0;
};

// Leaves out the last frame time, since that belongs to the frames shown and not to the
// simulation. After a restore it has to come from skip or render.
struct SavedSimulation final : SimulationSnapshot {
    double simulation;
    std::int64_t lastStep;
};

class SimulatingEffect final : public Effect {
  public:
    void render(const EffectState& s) override {
        // Recorded before lastFrameTime is updated, so the view holds the time of the frame before
        // this one.
        views.push_back({s, simulation, lastStep, lastFrameTime, sharedRandom().getState()});
        lastFrameTime = s.time;
    }
    bool simulates() const override { return true; }
    void step(const EffectState& s, std::int64_t g) override {
        // The grid number is stored as a double so that a step is one array and whole step lists
        // compare with ==. Numbers this small convert exactly.
        steps.push_back({s.time, s.previousTime, static_cast<double>(g)});
        // The factor 0.75 makes the order of steps matter, the middle term their length (a full
        // 1/60 s adds 0.05), and the random number their count, as each step moves the shared
        // sequence on by one.
        simulation = simulation * 0.75 + (s.time - s.previousTime) * 3.0 + sharedRandom().next();
        lastStep = g;
    }
    std::shared_ptr<const SimulationSnapshot> saveSimulation() const override {
        auto saved = std::make_shared<SavedSimulation>();
        saved->simulation = simulation;
        saved->lastStep = lastStep;
        return saved;
    }
    // A snapshot of another type throws std::bad_cast. The lists of views and steps are not rolled
    // back, so they go on recording across seeks.
    void restoreSimulation(const SimulationSnapshot& snapshot) override {
        const auto& saved = dynamic_cast<const SavedSimulation&>(snapshot);
        simulation = saved.simulation;
        lastStep = saved.lastStep;
    }
    // Called for a frame that is passed over: it counts as the last frame, but no view is
    // recorded.
    void skip(const EffectState& s) override { lastFrameTime = s.time; }

    double simulation = 0;
    std::int64_t lastStep = -1;
    double lastFrameTime = -1;
    std::vector<SimulationView> views;
    std::vector<std::array<double, 3>> steps;  // time, previous time, grid point
};

class SimulatingFactory final : public EffectFactory {
  public:
    EffectType typeId() const override { return EffectType{5}; }
    std::unique_ptr<Effect> create(const TimelineEntry&) override {
        auto e = std::make_unique<SimulatingEffect>();
        made = e.get();
        return e;
    }
    // Does not own the effect; it is valid only while the sequencer keeps the effect alive.
    SimulatingEffect* made = nullptr;
};

// One instance over three rows: back to back at 3 s, then a gap, then a start off the grid.
const std::vector<TimelineEntry> simulationScript = {
    {EffectType{5}, 0, 0, nullptr, 0, 0.5, 3.0, 0.0, 1.0, 0},
    {EffectType{5}, 0, 0, nullptr, 0, 3.0, 6.0, 10.0, 20.0, 0},
    {EffectType{5}, 0, 0, nullptr, 0, 6.505, 9.0, -1.0, 1.0, 0},
};

// A sequencer with the simulation script built and its one effect at hand.
struct SimulatedRun {
    Sequencer sequencer;
    SimulatingEffect* effect = nullptr;
    SimulatedRun() {
        // Puts the process-wide sequence back to a fixed start, so runs can be compared. It would
        // also disturb any other run still being played.
        sharedRandom().setState(1);
        auto factory = std::make_unique<SimulatingFactory>();
        // Kept because the pointer is moved into the sequencer before the build, and the effect
        // exists only after it.
        SimulatingFactory* f = factory.get();
        sequencer.registerFactory(std::move(factory));
        sequencer.build(static_cast<std::int32_t>(simulationScript.size()),
                        simulationScript.data());
        effect = f->made;
    }
    // Plays frames i / fps from 0 up to t and returns what the frame at t showed.
    SimulationView playTo(double t, double fps) {
        // Starts from frame 0 on each call and includes a frame at exactly t. If no row is active
        // at t, the result is the last view drawn before it.
        for (std::int64_t i = 0; runFrameTime(i, fps) <= t; ++i) {
            sequencer.update(runFrameTime(i, fps));
        }
        EXPECT_FALSE(effect->views.empty());
        // The expectation above does not stop the test, so an empty list has to be handled here
        // before back() is called.
        return effect->views.empty() ? SimulationView{} : effect->views.back();
    }
};

// Compares doubles with exact equality: a seek must repeat the same arithmetic, not merely come
// close.
void expectSameView(const SimulationView& a, const SimulationView& b) {
    EXPECT_EQ(a.state.value, b.state.value);
    EXPECT_EQ(a.state.previousValue, b.state.previousValue);
    EXPECT_EQ(a.state.time, b.state.time);
    EXPECT_EQ(a.state.previousTime, b.state.previousTime);
    EXPECT_EQ(a.state.frameCount, b.state.frameCount);
    EXPECT_EQ(a.simulation, b.simulation);
    EXPECT_EQ(a.lastStep, b.lastStep);
    // What an effect takes from the frame just before (a row's first frame takes nothing).
    if (b.state.frameCount > 0) {
        EXPECT_EQ(a.lastFrameTime, b.lastFrameTime);
    }
    EXPECT_EQ(a.random, b.random);
}

}  // namespace

TEST(SequencerGridTest, AtSixtyFramesASecondEveryFrameStepsOnceAsTheFrameBefore) {
    SimulatedRun run;
    run.playTo(3.5, 60.0);
    // The first step of the first row covers nothing (from its start to the grid point on
    // it); every later one a whole 1/60 s; the step at 3 s starts the second row afresh.
    ASSERT_GE(run.effect->steps.size(), 180u);
    for (const auto& s : run.effect->steps) {
        const auto g = static_cast<std::int64_t>(s[2]);
        EXPECT_EQ(s[0], gridTime(g));
        const double rowStart = s[0] < 3.0 ? 0.5 : 3.0;
        // A step starts at the previous grid point but never before its row. Point 31 starts at
        // 30/60 = 0.5, while for point 180, at 3.0 s, point 179 lies in the earlier row, so the
        // step starts at 3.0 and has no length.
        EXPECT_EQ(s[1], gridTime(g - 1) >= rowStart ? gridTime(g - 1) : rowStart);
    }
    EXPECT_EQ(run.effect->steps.front()[2], 30.0);
    // A frame takes the steps before its own time: 3.5 s is point 210, so the last one taken is
    // 209.
    EXPECT_EQ(run.effect->steps.back()[2], 209.0);  // the last grid point before 3.5 s
}

TEST(SequencerGridTest, SlowerFrameRatesTakeTheSameStepsAndDrawTheSameStates) {
    SimulatedRun sixty;
    sixty.playTo(8.0, 60.0);
    // All these rates divide 60, so each slow frame falls on a 60 fps frame; at 4 fps it is every
    // fifteenth.
    for (double fps : {30.0, 20.0, 15.0, 10.0, 4.0}) {
        SimulatedRun slow;
        slow.playTo(8.0, fps);
        EXPECT_EQ(slow.effect->steps, sixty.effect->steps) << fps;
        // Every frame of the slow run shows the simulation a 60 fps frame shows then.
        for (const SimulationView& v : slow.effect->views) {
            bool found = false;
            for (const SimulationView& w : sixty.effect->views) {
                // Frames are matched by exact time. The frame before is not compared, because it
                // differs between the two rates.
                if (w.state.time != v.state.time) continue;
                found = true;
                EXPECT_EQ(v.simulation, w.simulation) << fps << " fps at " << v.state.time;
                EXPECT_EQ(v.random, w.random);
            }
            EXPECT_TRUE(found) << fps << " fps at " << v.state.time;
        }
    }
}

TEST(SequencerGridTest, ASeekShowsTheFrameOfARunFromZero) {
    struct Case {
        double t, fps;
    };
    // On and between grid points, in all three rows, at a row's first frame.
    const Case cases[] = {{0.5, 60.0}, {0.51, 60.0}, {1.25, 60.0}, {3.0, 60.0},  {3.0, 30.0},
                          {4.4, 25.0}, {6.51, 60.0}, {7.0, 24.0},  {8.9, 144.0}, {2.0, 4.0}};
    for (const Case& c : cases) {
        SimulatedRun reference;
        // Moves the time onto a frame of the case's rate, so that both runs end on the very same
        // double. At 60 fps, 0.51 s would be frame 30.6.
        const double t = runFrameTime(runFramesBefore(c.t, c.fps), c.fps);
        const SimulationView expected = reference.playTo(t, c.fps);
        // Constructed only after the reference has finished, since this resets the random sequence
        // that the reference was using.
        SimulatedRun seeking;
        seeking.sequencer.seek(t, c.fps);
        seeking.sequencer.update(t);
        SCOPED_TRACE(testing::Message() << c.fps << " fps at " << t);
        // A seek may step and skip frames but must draw none, so the update gives the only view.
        ASSERT_EQ(seeking.effect->views.size(), 1u);
        expectSameView(seeking.effect->views.back(), expected);
    }
}

TEST(SequencerGridTest, SeeksBackAndForthComeBackToTheSameFrame) {
    SimulatedRun reference;
    const SimulationView at2 = reference.playTo(2.0, 60.0);
    SimulatedRun other;
    const SimulationView at7 = other.playTo(7.5, 60.0);

    SimulatedRun run;
    run.playTo(8.5, 60.0);
    EXPECT_GT(run.sequencer.snapshotCount(), 3u);  // one every two simulated seconds
    // The first round seeks back from 8.5 s and the second from 7.5 s. Both must arrive at the
    // same frames, with the random sequence restored too.
    for (int round = 0; round < 2; ++round) {
        run.sequencer.seek(2.0, 60.0);
        run.sequencer.update(2.0);
        expectSameView(run.effect->views.back(), at2);
        run.sequencer.seek(7.5, 60.0);
        run.sequencer.update(7.5);
        expectSameView(run.effect->views.back(), at7);
    }
    // Forward from where it stands, without going back to a snapshot.
    run.sequencer.seek(2.0, 60.0);
    run.sequencer.update(2.0);
    // The list also holds the steps of the earlier seeks, so only its growth from here on is
    // compared.
    const std::size_t stepsBefore = run.effect->steps.size();
    run.sequencer.seek(7.5, 60.0);
    run.sequencer.update(7.5);
    std::size_t stepsAfter2 = 0;
    // The other run was played once without seeking, so its list has each step once. The frame at
    // 2.0 s has taken the steps before 2.0, which leaves those from 2.0 on; going back to a
    // snapshot would repeat earlier ones and raise the count.
    for (const auto& s : other.effect->steps) stepsAfter2 += s[0] >= 2.0 ? 1 : 0;
    EXPECT_EQ(run.effect->steps.size() - stepsBefore, stepsAfter2);
    expectSameView(run.effect->views.back(), at7);
}
