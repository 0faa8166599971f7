#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/Process.h"

using namespace quorvane::test;

namespace {

bool waitForWindow(const XSession& x, const std::string& name, double seconds) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        if (x.xdotool({"search", "--onlyvisible", "--name", name}).exitCode == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

}  // namespace

TEST(Player, OpensDrawsAndEscEndsWithExitCodeZero) {
    // A screen of exactly 640 x 480 offers the fullscreen mode the player starts with.
    XSession x(640, 480);
    ASSERT_TRUE(x.ok());
    BackgroundProcess player({buildDir() + "/quorvane"}, {x.displayEnv()}, buildDir());
    ASSERT_TRUE(waitForWindow(x, "q u o r v a n e", 30)) << player.readStderr();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(player.running());
    x.xdotool({"search", "--onlyvisible", "--name", "q u o r v a n e", "windowactivate", "--sync"});
    x.xdotool({"key", "Escape"});
    EXPECT_EQ(player.wait(10), 0) << player.readStderr();
}
