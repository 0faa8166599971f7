/*
 * Checks the settings dialog without a window: the tests call its selection handlers directly,
 * then read the result back through public fields, displaySettings() and content(). Each test
 * starts from a freshly initialised dialog of its own, so no choice leaks between tests. Within a
 * test the state accumulates, so the order of the calls matters, above all where an out-of-range
 * index must leave the previous choice standing.
 */
#include <gtest/gtest.h>

#include "app/SettingsDialog.h"
#include "player/Banner.h"
#include "quorvane/Version.h"

using namespace quorvane;

namespace {

SettingsDialog opened() {
    SettingsDialog dialog;
    dialog.initDialog();
    return dialog;
}

}  // namespace

TEST(SettingsDialogTest, DefaultsAreFullscreen640x480With32Bits) {
    const SettingsDialog dialog = opened();
    const DisplaySettings s = dialog.displaySettings();
    EXPECT_TRUE(s.fullscreen);
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.height, 480);
    EXPECT_EQ(s.colorDepth, 32);
    EXPECT_EQ(dialog.modeCaption(), "fullscr_een");
}

TEST(SettingsDialogTest, EachResolutionEntrySetsWidthAndHeight) {
    SettingsDialog dialog = opened();
    // The rows run in order on one dialog. Index 2 comes again just before 6 and -1, so 1024 x 768
    // is the value those two must preserve; moving them changes what they should expect.
    const struct {
        int index, width, height;
    } cases[] = {{1, 800, 600},  {2, 1024, 768},  {0, 640, 480},  {3, 0, 0},  // desktop
                 {4, 1280, 720}, {5, 1920, 1080}, {2, 1024, 768}, {6, 1024, 768},
                 {-1, 1024, 768}};  // out of range: unchanged
    for (const auto& c : cases) {
        dialog.resolutionSelected(c.index);
        EXPECT_EQ(dialog.width, c.width) << c.index;
        EXPECT_EQ(dialog.height, c.height) << c.index;
    }
    // After nine resolution picks the depth and the mode must still hold their defaults, which
    // shows that the handler touches only the size.
    EXPECT_EQ(dialog.colorDepth, 32);
    EXPECT_FALSE(dialog.windowed);
}

TEST(SettingsDialogTest, EachColorDepthEntrySetsTheDepth) {
    SettingsDialog dialog = opened();
    // As with the resolutions, order counts: 16 bits is picked last before 3 and -1, and since it
    // differs from the default 32, a fallback to the default would show up.
    const struct {
        int index, bits;
    } cases[] = {{1, 24}, {2, 16}, {0, 32}, {2, 16}, {3, 16}, {-1, 16}};
    for (const auto& c : cases) {
        dialog.colorDepthSelected(c.index);
        EXPECT_EQ(dialog.colorDepth, c.bits) << c.index;
    }
    EXPECT_EQ(dialog.width, 640);
}

TEST(SettingsDialogTest, ModeButtonTwiceReturnsToFullscreen) {
    SettingsDialog dialog = opened();
    dialog.modeToggled(true);
    EXPECT_TRUE(dialog.windowed);
    EXPECT_FALSE(dialog.displaySettings().fullscreen);
    EXPECT_EQ(dialog.modeCaption(), "window_ed");
    dialog.modeToggled(false);
    EXPECT_FALSE(dialog.windowed);
    EXPECT_TRUE(dialog.displaySettings().fullscreen);
    EXPECT_EQ(dialog.modeCaption(), "fullscr_een");
}

TEST(SettingsDialogTest, InitDialogResetsEveryChoice) {
    SettingsDialog dialog = opened();
    // All of these choices differ from the defaults, otherwise the second initDialog() could do
    // nothing and still pass.
    dialog.resolutionSelected(2);
    dialog.colorDepthSelected(2);
    dialog.modeToggled(true);
    dialog.initDialog();
    const DisplaySettings s = dialog.displaySettings();
    EXPECT_TRUE(s.fullscreen && s.width == 640 && s.height == 480 && s.colorDepth == 32);
}

