/*
 * Composes a fixed 140-second piece and mixes it to stereo. Five renderers walk the bars, steps or
 * melody notes, choose what to play from the section tables, chords and melodies, and add notes to
 * buffers that belong to them alone, which lets them run on several threads. The mix begins once
 * all have finished, because it needs every buffer and also the kick times noted by the drums.
 * Those times drive the ducking of other channels; echo, room and a fade in and out follow, in
 * that order.
 */
#include "Score.h"

#include <array>
#include <atomic>
#include <functional>
#include <string_view>
#include <thread>

#include "Instruments.h"

namespace quorvane::music {

namespace {

constexpr double barSeconds = 2.0;     // 120 beats a minute, four to the bar
constexpr double stepSeconds = 0.125;  // a sixteenth note
constexpr int barCount = 70;           // 140 s of music

// Where the picture changes; the music follows.
enum class Section {
    Intro,
    Build,
    Breakdown,
    Theme,
    Main1,
    Main2,
    Break,
    Light,
    Groove,
    Finale,
    Outro,
    End
};

Section sectionAt(double t) {
    struct Span {
        double end;
        Section section;
    };
    // Searched from the top, so the end times must rise. An end belongs to the next section: 15.0
    // is already Breakdown.
    static constexpr std::array<Span, 11> spans{{{6, Section::Intro},
                                                 {15, Section::Build},
                                                 {18, Section::Breakdown},
                                                 {30, Section::Theme},
                                                 {60, Section::Main1},
                                                 {86, Section::Main2},
                                                 {92, Section::Break},
                                                 {102, Section::Light},
                                                 {118, Section::Groove},
                                                 {128, Section::Finale},
                                                 {140, Section::Outro}}};
    for (const auto& s : spans)
        if (t < s.end) return s.section;
    return Section::End;
}

// Short holes where the picture goes black or cuts hard: drums and bass stop for them.
bool inDropout(double t) { return (t >= 35.5 && t < 36.0) || (t >= 125.5 && t < 126.0); }

// Rises linearly from 0 at `a` to 1 at `b`.
double ramp(double t, double a, double b) { return std::clamp((t - a) / (b - a), 0.0, 1.0); }

struct Chord {
    int root;                // bass note
    std::vector<int> tones;  // pad voicing, low to high
};

// The chords are built once and live until the program ends, so the returned reference stays valid
// and several threads may ask at once. The letter 'a' has no case of its own: it and any unknown
// letter give am9.
const Chord& chordOf(char name) {
    static const Chord am9{33, {57, 60, 64, 71}};    // A C E B
    static const Chord fmaj7{29, {53, 57, 60, 64}};  // F A C E
    static const Chord cadd9{36, {55, 60, 62, 64}};  // G C D E
    static const Chord g6{31, {55, 59, 62, 64}};     // G B D E
    static const Chord dm7{38, {53, 57, 60, 62}};    // F A C D
    static const Chord em7{40, {52, 55, 59, 62}};    // E G B D
    switch (name) {
        case 'f':
            return fmaj7;
        case 'c':
            return cadd9;
        case 'g':
            return g6;
        case 'd':
            return dm7;
        case 'e':
            return em7;
        default:
            return am9;
    }
}

// One chord per bar, 70 bars.
constexpr std::string_view chords =
    "aaaaffgga"        // 0-18 s: intro, build, breakdown
    "afcgde"           // 18-30: the theme
    "afcgafcgafcgafe"  // 30-60: first main part
    "fgaefgaefgaea"    // 60-86: second main part
    "dfe"              // 86-92: break
    "acfga"            // 92-102: lighter groove
    "aaffccgg"         // 102-118: building groove
    "fgaea"            // 118-128: finale
    "afcgfa";          // 128-140: outro
static_assert(chords.size() == barCount);

const Chord& chordAt(double t) {
    // Clamping keeps the index inside the string for times before the start or after the last bar.
    // At 15.0 s the bar is 7, a 'g'.
    int bar = std::clamp(static_cast<int>(t / barSeconds), 0, barCount - 1);
    return chordOf(chords[bar]);
}

// A melody bar: notes as (first sixteenth, length in sixteenths, MIDI note).
struct MelodyNote {
    int step, length, note;
};
using MelodyBar = std::vector<MelodyNote>;

// In all of these bars but longA the notes follow each other without gaps and add up to 16
// sixteenths. That lets renderLead join one bar to the next.
const MelodyBar themeA1{{0, 6, 76}, {6, 2, 74}, {8, 4, 72}, {12, 2, 71}, {14, 2, 72}};
const MelodyBar themeA2{{0, 8, 69}, {8, 2, 72}, {10, 4, 76}, {14, 2, 74}};
const MelodyBar themeA3{{0, 4, 79}, {4, 4, 76}, {8, 2, 74}, {10, 2, 76}, {12, 4, 79}};
const MelodyBar themeA4{{0, 12, 74}, {12, 4, 71}};
const MelodyBar themeB1{{0, 4, 77}, {4, 4, 76}, {8, 4, 74}, {12, 4, 72}};
const MelodyBar themeB2{{0, 6, 71}, {6, 2, 72}, {8, 2, 71}, {10, 6, 69}};
const MelodyBar driveF{{0, 3, 72}, {3, 3, 69}, {6, 2, 67}, {8, 4, 69}, {12, 2, 72}, {14, 2, 74}};
const MelodyBar driveG{{0, 6, 71}, {6, 2, 67}, {8, 4, 74}, {12, 4, 71}};
const MelodyBar driveA{{0, 6, 69}, {6, 2, 71}, {8, 4, 72}, {12, 4, 76}};
const MelodyBar driveE{{0, 8, 71}, {8, 2, 76}, {10, 2, 74}, {12, 4, 71}};
// Stops two sixteenths early, leaving a breath before the next bar's melody.
const MelodyBar longA{{0, 14, 69}};

// The melody pointer refers to one of the constants above and is not owned. A transpose other than
// 0 also makes renderLead add a second line an octave lower.
struct LeadBar {
    int bar;
    const MelodyBar* melody;
    float velocity;
    double cutoff;
    int transpose;
};

std::vector<LeadBar> leadPlan() {
    std::vector<LeadBar> plan;
    auto add = [&](int first, std::initializer_list<const MelodyBar*> bars, float velocity,
                   double cutoff, int transpose = 0) {
        int b = first;
        for (const MelodyBar* m : bars) plan.push_back({b++, m, velocity, cutoff, transpose});
    };
    // The first number is a bar, so 9 means 18 s, where the theme starts. Calls must stay in time
    // order, because renderLead compares each note with the one before it. Neighbouring calls may
    // not overlap.
    add(9, {&themeA1, &themeA2, &themeA3, &themeA4, &themeB1, &themeB2}, 0.55f, 1400);
    add(23, {&themeA1, &themeA2, &themeA3, &themeA4, &themeA1, &themeA2, &themeB2}, 0.6f, 2000);
    add(34, {&driveF, &driveG, &driveA, &driveE, &driveF, &driveG, &driveA, &driveE}, 0.65f, 2600);
    add(59, {&driveF, &driveG, &driveA, &driveE, &longA}, 0.7f, 3200, 12);
    add(64, {&themeA1, &themeA2, &themeA3, &themeA4}, 0.4f, 1100);
    return plan;
}

// A drum line: one character per sixteenth; 'X' loud, 'x' medium, 'o' soft, '.' rest.
float hitVelocity(std::string_view pattern, int step) {
    // The remainder lets a short pattern repeat. The pattern must not be empty and the step must
    // not be negative.
    switch (pattern[static_cast<std::size_t>(step) % pattern.size()]) {
        case 'X':
            return 1.0f;
        case 'x':
            return 0.7f;
        case 'o':
            return 0.4f;
        default:
            return 0.0f;
    }
}

// Every voice renders into its own buffer, so the voices can render in parallel and the result
// does not depend on the order the threads run in.
struct Tracks {
    Mono kick, bass, lead, boom;
    Stereo snare, clap, hats, crash, risers, pad, arp;
    // Filled by renderDrums alone and read only after all the jobs have ended, so it needs no
    // lock.
    std::vector<double> kickTimes;
    explicit Tracks(std::size_t n)
        : kick(n),
          bass(n),
          lead(n),
          boom(n),
          snare(n),
          clap(n),
          hats(n),
          crash(n),
          risers(n),
          pad(n),
          arp(n) {}
};

void renderDrums(Tracks& tr) {
    // One stream serves all claps, snares, hats, crashes and risers in order, so adding or
    // removing one hit changes the noise of every later one, though not its timing.
    Noise noise(0xD2u);
    for (int s = 0; s < barCount * 16; ++s) {
        const double t = s * stepSeconds;
        const int pos = s % 16, bar = s / 16;
        const Section sec = sectionAt(t);
        if (inDropout(t)) continue;
        // Zero means no hit. The section cases set only what they use, and Intro, Breakdown and
        // Break fall through to the default and stay silent here.
        float k = 0.0f, cl = 0.0f, sn = 0.0f, closed = 0.0f, open = 0.0f;
        switch (sec) {
            case Section::Build:
                if (t >= 10.0)
                    k = (0.55f + 0.35f * static_cast<float>(ramp(t, 10, 15))) *
                        hitVelocity("X...X...X...X...", pos);
                closed = static_cast<float>(0.25 + 0.35 * ramp(t, 6, 15)) *
                         hitVelocity(t < 10.0 ? "..X...X...X...X." : "o.X.o.X.o.X.o.X.", pos);
                // The snare roll plays eighths from 13 s and sixteenths from 14 s while its
                // velocity climbs from 0.2 towards 0.9.
                if (t >= 13.0 && (t >= 14.0 || pos % 2 == 0))
                    sn = static_cast<float>(0.2 + 0.7 * ramp(t, 13, 15));
                break;
            case Section::Theme:
                if (t < 28.0) {
                    k = 0.75f * hitVelocity("X.........X.....", pos);
                    sn = 0.6f * hitVelocity("........X.......", pos);
                } else {
                    k = 0.85f * hitVelocity("X...X...X...X...", pos);
                    if (t >= 29.0) sn = static_cast<float>(0.3 + 0.6 * ramp(t, 29, 30));
                }
                closed = 0.5f * hitVelocity("xoooxoooxoooxooo", pos);
                break;
            case Section::Main1:
                k = hitVelocity("X...X...X...X...", pos);
                cl = 0.9f * hitVelocity("....X.......X...", pos);
                sn = 0.45f * hitVelocity("....X.......X...", pos);
                closed = 0.3f * hitVelocity(".o.o.o.o.o.o.o.o", pos);
                open = 0.5f * hitVelocity("..X...X...X...X.", pos);
                // In the last second this overwrites the backbeat set above, turning the snare
                // into a sixteenth roll that leads into the next section.
                if (t >= 59.0) sn = static_cast<float>(0.35 + 0.55 * ramp(t, 59, 60));
                break;
            case Section::Main2:
                if (t < 84.0) {
                    // Every fourth bar ends with an extra kick, and the snare runs up over the
                    // last four steps at 0.4, 0.5, 0.6 and 0.7.
                    k = hitVelocity(bar % 4 == 3 ? "X...X...X...X.x." : "X...X...X...X...", pos);
                    cl = hitVelocity("....X.......X...", pos);
                    sn = 0.5f * hitVelocity("....X..o....X..o", pos);
                    if (bar % 4 == 3 && pos >= 12) sn = 0.4f + 0.1f * (pos - 12);
                }
                // The hats stop at 83 s and the other drums at 84 s, so the section thins out
                // before the break.
                if (t < 83.0) {
                    closed = 0.45f * hitVelocity("XoxoXoxoXoxoXoxo", pos);
                    open = 0.55f * hitVelocity("..X...X...X...X.", pos);
                }
                break;
            case Section::Light: {
                // Falls from 1 at 99 s to 0.4 at 102 s and scales all the drums here; kick and
                // clap drop out a second early.
                float fall = static_cast<float>(1.0 - 0.6 * ramp(t, 99, 102));
                if (t < 101.0) {
                    k = 0.85f * fall * hitVelocity("X.....x.X.......", pos);
                    cl = 0.45f * fall * hitVelocity("....X.......X...", pos);
                }
                closed = 0.5f * fall * hitVelocity("x.o.x.o.x.o.x.oo", pos);
                break;
            }
            case Section::Groove:
                k = static_cast<float>(0.6 + 0.4 * ramp(t, 102, 110)) *
                    hitVelocity("X...X...X...X...", pos);
                closed =
                    0.35f * hitVelocity(t < 106.0 ? "..X...X...X...X." : "XoxoXoxoXoxoXoxo", pos);
                if (t >= 110.0) cl = 0.9f * hitVelocity("....X.......X...", pos);
                if (t >= 114.0) open = 0.5f * hitVelocity("..X...X...X...X.", pos);
                if (t >= 116.0 && (t >= 117.0 || pos % 2 == 0))
                    sn = static_cast<float>(0.25 + 0.7 * ramp(t, 116, 118));
                break;
            case Section::Finale:
                k = hitVelocity("X...X...X...X...", pos);
                cl = hitVelocity("....X.......X...", pos);
                sn = 0.5f * hitVelocity("....X.......X...", pos);
                closed = 0.45f * hitVelocity("XoxoXoxoXoxoXoxo", pos);
                open = 0.55f * hitVelocity("..X...X...X...X.", pos);
                break;
            case Section::Outro: {
                // Reaches 0 at 134 s, which ends the hats. The kick is halved at most and stops at
                // 132 s: at 131 s it plays at 0.75.
                float fade = static_cast<float>(1.0 - ramp(t, 128, 134));
                if (t < 132.0) k = (0.5f + 0.5f * fade) * hitVelocity("X...X...X...X...", pos);
                if (t < 130.0) cl = 0.6f * hitVelocity("....X.......X...", pos);
                closed = 0.35f * fade * hitVelocity("..X...X...X...X.", pos);
                break;
            }
            default:
                break;
        }
        if (k > 0.0f) {
            kick(tr.kick, t, k);
            // Recorded together with the hit, so the other voices duck exactly where a kick sounds
            // and not in the dropouts.
            tr.kickTimes.push_back(t);
        }
        if (cl > 0.0f) clap(tr.clap, t, cl, noise);
        if (sn > 0.0f) snare(tr.snare, t, sn, noise);
        // Odd sixteenths come 4 ms late for a slight swing. The short decay makes this the closed
        // hat; the open one below rings longer on the other side.
        if (closed > 0.0f) hat(tr.hats, t + 0.004 * (pos % 2), closed, 0.035, 0.25, noise);
        if (open > 0.0f) hat(tr.hats, t, open, 0.16, -0.2, noise);
    }
    // 36.0 and 126.0 are the first beats after the dropouts; the other times open new sections.
    // These calls follow the step loop and so draw their noise after all the drum hits.
    for (double t : {30.0, 36.0, 60.0, 118.0, 126.0}) crash(tr.crash, t, 1.0f, noise);
    for (double t : {15.0, 92.0, 128.0}) crash(tr.crash, t, 0.5f, noise);
    for (double t : {15.0, 30.0, 60.0, 86.0, 118.0}) boom(tr.boom, t, 1.0f);
    // Each riser ends exactly where a new section begins, so the cut falls on its first beat.
    riser(tr.risers, 9.0, 15.0, 0.8f, noise);
    riser(tr.risers, 26.0, 30.0, 1.0f, noise);
    riser(tr.risers, 56.0, 60.0, 1.0f, noise);
    riser(tr.risers, 89.0, 92.0, 0.6f, noise);
    riser(tr.risers, 112.0, 118.0, 1.0f, noise);
}

void renderBass(Tracks& tr) {
    // Only the start of a note is tested: a note that began before a dropout is not shortened by
    // it.
    auto note = [&](double t, double len, int n, float v, double cutoff, double env) {
        if (!inDropout(t)) bassNote(tr.bass, t, len, n, v, cutoff, env);
    };
    for (int s = 0; s < barCount * 16; ++s) {
        const double t = s * stepSeconds;
        const int pos = s % 16, bar = s / 16;
        const int root = chordAt(t).root;
        switch (sectionAt(t)) {
            case Section::Build:
                // Step 2 of each group of four lies halfway between two beats, so the bass answers
                // the kick instead of covering it.
                if (t >= 10.0 && pos % 4 == 2)
                    note(t, 0.22, root, 0.7f, 250 + 500 * ramp(t, 10, 15), 1.5);
                break;
            case Section::Breakdown:
                // True for a single step, the start of bar 8, so the whole breakdown has one long
                // bass note.
                if (t == 16.0) note(t, 1.9, root, 0.55f, 140, 0.5);
                break;
            case Section::Theme:
                if (pos == 0) note(t, 1.35, root, 0.65f, 260, 1.0);
                if (pos == 12) note(t, 0.4, root, 0.55f, 300, 1.5);
                if (pos == 14) note(t, 0.2, root + 12, 0.45f, 300, 1.5);
                break;
            case Section::Main1:
                if (pos % 4 == 2)
                    note(t, 0.2, root + (pos == 14 && bar % 2 ? 12 : 0), 0.8f, 420, 2.0);
                break;
            case Section::Main2:
                if (t < 85.0 && pos % 4 != 0) {
                    double cutoff =
                        t < 83.0 ? 450 + 600 * ramp(t, 60, 83) : 1050 - 850 * ramp(t, 83, 85);
                    note(t, 0.1, root + (pos % 4 == 3 ? 12 : 0), 0.75f, cutoff, 2.2);
                }
                break;
            case Section::Break:
                if (pos == 0) note(t, 1.9, root, 0.55f, 180, 0.8);
                break;
            case Section::Light: {
                // -1 is a rest; other values are semitones above the root. Steps 0, 3 and 10 play
                // the root, 6 the octave and 13 the fifth.
                static constexpr std::array<int, 16> offsets{0,  -1, -1, 0,  -1, -1, 12, -1,
                                                             -1, -1, 0,  -1, -1, 7,  -1, -1};
                if (t < 101.5 && offsets[pos] >= 0) {
                    float v = static_cast<float>(0.75 * (1.0 - 0.5 * ramp(t, 99, 102)));
                    note(t, pos == 0 || pos == 10 ? 0.3 : 0.18, root + offsets[pos], v,
                         600 - 400 * ramp(t, 99, 102), 1.8);
                }
                break;
            }
            case Section::Groove:
                // Fills the three sixteenths between beats, the last an octave up, and leaves the
                // beat itself to the kick.
                if (pos % 4 != 0)
                    note(t, 0.1, root + (pos % 4 == 3 ? 12 : 0), 0.75f,
                         250 + 1200 * ramp(t, 102, 118), 2.2);
                break;
            case Section::Finale:
                if (pos % 4 != 0) note(t, 0.1, root + (pos % 4 == 3 ? 12 : 0), 0.8f, 1400, 2.2);
                break;
            case Section::Outro:
                if (t < 132.0 && pos % 4 == 2) note(t, 0.2, root, 0.75f, 500, 1.8);
                // From 132 s the offbeats give way to one long note per bar, at 132, 134 and 136
                // s, each darker than the last.
                if (t >= 132.0 && t < 138.0 && pos == 0)
                    note(t, 1.9, root, 0.6f, 400 - 200 * ramp(t, 132, 138), 0.8);
                break;
            default:
                break;
        }
    }
}

void renderPad(Tracks& tr) {
    Noise noise(0x9ADu);
    // Chords are collected unfiltered first, since each one rings on into the next. Filtering the
    // sum in one pass keeps the sweep continuous across chord changes.
    Stereo raw(tr.pad.frames());
    // Repeated chords are held as one so the sound never restarts.
    int bar = 0;
    while (bar < barCount) {
        // The opening "aaaa" gives end = 4 and so one chord of 8 s. Every pass moves on by at
        // least one bar, so the loop ends.
        int end = bar + 1;
        while (end < barCount && chords[end] == chords[bar]) ++end;
        padChord(raw, bar * barSeconds, (end - bar) * barSeconds, chordOf(chords[bar]).tones, 1.0f,
                 noise);
        bar = end;
    }
    // The pad's brightness follows the sections: the sweeps are its main movement.
    const Curve cutoff({{0, 220},
                        {6, 1800},
                        {15, 3200},
                        {15.5, 1100},
                        {18, 1300},
                        {19, 2400},
                        {30, 2600},
                        {60, 3200},
                        {61, 4200},
                        {83, 4500},
                        {86, 700},
                        {92, 3000},
                        {99, 2500},
                        {102, 500},
                        {118, 5500},
                        {128, 6000},
                        {140, 700}},
                       true);
    // Squared below before use, so 0.85 here is a gain of about 0.72 and 1.05 about 1.10.
    const Curve level({{0, 1.0},
                       {19, 1.0},
                       {20, 0.85},
                       {86, 0.85},
                       {87, 1.0},
                       {92, 1.0},
                       {93, 0.85},
                       {128, 0.9},
                       {129, 1.05},
                       {140, 1.05}});
    Svf fl, fr;
    for (std::size_t i = 0; i < raw.frames(); ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        if ((i & 15) == 0) {
            // A slow wobble of 0.3 octaves either way, once in about 9 s, moves the cutoff between
            // roughly 0.81 and 1.23 times its curve, so held chords stay alive.
            double c = cutoff(t) * std::exp2(0.3 * std::sin(2.0 * pi * 0.11 * t));
            fl.setup(c, 0.9);
            // The right filter sits 5% higher, so the two sides differ a little and the pad sounds
            // wider.
            fr.setup(c * 1.05, 0.9);
        }
        const double g = level(t);
        const float gain = static_cast<float>(g * g);
        tr.pad.l[i] = fl.low(raw.l[i]) * gain;
        tr.pad.r[i] = fr.low(raw.r[i]) * gain;
    }
}

void renderArp(Tracks& tr) {
    static constexpr std::array<int, 16> upDown{0, 1, 2, 3, 4, 3, 2, 1, 0, 2, 1, 3, 2, 4, 3, 1};
    static constexpr std::array<int, 16> climb{0, 2, 4, 1, 3, 5, 2, 4, 6, 3, 5, 7, 4, 6, 5, 3};
    // An index past the top tone starts again from the bottom an octave higher. With am9, index 5
    // is tone 1 plus 12, so 60 becomes 72. Indexes must not be negative.
    auto tone = [](const Chord& c, int index) {
        int n = static_cast<int>(c.tones.size());
        return c.tones[index % n] + 12 * (index / n);
    };
    for (int s = 0; s < barCount * 16; ++s) {
        const double t = s * stepSeconds;
        const int pos = s % 16;
        const Chord& chord = chordAt(t);
        double cutoff = 0.0;
        // Stays 0 unless a section plays this step, and 0 skips the pluck, so a case can leave a
        // step silent by doing nothing.
        float v = 0.0f;
        int octave = 0;
        const std::array<int, 16>* pattern = &upDown;
        switch (sectionAt(t)) {
            case Section::Build:
                // A power of the ramp opens the filter evenly in octaves: 350 Hz at 6 s, about 926
                // Hz halfway, 2450 Hz at the end. The other sweeps using pow work the same way.
                cutoff = 350.0 * std::pow(7.0, ramp(t, 6, 15));
                v = static_cast<float>(0.45 + 0.35 * ramp(t, 6, 15));
                break;
            case Section::Theme:
                if (t >= 22.0 && pos % 2 == 0) {
                    cutoff = 1800;
                    v = 0.35f;
                    octave = 12;
                }
                break;
            case Section::Main1:
                if (t >= 38.0 && !inDropout(t)) {
                    cutoff = 1400.0 * std::pow(2.5, ramp(t, 38, 60));
                    v = 0.6f;
                }
                break;
            case Section::Main2:
                pattern = &climb;
                // Both parts give 4000 at 83 s. After that the cutoff sinks to 600 by 86 s, where
                // the break picks up at 500.
                cutoff = t < 83.0 ? 2500 + 1500 * ramp(t, 60, 83)
                                  : 4000.0 * std::pow(0.15, ramp(t, 83, 86));
                v = 0.6f;
                octave = 12;
                break;
            case Section::Break:
                cutoff = 500.0 * std::pow(6.0, ramp(t, 86, 92));
                v = 0.75f;
                break;
            case Section::Light:
                if (pos % 2 == 0) {
                    cutoff = 1500 - 1000 * ramp(t, 99, 102);
                    v = static_cast<float>(0.45 * (1.0 - 0.5 * ramp(t, 99, 102)));
                }
                break;
            case Section::Groove:
                if (t >= 110.0) {
                    cutoff = 800.0 * std::pow(5.0, ramp(t, 110, 118));
                    v = 0.6f;
                }
                break;
            case Section::Finale:
                // Within the dropout the velocity stays 0, so the arpeggio pauses together with
                // drums and bass.
                if (!inDropout(t)) {
                    pattern = &climb;
                    cutoff = 4000;
                    v = 0.6f;
                    octave = 12;
                }
                break;
            case Section::Outro:
                cutoff = 3000.0 * std::pow(0.17, ramp(t, 128, 140));
                v = static_cast<float>(0.65 * (1.0 - 0.4 * ramp(t, 130, 140)));
                break;
            default:
                break;
        }
        if (v > 0.0f)
            pluck(tr.arp, t, tone(chord, (*pattern)[pos]) + octave, v, cutoff,
                  pos % 2 ? 0.45 : -0.45);
    }
}

void renderLead(Tracks& tr) {
    // The last note is remembered across bars as well as within them, so a glide can cross a bar
    // line. -1 means there has been no note yet.
    int previous = -1;
    double previousEnd = -1.0;
    for (const LeadBar& lb : leadPlan()) {
        for (const MelodyNote& n : *lb.melody) {
            const double t = lb.bar * barSeconds + n.step * stepSeconds;
            // Notes end 30 ms early. Directly following notes are therefore 0.03 s apart, under
            // the 0.1 s limit for a glide, while a rest of even one sixteenth makes the gap 0.155
            // s and breaks the phrase.
            const double len = n.length * stepSeconds - 0.03;
            const int note = n.note + lb.transpose;
            // Glide only between close notes of one phrase.
            const bool legato =
                previous >= 0 && t - previousEnd < 0.1 && std::abs(previous - note) <= 7;
            // Starting from the note itself means no glide. Going from 72 to 69 across a bar line
            // glides, but a leap of more than 7 semitones starts cleanly.
            const int from = legato ? previous : note;
            leadNote(tr.lead, t, len, note, from, lb.velocity, lb.cutoff);
            // The finale doubles the line an octave below for weight.
            if (lb.transpose != 0)
                leadNote(tr.lead, t, len, note - 12, from - 12, lb.velocity * 0.6f, lb.cutoff);
            // Stores the transposed note, so the next distance is measured between pitches that
            // really sound.
            previous = note;
            previousEnd = t + len;
        }
    }
}

// How far the kick pushes the other voices down, per sample (0 = not at all, 1 = fully).
std::vector<float> kickPressure(const std::vector<double>& kickTimes, std::size_t frames) {
    std::vector<float> env(frames, 0.0f);
    for (double k : kickTimes) {
        auto start = static_cast<std::size_t>(std::lround(k * sampleRate));
        // After 0.45 s the push has fallen below 0.02, so stopping there cannot be heard as a
        // step.
        auto length = static_cast<std::size_t>(0.45 * sampleRate);
        for (std::size_t i = 0; i < length && start + i < frames; ++i) {
            double t = static_cast<double>(i) / sampleRate;
            // Rises over 6 ms to about 0.95, then decays. The short rise keeps the ducked voices
            // from clicking. A kick's velocity plays no part, so soft kicks push as hard as loud
            // ones.
            double v = std::min(1.0, t / 0.006) * std::exp(-t / 0.11);
            // Keeping the larger value where two kicks overlap holds the pressure at 1 or below; a
            // sum could turn the gains in the mix negative.
            env[start + i] = std::max(env[start + i], static_cast<float>(v));
        }
    }
    return env;
}

void runJobs(const std::vector<std::function<void()>>& jobs, int threads) {
    // Taking and advancing the index is one atomic step, so each job runs exactly once, whichever
    // thread is free.
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i; (i = next++) < jobs.size();) jobs[i]();
    };
    std::vector<std::thread> pool;
    // The calling thread works too, so only threads - 1 are started: 2 adds one, and 1 or less
    // runs everything on the caller.
    for (int i = 1; i < std::max(1, threads); ++i) pool.emplace_back(worker);
    worker();
    // Waiting here guarantees that all buffers are complete when the function returns, and keeps
    // the job list alive while workers use it.
    for (auto& th : pool) th.join();
}

}  // namespace

