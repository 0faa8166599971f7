#pragma once

// A long render cut into parts that run anywhere and are joined afterwards. Every frame of a
// span is drawn from its own time (the seek is exact), so part K of N holds exactly the frames a
// single run holds at those places. Each part is a video without sound whose container carries
// a tag saying which frames of which span it holds; the join checks the parts against each other
// from those tags, copies their video streams end to end without encoding again, and adds the
// music of the whole span.

#include <string>
#include <vector>

#include "CaptureOptions.h"

namespace quorvane::capture {

// What a part holds: frames [first, end) of `count` frames from `from` at `rate`.
struct PartInfo {
    int index = 0, parts = 0;  // K and N, K from 1
    long first = 0, end = 0, count = 0;
    double from = 0.0;
    FrameRate rate;
    int width = 0, height = 0;
    std::string codec;  // "h264", "vp9" or "ffv1"
};

// Part K of N of `count` frames: consecutive, as even as whole frames allow, together all of them.
PartInfo partOf(long count, int index, int parts);

// The tag a part's container carries, and its reading; false for anything that is not a
// part's tag.
std::string partTag(const PartInfo& part);
bool parsePartTag(const std::string& tag, PartInfo& part);

// The video codec a capture writes into `kind`.
std::string codecFor(OutputKind kind, bool lossless);

// Joins the parts into `output` (a video of the parts' kind, written through a temporary) with
// the music at `music` for the span they cover. `shownParts` are the parts' names as given, for
// messages. Returns an exit status; refusals (a missing,
// foreign, incomplete or mismatched part) and failures print their one line.
int joinParts(const std::string& output, const std::string& shownOutput,
              const std::vector<std::string>& partFiles, const std::vector<std::string>& shownParts,
              const std::string& music);

}  // namespace quorvane::capture
