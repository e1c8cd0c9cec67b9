// The window's own settings file, the size the window opens at, the scaling handed to the
// window, and the pacing of frames to the display's refresh.
#include <unistd.h>

#include <fstream>

#include "app/FrameDriver.h"
#include "app/MainWindow.h"
#include "app/WindowSettings.h"
#include "app/support/ShellFixture.h"
#include "support/TestFolder.h"

namespace qv::test {
namespace {

using qv::window::FrameScaling;

TEST(WindowSettingsTest, EachLineItCannotReadKeepsItsDefault) {
    // The cases show the defaults: sharp scaling, paced frames and a 0x0 size, which
    // ChooseWindowSize below treats as no remembered size.
    const WindowSettings defaults;
    using namespace std::string_literals;
    const struct {
        std::string text;
        WindowSettings want;
    } cases[] = {
        {"", defaults},
        {"scaling=smooth\npaced=0\nsize=1000x750\n", {FrameScaling::kSmooth, false, 1000, 750}},
        {"  scaling = smooth \r\n# size=800x600\n", {FrameScaling::kSmooth, true, 0, 0}},
        {"scaling=blurry\npaced=yes\nsize=1000x\n", defaults},
        {"size=100x100\n", defaults},    // smaller than a window may be
        {"size=99999x750\n", defaults},  // larger than any display
        {"size=-640x480\nsize=640x-480\n", defaults},
        {"size=1920x1440x3\n", defaults},
        {"scaling\npaced\n=1\n", defaults},
        {"paced=0\npaced=1\n", defaults},  // the last line of a key holds
        {"size=800x600\n\0\xff\xfe=\n"s, {FrameScaling::kSharp, true, 800, 600}},
    };
    // Each field is compared on its own and prints the case's text, so a failure shows which input
    // and which field differ.
    for (const auto& c : cases) {
        const WindowSettings got = ParseWindowSettings(c.text);
        EXPECT_EQ(got.scaling, c.want.scaling) << c.text;
        EXPECT_EQ(got.pacedFrames, c.want.pacedFrames) << c.text;
        EXPECT_EQ(got.width, c.want.width) << c.text;
        EXPECT_EQ(got.height, c.want.height) << c.text;
    }
}

// A missing file reads as the defaults. A written file reads back equal, and no ".new" file is
// left after the write.
TEST(WindowSettingsTest, AFileWrittenReadsBackAndAMissingOrDamagedOneGivesTheDefaults) {
    TestFolder folder{TestFolder::Role::kPlain};
    const std::string path = folder / "/Window.txt";
    EXPECT_EQ(ReadWindowSettings(path), WindowSettings{});
    const WindowSettings written{FrameScaling::kSmooth, false, 1920, 1440};
    ASSERT_TRUE(WriteWindowSettings(path, written));
    EXPECT_EQ(ReadWindowSettings(path), written);
    EXPECT_FALSE(std::ifstream(path + ".new").good()) << "the temporary file is left";
    {
        std::ofstream damaged(path, std::ios::binary | std::ios::trunc);
        // Fills the file with 70000 bytes of cycling values rather than setting lines; reading it
        // must still give the defaults.
        for (int i = 0; i < 70000; ++i) damaged.put(static_cast<char>(i * 37));
    }
    EXPECT_EQ(ReadWindowSettings(path), WindowSettings{});
    // A folder that cannot be written: false, and nothing thrown.
    EXPECT_FALSE(WriteWindowSettings(folder / "/missing/Window.txt", written));
}

// With no remembered size, the 640x480 frame is scaled by the largest whole multiple that fits the
// work area, at least 1x. For 3840x2160, 3840/640 is 6 and 2160/480 is 4.5, so 4 gives 2560x1920.
// A remembered size is kept when it fits or there is no work area. If it does not fit, the
// multiple is used: 2560x1920 on 1920x1040 falls to 1040/480 = 2, giving 1280x960.
TEST(WindowSettingsTest, TheWindowOpensAtTheRememberedSizeOrTheLargestWholeMultiple) {
    const struct {
        int rememberedWidth, rememberedHeight;
        bool workArea;
        int workWidth, workHeight;
        ClientSize want;
    } cases[] = {
        {0, 0, true, 3840, 2160, {2560, 1920}},  // 4x: 4.5 in height
        {0, 0, true, 3840, 2100, {2560, 1920}},  // less the panels
        {0, 0, true, 1920, 1040, {1280, 960}},
        {0, 0, true, 2560, 1400, {1280, 960}},
        {0, 0, true, 1024, 768, {640, 480}},
        {0, 0, true, 800, 400, {640, 480}},  // at least 1x
        {0, 0, false, 0, 0, {640, 480}},     // no desktop
        {1000, 750, true, 1920, 1040, {1000, 750}},
        {1000, 750, false, 0, 0, {1000, 750}},
        {2560, 1920, true, 1920, 1040, {1280, 960}},  // a smaller desktop than last time
    };
    for (const auto& c : cases) {
        WindowSettings settings;
        settings.width = c.rememberedWidth;
        settings.height = c.rememberedHeight;
        const ClientSize got = ChooseWindowSize(settings, c.workArea, c.workWidth, c.workHeight);
        EXPECT_EQ(got.width, c.want.width) << c.rememberedWidth << " on " << c.workWidth;
        EXPECT_EQ(got.height, c.want.height) << c.rememberedWidth << " on " << c.workWidth;
    }
}

class WindowSizeTest : public ShellFixture {
  protected:
    // Resets the global settings so a scaling set by one test does not carry into the next.
    void TearDown() override {
        TheWindowSettings = WindowSettings{};
        ShellFixture::TearDown();
    }
};

// On a 3840x2160 work area the window opens at 4x. Windowed, it is resizable and is handed the
// configured smooth scaling.
TEST_F(WindowSizeTest, TheWindowIsResizableAtTheSizeChosenAndTakesTheScaling) {
    windows.SetWorkArea(3840, 2160);
    TheWindowSettings.scaling = FrameScaling::kSmooth;
    OpenMainWindow();
    const auto opened = windows.Opened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].width, 2560);
    EXPECT_EQ(opened[0].height, 1920);
    EXPECT_TRUE(opened[0].resizable);
    EXPECT_EQ(windows.Scaling(), FrameScaling::kSmooth);
}

