#pragma once

// The study overlay's content, apart from any drawing: the time and the scene, every row being
// drawn with its effect type's name, span, layer and named settings, the whole script as a
// strip chart, and the recent frame times. Both front ends and the capture tool draw it with
// drawOverlay (HudDrawing.h).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "player/Scenes.h"
#include "timeline/TimelineEntry.h"

namespace quorvane {

struct NamedSetting {
    std::string name;
    std::string value;
    friend bool operator==(const NamedSetting&, const NamedSetting&) = default;
};

// A row's argument and settings word as its type reads them ("path" "0", "fov" "83").
std::vector<NamedSetting> rowSettings(const TimelineEntry& row);

struct OverlayRow {
    std::int32_t row = 0;
    const char* typeName = "";  // effectTypeName of the row's type
    double start = 0.0, end = 0.0;
    std::int32_t layer = 0;
    std::vector<NamedSetting> settings;
};

struct OverlayContent {
    double time = 0.0;
    int scene = 0;  // 1 for the first scene start; 0 before it
    int sceneCount = 0;
    double sceneStart = 0.0;
    std::vector<OverlayRow> rows;  // in drawing order

    // "63.4 s  scene 21/37 from 62.0 s"
    std::string heading() const;
    // "33  mesh  62.0-64.0  layer 0  file rcube20.rad  path 0  fov 83": the row's part, then
    // its settings' part.
    static std::string line(const OverlayRow& row) { return rowPart(row) + settingsPart(row); }
    static std::string rowPart(const OverlayRow& row);
    static std::string settingsPart(const OverlayRow& row);
};

// The content at `t`, for the rows the frame at t drew (in drawing order).
OverlayContent overlayContent(std::span<const TimelineEntry> script, const SceneList& scenes,
                              double t, const std::vector<std::int32_t>& drawnRows);

// The last few seconds of frame times, oldest first.
class FrameTimes {
  public:
    // Four seconds at 60 frames a second.
    static constexpr std::size_t capacity = 240;

    void add(double milliseconds);
    std::size_t size() const { return count; }
    // The i-th oldest kept time.
    double at(std::size_t i) const { return times[(next + capacity - count + i) % capacity]; }
    double last() const { return count ? at(count - 1) : 0.0; }

  private:
    double times[capacity] = {};
    std::size_t next = 0;
    std::size_t count = 0;
};

}  // namespace quorvane