Stereo renderScore(const ScoreOptions& options) {
    // Fixes the length of every buffer. A shorter setting gives the beginning of the same piece,
    // because voices stop at the buffer's end; a longer one adds silence.
    const auto frames = static_cast<std::size_t>(std::lround(options.seconds * sampleRate));
    Tracks tr(frames);
    // Longest jobs first so two threads finish together.
    runJobs({[&] { renderPad(tr); }, [&] { renderArp(tr); }, [&] { renderDrums(tr); },
             [&] { renderBass(tr); }, [&] { renderLead(tr); }},
            options.threads);

    const std::vector<float> pressure = kickPressure(tr.kickTimes, frames);
    // Level, how deep the kick ducks it, and how much goes to the echo and to the room.
    struct Channel {
        // Exactly one of the two pointers is set per channel. A mono voice goes to both sides
        // equally.
        const Stereo* stereo;
        const Mono* mono;
        float level, duck, echo, room;
    };
    const Channel channels[] = {
        {nullptr, &tr.kick, 0.45f, 0.0f, 0.0f, 0.0f},
        {nullptr, &tr.boom, 0.35f, 0.0f, 0.0f, 0.0f},
        {nullptr, &tr.bass, 0.5f, 0.45f, 0.0f, 0.0f},
        {nullptr, &tr.lead, 0.35f, 0.1f, 0.35f, 0.35f},
        {&tr.pad, nullptr, 0.42f, 0.55f, 0.0f, 0.3f},
        {&tr.arp, nullptr, 0.22f, 0.3f, 0.45f, 0.25f},
        {&tr.snare, nullptr, 0.7f, 0.0f, 0.0f, 0.12f},
        {&tr.clap, nullptr, 0.75f, 0.0f, 0.04f, 0.12f},
        {&tr.hats, nullptr, 0.9f, 0.0f, 0.0f, 0.03f},
        {&tr.crash, nullptr, 0.15f, 0.0f, 0.0f, 0.05f},
        {&tr.risers, nullptr, 0.12f, 0.0f, 0.0f, 0.06f},
    };
    Stereo dry(frames), delaySend(frames), reverbSend(frames);
    for (const Channel& c : channels) {
        for (std::size_t i = 0; i < frames; ++i) {
            // With the pad's duck of 0.55 and a pressure of 0.95, its level of 0.42 drops to about
            // 0.2 on the kick.
            const float g = c.level * (1.0f - c.duck * pressure[i]);
            const float l = (c.stereo ? c.stereo->l[i] : (*c.mono)[i]) * g;
            const float r = (c.stereo ? c.stereo->r[i] : (*c.mono)[i]) * g;
            dry.l[i] += l;
            dry.r[i] += r;
            // Sends are taken after level and ducking, so echo and room follow every dip in the
            // dry sound.
            delaySend.l[i] += l * c.echo;
            delaySend.r[i] += r * c.echo;
            reverbSend.l[i] += l * c.room;
            reverbSend.r[i] += r * c.room;
        }
    }
    Stereo echoes(frames);
    pingPongDelay(delaySend, echoes, 0.375, 0.42f, 3500.0);
    // Must come before the reverb call, so that the echoes get some room of their own.
    reverbSend.mixIn(echoes, 0.3f);
    dry.mixIn(echoes, 0.8f);
    Stereo room(frames);
    reverb(reverbSend, room, 0.86f, 0.35f, 0.02);
    // The room breathes with the kick too.
    for (std::size_t i = 0; i < frames; ++i) {
        const float g = 0.9f * (1.0f - 0.35f * pressure[i]);
        dry.l[i] += room.l[i] * g;
        dry.r[i] += room.r[i] * g;
    }

    // Rises out of silence, fades out by 140 s, silent tail after.
    const Curve master({{0, 0.0}, {6, 1.0}, {132, 1.0}, {140, 0.0}});
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        double g = master(t);
        // The fade-in is squared, giving 0.25 at 3 s; the fade-out is an S curve, giving 0.5 at
        // 136 s. Both formulas turn 1 into 1, so the music between them is untouched and there is
        // no jump at 6 s.
        g = t < 6.0 ? g * g : g * g * (3.0 - 2.0 * g);
        dry.l[i] *= static_cast<float>(g);
        dry.r[i] *= static_cast<float>(g);
    }
    return dry;
}

}  // namespace quorvane::music
