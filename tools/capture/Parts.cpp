/*
 * Works out which frames each part of a split render holds, writes that into a text tag, and later
 * joins finished parts into one video with music. joinParts takes the parts through stat and
 * ffprobe, has parsePartTag rebuild a PartInfo from each tag, and compares the results. The parts
 * are then sorted, listed in a temporary concat script and handed to ffmpeg, whose output goes to
 * a second temporary that is renamed at the end. partOf, partTag and parsePartTag have to agree:
 * the reader recomputes the range and refuses a tag that differs.
 */
#include "Parts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "PendingFile.h"
#include "StopSignal.h"
#include "VideoEncoder.h"
#include "cli/ExitStatus.h"

namespace quorvane::capture {

namespace {

constexpr const char* program = "quorvane-capture";
// partTag writes this prefix and parsePartTag looks for it; once it changes, parts rendered
// earlier no longer join.
constexpr const char* tagStart = "quorvane-capture part ";

// Fixed notation with six decimals, so ffmpeg gets microseconds and no exponent: 12.5 becomes
// "12.500000".
std::string seconds(double s) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", s);
    return text;
}

// ASCII letters only, whatever the locale. Matroska stores tag names in capitals and MP4 does not,
// so probePart lowers ffprobe's keys before comparing them.
std::string lowered(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// A part that is not there or is no file is named as such, before ffprobe is asked about it
// (and never left waiting on a FIFO).
bool checkPartFile(const std::string& file, const std::string& shown, std::string& error) {
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) {
        error =
            shown + ": " + (errno == ENOENT ? std::string("no such file") : std::strerror(errno));
        return false;
    }
    if (S_ISREG(st.st_mode)) return true;
    error = shown + (S_ISDIR(st.st_mode) ? ": a folder, not a part" : ": not a regular file");
    return false;
}

// The part's tag and its video packet count, as ffprobe reads them.
bool probePart(const std::string& ffprobe, const std::string& file, const std::string& shown,
               PartInfo& part, long& packets, std::string& error) {
    std::string out;
    // Packets are counted by reading the stream, without decoding it. The "file:" prefix keeps a
    // name with a colon in it from being taken for a protocol.
    if (!runProgram({ffprobe, "-v", "error", "-select_streams", "v:0", "-count_packets",
                     "-show_entries", "stream=nb_read_packets:format_tags=comment", "-of",
                     "default=noprint_wrappers=1", "file:" + file},
                    out, error)) {
        error = shown + ": not a video ffprobe can read";
        return false;
    }
    std::istringstream lines(out);
    bool tagged = false;
    // -1 means that no count was reported, which joinParts then refuses for a part that should
    // hold frames.
    packets = -1;
    for (std::string line; std::getline(lines, line);) {
        // Split at the first '=' only, so a value may contain more of them.
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = lowered(line.substr(0, eq)), value = line.substr(eq + 1);
        if (key == "tag:comment") tagged = parsePartTag(value, part);
        if (key == "nb_read_packets") packets = std::atol(value.c_str());
    }
    if (!tagged) {
        error = shown + ": not a part written by --part";
        return false;
    }
    return true;
}

// Where frame i of the span begins, in whole microseconds from its start.
long long microsecondsAt(long i, FrameRate rate) {
    // At 30000/1001 fps frames 1, 2 and 3 begin at 33367, 66733 and 100100. One-frame parts then
    // last 33367, 33366 and 33367, which add up to 100100; rounding each length by itself would
    // give 100101.
    return std::llround(static_cast<long double>(i) * rate.den * 1e6L / rate.num);
}

// A concat list naming each part by its absolute path, quoted the way the demuxer reads it,
// with its exact length: a container's own duration may be rounded, or padded by an encoder's
// delay, and every part after it would then start late.
std::string concatList(const std::vector<std::string>& files, const std::vector<PartInfo>& parts) {
    std::string list = "ffconcat version 1.0\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string quoted;
        // The demuxer resolves a relative name against the list's folder, not the working
        // directory, hence the absolute path.
        for (char c : std::filesystem::absolute(files[i]).string()) {
            if (c == '\'') {
                // Nothing can be escaped inside single quotes, so the quote is closed, an escaped
                // one added, and a new quote opened.
                quoted += "'\\''";
            } else {
                quoted += c;
            }
        }
        // Each length is a difference of rounded starts, so rounding never adds up.
        const long long us = microsecondsAt(parts[i].end, parts[i].rate) -
                             microsecondsAt(parts[i].first, parts[i].rate);
        char duration[64];
        // The fraction is padded to six digits: 1001000 us gives "1.001000", where an unpadded
        // 1000 would read as a tenth of a second.
        std::snprintf(duration, sizeof duration, "duration %lld.%06lld\n", us / 1000000,
                      us % 1000000);
        list += "file 'file:" + quoted + "'\n" + duration;
    }
    return list;
}

}  // namespace

