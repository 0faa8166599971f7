#include "VideoEncoder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "StopSignal.h"

extern char** environ;

namespace quorvane::capture {

// Gives an empty string when nothing is found. The result always holds a slash, which suits
// posix_spawn, as that does not search PATH itself. Empty PATH entries are skipped.
std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + name;
        struct stat st;
        // Folders can pass the X_OK test too, hence the check for a regular file.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// A pipe may take fewer bytes than offered, so the rest is offered again. A signal that interrupts
// the call before any byte went is no failure.
bool writeAll(int fd, const std::uint8_t* p, std::size_t left) {
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// A file for a child's standard error that lives in memory and has no name, so that nothing,
// not even SIGKILL, can leave it behind, and a full disk cannot swallow what the child says
// about it. -1 when none can be made (the child's words then go nowhere).
int openChildLog() { return memfd_create("quorvane-capture-log", MFD_CLOEXEC); }

// The last line of a child's log that says something, from its last 64 KiB. ffmpeg ends a line
// with "--" when the cause is the line before (a full disk at the header, say): that one.
std::string tail(int log) {
    constexpr off_t window = 1 << 16;
    struct stat st {};
    if (log < 0 || fstat(log, &st) != 0) return {};
    const off_t from = st.st_size > window ? st.st_size - window : 0;
    std::string text(static_cast<std::size_t>(st.st_size - from), '\0');
    const ssize_t got = pread(log, text.data(), text.size(), from);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    std::istringstream in(text);
    std::string line, last;
    while (std::getline(in, line)) {
        const auto end = line.find_last_not_of(' ');
        const bool seeAbove =
            end != std::string::npos && end >= 1 && line[end] == '-' && line[end - 1] == '-';
        if (!line.empty() && !(seeAbove && !last.empty())) last = line;
    }
    return last;
}

// A child's log for as long as it is read.
struct ErrorLog {
    int fd = openChildLog();
    ErrorLog() = default;
    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;
    ~ErrorLog() {
        if (fd >= 0) close(fd);
    }
};

// Starts `args` (program first, no shell) leading a process group of its own, with `in` as its
// standard input and `out` as its standard output (-1: /dev/null) and its stderr into the
// descriptor `log` (-1: /dev/null). The child's pid, or -1 with `error` set.
pid_t spawnGrouped(const std::vector<std::string>& args, int in, int out, int log,
                   std::string& error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in >= 0) {
        posix_spawn_file_actions_adddup2(&actions, in, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    if (out >= 0) {
        posix_spawn_file_actions_adddup2(&actions, out, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    if (log >= 0) {
        posix_spawn_file_actions_adddup2(&actions, log, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = -1;
    const int rc =
        posix_spawn(&child, args.front().c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0) return child;
    error = "cannot start " + args.front() + ": " + std::strerror(rc);
    return -1;
}

}  // namespace

bool runProgram(const std::vector<std::string>& args, std::string& out, std::string& error) {
    const std::string name = args.front().substr(args.front().rfind('/') + 1);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    const ErrorLog log;
    const pid_t child = spawnGrouped(args, -1, fds[1], log.fd, error);
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return false;
    }
    stop::killOnAbort(child);
    out.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    stop::killOnAbort(0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    error = name + " failed: " + tail(log.fd);
    return false;
}

const std::vector<std::string>& x264Presets() {
    static const std::vector<std::string> names{"ultrafast", "superfast", "veryfast", "faster",
                                                "fast",      "medium",    "slow",     "slower",
                                                "veryslow",  "placebo"};
    return names;
}

// A lower CRF means better quality, and the two encoders use different scales: 0 to 63 for VP9, 0
// to 51 for H.264.
int defaultCrf(Container container) { return container == Container::Webm ? 31 : 18; }
int maxCrf(Container container) { return container == Container::Webm ? 63 : 51; }

namespace {

std::string seconds(double s) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", s);
    return text;
}

// libvpx's speed step for an x264 preset of about the same place in the range.
std::string vp9Speed(const std::string& preset) {
    // Entry n belongs to preset n of x264Presets, so both lists must keep the same order and
    // length. "medium" stands at 5 and gives "2"; an unknown preset gives "4".
    static const char* speeds[] = {"5", "5", "4", "4", "3", "2", "1", "1", "0", "0"};
    const auto& names = x264Presets();
    const auto it = std::find(names.begin(), names.end(), preset);
    return it == names.end() ? "4" : speeds[it - names.begin()];
}

}  // namespace

// Used by a direct capture and by the join alike, so both write the same kind of sound.
std::vector<std::string> musicCodecArguments(Container container, bool lossless) {
    if (lossless) return {"-c:a", "flac"};
    if (container == Container::Webm) return {"-c:a", "libopus", "-b:a", "160k"};
    return {"-c:a", "aac", "-b:a", "192k"};
}

const char* formatName(Container container) {
    return container == Container::Mp4 ? "mp4" : container == Container::Mkv ? "matroska" : "webm";
}

// ffmpeg applies options to the next file named, so the order matters. Raw frames have no header:
// pixel format, size and rate must stand before pipe:0 and match the bytes written to it.
std::vector<std::string> VideoEncoder::arguments(const Settings& s) {
    const std::string rate = std::to_string(s.rateNum) + "/" + std::to_string(s.rateDen);
    std::vector<std::string> args{
        s.ffmpeg,     "-hide_banner",
        "-loglevel",  "error",
        "-nostdin",   "-y",
        "-f",         "rawvideo",
        "-pix_fmt",   s.lossless ? "rgb24" : "yuv420p",
        "-s",         std::to_string(s.width) + "x" + std::to_string(s.height),
        "-framerate", rate,
        "-i",         "pipe:0"};
    const bool webm = s.container == Container::Webm;
    if (!s.music.empty()) {
        args.insert(args.end(), {"-ss", seconds(s.from), "-t", seconds(s.duration), "-i",
                                 "file:" + s.music, "-map", "0:v", "-map", "1:a"});
        // The music may end before the span does (the piece's last frames): silence after
        // it, so the video keeps every frame. A stopped capture has fewer frames than the
        // span: its sound ends with them.
        args.insert(args.end(), {"-af", "apad", "-shortest"});
        const auto codec = musicCodecArguments(s.container, s.lossless);
        args.insert(args.end(), codec.begin(), codec.end());
    }
    if (s.lossless) {
        // Every frame a key frame, each slice with its own checksum: an archive that any
        // frame can be cut from and whose damage shows.
        args.insert(args.end(), {"-c:v", "ffv1", "-level", "3", "-g", "1", "-slicecrc", "1",
                                 "-pix_fmt", "bgr0", "-colorspace", "rgb", "-color_primaries",
                                 "bt709", "-color_trc", "iec61966-2-1"});
    } else if (webm) {
        // With -b:v 0 the CRF alone sets the quality; another bitrate would act as a ceiling.
        args.insert(args.end(),
                    {"-c:v", "libvpx-vp9", "-crf", std::to_string(s.crf), "-b:v", "0", "-deadline",
                     "good", "-cpu-used", vp9Speed(s.preset), "-row-mt", "1"});
    } else {
        args.insert(args.end(),
                    {"-c:v", "libx264", "-preset", s.preset, "-crf", std::to_string(s.crf)});
    }
    // The frames arrive converted; these tags tell players how.
    if (!s.lossless) {
        args.insert(args.end(), {"-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries",
                                 "bt709", "-color_trc", "bt709", "-color_range", "tv",
                                 "-chroma_sample_location", "left"});
    }
    // Moves the index to the front once the file is written, so playback can begin before all of
    // it has loaded.
    if (s.container == Container::Mp4) args.insert(args.end(), {"-movflags", "+faststart"});
    if (!s.tag.empty()) args.insert(args.end(), {"-metadata", "comment=" + s.tag});
    args.insert(args.end(),
                {"-t", seconds(s.duration), "-f", formatName(s.container), "file:" + s.output});
    return args;
}

VideoEncoder::~VideoEncoder() {
    if (pipeFd >= 0) close(pipeFd);
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    if (logFd >= 0) close(logFd);
}

bool VideoEncoder::start(const Settings& s, std::string& error) {
    signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args = arguments(s);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    // A larger pipe lets a whole slice of a frame go in one write.
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    if (logFd < 0) logFd = openChildLog();
    const pid_t child = spawnGrouped(args, fds[0], -1, logFd, error);
    close(fds[0]);
    if (child < 0) {
        close(fds[1]);
        return false;
    }
    pid = child;
    pipeFd = fds[1];
    return true;
}

bool VideoEncoder::writeFrame(const std::vector<std::uint8_t>& yuv, std::string& error) {
    if (writeAll(pipeFd, yuv.data(), yuv.size())) return true;
    std::string ignored;
    finish(ignored);
    error = "ffmpeg stopped taking frames: " + tail(logFd);
    return false;
}

bool VideoEncoder::finish(std::string& error) {
    if (pipeFd >= 0) close(pipeFd);
    pipeFd = -1;
    if (pid <= 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    error = "ffmpeg failed: " + tail(logFd);
    return false;
}

}  // namespace quorvane::capture
