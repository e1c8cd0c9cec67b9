// The fit of the 640x480 frame in a drawable: aspect kept, centred, sharp in whole multiples or
// smooth, and points mapped back.
#include <gtest/gtest.h>

#include <array>

#include "platform/window/FrameFit.h"

namespace qv::window {
namespace {

struct FitCase {
    int width;
    int height;
    FrameFit fit;
};

TEST(FrameFitTest, KeepsTheAspectAndCentres) {
    const FitCase cases[] = {
        {640, 480, {0, 0, 640, 480}},     // windowed: the frame as it is
        {1280, 720, {160, 0, 960, 720}},  // wider: bars left and right
        {1000, 500, {166, 0, 667, 500}},  // a width that does not divide evenly
        {600, 700, {0, 125, 600, 450}},   // taller: bars above and below
        {1280, 960, {0, 0, 1280, 960}},   // the same aspect, scaled up
        {320, 240, {0, 0, 320, 240}},     // and down
        {1, 1000, {0, 499, 1, 1}},        // never empty while the drawable is not
    };
    for (const FitCase& c : cases) {
        const FrameFit f = FitFrame(c.width, c.height, 640, 480);
        EXPECT_EQ(f.x, c.fit.x) << c.width << "x" << c.height;
        EXPECT_EQ(f.y, c.fit.y) << c.width << "x" << c.height;
        EXPECT_EQ(f.width, c.fit.width) << c.width << "x" << c.height;
        EXPECT_EQ(f.height, c.fit.height) << c.width << "x" << c.height;
    }
}

TEST(FrameFitTest, SharpTakesTheLargestWholeMultipleThatFitsAndSmoothFills) {
    using enum FrameScaling;
    const struct {
        int width;
        int height;
        FrameScaling scaling;
        FrameFit fit;
    } cases[] = {
        {640, 480, kSharp, {0, 0, 640, 480, 1}},
        {1920, 1440, kSharp, {0, 0, 1920, 1440, 3}},      // exactly 3x
        {1920, 1080, kSharp, {320, 60, 1280, 960, 2}},    // 2x with bars all round
        {2560, 1440, kSharp, {320, 0, 1920, 1440, 3}},    // 3x, bars left and right
        {3840, 2160, kSharp, {640, 120, 2560, 1920, 4}},  // 4.5 high: 4x
        {1279, 959, kSharp, {319, 239, 640, 480, 1}},     // one pixel short of 2x
        {700, 500, kSharp, {30, 10, 640, 480, 1}},        // 1x with thin bars
        {1000, 2000, kSharp, {180, 760, 640, 480, 1}},    // 1.5 wide, tall window: 1x
        {320, 240, kSharp, {0, 0, 320, 240, 0}},          // below 1x: scaled down, filtered
        {600, 700, kSharp, {0, 125, 600, 450, 0}},        // narrower than 1x
        {1920, 1440, kSmooth, {0, 0, 1920, 1440, 0}},     // smooth: filtered even at 3x
        {1920, 1080, kSmooth, {240, 0, 1440, 1080, 0}},   // fills the height at 4:3
        {1000, 750, kSmooth, {0, 0, 1000, 750, 0}},
        {0, 480, kSharp, {0, 0, 0, 0, 0}},  // nothing to fit
    };
    for (const auto& c : cases) {
        const FrameFit f = FitFrame(c.width, c.height, 640, 480, c.scaling);
        const char* mode = c.scaling == kSharp ? "sharp" : "smooth";
        EXPECT_EQ(f.x, c.fit.x) << c.width << "x" << c.height << " " << mode;
        EXPECT_EQ(f.y, c.fit.y) << c.width << "x" << c.height << " " << mode;
        EXPECT_EQ(f.width, c.fit.width) << c.width << "x" << c.height << " " << mode;
        EXPECT_EQ(f.height, c.fit.height) << c.width << "x" << c.height << " " << mode;
        EXPECT_EQ(f.scale, c.fit.scale) << c.width << "x" << c.height << " " << mode;
    }
}

TEST(FrameFitTest, TheWholeScaleOfAnAreaIsAtLeastOne) {
    const struct {
        int width, height, scale;
    } cases[] = {
        {3840, 2160, 4}, {3840, 2100, 4}, {1920, 1080, 2}, {1920, 1040, 2}, {2560, 1440, 3},
        {1280, 960, 2},  {1279, 960, 1},  {1024, 768, 1},  {800, 400, 1},   {0, 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WholeScaleInside(c.width, c.height, 640, 480), c.scale)
            << c.width << "x" << c.height;
    }
}

TEST(FrameFitTest, NothingToFitGivesAnEmptyFit) {
    for (const auto& [w, h, fw, fh] : {std::array{0, 480, 640, 480}, std::array{640, -1, 640, 480},
                                       std::array{640, 480, 0, 480}}) {
        const FrameFit f = FitFrame(w, h, fw, fh);
        EXPECT_EQ(f.width, 0);
        EXPECT_EQ(f.height, 0);
    }
}

TEST(FrameFitTest, PointsMapBackToTheFramePixelUnderThem) {
    const FrameFit fit = FitFrame(1280, 720, 640, 480);  // scale 1.5 from x 160
    struct {
        int x, y, frameX, frameY;
    } const cases[] = {
        {160, 0, 0, 0},                            // the picture's first pixel
        {1119, 719, 639, 479},                     // its last
        {640, 360, 320, 240},                      // the centre
        {161, 1, 0, 0},                            // still inside the first frame pixel
        {162, 2, 1, 1},        {10, 300, 0, 200},  // on the left bar: the nearest edge pixel
        {1270, 300, 639, 200},                     // on the right bar
        {-50, 5000, 0, 479},                       // outside the drawable
    };
    for (const auto& c : cases) {
        const FramePoint p = ToFramePoint(fit, 640, 480, c.x, c.y);
        EXPECT_EQ(p.x, c.frameX) << c.x << ", " << c.y;
        EXPECT_EQ(p.y, c.frameY) << c.x << ", " << c.y;
    }
    // At 3x with bars of 320 at the sides: each block of 3 by 3 is one frame pixel.
    const FrameFit sharp = FitFrame(2560, 1440, 640, 480, FrameScaling::kSharp);
    struct {
        int x, y, frameX, frameY;
    } const sharpCases[] = {
        {320, 0, 0, 0},         {322, 2, 0, 0},
        {323, 3, 1, 1},         {320 + 3 * 100 + 2, 3 * 50, 100, 50},
        {2239, 1439, 639, 479}, {100, 700, 0, 233},
        {2500, 10, 639, 3},
    };
    for (const auto& c : sharpCases) {
        const FramePoint p = ToFramePoint(sharp, 640, 480, c.x, c.y);
        EXPECT_EQ(p.x, c.frameX) << "3x: " << c.x << ", " << c.y;
        EXPECT_EQ(p.y, c.frameY) << "3x: " << c.x << ", " << c.y;
    }
    const FramePoint none = ToFramePoint(FrameFit{}, 640, 480, 100, 100);
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.y, 0);
}

}  // namespace
}  // namespace qv::window
