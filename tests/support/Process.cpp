/*
 * Starts programs in process groups of their own, with output going to temporary files, and builds
 * a private X display from them. runProcess and BackgroundProcess share spawn and poll: the first
 * blocks until exit or timeout, the second keeps the child until its destructor kills it. XSession
 * starts Xvfb, then openbox, as background processes, and its queries are short runProcess calls
 * with DISPLAY set. Its constructor can stop early, so ok() has to be checked before the session
 * is used.
 */
#include "Process.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

#include "support/TempFolder.h"

namespace quorvane::test {

namespace {

// Entries in `extra` win over inherited ones of the same name: "DISPLAY=:5" drops the caller's
// DISPLAY and is appended at the end. An entry such as "NAME=" sets an empty value; it does not
// remove the variable.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& x : extra) replaced = replaced || x.substr(0, x.find('=')) == name;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The pointers lead into `strings`, which must outlive them and stay unchanged; the closing null
// is what exec expects at the end of argv and envp.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// The running number keeps names apart within this process: a first runProcess call gets out-0 and
// err-1.
std::string tempPath(const char* tag) {
    static int counter = 0;
    static const std::string& folder = makeTempFolder("process");
    return folder + "/" + tag + "-" + std::to_string(counter++);
}

// A file that is missing and one that is empty both give an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Gives the child's pid, or -1 when it could not be started. The caller has to reap the pid with
// waitpid, which poll and the kill paths do.
int spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& outPath, const std::string& errPath, const std::string& cwd,
          int fd3 = -1) {
    // Copies, because pointers() needs writable strings that live until the spawn call is over.
    std::vector<std::string> args = argv;
    std::vector<std::string> environment = mergedEnvironment(env);
    auto argp = pointers(args);
    auto envp = pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // File actions run in the order they were added, so the output paths above are opened before
    // the folder changes, while a relative program path is looked up after it.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // With group 0 the child leads a new group whose number is its pid. That is what lets
    // kill(-pid, ...) reach the helpers it starts as well, without touching the test itself.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argp[0], &actions, &attr, argp.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return pid;
}

// -2 while running; the exit code, or -1 for a signal.
int poll(int pid, int& status) {
    // This reaps the child when it has ended, so after any answer but -2 the same pid must not be
    // polled again.
    const int r = waitpid(pid, &status, WNOHANG);
    if (r == 0) return -2;
    if (r < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Output goes through files and not pipes, so a program that writes a lot cannot block while this
// loop sleeps. A program that does not start leaves exitCode at -1 and the reason in `err`.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         double timeoutSeconds, const std::string& workingDirectory) {
    ProcessResult result;
    const std::string outPath = tempPath("out"), errPath = tempPath("err");
    const int pid = spawn(argv, env, outPath, errPath, workingDirectory);
    if (pid < 0) {
        result.err = "cannot start " + argv[0];
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(timeoutSeconds * 1000));
    int status = 0;
    for (;;) {
        const int code = poll(pid, status);
        if (code != -2) {
            result.exitCode = code;
            break;
        }
        // Checked after the poll, so a program that has just ended still reports its own code even
        // when the time is up.
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            // Reaps the killed child before its files are read; exitCode keeps its initial -1, and
            // whatever was written until then is still returned.
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return result;
}

// An empty outPath marks stdout as not kept, for readStdout() and the destructor. After a failed
// start `child` is -1, and running() and wait() then answer as for a program that has ended badly.
BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     const std::vector<std::string>& env,
                                     const std::string& workingDirectory, int fd3, bool keepStdout)
    : errPath(tempPath("bgerr")), outPath(keepStdout ? tempPath("bgout") : "") {
    child = spawn(argv, env, keepStdout ? outPath : "/dev/null", errPath, workingDirectory, fd3);
}

BackgroundProcess::~BackgroundProcess() {
    // Once `done` is set the child has been reaped and its number may belong to another process,
    // so no signal is sent.
    if (child > 0 && !done) {
        kill(-child, SIGKILL);
        int s = 0;
        waitpid(child, &s, 0);
    }
    std::remove(errPath.c_str());
    if (!outPath.empty()) std::remove(outPath.c_str());
}

bool BackgroundProcess::running() {
    if (child <= 0 || done) return false;
    const int code = poll(child, status);
    if (code == -2) return true;
    // The exit is remembered here because poll can collect it just once; wait() decodes the saved
    // status afterwards.
    done = true;
    return false;
}

// Running out of time does not stop the program, so the caller may wait again. Even a timeout of 0
// polls once, and a program that has already ended gives its code.
int BackgroundProcess::wait(double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(timeoutSeconds * 1000));
    while (running()) {
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (child <= 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string BackgroundProcess::readStderr() { return slurp(errPath); }

std::string BackgroundProcess::readStdout() { return outPath.empty() ? "" : slurp(outPath); }

// Goes from the server to a display that answers, then to a window manager that has published the
// expected work area. Each early return leaves `good` false, with the members in a state the
// destructor can clean up.
XSession::XSession(int width, int height, int top, int left) {
    // Xvfb picks a free display number itself and writes it to descriptor 3, so tests that run
    // at the same time never share a server.
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    server = new BackgroundProcess({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten",
                                    "tcp", "+extension", "GLX"},
                                   {}, "", fds[1]);
    // The parent's copy of the write end must go: otherwise the read below would never see the end
    // of the pipe if Xvfb died without giving a number.
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    display = std::stoi(number);
    // The number may arrive before clients can connect, so a harmless query is repeated up to 100
    // times until one succeeds.
    for (int i = 0; i < 100 && !good; ++i) {
        good = runProcess({"xdotool", "getmouselocation"}, {displayEnv()}, 5).exitCode == 0;
        if (!good) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!good) return;
    std::vector<std::string> openbox{"openbox"};
    if (top > 0 || left > 0) {
        // Openbox's margins shrink the work area the way a panel's strut does.
        windowManagerConfig = (std::filesystem::temp_directory_path() /
                               ("quorvane-openbox-" + std::to_string(::getpid()) + "-" +
                                std::to_string(display) + ".xml"))
                                  .string();
        // The stream is closed at the end of this block, so the file is complete before openbox
        // reads it.
        std::ofstream rc(windowManagerConfig);
        rc << "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
           << "<margins><top>" << top << "</top><left>" << left
           << "</left><bottom>0</bottom><right>0</right></margins>\n</openbox_config>\n";
        openbox.insert(openbox.end(), {"--config-file", windowManagerConfig});
    }
    // Ready once it has published the work area, margins included. On a busy machine openbox
    // can take many seconds to start, and now and then it ends at once without managing the
    // display: then it is started again. A session without its work area is no session at all.
    std::ostringstream work;
    // Spells the property as xprop prints it. A 1024x768 screen with top 30 and left 0 gives "= 0,
    // 30, 1024, 738"; the equals sign ties the match to the first desktop's four numbers.
    work << "= " << left << ", " << top << ", " << width - left << ", " << height - top;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    bool published = false;
    ProcessResult last;
    std::string managerErrors;
    int starts = 0;
    while (!published && std::chrono::steady_clock::now() < deadline) {
        if (windowManager == nullptr || !windowManager->running()) {
            // Collected before the delete, which removes the file holding these messages.
            if (windowManager != nullptr) managerErrors += windowManager->readStderr();
            delete windowManager;
            windowManager = new BackgroundProcess(openbox, {displayEnv()});
            ++starts;
        }
        last = run({"xprop", "-root", "_NET_WORKAREA"});
        published = last.out.find(work.str()) != std::string::npos;
        if (!published) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // From here `good` means more than an answering display: without the work area the session
    // counts as failed.
    good = published;
    if (!good) {
        std::fprintf(stderr,
                     "X session :%d: no work area %s after %d start(s) of openbox; xprop said "
                     "(exit %d) %s %s; openbox said %s\n",
                     display, work.str().c_str(), starts, last.exitCode, last.out.c_str(),
                     last.err.c_str(), managerErrors.c_str());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// The window manager is a client of the server, so it goes first. Deleting a null pointer does
// nothing, which covers a constructor that stopped early.
XSession::~XSession() {
    delete windowManager;
    // Before the display number is free again: the next session on it writes a file of its own.
    if (!windowManagerConfig.empty()) std::remove(windowManagerConfig.c_str());
    delete server;
}

ProcessResult XSession::run(const std::vector<std::string>& argv) const {
    return runProcess(argv, {displayEnv()}, 30);
}

namespace {

// ffmpeg's x11grab input for a rectangle of the display.
std::vector<std::string> grab(int display, int x, int y, int width, int height,
                              bool withPointer = false) {
    std::ostringstream size, source;
    size << width << 'x' << height;
    source << ':' << display << '+' << x << ',' << y;
    // Without the mouse pointer unless asked: only what the programs drew.
    return {"ffmpeg",      "-loglevel", "error",       "-y",
            "-f",          "x11grab",   "-draw_mouse", withPointer ? "1" : "0",
            "-video_size", size.str(),  "-i",          source.str(),
            "-frames:v",   "1"};
}

}  // namespace

std::string XSession::screenshot(int x, int y, int width, int height, bool withPointer) const {
    std::vector<std::string> argv = grab(display, x, y, width, height, withPointer);
    argv.insert(argv.end(), {"-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    const auto r = run(argv);
    // Three bytes a pixel, so 1024x768 must give 2359296 bytes; a partial frame is dropped, not
    // returned short. The cast comes first so that the product is computed in size_t.
    const std::size_t expected = static_cast<std::size_t>(width) * height * 3;
    return r.exitCode == 0 && r.out.size() == expected ? r.out : std::string();
}

bool XSession::screenshotPng(int x, int y, int width, int height, const std::string& path) const {
    std::vector<std::string> argv = grab(display, x, y, width, height);
    // ffmpeg takes the picture format from the ending of the path, so it should be .png.
    argv.push_back(path);
    return run(argv).exitCode == 0;
}

std::string XSession::displayEnv() const { return "DISPLAY=:" + std::to_string(display); }

ProcessResult XSession::xdotool(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, {displayEnv()}, 20);
}

std::string buildDir() { return QUORVANE_BUILD_DIR; }

bool XSession::destroyWindow(const std::string& id) const {
    // Leaves ":N", the form XOpenDisplay takes.
    const std::string name = displayEnv().substr(std::strlen("DISPLAY="));
    Display* x = XOpenDisplay(name.c_str());
    if (!x) return false;
    // stoul reads decimal here, the form xdotool prints ids in; a "0x..." id would be read as 0.
    XDestroyWindow(x, std::stoul(id));
    // Waits until the server has handled the request, so the window is gone when this returns.
    XSync(x, False);
    XCloseDisplay(x);
    return true;
}

}  // namespace quorvane::test
