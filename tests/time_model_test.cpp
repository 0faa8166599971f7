// One picture per moment: a frame is the same however it is reached (a run from 0, a run from
// elsewhere, a seek, another frame rate), and one element's missing data does not change
// another's picture.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "effects/particle/ParticleSceneEffect.h"
#include "gl/Frame.h"
#include "gl/GlApi.h"
#include "math/Random.h"
#include "piece/DemoScript.h"
#include "piece/PieceResources.h"
#include "support/GlTestContext.h"
#include "support/PictureFiles.h"
#include "support/Process.h"
#include "support/TempFolder.h"
#include "timeline/TimeGrid.h"

using namespace quorvane;
using quorvane::test::buildDir;
using quorvane::test::runProcess;

namespace {

std::string capture() { return buildDir() + "/quorvane-capture"; }

std::vector<unsigned char> readRgb(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    return rgb;
}

// Pixels (of three bytes) that differ; -1 when a picture is missing or the sizes differ.
long differingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    if (a.empty() || a.size() != b.size()) return -1;
    long n = 0;
    for (std::size_t i = 0; i < a.size(); i += 3) {
        n += std::memcmp(&a[i], &b[i], 3) != 0 ? 1 : 0;
    }
    return n;
}

std::string frameName(long i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06ld.png", i);
    return name;
}

constexpr const char* frameSize = "160x120";

// --at T as a fresh process: effects built anew, then the exact seek.
std::vector<unsigned char> freshFrame(const test::TempFolder& folder, double t, int fps) {
    const std::string out = folder.file("at-" + std::to_string(t) + ".png");
    const auto r = runProcess({capture(), "--size", frameSize, "--at", std::to_string(t), "--fps",
                               std::to_string(fps), "-o", out},
                              {}, 300);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return readRgb(out);
}

// Every frame from `from` to `to` drawn in order by one set of effects.
bool captureStretch(const test::TempFolder& folder, const std::string& name, double from, double to,
                    int fps) {
    const auto r = runProcess(
        {capture(), "--size", frameSize, "--from", std::to_string(from), "--to", std::to_string(to),
         "--fps", std::to_string(fps), "-o", folder.file(name) + "/"},
        {}, 600);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.exitCode == 0;
}

}  // namespace

TEST(TimeModel, ContinuousFramesEqualFreshOnes) {
    // The hall with trails (the frames after the first trails frame, then the hall without
    // them at 66 s), a graded-streak scene, a surface with streaks, the picture.
    struct Stretch {
        double from, to;
        std::vector<double> at;
    };
    const Stretch stretches[] = {
        {60.0, 66.01, {61.0, 63.0, 66.0}},
        {7.5, 8.01, {8.0}},
        {32.5, 33.01, {33.0}},
        {19.5, 20.01, {20.0}},
    };
    test::TempFolder folder("time-model-fresh");
    ASSERT_TRUE(folder.ok());
    for (const Stretch& s : stretches) {
        const std::string name = "from-" + std::to_string(s.from);
        ASSERT_TRUE(captureStretch(folder, name, s.from, s.to, 60));
        for (double t : s.at) {
            const long i = std::lround((t - s.from) * 60.0);
            const auto continuous = readRgb(folder.file(name + "/" + frameName(i)));
            EXPECT_EQ(differingPixels(freshFrame(folder, t, 60), continuous), 0) << "at " << t;
        }
    }
}

TEST(TimeModel, AFrameAtTEqualsFrameTOfARunFromZero) {
    // A streak row, a graded-streak row and a bar row, each at a frame rate of its own.
    struct Case {
        double at;
        int fps;
    };
    const Case cases[] = {{1.5, 60}, {8.0, 20}, {95.0, 4}};
    test::TempFolder folder("time-model-run");
    ASSERT_TRUE(folder.ok());
    for (const Case& c : cases) {
        const std::string name = "run-" + std::to_string(c.fps);
        ASSERT_TRUE(captureStretch(folder, name, 0.0, c.at + 0.5 / c.fps, c.fps));
        const auto run = readRgb(folder.file(name + "/" + frameName(std::lround(c.at * c.fps))));
        const auto fresh = freshFrame(folder, c.at, c.fps);
        EXPECT_EQ(differingPixels(fresh, run), 0) << "at " << c.at << " s, " << c.fps << " fps";
        // And the frame is not black: the particles are there.
        long lit = 0;
        for (unsigned char v : fresh) lit += v > 0 ? 1 : 0;
        EXPECT_GT(lit, 100) << "at " << c.at;
    }
}