TEST(SettingsDialogTest, ContentShowsTheTemplateAndTheCurrentChoices) {
    SettingsDialog dialog = opened();
    auto c = dialog.content();
    EXPECT_EQ(c.title, "q u o r v a n e");
    EXPECT_EQ(c.resolutions.entries,
              (std::vector<std::string>{"640 x 480", "800 x 600", "1024 x 768", "desktop",
                                        "1280 x 720", "1920 x 1080"}));
    EXPECT_EQ(c.colorDepths.entries, (std::vector<std::string>{"32 bpp", "24 bpp", "16 bpp"}));
    EXPECT_EQ(c.resolutions.selected, 0);
    EXPECT_EQ(c.colorDepths.selected, 0);
    EXPECT_EQ(c.runCaption, "Run");
    EXPECT_EQ(c.closeCaption, "Close");
    EXPECT_EQ(c.versionText, std::string("version ") + quorvane::version);
    EXPECT_EQ(c.modeCaption, "fullscr_een");
    EXPECT_FALSE(c.modeChecked);
    // 234 x 58 dialog units make about 351 x 94 pixels.
    EXPECT_EQ(c.size.width * platform::dialogUnitX, 351.0);
    // The width matches exactly because 234 * 1.5 = 351; the height only has to land between 93.5
    // and 94.5.
    EXPECT_NEAR(c.size.height * platform::dialogUnitY, 94.0, 0.5);
    EXPECT_EQ(c.runRect.x, 177);
    EXPECT_EQ(c.closeRect.y, 38);

    dialog.resolutionSelected(1);
    dialog.colorDepthSelected(2);
    dialog.modeToggled(true);
    // c is a copy taken before the choices changed, so it has to be fetched again.
    c = dialog.content();
    EXPECT_EQ(c.resolutions.selected, 1);
    EXPECT_EQ(c.colorDepths.selected, 2);
    EXPECT_TRUE(c.modeChecked);
    EXPECT_EQ(c.modeCaption, "window_ed");
}

TEST(SettingsDialogTest, BannerIs351x22AndShowsTheName) {
    const SettingsDialog dialog = opened();
    const auto banner = dialog.content().banner;
    ASSERT_EQ(banner.width, 351);
    ASSERT_EQ(banner.height, 22);
    // Compares addresses, not pixels: the content points at the shared banner table.
    ASSERT_EQ(banner.rgb, bannerRgb);
    // Light letters on a dark band: the middle rows hold far brighter pixels than the corners.
    auto brightness = [&](int x, int y) {
        // Pixels lie row by row, three bytes each: (100, 4) starts at byte (4 * 351 + 100) * 3 =
        // 4512. The sum of the three runs from 0 to 765.
        const std::uint8_t* p = banner.rgb + (y * banner.width + x) * 3;
        return p[0] + p[1] + p[2];
    };
    int brightest = 0;
    // Searches the central 151 columns, leaving 100 on either side, and skips four rows at the top
    // and bottom.
    for (int y = 4; y < 18; ++y) {
        for (int x = 100; x < 251; ++x) brightest = std::max(brightest, brightness(x, y));
    }
    EXPECT_LT(brightness(0, 0), 100);
    EXPECT_GT(brightest, 600);
}

TEST(SettingsDialogTest, MonitorsAreOfferedOnlyWhenThereAreSeveral) {
    SettingsDialog dialog = opened();
    dialog.monitors = {"0: 1024 x 768"};
    EXPECT_TRUE(dialog.content().displays.entries.empty());
    // Even with the list hidden, picking entry 0 must leave display 0 in the settings.
    dialog.displaySelected(0);
    EXPECT_EQ(dialog.displaySettings().display, 0);

    dialog.monitors = {"0: 1920 x 1080", "1: 2560 x 1440"};
    auto c = dialog.content();
    EXPECT_EQ(c.displays.entries, dialog.monitors);
    EXPECT_EQ(c.displays.selected, 0);
    dialog.displaySelected(1);
    EXPECT_EQ(dialog.content().displays.selected, 1);
    EXPECT_EQ(dialog.displaySettings().display, 1);
    // Beyond the list: the choice stays.
    for (const int index : {-1, 2}) {
        // With two monitors, -1 and 2 lie just outside the valid indexes 0 and 1.
        dialog.displaySelected(index);
        EXPECT_EQ(dialog.displaySettings().display, 1);
    }
    dialog.initDialog();
    EXPECT_EQ(dialog.displaySettings().display, 0);
}
