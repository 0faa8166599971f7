/*
 * Checks the demo script, first as a table and then through the code that plays it. Static
 * assertions run the script checks on rows that fit and on rows that each break a rule, so a check
 * that stopped catching mistakes would fail the build. The tests at run time compare the real rows
 * with literal values, repack their settings words, and count the active rows at every moment
 * where that number can change. For the order of creation and drawing, a Sequencer is built with
 * factories whose effects draw nothing and which log the type number of each effect they make. The
 * last tests ask a SceneList for the starts around a given time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "effects/mesh/MeshEffect.h"
#include "effects/particle/ParticleSceneEffect.h"
#include "effects/simple/ContourSlicesEffect.h"
#include "effects/simple/OrbitTrailsEffect.h"
#include "effects/simple/PictureEffect.h"
#include "effects/surfaces/SurfaceEffect.h"
#include "piece/DemoScript.h"
#include "piece/ScriptChecks.h"
#include "player/Scenes.h"

using namespace quorvane;

namespace {

// Filled by the factories, which the sequencer owns once they are registered. A test that reads it
// must clear it before build, since other tests append to it as well.
std::vector<int> created;

class NullEffect final : public Effect {
  public:
    void render(const EffectState&) override {}
};

// Logs on create and not on construction, so the log holds one entry for each effect requested, in
// the order of the requests.
class CountingFactory final : public EffectFactory {
  public:
    explicit CountingFactory(EffectType t) : type(t) {}
    EffectType typeId() const override { return type; }
    std::unique_ptr<Effect> create(const TimelineEntry&) override {
        created.push_back(typeNumber(type));
        return std::make_unique<NullEffect>();
    }
    EffectType type;
};

// Type numbers run from 0 without gaps, so every row of the script finds a factory.
void registerCountingFactories(Sequencer& sequencer) {
    for (int t = 0; t < effectTypeCount; ++t) {
        sequencer.registerFactory(std::make_unique<CountingFactory>(EffectType{t}));
    }
}

// The word a row's settings repack to through its type's named form.
std::uint32_t repacked(const TimelineEntry& r) {
    // Unpacking and packing again loses any bit the named form does not hold, so a result
    // different from the input reveals a stray bit in the row.
    switch (r.type) {
        case EffectType::ParticleScene:
            return ParticleSceneSettings::unpack(r.settings).pack();
        case EffectType::MeshFlight:
            return MeshSettings::unpack(r.settings).pack();
        case EffectType::ContourSlices:
            return ContourSlicesSettings::unpack(r.settings).pack();
        case EffectType::Picture:
            return PictureSettings::unpack(r.settings).pack();
        case EffectType::OrbitTrails:
            return OrbitTrailsSettings::unpack(r.settings).pack();
        case EffectType::ImplicitSurfaces:
            return SurfaceSettings::unpack(r.settings).pack();
        default:
            // Returning 0 means a row of these types passes the round trip only if its settings
            // word is 0.
            return 0;  // fade, sliding overlay and credits have no settings
    }
}

// Every moment at which the set of active rows can change, and a point inside each stretch.
std::vector<double> probeTimes() {
    // The set sorts the times and merges equal ones, as where one row ends at the moment another
    // starts.
    std::set<double> edges{0.0, demoEndTime};
    for (const auto& r : demoScript) {
        edges.insert(r.start);
        edges.insert(r.end);
    }
    std::vector<double> times(edges.begin(), edges.end());
    // The count is taken before the loop because the loop appends to the same vector. Edges at 2
    // and 6, for example, add a probe at 4.
    const std::size_t n = times.size();
    for (std::size_t i = 0; i + 1 < n; ++i) times.push_back((times[i] + times[i + 1]) / 2);
    return times;
}

// The start belongs to the row and the end does not, so rows that meet are never counted together
// and a row of zero length is never counted.
int activeAt(double t) {
    return static_cast<int>(
        std::count_if(std::begin(demoScript), std::end(demoScript),
                      [t](const TimelineEntry& r) { return r.start <= t && t < r.end; }));
}

// The checks the demo script passes as it compiles, each seen failing on rows that break it.
constexpr TimelineEntry rowOf(EffectType type, std::int32_t argument, const char* file,
                              std::uint32_t settings, double start = 1.0, double end = 2.0) {
    // Only what the checks look at can be chosen. The instance is always 0, the value runs from 0
    // to 1 and the layer is 0.
    return {type, 0, argument, file, settings, start, end, 0.0, 1.0, 0};
}

// One valid row for each of the nine types. Without them, a check that refused everything would
// still satisfy the assertions on the misfits below.
constexpr TimelineEntry fitting[] = {
    rowOf(EffectType::Fade, 0, nullptr, 0),
    rowOf(EffectType::SlidingOverlay, 0, nullptr, 0),
    rowOf(EffectType::Credits, 0, nullptr, 0),
    rowOf(EffectType::ParticleScene, 2 | (40 << 8), nullptr,
          ParticleSceneSettings{SceneCameraPath::Inside, DrawMode::Bars, {1, 2, 3}}.pack()),
    rowOf(EffectType::MeshFlight, 0, "data/m.rad",
          MeshSettings{.pathIndex = 2, .fieldOfView = 75}.pack()),
    rowOf(EffectType::ContourSlices,
          ContourSlicesGrid{.columns = 24, .rows = 20, .slices = 8}.pack(), nullptr,
          ContourSlicesSettings{{0, 255, 0}, 1}.pack()),
    rowOf(EffectType::Picture, 0, "data/p.png", PictureSettings{{255, 255, 255}}.pack()),
    rowOf(EffectType::OrbitTrails, 2, nullptr,
          OrbitTrailsSettings{{1, 2, 3}, TrailColorMode::Ramp}.pack()),
    rowOf(EffectType::ImplicitSurfaces, 0, nullptr,
          SurfaceSettings{SurfaceShape::BoxCluster, 4, SurfaceTexture::Circles1, 5,
                          SurfaceTexture::None, 3}
              .pack()),
};
static_assert(scriptcheck::everyRowFitsItsType(fitting));
static_assert(scriptcheck::spansFitThePiece(fitting, demoEndTime));
// All these rows start at 1.0, but no two share a type, so none is a later row of another's
// instance.
static_assert(scriptcheck::instancesStartInOrder(fitting));

// Each row should be refused for one reason, so the rest of it has to stay valid. In the mesh rows
// the second byte is the field of view: 0x4B00 is path 0 at 75 degrees, and 0x00000002 is path 2
// with no angle at all.
constexpr TimelineEntry misfits[] = {
    rowOf(EffectType::Fade, 0, nullptr, 0x00FFFFFF),             // settings on a type without
    rowOf(EffectType::Credits, 3, nullptr, 0),                   // an argument it never reads
    rowOf(EffectType::SlidingOverlay, 0, "data/move.png", 0),    // a file it never loads
    rowOf(EffectType::MeshFlight, 0, nullptr, 0x4B00),           // a mesh without its file
    rowOf(EffectType::Picture, 0, "", 0x00FFFFFF),               // an empty file name
    rowOf(EffectType::MeshFlight, 0, "data/m.rad", 0x10004B00),  // bits the type has not
    rowOf(EffectType::MeshFlight, 0, "data/m.rad", 0x00000002),  // no field of view
    rowOf(EffectType::Picture, 0, "data/p.png", 0x01FFFFFF),
    rowOf(EffectType::ParticleScene, 1, nullptr, 0x05000000),  // a drawing style with no name
    rowOf(EffectType::ParticleScene, 1, nullptr, 0x91000000),  // a camera path with no name
    rowOf(EffectType::ParticleScene, -1, nullptr, 0x01000000),
    rowOf(EffectType::OrbitTrails, 3, nullptr, 0x01FFFFFF),  // no such recipe
    rowOf(EffectType::OrbitTrails, 0, nullptr, 0x02FFFFFF),  // no such colour mode
    rowOf(EffectType::ContourSlices, 0x01000000, nullptr, 0),
    rowOf(EffectType::ImplicitSurfaces, 0, nullptr, 0x00900000),  // no such surface
    rowOf(EffectType::ImplicitSurfaces, 0, nullptr, 0x0000F000),  // no such texture slot
    rowOf(EffectType::ImplicitSurfaces, 0, nullptr, 0x01000000),
    rowOf(EffectType::ImplicitSurfaces, 1, nullptr, 0),
    rowOf(EffectType{99}, 0, nullptr, 0),  // not one of the nine
};
// none_of makes each row fail on its own. Asserting that the table as a whole does not fit would
// already hold with a single bad row in it.
static_assert(std::ranges::none_of(misfits, scriptcheck::settingsFitType));

// Each of these four tables holds one row, so each assertion below tests one broken rule: an empty
// span, an end before the start, a start before 0, and an end after the piece.
constexpr TimelineEntry neverActive[] = {rowOf(EffectType::Fade, 0, nullptr, 0, 2.0, 2.0)};
constexpr TimelineEntry backwards[] = {rowOf(EffectType::Fade, 0, nullptr, 0, 3.0, 2.0)};
constexpr TimelineEntry beforeTheStart[] = {rowOf(EffectType::Fade, 0, nullptr, 0, -1.0, 2.0)};
constexpr TimelineEntry pastTheEnd[] = {rowOf(EffectType::Fade, 0, nullptr, 0, 140.0, 142.0)};
static_assert(!scriptcheck::spansFitThePiece(neverActive, demoEndTime));
static_assert(!scriptcheck::spansFitThePiece(backwards, demoEndTime));
static_assert(!scriptcheck::spansFitThePiece(beforeTheStart, demoEndTime));
static_assert(!scriptcheck::spansFitThePiece(pastTheEnd, demoEndTime));

// The second row of the instance plays before the row it was built from.
constexpr TimelineEntry outOfOrder[] = {rowOf(EffectType::Fade, 0, nullptr, 0, 5.0, 6.0),
                                        rowOf(EffectType::Credits, 0, nullptr, 0, 1.0, 2.0),
                                        rowOf(EffectType::Fade, 0, nullptr, 0, 3.0, 4.0)};
// The two fades share instance 0 and start at 5.0 and then 3.0, which is the fault to be found.
// The credits row between them starts earlier still but belongs to another type.
static_assert(!scriptcheck::instancesStartInOrder(outOfOrder));

}  // namespace

TEST(DemoScript, InstancesAreCreatedInScriptOrder) {
    Sequencer sequencer;
    registerCountingFactories(sequencer);
    created.clear();
    std::vector<std::pair<int, int>> firstRows;
    std::set<std::pair<int, int>> seen;
    for (const auto& r : demoScript) {
        // insert reports true only for a pair not seen before, so firstRows keeps the first row of
        // each instance in script order.
        if (seen.insert({typeNumber(r.type), r.instance}).second) {
            firstRows.emplace_back(typeNumber(r.type), r.instance);
        }
    }
    sequencer.build(demoScriptRowCount, demoScript.data());
    // Pairs of type number and instance. The order follows the rows and not the instance numbers:
    // instance 3 of type 6 comes before instance 2.
    const std::vector<std::pair<int, int>> expected{{2, 0}, {1, 0}, {1, 1}, {0, 0}, {5, 0}, {1, 2},
                                                    {3, 0}, {7, 0}, {6, 0}, {6, 1}, {6, 3}, {6, 2},
                                                    {6, 4}, {3, 1}, {1, 3}, {8, 0}};
    EXPECT_EQ(firstRows, expected);
    // The size has to be right before the loop uses created's indices in expected, which has 16
    // entries. The log holds only types; the instance numbers are covered by the comparison above.
    ASSERT_EQ(created.size(), 16u);
    for (std::size_t i = 0; i < created.size(); ++i) EXPECT_EQ(created[i], expected[i].first);
    sequencer.teardown();
}

// Row numbers count from 0, so row 61 is the last of the 62. These literals pin the table down:
// inserting or removing a row shifts them, and they must then be changed along with it.
TEST(DemoScript, HasSixtyTwoRowsWithFilesForMeshesAndPicture) {
    EXPECT_EQ(demoScriptRowCount, 62);
    EXPECT_STREQ(demoScript[6].fileName, "data/dom.jpg");
    for (int i = 10; i <= 19; ++i) EXPECT_STREQ(demoScript[i].fileName, "data/rcube23.rad");
    for (int i = 32; i <= 41; ++i) EXPECT_STREQ(demoScript[i].fileName, "data/rcube20.rad");
    EXPECT_EQ(demoScript[61].layer, -5);
    EXPECT_EQ(demoScript[8].settings, 0x21E20604u);
    EXPECT_DOUBLE_EQ(demoScript[58].start, 125.75);
}

TEST(DemoScript, EverySettingsWordRoundTripsThroughItsNamedForm) {
    for (int i = 0; i < demoScriptRowCount; ++i) {
        EXPECT_EQ(repacked(demoScript[i]), demoScript[i].settings) << "row " << i;
    }
}

TEST(DemoScript, RowsDecodeToWhatTheyShow) {
    // Row 8: the third particle scene from inside, streaks in dark red.
    const auto particles = ParticleSceneSettings::unpack(demoScript[8].settings);
    EXPECT_EQ(particles.cameraPath, SceneCameraPath::Inside);
    EXPECT_EQ(particles.drawMode, DrawMode::Streaks);
    // The extra parentheses are needed because the preprocessor would take the commas inside the
    // braces for further macro arguments.
    EXPECT_EQ(particles.color, (PackedColor{0xE2, 0x06, 0x04}));
    EXPECT_EQ(ParticleSceneSettings::unpack(demoScript[49].settings).drawMode, DrawMode::Bars);

    // Row 13: the first mesh, path 4, 91 degrees.
    const auto mesh = MeshSettings::unpack(demoScript[13].settings);
    // Path 4 in the low byte and 91, or 0x5B, in the next make the word 0x5B04.
    EXPECT_EQ(mesh.pathIndex, 4);
    EXPECT_EQ(mesh.fieldOfView, 91);

    // Row 21: cube blobs through camera 2, circles on unit 0, the fractal on unit 1.
    const auto surface = SurfaceSettings::unpack(demoScript[21].settings);
    EXPECT_EQ(surface.surfaceIndex, SurfaceShape::CubeBlobs);
    EXPECT_EQ(surface.cameraPath, 2);
    EXPECT_EQ(surface.texture0, SurfaceTexture::Circles1);
    EXPECT_EQ(surface.texGen0, 3);
    EXPECT_EQ(surface.texture1, SurfaceTexture::Fractal5);
    EXPECT_EQ(surface.texGen1, 1);
    EXPECT_EQ(SurfaceSettings::unpack(demoScript[59].settings).surfaceIndex,
              SurfaceShape::QuaternionJulia);

    // Row 26: orbit trails ramping to a pale blue-grey.
    const auto trails = OrbitTrailsSettings::unpack(demoScript[26].settings);
    EXPECT_EQ(trails.colorMode, TrailColorMode::Ramp);
    EXPECT_EQ(trails.color, (PackedColor{0x70, 0x80, 0x90}));

    // Row 6: the picture untinted.
    EXPECT_EQ(PictureSettings::unpack(demoScript[6].settings).tint, (PackedColor{255, 255, 255}));
}

TEST(DemoScript, NamedFormsPlaceTheirFieldsInTheDocumentedBits) {
    // The top digit is the camera path (3), the next the drawing style (2), and the low 24 bits
    // are the colour.
    EXPECT_EQ((ParticleSceneSettings{
                  SceneCameraPath::InsideTilted, DrawMode::GradedStreaks, {0x12, 0x34, 0x56}}
                   .pack()),
              0x32123456u);
    // Each field takes one hex digit, in the order written here: surface 7, camera 4, texture A
    // with coordinates 5, then texture 8 with coordinates 3.
    EXPECT_EQ((SurfaceSettings{SurfaceShape::BoxCluster, 4, SurfaceTexture::Circles1, 5,
                               SurfaceTexture::Obr8, 3}
                   .pack()),
              0x0074A583u);
    // The low byte is the path and the next one the angle, 83 being 0x53.
    EXPECT_EQ((MeshSettings{.pathIndex = 1, .fieldOfView = 83}.pack()), 0x00005301u);
    EXPECT_EQ((OrbitTrailsSettings{{0xA0, 0xB0, 0xC0}, TrailColorMode::Ramp}.pack()), 0x01A0B0C0u);
    EXPECT_EQ((ContourSlicesSettings{{0x00, 0xFF, 0x00}, 1}.pack()), 0x0100FF00u);
    EXPECT_EQ((ContourSlicesGrid{.columns = 24, .rows = 20, .slices = 8}.pack()),
              (24 << 16) | (20 << 8) | 8);
    // Values without a name keep their bits.
    EXPECT_EQ(ParticleSceneSettings::unpack(0xF4000000u).pack(), 0xF4000000u);
    // Digits such as F for a texture name nothing, yet they have to survive, or the round trip
    // over the script could hide a bad row by changing it.
    EXPECT_EQ(SurfaceSettings::unpack(0x00F9F9F9u).pack(), 0x00F9F9F9u);
}

TEST(DemoScript, NeverMoreThanThreeRowsAtOnce) {
    int most = 0;
    // Sampling the edges and the middles is enough, because the set of active rows cannot change
    // between two neighbouring edges.
    for (double t : probeTimes()) most = std::max(most, activeAt(t));
    EXPECT_EQ(most, 3);
    EXPECT_EQ(activeAt(22.0), 3);
}

TEST(DemoScript, BlackStretchesHaveNoActiveRow) {
    for (auto [from, to] : {std::pair{35.5, 36.0}, {125.66, 125.75}, {140.0, 141.7}}) {
        for (int k = 0; k < 20; ++k) {
            // k stops at 19, so the start of the stretch is tested but its end is not; a row may
            // begin exactly there.
            const double t = from + (to - from) * k / 20.0;
            EXPECT_EQ(activeAt(t), 0) << "at " << t;
        }
        // Just before the stretch something still plays, which shows that the black begins at this
        // time and not earlier.
        EXPECT_GT(activeAt(from - 0.01), 0) << "before " << from;
    }
}

TEST(DemoScript, DrawingOrderAtTwentyTwoSecondsFollowsLayers) {
    Sequencer sequencer;
    registerCountingFactories(sequencer);
    sequencer.build(demoScriptRowCount, demoScript.data());
    // update takes any time, forward or back, so the test can jump from 22 to 135 and then to 55.8
    // without playing the frames between.
    sequencer.update(22.0);
    // These are row numbers in drawing order, the higher layer first, and not sorted by number.
    EXPECT_EQ(sequencer.getActiveRows(), (std::vector<std::int32_t>{8, 7, 5}));
    // The credits (layer -5) come after the final fade and the surfaces.
    sequencer.update(135.0);
    EXPECT_EQ(sequencer.getActiveRows(), (std::vector<std::int32_t>{59, 60, 61}));
    // Rows 17 and 18 meet at 55.8 s: only the later one is active.
    sequencer.update(55.8);
    EXPECT_EQ(sequencer.getActiveRows(), (std::vector<std::int32_t>{18}));
    sequencer.teardown();
}

TEST(Scenes, StartsAreTheRowStartsInOrderOnce) {
    const std::vector<double> starts = SceneList(demoScript).starts();
    // front() below needs at least one element, so an empty list has to end the test here.
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts.front(), 0.0);
    EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
    // In a sorted list equal values stand next to each other, so comparing neighbours finds any
    // duplicate.
    EXPECT_EQ(std::adjacent_find(starts.begin(), starts.end()), starts.end());
    for (const TimelineEntry& row : demoScript) {
        EXPECT_TRUE(std::binary_search(starts.begin(), starts.end(), row.start)) << row.start;
    }
}

TEST(Scenes, PreviousAndNextStart) {
    // previous goes back past a start that is less than a second old, so pressing it again keeps
    // moving: 63.4 is 1.4 s after 62 and returns to 62, while 62.5 is only 0.5 s after it and goes
    // on to 60. next looks strictly later, which is why 0.0 gives 6.0.
    const struct {
        double t, previous, next;
    } cases[] = {
        {0.0, 0.0, 6.0},        // at the first start
        {63.4, 62.0, 64.0},     // inside a scene: its own start
        {62.5, 60.0, 64.0},     // within a second of a start: the one before
        {0.5, 0.0, 6.0},        // nothing before
        {141.0, 134.0, 141.0},  // nothing after: stays
    };
    const SceneList scenes(demoScript);
    for (const auto& c : cases) {
        EXPECT_EQ(scenes.previous(c.t), c.previous) << c.t;
        EXPECT_EQ(scenes.next(c.t), c.next) << c.t;
    }
}
