#pragma once

#include <string>
#include <vector>

namespace quorvane::test {

struct ProcessResult {
    int exitCode = -1;  // -1 when killed by a signal or the timeout
    bool timedOut = false;
    std::string out;
    std::string err;
};

// Runs a program with extra environment entries ("NAME=value") and a timeout in seconds.
ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& env = {}, double timeoutSeconds = 60,
                         const std::string& workingDirectory = "");

// A program started in the background; killed when this object goes.
class BackgroundProcess {
  public:
    // `fd3`, when given, becomes the child's descriptor 3. With `keepStdout` what it writes
    // to stdout is kept for readStdout(), else it goes nowhere.
    BackgroundProcess(const std::vector<std::string>& argv,
                      const std::vector<std::string>& env = {},
                      const std::string& workingDirectory = "", int fd3 = -1,
                      bool keepStdout = false);
    ~BackgroundProcess();
    int pid() const { return child; }
    // Waits up to `timeoutSeconds` for the exit; -1 when it did not end (or died by a signal).
    int wait(double timeoutSeconds);
    bool running();
    // Everything the process wrote to stderr so far (after wait()).
    std::string readStderr();
    // Everything it wrote to stdout so far, when kept.
    std::string readStdout();

  private:
    int child = -1;
    int status = -1;
    bool done = false;
    std::string errPath;
    std::string outPath;
};

// Xvfb with a window manager, for tests of the player and the dialog.
class XSession {
  public:
    // `top` and `left` keep that many pixels of the screen out of the work area, as panels do.
    explicit XSession(int width = 1024, int height = 768, int top = 0, int left = 0);
    ~XSession();
    bool ok() const { return good; }
    // "DISPLAY=:N"
    std::string displayEnv() const;
    // xdotool with arguments, on this display.
    ProcessResult xdotool(const std::vector<std::string>& args) const;
    // Any X program (xwininfo, ...) on this display.
    ProcessResult run(const std::vector<std::string>& argv) const;
    // The screen's pixels in the rectangle, as RGB triples, top row first (ffmpeg's x11grab);
    // empty when it could not be read. The mouse pointer is left out unless asked for.
    std::string screenshot(int x, int y, int width, int height, bool withPointer = false) const;
    // The same rectangle written to a PNG file.
    bool screenshotPng(int x, int y, int width, int height, const std::string& path) const;
    // Destroys a window outright from a client of its own (as xkill's cousins do), no
    // close request first.
    bool destroyWindow(const std::string& id) const;

  private:
    int display = 0;
    bool good = false;
    BackgroundProcess* server = nullptr;
    BackgroundProcess* windowManager = nullptr;
    std::string windowManagerConfig;
};

std::string buildDir();

}  // namespace quorvane::test