TEST_F(WindowSizeTest, FullScreenKeepsTheFrameSizeAndTakesTheScaling) {
    windows.SetWorkArea(3840, 2160);
    // In full screen the window keeps the 640 frame width, is not resizable, and gets the default
    // sharp scaling.
    FullScreen = 1;
    OpenMainWindow();
    const auto opened = windows.Opened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].fullScreen);
    EXPECT_FALSE(opened[0].resizable);
    EXPECT_EQ(opened[0].width, 640);
    EXPECT_EQ(windows.Scaling(), FrameScaling::kSharp);
}

// Deadlines fall a period of 1000/60 ms apart, counted from the first frame. The wait is the time
// to the next deadline rounded up: at 1001, 1016.7 - 1001 = 15.7 gives 16; at 1060, 6.7 gives 7.
// At 1200 the frame is late by more than a period, so deadlines restart there: 1210 waits 7 and
// 1217 is due.
TEST(FramePacerTest, PacedFramesComeOnDeadlinesAPeriodApart) {
    // 60 Hz: deadlines 16.7 ms apart. Each step: the clock, whether a frame runs, the wait.
    const struct {
        std::uint32_t now;
        bool due;
        std::uint32_t wait;
    } steps[] = {
        {1000, true, 0},                                       // the first frame
        {1001, false, 16}, {1016, false, 1}, {1017, true, 0},  // 1016.7
        {1033, false, 1},  {1034, true, 0},                    // 1033.3
        {1050, true, 0},                                       // 1050.0
        {1060, false, 7},  {1067, true, 0},                    // 1066.7
        {1200, true, 0},  // late by more than a period: afresh from here
        {1210, false, 7},  {1217, true, 0},
    };
    FramePacer pacer;
    pacer.SetRate(60);
    for (const auto& s : steps) {
        // Starting at 99 shows that a due call writes 0 itself rather than leaving the wait as it
        // was.
        std::uint32_t wait = 99;
        EXPECT_EQ(pacer.Due(s.now, &wait), s.due) << "at " << s.now;
        EXPECT_EQ(wait, s.wait) << "at " << s.now;
    }
}

// At 100 Hz the period is 10 ms. After a frame at 0xFFFFFFFA the next deadline wraps to 4, so
// 0xFFFFFFFF waits 5 and 4 is due. A rate of 0 turns pacing off: every call is due with no wait.
TEST(FramePacerTest, AcrossTheWrapOfTheClockAndUnpaced) {
    FramePacer pacer;
    pacer.SetRate(100);
    std::uint32_t wait = 0;
    EXPECT_TRUE(pacer.Due(0xFFFFFFFAu, &wait));
    EXPECT_FALSE(pacer.Due(0xFFFFFFFFu, &wait));
    EXPECT_EQ(wait, 5u);
    EXPECT_TRUE(pacer.Due(4, &wait));
    pacer.SetRate(0);
    for (std::uint32_t now : {5u, 6u, 7u}) {
        EXPECT_TRUE(pacer.Due(now, &wait));
        EXPECT_EQ(wait, 0u);
    }
}

}  // namespace
}  // namespace qv::test
