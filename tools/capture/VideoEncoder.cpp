#include "VideoEncoder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace quorvane::capture {

std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

namespace {

std::string seconds(double s) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", s);
    return text;
}

std::string tail(const std::string& path) {
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line)) {
        if (!line.empty()) last = line;
    }
    return last;
}

}  // namespace

VideoEncoder::~VideoEncoder() {
    if (pipeFd >= 0) close(pipeFd);
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    if (!logPath.empty()) std::remove(logPath.c_str());
}

bool VideoEncoder::start(const Settings& s, std::string& error) {
    signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args{
        s.ffmpeg,     "-hide_banner",
        "-loglevel",  "error",
        "-nostdin",   "-y",
        "-f",         "rawvideo",
        "-pix_fmt",   "rgb24",
        "-s",         std::to_string(s.width) + "x" + std::to_string(s.height),
        "-framerate", std::to_string(s.fps),
        "-i",         "pipe:0"};
    if (!s.music.empty()) {
        args.insert(args.end(),
                    {"-ss", seconds(s.from), "-t", seconds(s.duration), "-i", "file:" + s.music,
                     "-map", "0:v", "-map", "1:a", "-c:a", "aac", "-b:a", "192k"});
    }
    // yuv420p needs even sides: the last odd row or column is dropped by the scaler.
    args.insert(args.end(), {"-vf", "crop=trunc(iw/2)*2:trunc(ih/2)*2", "-c:v", "libx264",
                             "-preset", "medium", "-crf", std::to_string(s.crf), "-pix_fmt",
                             "yuv420p", "-t", seconds(s.duration), "file:" + s.output});
    int fds[2];
    if (pipe(fds) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    char logTemplate[] = "/tmp/quorvane-ffmpeg-XXXXXX";
    const int logFd = mkstemp(logTemplate);
    if (logFd >= 0) close(logFd);
    logPath = logTemplate;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int rc = posix_spawn(&child, s.ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        error = "cannot start " + s.ffmpeg + ": " + std::strerror(rc);
        return false;
    }
    pid = child;
    pipeFd = fds[1];
    return true;
}

bool VideoEncoder::writeFrame(const std::vector<std::uint8_t>& rgb, std::string& error) {
    const std::uint8_t* p = rgb.data();
    std::size_t left = rgb.size();
    while (left > 0) {
        const ssize_t n = write(pipeFd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::string ignored;
            finish(ignored);
            error = "ffmpeg stopped taking frames: " + tail(logPath);
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool VideoEncoder::finish(std::string& error) {
    if (pipeFd >= 0) close(pipeFd);
    pipeFd = -1;
    if (pid <= 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    error = "ffmpeg failed: " + tail(logPath);
    return false;
}

}  // namespace quorvane::capture
