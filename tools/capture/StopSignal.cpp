#include "StopSignal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace quorvane::capture::stop {

namespace {

constexpr int slotCount = 8;
constexpr std::size_t longestPath = 4096;

std::atomic<int> signalled{0};
bool endAtOnce = false;
char paths[slotCount][longestPath];
std::atomic<bool> claimed[slotCount];  // by a thread filling it in
std::atomic<bool> filled[slotCount];   // holds a path the handler removes
std::atomic<pid_t> child{0};

void put(const char* text) {
    const ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

void handle(int sig) {
    const int earlier = signalled.exchange(sig);
    if (earlier == 0 && !endAtOnce) return;
    // The encoder leads a process group of its own: whatever it started goes with it.
    if (const pid_t pid = child.load(); pid > 0) kill(-pid, SIGKILL);
    for (int i = 0; i < slotCount; ++i) {
        if (filled[i].load()) unlink(paths[i]);
    }
    put("quorvane-capture: stopped at once; nothing more written\n");
    _exit(128 + sig);
}

}  // namespace

void install(bool atOnce) {
    endAtOnce = atOnce;
    struct sigaction action {};
    action.sa_handler = handle;
    sigemptyset(&action.sa_mask);
    // Restarted calls: a write to the encoder must not fail because a signal came.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Under nohup a closed terminal is meant to pass unnoticed: an ignored SIGHUP stays so.
    struct sigaction hangup {};
    sigaction(SIGHUP, nullptr, &hangup);
    if (hangup.sa_handler != SIG_IGN) sigaction(SIGHUP, &action, nullptr);
}

int requested() { return signalled.load(); }

int removeOnAbort(const std::string& path) {
    if (path.size() >= longestPath) return -1;
    for (int i = 0; i < slotCount; ++i) {
        bool free = false;
        if (!claimed[i].compare_exchange_strong(free, true)) continue;
        std::memcpy(paths[i], path.c_str(), path.size() + 1);
        filled[i].store(true);
        return i;
    }
    return -1;
}

void forget(int slot) {
    if (slot < 0 || slot >= slotCount) return;
    filled[slot].store(false);
    claimed[slot].store(false);
}

void killOnAbort(pid_t pid) { child.store(pid); }

}  // namespace quorvane::capture::stop