// Multiplies before dividing, so the end of part K is the very expression that gives the start of
// part K+1 and no frame is lost or doubled. 10 frames in 3 parts are cut at 0, 3, 6 and 10. With
// fewer frames than parts some parts are empty. `parts` must not be 0; the span's start, rate,
// size and codec keep their defaults for the caller to fill in.
PartInfo partOf(long count, int index, int parts) {
    PartInfo p;
    p.index = index;
    p.parts = parts;
    p.count = count;
    p.first = count * (index - 1) / parts;
    p.end = count * index / parts;
    return p;
}

std::string partTag(const PartInfo& p) {
    char text[256];
    // %.17g brings a double back bit for bit, which joinParts needs because it compares `from`
    // exactly. A tag reads "2/3: frames 3-6 of 10 from 1.5 s at 30/1 fps, 640x360 h264" after the
    // prefix; parsePartTag's format has to follow any change here.
    std::snprintf(text, sizeof text,
                  "%s%d/%d: frames %ld-%ld of %ld from %.17g s at %ld/%ld fps, %dx%d %s", tagStart,
                  p.index, p.parts, p.first, p.end, p.count, p.from, p.rate.num, p.rate.den,
                  p.width, p.height, p.codec.c_str());
    return text;
}

bool parsePartTag(const std::string& tag, PartInfo& p) {
    if (tag.rfind(tagStart, 0) != 0) return false;
    char codec[16] = {};
    int used = 0;
    PartInfo r;
    // Eleven fields are converted; %n is not counted in the result. %15s leaves room for the
    // terminator in codec[16].
    if (std::sscanf(tag.c_str() + std::string(tagStart).size(),
                    "%d/%d: frames %ld-%ld of %ld from %lf s at %ld/%ld fps, %dx%d %15s%n",
                    &r.index, &r.parts, &r.first, &r.end, &r.count, &r.from, &r.rate.num,
                    &r.rate.den, &r.width, &r.height, codec, &used) != 11) {
        return false;
    }
    r.codec = codec;
    // Has to come before partOf, which divides by `parts`.
    if (r.parts < 1 || r.index < 1 || r.index > r.parts || r.rate.num < 1 || r.rate.den < 1) {
        return false;
    }
    // The range follows from count, index and parts, so a tag whose numbers contradict each other
    // is refused: part 2/3 of 10 must say 3-6.
    const PartInfo expected = partOf(r.count, r.index, r.parts);
    if (r.first != expected.first || r.end != expected.end) return false;
    // Assigned last, so `p` is untouched whenever false is returned.
    p = r;
    return true;
}

// Lossless wins over the kind of output. joinParts tests for these same names, and parsePartTag
// reads them as one word of at most 15 characters.
std::string codecFor(OutputKind kind, bool lossless) {
    if (lossless) return "ffv1";
    return kind == OutputKind::Webm ? "vp9" : "h264";
}