namespace {

// The particle rows of the piece alone, on a small context.
class ParticleRun {
  public:
    explicit ParticleRun(std::vector<TimelineEntry>& rows) {
        sharedRandom().setState(1);
        auto owned = std::make_unique<PieceResources>();
        PieceResources& shared = *owned;
        sequencer.adoptShared(std::move(owned));
        registerEffectFactories(sequencer, shared);
        sequencer.build(static_cast<std::int32_t>(rows.size()), rows.data());
    }
    // Frames i / fps up to t; for each, a fingerprint of where every particle of the drawn
    // rows is drawn, and of the shared random sequence. With `guesses` (in frames), the steps
    // of each next frame are taken ahead after drawing, for the next frame's time plus
    // guesses[i % size] frames; `aheadSteps` counts the guesses whose steps were all taken.
    std::map<double, std::uint64_t> play(double t, double fps,
                                         const std::vector<double>& guesses = {},
                                         int* aheadSteps = nullptr) {
        std::map<double, std::uint64_t> prints;
        for (std::int64_t i = 0; runFrameTime(i, fps) <= t; ++i) {
            const double ti = runFrameTime(i, fps);
            drawFrame(sequencer, ti);
            std::uint64_t h = 1469598103934665603ull;
            auto mix = [&h](std::uint32_t v) { h = (h ^ v) * 1099511628211ull; };
            mix(sharedRandom().getState());
            for (std::int32_t row : sequencer.getActiveRows()) {
                auto* scene = dynamic_cast<ParticleSceneEffect*>(sequencer.rowState(row).effect);
                if (!scene) continue;
                for (std::int32_t p = 0; p < scene->system->count; ++p) {
                    const Vec3 at = scene->drawnPosition(p);
                    for (float f : {at.x, at.y, at.z}) {
                        std::uint32_t bits;
                        std::memcpy(&bits, &f, sizeof bits);
                        mix(bits);
                    }
                }
            }
            prints[ti] = h;
            if (!guesses.empty()) {
                const double guess = runFrameTime(i + 1, fps) +
                                     guesses[static_cast<std::size_t>(i) % guesses.size()] / fps;
                const std::int64_t before = sequencer.getGridPoint();
                if (sequencer.workAhead(guess) && sequencer.getGridPoint() > before &&
                    sequencer.getGridPoint() == gridPointBefore(guess) && aheadSteps)
                    ++*aheadSteps;
            }
        }
        return prints;
    }

  private:
    Sequencer sequencer;
};

std::vector<TimelineEntry> particleRows() {
    std::vector<TimelineEntry> rows;
    for (const TimelineEntry& r : demoScript) {
        if (r.type == EffectType::ParticleScene) rows.push_back(r);
    }
    return rows;
}

// Every frame of `got` has a frame of `want` at its time, with the same fingerprint.
void expectSamePrints(const std::map<double, std::uint64_t>& want,
                      const std::map<double, std::uint64_t>& got, const std::string& run) {
    for (const auto& [t, print] : got) {
        ASSERT_EQ(want.count(t), 1u) << run << " at " << t;
        EXPECT_EQ(print, want.at(t)) << run << " at " << t;
    }
}

}  // namespace

TEST(TimeModel, SlowerFrameRatesDrawTheParticlesWhereSixtyDoes) {
    test::GlTestContext context(64, 64);
    ASSERT_TRUE(context.ok()) << context.error();
    // The opening (quadrupole with streaks, warm-up included) and the dipole with graded
    // streaks, across the change of row at 6 and 12 s.
    std::vector<TimelineEntry> rows = particleRows();
    const double until = 13.0;
    std::map<double, std::uint64_t> sixty;
    {
        ParticleRun run(rows);
        sixty = run.play(until, 60.0);
    }
    for (double fps : {30.0, 20.0, 15.0, 10.0, 4.0}) {
        ParticleRun run(rows);
        expectSamePrints(sixty, run.play(until, fps), std::to_string(fps) + " fps");
    }
}

