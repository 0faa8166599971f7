/*
 * Turns bottom-up BGRA frames into a video, a raw stream or a folder of pictures, with sinkFor
 * choosing among the three by the kind of -o. The video and folder sinks fill temporaries through
 * PendingFile and commit them only after success, while the stream sink writes straight to its
 * descriptor. Each sink reuses one conversion buffer from frame to frame, so its writes must not
 * overlap. The span's frame count, turned into seconds, sets how much sound goes with the
 * pictures.
 */
#include "FrameSink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "PendingFile.h"
#include "StopSignal.h"
#include "VideoEncoder.h"
#include "Y4mStream.h"
#include "image/PngWriter.h"
#include "platform/SoundFile.h"

namespace quorvane::capture {

namespace {

// Gives 0 when the file cannot be examined, so asking for a size never fails.
std::uint64_t fileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// How long `frames` frames last at `rate`.
double secondsOf(FrameRate rate, long frames) {
    // The product stays in whole numbers and only the division rounds: 30 frames at 30000/1001
    // last 30030 / 30000 = 1.001 seconds.
    return static_cast<double>(frames * rate.den) / rate.num;
}

// The settings are completed in two stages: the constructor derives what the options and the span
// decide, then open() adds the ffmpeg program and the temporary path, both of which the encoder
// needs before it starts.
class VideoSink final : public FrameSink {
  public:
    VideoSink(const CaptureOptions& o, const PartInfo& span, const std::string& music)
        : FrameSink(o.output, o.shownOutput), settings(settingsFor(o, span, music)) {}

    Opened open(std::string& error) override {
        settings.ffmpeg = findProgram("ffmpeg");
        if (settings.ffmpeg.empty()) {
            error = "the ffmpeg program is not installed (needed for video)";
            return Opened::Refused;
        }
        if (!file.open(name(), error)) return Opened::Refused;
        // The encoder is given the temporary's path, so an earlier video of the same name stays
        // intact until commit.
        settings.output = file.path();
        if (!encoder.start(settings, error)) return Opened::Failed;
        // Has to follow start(), as there is no process to name before it.
        stop::killOnAbort(encoder.processId());
        return Opened::Ready;
    }

    bool write(const BgraFrame& frame, long, std::string& error) override {
        if (settings.lossless) {
            bgraToRgbTopDown(frame, converted);
        } else {
            // The frame keeps its full size while the settings hold the even one, so a 641x481
            // frame is converted as 640x480.
            bgraToYuv420Bt709(frame, settings.width, settings.height, converted);
        }
        return encoder.writeFrame(converted, error);
    }

    bool finish(long, std::string& error) override {
        // The order matters: the encoder must have completed the file before it takes its final
        // name, and when encoding fails commit is never reached.
        return encoder.finish(error) && file.commit(error);
    }

    std::uint64_t bytesWritten() const override { return fileSize(name()); }
    std::string untouched() const override { return shownName() + " left as it was"; }

  private:
    static VideoEncoder::Settings settingsFor(const CaptureOptions& o, PartInfo span,
                                              const std::string& music) {
        const OutputKind kind = outputKind(o.output);
        VideoEncoder::Settings s;
        s.container = containerOf(kind);
        // Parts are silent: the join adds the music of the whole span.
        if (o.parts == 0) s.music = music;
        // H.264 and VP9 in 4:2:0 need even sides: an odd last row or column is left out.
        s.width = o.lossless ? o.width : o.width & ~1;
        // Clearing the lowest bit rounds down to even: 481 becomes 480, and 480 stays.
        s.height = o.lossless ? o.height : o.height & ~1;
        s.rateNum = static_cast<int>(o.rate.num);
        s.rateDen = static_cast<int>(o.rate.den);
        s.crf = o.crf;
        s.preset = o.preset;
        s.lossless = o.lossless;
        s.from = o.from;
        s.duration = secondsOf(o.rate, span.end - span.first);
        // The span came by value, so the fields filled in here change this copy alone. The tag
        // records the even size actually encoded, not the size asked for.
        if (o.parts > 0) {
            span.from = o.from;
            span.rate = o.rate;
            span.width = s.width;
            span.height = s.height;
            span.codec = codecFor(kind, o.lossless);
            s.tag = partTag(span);
        }
        return s;
    }

    VideoEncoder::Settings settings;
    // Declared after the encoder, the file goes first: its temporary is removed, then ffmpeg
    // is stopped.
    VideoEncoder encoder;
    PendingFile file;
    std::vector<std::uint8_t> converted;
};

// Has no temporary and nothing to commit: frames are gone once written, so finish() has no work
// left.
class StreamSink final : public FrameSink {
  public:
    explicit StreamSink(const CaptureOptions& o)
        : FrameSink("standard output", "standard output"),
          stream(STDOUT_FILENO, o.width, o.height, static_cast<int>(o.rate.num),
                 static_cast<int>(o.rate.den)) {}

    Opened open(std::string& error) override {
        if (!isatty(STDOUT_FILENO)) return Opened::Ready;
        error = "-o -: standard output is a terminal; pipe it into a program";
        return Opened::Refused;
    }

    bool write(const BgraFrame& frame, long, std::string& error) override {
        // Converts at the frame's own size, without the rounding to even sides of the video sink;
        // that size must equal the one the stream was constructed with.
        bgraToYuv420Bt709(frame, frame.width, frame.height, converted);
        return stream.writeFrame(converted, error);
    }