// Needs at least one part, and `shownParts` in the same order as `partFiles`. The parts are all
// checked before a temporary is made, so refusing one leaves an existing output alone.
int joinParts(const std::string& output, const std::string& shownOutput,
              const std::vector<std::string>& partFiles, const std::vector<std::string>& shownParts,
              const std::string& music) {
    auto refuse = [](const std::string& message) { return cli::refuse(program, message); };
    const std::string ffmpeg = findProgram("ffmpeg"), ffprobe = findProgram("ffprobe");
    if (ffmpeg.empty() || ffprobe.empty()) {
        return refuse("the ffmpeg and ffprobe programs are needed to join parts");
    }
    // Any signal ends a join at once: ffmpeg goes, and so does the temporary.
    stop::install(true);
    std::vector<PartInfo> parts(partFiles.size());
    std::string error;
    for (std::size_t i = 0; i < partFiles.size(); ++i) {
        long packets = 0;
        if (!checkPartFile(partFiles[i], shownParts[i], error) ||
            !probePart(ffprobe, partFiles[i], shownParts[i], parts[i], packets, error)) {
            return refuse(error);
        }
        const PartInfo& p = parts[i];
        // The tag states the range that was planned, and the encoder gets it before the first
        // frame, so a render stopped early still carries the full range. Only the packet count
        // shows it: 3-6 with 2 packets is refused.
        if (packets != p.end - p.first) {
            return refuse(shownParts[i] + ": part " + std::to_string(p.index) + "/" +
                          std::to_string(p.parts) + " holds " + std::to_string(packets) + " of " +
                          std::to_string(p.end - p.first) +
                          " frames (was it stopped?); render it again");
        }
    }
    // In the order of the span, each part once, all from the same run's settings.
    std::vector<std::size_t> order(parts.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Indices are sorted rather than the parts, so that each still finds its own file and shown
    // name.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return parts[a].index < parts[b].index; });
    const PartInfo& first = parts[order.front()];
    std::vector<std::string> files;
    std::vector<PartInfo> inOrder;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const PartInfo& p = parts[order[i]];
        const std::string& file = partFiles[order[i]];
        const std::string& shown = shownParts[order[i]];
        if (p.parts != first.parts || p.count != first.count || p.from != first.from ||
            p.rate.num != first.rate.num || p.rate.den != first.rate.den ||
            p.width != first.width || p.height != first.height || p.codec != first.codec) {
            return refuse(shown + ": part of another render than " + shownParts[order.front()] +
                          " (its span, rate, size or kind differ)");
        }
        // Earlier rounds have matched 1 to i, so an index equal to i is a repeat and a larger one
        // leaves a gap. Indices 1, 2, 2 report part 2 given twice; 1, 3 report part 2 missing.
        if (p.index != static_cast<int>(i) + 1) {
            return refuse(p.index == static_cast<int>(i)
                              ? shown + ": part " + std::to_string(p.index) + " given twice"
                              : "part " + std::to_string(i + 1) + "/" +
                                    std::to_string(first.parts) + " is missing");
        }
        files.push_back(file);
        inOrder.push_back(p);
    }
    // A gap at the end gets past the loop: 1 and 2 of 3 end here, with part 3/3 missing.
    if (static_cast<int>(files.size()) != first.parts) {
        return refuse("part " + std::to_string(files.size() + 1) + "/" +
                      std::to_string(first.parts) + " is missing");
    }
    const OutputKind kind = outputKind(output);
    // The video is copied as it is, so the container must be one that its codec is joined into; an
    // unknown codec fits none.
    const bool fits = first.codec == "ffv1"   ? kind == OutputKind::Mkv
                      : first.codec == "vp9"  ? kind == OutputKind::Webm
                      : first.codec == "h264" ? kind == OutputKind::Mp4 || kind == OutputKind::Mkv
                                              : false;
    if (!fits) {
        return refuse("--join " + shownOutput + ": the parts hold " + first.codec +
                      (first.codec == "vp9"    ? ", which joins into OUT.webm"
                       : first.codec == "ffv1" ? ", which joins into OUT.mkv"
                                               : ", which joins into OUT.mp4 or OUT.mkv"));
    }

    // Both are discarded by their destructors, so each early return below cleans up after itself.
    PendingFile list, joined;
    if (!joined.open(output, error)) return refuse(error);
    if (!list.open(output + ".parts", error)) return refuse(error);
    if (std::FILE* f = std::fopen(list.path().c_str(), "w")) {
        const std::string text = concatList(files, inOrder);
        const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // fclose runs first in the test, so the file is closed even after a short write, and it
        // reports buffered bytes that could not be flushed.
        if (std::fclose(f) != 0 || !written)
            return cli::fail(program, list.path() + ": not written");
    } else {
        return cli::fail(program, list.path() + ": cannot be written");
    }
    const Container container = containerOf(kind);
    // 300 frames at 30000/1001 fps last 300 * 1001 / 30000 = 10.01 s.
    const double duration =
        static_cast<double>(first.count * first.rate.den) / static_cast<double>(first.rate.num);
    // "-safe 0" lets the list name absolute paths. "-ss" and "-t" stand before the music's "-i"
    // and so cut the music, not the video. "-map_metadata -1" keeps input tags out of the result,
    // so it does not pass for a part.
    std::vector<std::string> args{ffmpeg,
                                  "-hide_banner",
                                  "-loglevel",
                                  "error",
                                  "-nostdin",
                                  "-y",
                                  "-f",
                                  "concat",
                                  "-safe",
                                  "0",
                                  "-i",
                                  "file:" + list.path(),
                                  "-ss",
                                  seconds(first.from),
                                  "-t",
                                  seconds(duration),
                                  "-i",
                                  "file:" + music,
                                  "-map",
                                  "0:v",
                                  "-map",
                                  "1:a",
                                  "-c:v",
                                  "copy",
                                  "-map_metadata",
                                  "-1"};
    // Silence after the music, where the span outlasts it, as a single run has.
    args.insert(args.end(), {"-af", "apad"});
    const auto codec = musicCodecArguments(container, first.codec == "ffv1");
    args.insert(args.end(), codec.begin(), codec.end());
    if (container == Container::Mp4) args.insert(args.end(), {"-movflags", "+faststart"});
    // apad never ends by itself; this "-t" stops it. The format is named because the temporary's
    // random ending tells ffmpeg nothing.
    args.insert(args.end(),
                {"-t", seconds(duration), "-f", formatName(container), "file:" + joined.path()});
    std::string ignored;
    if (!runProgram(args, ignored, error)) return cli::fail(program, error);
    list.discard();
    // Reached only after ffmpeg exits with 0, so an earlier output is replaced by a finished one.
    if (!joined.commit(error)) return cli::fail(program, error);
    std::fprintf(stderr, "%s: %s holds %ld frames from %s s, joined from %d parts\n", program,
                 shownOutput.c_str(), first.count, cli::numberText(first.from).c_str(),
                 first.parts);
    return cli::exitDone;
}

}  // namespace quorvane::capture
