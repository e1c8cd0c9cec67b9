// The fit of the 640x480 frame in a drawable: aspect kept, centred, and points mapped back.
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
    const FramePoint none = ToFramePoint(FrameFit{}, 640, 480, 100, 100);
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.y, 0);
}

}  // namespace
}  // namespace qv::window
