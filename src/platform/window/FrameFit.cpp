// The fit of the frame in its drawable.
#include "platform/window/FrameFit.h"

#include <algorithm>
#include <cstdint>

namespace qv::window {

// Scales the frame to the largest size of its own aspect inside the drawable and centres it; any
// size of zero or less gives a default FrameFit.
FrameFit FitFrame(int drawableWidth, int drawableHeight, int frameWidth, int frameHeight) {
    if (drawableWidth <= 0 || drawableHeight <= 0 || frameWidth <= 0 || frameHeight <= 0) {
        return {};
    }
    // Compare the aspects in integers: no rounding decides which side limits the scale.
    const std::int64_t across = std::int64_t{drawableWidth} * frameHeight;
    const std::int64_t down = std::int64_t{drawableHeight} * frameWidth;
    FrameFit fit;
    // Width limits when the drawable is relatively narrower. Example: a drawable of 1920x1080 and
    // a frame of 320x200 give across 384000 and down 345600, so height limits: width
    // (345600+100)/200 = 1728, x = 96.
    if (across <= down) {
        fit.width = drawableWidth;
        // Adding half the divisor rounds to the nearest pixel instead of down.
        fit.height = static_cast<int>((across + frameWidth / 2) / frameWidth);
    } else {
        fit.height = drawableHeight;
        fit.width = static_cast<int>((down + frameHeight / 2) / frameHeight);
    }
    // Keeps at least one pixel per side and never lets rounding exceed the drawable.
    fit.width = std::clamp(fit.width, 1, drawableWidth);
    fit.height = std::clamp(fit.height, 1, drawableHeight);
    fit.x = (drawableWidth - fit.width) / 2;
    fit.y = (drawableHeight - fit.height) / 2;
    return fit;
}

int WholeScaleInside(int areaWidth, int areaHeight, int frameWidth, int frameHeight) {
    if (areaWidth <= 0 || areaHeight <= 0 || frameWidth <= 0 || frameHeight <= 0) return 1;
    // Example: an area of 1000x700 and a frame of 320x200 give min(3, 3) = 3; a frame larger than
    // the area still yields 1.
    return std::max(1, std::min(areaWidth / frameWidth, areaHeight / frameHeight));
}

FrameFit FitFrame(int drawableWidth, int drawableHeight, int frameWidth, int frameHeight,
                  FrameScaling scaling) {
    // A whole-number scale applies only when the frame fits at least once; otherwise the smooth
    // fit is used, and scale keeps its default.
    if (scaling == FrameScaling::kSharp && frameWidth > 0 && frameHeight > 0 &&
        drawableWidth >= frameWidth && drawableHeight >= frameHeight) {
        const int n = WholeScaleInside(drawableWidth, drawableHeight, frameWidth, frameHeight);
        FrameFit fit;
        fit.width = frameWidth * n;
        fit.height = frameHeight * n;
        fit.x = (drawableWidth - fit.width) / 2;
        fit.y = (drawableHeight - fit.height) / 2;
        fit.scale = n;
        return fit;
    }
    return FitFrame(drawableWidth, drawableHeight, frameWidth, frameHeight);
}

namespace {

int ToFrameAxis(int at, int start, int length, int frameLength) {
    // Left of the fit the quotient is negative (or rounds to 0): either way the first pixel.
    const std::int64_t pixel = (std::int64_t{at} - start) * frameLength / length;
    return static_cast<int>(std::clamp<std::int64_t>(pixel, 0, frameLength - 1));
}

}  // namespace

FramePoint ToFramePoint(const FrameFit& fit, int frameWidth, int frameHeight, int x, int y) {
    if (fit.width <= 0 || fit.height <= 0 || frameWidth <= 0 || frameHeight <= 0) return {};
    return {ToFrameAxis(x, fit.x, fit.width, frameWidth),
            ToFrameAxis(y, fit.y, fit.height, frameHeight)};
}

}  // namespace qv::window