    bool finish(long, std::string&) override { return true; }
    std::uint64_t bytesWritten() const override { return stream.written(); }

  private:
    Y4mStream stream;
    std::vector<std::uint8_t> converted;
};

// Fills a file at the path given; false with `error` set.
using FileWriter = std::function<bool(const std::string& path, std::string& error)>;

// Frames go out as separate files while the sound of the whole span waits in memory from open() to
// finish(), because its final length depends on how many frames were drawn.
class FolderSink final : public FrameSink {
  public:
    FolderSink(const CaptureOptions& o, const PartInfo& span, std::string music_)
        : FrameSink(o.output, o.shownOutput),
          folder(withoutTrailingSlashes(o.output)),
          music(std::move(music_)),
          from(o.from),
          rate(o.rate),
          seconds(secondsOf(o.rate, span.end - span.first)) {}

    Opened open(std::string& error) override {
        // The sound is read now, so a bad music file is refused before anything is drawn;
        // it is written once the frames are, for as long as they last.
        const bool ready =
            prepareFolder(error) && platform::decodeOggSpan(music, from, seconds, audio, error);
        // Done only after both checks pass, so a refused capture deletes none of the old
        // temporaries.
        if (ready) removeLeftovers();
        return ready ? Opened::Ready : Opened::Refused;
    }

    bool write(const BgraFrame& frame, long index, std::string& error) override {
        bgraToRgbTopDown(frame, converted);
        char frameName[32];
        // Index 7 gives "/frame-000007.png". The zeros keep names in frame order up to 999999;
        // larger indices simply take more digits, and 32 bytes hold even the longest 64-bit
        // number.
        std::snprintf(frameName, sizeof frameName, "/frame-%06ld.png", index);
        return writeFile(
            folder + frameName,
            [&](const std::string& path, std::string& err) {
                return writePng(path, converted.data(), frame.width, frame.height, 3, &err);
            },
            error);
    }

    bool finish(long frames, std::string& error) override {
        // As many samples as the frames drawn last.
        const auto sampleFrames =
            static_cast<std::size_t>(std::llround(secondsOf(rate, frames) * audio.rate));
        // Only ever shortens. If 30 frames were drawn at 60/1 with sound at 44100 Hz, 0.5 seconds
        // or 22050 sample frames remain, which is 44100 values in stereo.
        if (sampleFrames < audio.frames()) {
            audio.samples.resize(sampleFrames * static_cast<std::size_t>(audio.channels));
        }
        return writeFile(
            folder + "/audio.wav",
            [&](const std::string& path, std::string& err) {
                return platform::writeWav(path, audio, err);
            },
            error);
    }

    std::uint64_t bytesWritten() const override { return bytes; }

  private:
    // Stops at one character so that "/" itself survives; "out//" becomes "out".
    static std::string withoutTrailingSlashes(std::string path) {
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        return path;
    }

    bool prepareFolder(std::string& error) const {
        // An existing name is no failure yet: the stat below tells whether it is a folder, or a
        // link to one.
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            error = folder + ": " + std::strerror(errno);
            return false;
        }
        struct stat st;
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            error = folder + ": not a folder";
            return false;
        }
        if (access(folder.c_str(), W_OK) != 0) {
            error = folder + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }

    // The temporaries of frames and sound that a killed run left here, once for the folder
    // rather than once a file.
    void removeLeftovers() const {
        PendingFile::removeLeftovers(folder, [](std::string_view name) {
            if (name == "audio.wav") return true;
            if (!name.starts_with("frame-") || !name.ends_with(".png")) return false;
            // Drops the 6 characters of "frame-" and the 4 of ".png": "frame-000012.png" leaves
            // "000012". The two tests above guarantee at least 10 characters, so the subtraction
            // cannot wrap; "frame-.png" leaves nothing and is rejected.
            const std::string_view number = name.substr(6, name.size() - 10);
            return !number.empty() && number.find_first_not_of("0123456789") == number.npos;
        });
    }

    // Writes `path` whole through a temporary beside it and counts its bytes.
    bool writeFile(const std::string& path, const FileWriter& fill, std::string& error) {
        // Local to the call, so each early return gives up the temporary along with it.
        PendingFile file;
        constexpr bool leftoversRemoved = true;  // by open()
        if (!file.open(path, error, !leftoversRemoved)) return false;
        if (!fill(file.path(), error)) {
            // The filler knew only the temporary's path, so its message is reworked for the file
            // the user asked for.
            error = file.errorForTarget(error);
            return false;
        }
        if (!file.commit(error)) return false;
        // Counted after the commit, so files that failed add nothing to the total.
        bytes += fileSize(path);
        return true;
    }

    const std::string folder;
    const std::string music;
    const double from;
    const FrameRate rate;
    const double seconds;  // of the span
    // Filled by open(), cut to length and written by finish().
    platform::PcmAudio audio;
    std::vector<std::uint8_t> converted;
    std::uint64_t bytes = 0;
};

}  // namespace

std::unique_ptr<FrameSink> sinkFor(const CaptureOptions& options, const PartInfo& span,
                                   const std::string& music) {
    const OutputKind kind = outputKind(options.output);
    if (isVideo(kind)) return std::make_unique<VideoSink>(options, span, music);
    if (kind == OutputKind::Stream) return std::make_unique<StreamSink>(options);
    // Any kind that is neither video nor stream ends up here, Unknown included, which is why the
    // output has to be checked beforehand.
    return std::make_unique<FolderSink>(options, span, music);
}

}  // namespace quorvane::capture
