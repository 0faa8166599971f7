#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "CaptureOptions.h"
#include "Parts.h"
#include "YuvConverter.h"

namespace quorvane::capture {

// Where the frames of a span go, as -o names it: a video the ffmpeg program encodes (with the
// music of the span, or silent as a part), YUV4MPEG2 on standard output, or a folder of
// numbered PNGs with the span's sound beside them in audio.wav. The frame loop draws each
// frame and hands it over at the size asked for; the sink converts it to what it writes
// (Y'CbCr 4:2:0, or RGB for lossless video and PNG) and writes it.
//
// open() and finish() are called on the drawing thread, before the first frame and after the
// last; write() on the writer thread, once per frame, in order. No file is ever left half
// written: each goes out under a temporary name and is renamed when whole, and a video
// destroyed unfinished leaves an earlier file of its name as it was.
class FrameSink {
  public:
    // How open() went: ready for frames; refused, the output cannot be used as named; or
    // failed, a program or the disk did.
    enum class Opened { Ready, Refused, Failed };

    FrameSink(const FrameSink&) = delete;
    FrameSink& operator=(const FrameSink&) = delete;
    virtual ~FrameSink() = default;

    // Claims the output before anything is drawn; `error` is set unless Ready.
    virtual Opened open(std::string& error) = 0;
    // Frame `index` of the span (from 0), B, G, R, A bottom row first at the size asked for.
    // False with `error` set when the output takes no more.
    virtual bool write(const BgraFrame& frame, long index, std::string& error) = 0;
    // Completes the output once `frames` frames (at least one) are written. False with
    // `error` set.
    virtual bool finish(long frames, std::string& error) = 0;
    // The bytes the finished output holds.
    virtual std::uint64_t bytesWritten() const = 0;

    // The output as the summary line names it: its full path, or "standard output".
    const std::string& name() const { return fullName; }
    // The output as the stop line names it: -o as given, or "standard output".
    const std::string& shownName() const { return shown; }
    // What the stop line says of the output when no frame was drawn.
    virtual std::string untouched() const { return "nothing written"; }

  protected:
    FrameSink(std::string fullName_, std::string shown_)
        : fullName(std::move(fullName_)), shown(std::move(shown_)) {}

  private:
    std::string fullName, shown;
};

// The sink for `options.output` (checked by checkOutput), writing frames [span.first,
// span.end) of the span, with the music at `music` for its sound.
std::unique_ptr<FrameSink> sinkFor(const CaptureOptions& options, const PartInfo& span,
                                   const std::string& music);

}  // namespace quorvane::capture