TEST(TimeModel, StepsTakenAheadDrawTheParticlesAsStepsTakenInTheFrame) {
    test::GlTestContext context(64, 64);
    ASSERT_TRUE(context.ok()) << context.error();
    // Across the rows' changes at 6 and 12 s, at 10 fps. The guesses of the next frame's time,
    // in frames: right; early, so the frame takes the rest; late by less than a grid step, by
    // more, and by several frames, so the frame takes steps back; and across a row's start.
    std::vector<TimelineEntry> rows = particleRows();
    const double until = 13.0;
    std::map<double, std::uint64_t> inFrame;
    {
        ParticleRun run(rows);
        inFrame = run.play(until, 10.0);
    }
    ParticleRun run(rows);
    int aheadSteps = 0;
    const auto ahead =
        run.play(until, 10.0, {0.0, -0.45, 0.05, 0.4, 0.0, 3.2, -0.9, 1.0}, &aheadSteps);
    expectSamePrints(inFrame, ahead, "steps taken ahead");
    // Most guesses had their steps taken ahead (none where this build has no threads).
    EXPECT_GT(aheadSteps, 100);
}

TEST(TimeModel, AMissingSurfacePictureKeepsTheCredits) {
    // data/ without circles1.png, which unit 0 of the surface row under the credits names.
    test::TempFolder folder("time-model-data");
    ASSERT_TRUE(folder.ok());
    const std::string data = folder.file("data");
    ASSERT_EQ(::mkdir(data.c_str(), 0755), 0);
    for (const char* name : {"circles2.png", "credits.png"}) {
        const std::string target = buildDir() + "/data/" + name;
        ASSERT_EQ(::symlink(target.c_str(), (data + "/" + name).c_str()), 0);
    }
    test::GlTestContext context(320, 240, true);
    ASSERT_TRUE(context.ok()) << context.error();
    test::ScopedWorkingDirectory here(folder.path());

    // The surface row alone, then with the credits drawn over it.
    std::vector<TimelineEntry> surfaceRow, withCredits;
    for (const TimelineEntry& r : demoScript) {
        if (r.type == EffectType::ImplicitSurfaces && r.start <= 133.0 && 133.0 < r.end) {
            surfaceRow.push_back(r);
        }
    }
    ASSERT_EQ(surfaceRow.size(), 1u);
    withCredits = surfaceRow;
    withCredits.push_back(demoScript[demoScriptRowCount - 1]);
    ASSERT_EQ(withCredits.back().type, EffectType::Credits);

    std::vector<std::uint8_t> frames[2];
    for (int k = 0; k < 2; ++k) {
        std::vector<TimelineEntry>& rows = k == 0 ? surfaceRow : withCredits;
        testing::internal::CaptureStderr();
        Sequencer sequencer;
        auto owned = std::make_unique<PieceResources>();
        PieceResources& shared = *owned;
        sequencer.adoptShared(std::move(owned));
        registerEffectFactories(sequencer, shared);
        sequencer.build(static_cast<std::int32_t>(rows.size()), rows.data());
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_NE(messages.find("circles1.png"), std::string::npos);
        drawFrame(sequencer, 133.0);
        readFrameRgb(320, 240, frames[k]);
        GLint unit = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
        EXPECT_EQ(unit, GL_TEXTURE0_ARB);
    }
    // The credits' letters brighten the band's middle: many pixels there gain light.
    long brighter = 0;
    for (std::size_t i = 0; i < frames[0].size(); i += 3) {
        const int before = frames[0][i] + frames[0][i + 1] + frames[0][i + 2];
        const int after = frames[1][i] + frames[1][i + 1] + frames[1][i + 2];
        brighter += after > before + 30 ? 1 : 0;
    }
    EXPECT_GT(brighter, 300);
}
