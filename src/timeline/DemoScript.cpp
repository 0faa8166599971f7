/*
 * Holds the piece as a table of 62 rows and ties it to the effects that play it. A row gives an
 * effect type, its argument and packed settings, a time span, a value range and a layer.
 * initSequencer registers a factory for each type number, then builds the given sequencer from the
 * table; demoSequencer supplies one shared sequencer to pass in. Rows are not sorted by start: row
 * 20 begins at 32.0, row 19 at 57.9. The trailing numbers are positions, so an inserted row
 * renumbers those after it.
 */
#include "timeline/DemoScript.h"

#include <initializer_list>

#include "effects/mesh/MeshEffect.h"
#include "effects/particle/ParticleSceneEffect.h"
#include "effects/simple/ContourSlicesEffect.h"
#include "effects/simple/CreditsEffect.h"
#include "effects/simple/FadeEffect.h"
#include "effects/simple/OrbitTrailsEffect.h"
#include "effects/simple/PictureEffect.h"
#include "effects/simple/SlidingOverlayEffect.h"
#include "effects/surfaces/SurfaceEffect.h"

namespace quorvane {

namespace {

// Named arrays have static storage, so a pointer to one stays valid for the whole run, and the
// rows that use the same file share one address.
const char domPicture[] = "data/dom.jpg";
const char rcube23Mesh[] = "data/rcube23.rad";
// Rows 32 to 41 use this mesh as instance 1, rows 10 to 19 the other as instance 0; a row moved to
// the other file needs its instance changed too, to keep them apart.
const char rcube20Mesh[] = "data/rcube20.rad";

}  // namespace

// type, instance, argument, settings, start, end, from, to, layer
const TimelineEntry demoScript[demoScriptRowCount] = {
    {2, 0, 0, 0x00000000u, 0.0, 6.0, 0.0, 1.0, -1},                             // 0
    {1, 0, 16384, 0x013F3F3Fu, 0.0, 6.0, 12.3, 14.0, 0},                        // 1
    {1, 1, 1, 0x0237140Au, 6.0, 12.0, 16.0, 21.5, 0},                           // 2
    {1, 1, 1, 0x0221283Fu, 12.0, 18.0, 35.0, 45.0, 0},                          // 3
    {2, 0, 0, 0x00000000u, 15.0, 18.0, 1.0, 0.0, -1},                           // 4
    {0, 0, 0, 0x00000000u, 18.0, 27.0, 0.0, 1.0, -1},                           // 5
    {5, 0, fileArgument(domPicture), 0x00FFFFFFu, 18.0, 22.0, 0.0, 1.0, 10},    // 6
    {2, 0, 0, 0x00000000u, 22.0, 27.5, 0.86, 0.85, 0},                          // 7
    {1, 2, 2, 0x21E20604u, 22.0, 30.0, 4.7, 10.5, 1},                           // 8
    {2, 0, 0, 0x00000000u, 27.5, 30.0, 0.85, 0.1, -1},                          // 9
    {3, 0, fileArgument(rcube23Mesh), 0x00004B04u, 30.0, 32.0, 0.0, 0.01, 0},   // 10
    {3, 0, fileArgument(rcube23Mesh), 0x00004B00u, 34.0, 35.5, 0.0, 0.3, 0},    // 11
    {3, 0, fileArgument(rcube23Mesh), 0x00004B04u, 36.0, 38.0, 0.8, 0.85, 0},   // 12
    {3, 0, fileArgument(rcube23Mesh), 0x00005B04u, 38.0, 40.0, 0.92, 0.94, 0},  // 13
    {3, 0, fileArgument(rcube23Mesh), 0x00004502u, 42.0, 44.0, 0.2, 0.4, 0},    // 14
    {3, 0, fileArgument(rcube23Mesh), 0x00004B04u, 48.0, 50.0, 0.12, 0.19, 0},  // 15
    {3, 0, fileArgument(rcube23Mesh), 0x00004B00u, 50.0, 52.0, 0.25, 0.5, 0},   // 16
    {3, 0, fileArgument(rcube23Mesh), 0x00004B04u, 52.0, 55.8, 0.8, 0.86, 0},   // 17
    {3, 0, fileArgument(rcube23Mesh), 0x00004B02u, 55.8, 57.9, 1.0, 0.7, 0},    // 18
    {3, 0, fileArgument(rcube23Mesh), 0x00004B04u, 57.9, 60.0, 0.93, 0.95, 0},  // 19
    {1, 2, 4, 0x21101010u, 32.0, 34.0, 52.5, 52.8, 1},                          // 20
    {7, 0, 0, 0x0032A351u, 32.0, 34.0, 29.0, 29.5, 0},                          // 21
    {1, 2, 4, 0x21141310u, 40.0, 42.0, 5.2, 5.7, 1},                            // 22
    {7, 0, 0, 0x003273A3u, 40.0, 42.0, 29.0, 29.5, 0},                          // 23
    {1, 2, 4, 0x21131313u, 44.0, 48.0, 2.4, 3.1, 1},                            // 24
    {7, 0, 0, 0x0048C3D3u, 44.0, 48.0, 3.5, 4.2, 0},                            // 25
    {6, 0, 2, 0x01708090u, 60.0, 62.0, 0.0, 0.2, -1},                           // 26
    {6, 1, 0, 0x01A0A0A0u, 62.0, 64.0, 0.0, 0.5, -1},                           // 27
    {6, 3, 0, 0x0180C0F0u, 68.0, 70.0, 0.0, 0.5, -1},                           // 28
    {6, 0, 2, 0x01708090u, 70.0, 72.0, 0.0, 0.2, -1},                           // 29
    {6, 2, 1, 0x0180C0F0u, 74.0, 76.0, 0.0, 0.5, -1},                           // 30
    {6, 4, 2, 0x01D0C0B0u, 76.0, 86.0, 0.0, 0.6, -1},                           // 31
    {3, 1, fileArgument(rcube20Mesh), 0x00005301u, 60.0, 62.0, 0.07, 0.14, 0},  // 32
    {3, 1, fileArgument(rcube20Mesh), 0x00005300u, 62.0, 64.0, 0.8, 0.95, 0},   // 33
    {3, 1, fileArgument(rcube20Mesh), 0x00004000u, 64.0, 65.0, 0.4, 0.6, 0},    // 34
    {3, 1, fileArgument(rcube20Mesh), 0x00005301u, 65.0, 66.0, 0.7, 0.75, 0},   // 35
    {3, 1, fileArgument(rcube20Mesh), 0x00004005u, 66.0, 68.0, 0.2, 0.4, 0},    // 36
    {3, 1, fileArgument(rcube20Mesh), 0x00004003u, 68.0, 70.0, 0.0, 0.5, 0},    // 37
    {3, 1, fileArgument(rcube20Mesh), 0x00004005u, 70.0, 72.0, 0.7, 0.9, 0},    // 38
    {3, 1, fileArgument(rcube20Mesh), 0x00005000u, 72.0, 74.0, 0.95, 0.85, 0},  // 39
    {3, 1, fileArgument(rcube20Mesh), 0x00004004u, 74.0, 76.0, 0.5, 0.7, 0},    // 40
    {3, 1, fileArgument(rcube20Mesh), 0x00005301u, 76.0, 86.0, 0.8, 1.0, 0},    // 41
    {2, 0, 0, 0x00000000u, 83.0, 86.0, 1.0, 0.7, -1},                           // 42
    {7, 0, 0, 0x00633533u, 86.0, 88.0, 0.0, 1.0, 0},                            // 43
    {7, 0, 0, 0x0001C5D3u, 86.0, 88.0, 0.0, 3.3, 0},                            // 44
    {7, 0, 0, 0x00633536u, 88.0, 90.0, 40.0, 41.0, 0},                          // 45
    {7, 0, 0, 0x0002C5D3u, 88.0, 90.0, 57.0, 59.0, 0},                          // 46
    {7, 0, 0, 0x00633533u, 90.0, 92.0, 20.0, 21.0, 0},                          // 47
    {7, 0, 0, 0x0001C5D3u, 90.0, 92.0, 20.0, 23.0, 0},                          // 48
    {1, 1, 0, 0x03606060u, 92.0, 96.0, 5.5, 7.3, 0},                            // 49
    {1, 1, 0, 0x03646F7Cu, 96.0, 102.0, 9.0, 11.0, 0},                          // 50
    {2, 0, 0, 0x00000000u, 99.0, 102.0, 1.0, 0.4, -1},                          // 51
    {1, 3, 3, 0x021D2836u, 102.0, 106.0, 11.0, 12.0, 0},                        // 52
    {1, 3, 3, 0x022D2D2Du, 106.0, 110.0, 15.5, 16.2, 0},                        // 53
    {1, 3, 3, 0x0218293Du, 110.0, 114.0, 30.0, 32.0, 0},                        // 54
    {1, 3, 3, 0x0236140Au, 114.0, 118.0, 19.0, 21.0, 0},                        // 55
    {7, 0, 0, 0x0015E5E3u, 118.0, 122.0, 12.0, 17.5, 0},                        // 56
    {7, 0, 0, 0x0074A583u, 122.0, 125.66, -1.0, 5.0, 0},                        // 57
    {7, 0, 0, 0x00512573u, 125.75, 130.25, 27.1, 29.6, 0},                      // 58
    {7, 0, 0, 0x0025A6D3u, 130.25, 139.0, -1.0, 5.0, 0},                        // 59
    {2, 0, 0, 0x00000000u, 134.0, 139.0, 1.0, 0.0, -1},                         // 60
    {8, 0, 0, 0x00000000u, 128.0, 140.0, 0.0, 1.0, -5},                         // 61
};

// Each factory's first template number must equal the type in the table's first column, and its
// argument kind must match what the rows put in the third: fileArgument for types 3 and 5, plain
// integers for the others. The statics are made at the first call and shared by any sequencer
// passed in later.
void initSequencer(Sequencer& sequencer) {
    // Factories have no data and live until the process ends.
    static TypedEffectFactory<2, FadeEffect, ArgumentKind::Integer> fade;
    static TypedEffectFactory<1, ParticleSceneEffect, ArgumentKind::Integer> particles;
    static TypedEffectFactory<0, SlidingOverlayEffect, ArgumentKind::Integer> overlay;
    static TypedEffectFactory<3, MeshEffect, ArgumentKind::FileName> mesh;
    static TypedEffectFactory<4, ContourSlicesEffect, ArgumentKind::Integer> contours;
    static TypedEffectFactory<5, PictureEffect, ArgumentKind::FileName> picture;
    static TypedEffectFactory<6, OrbitTrailsEffect, ArgumentKind::Integer> trails;
    // Rows of this type can share instance, layer and span, as rows 43 and 44 do from 86.0 to
    // 88.0; there the settings word and the value range tell them apart.
    static TypedEffectFactory<7, SurfaceEffect, ArgumentKind::Integer> surfaces;
    static TypedEffectFactory<8, CreditsEffect, ArgumentKind::Integer> credits;
    // The factories are different template types, so the list holds them by their base class. A
    // new effect type needs both a static above and an entry here.
    for (EffectFactory* factory :
         std::initializer_list<EffectFactory*>{&fade, &particles, &overlay, &mesh, &contours,
                                               &picture, &trails, &surfaces, &credits}) {
        sequencer.registerFactory(factory);
    }
    // Comes after the loop, so each type number in the table has its factory by then. The row
    // count is declared apart from the rows: too small a count does not compile, while too large a
    // one pads the table with default rows that build would receive as well.
    sequencer.build(demoScriptRowCount, demoScript);
}

// Gives the same object on each call, made at the first. Nothing here fills it: initSequencer has
// to be called on it before it holds the rows above.
Sequencer& demoSequencer() {
    static Sequencer sequencer;
    return sequencer;
}

}  // namespace quorvane
