// Where a frame shows in a drawable of another size: scaled with its aspect kept and centred,
// black around it. The presenter draws through it and mouse positions come back through it.
#pragma once

namespace qv::window {

// Sharp: the largest whole multiple of the frame that fits, each frame pixel a block of n by n;
// smooth: as large as fits at the frame's aspect, filtered. A drawable smaller than the frame
// has no whole multiple: sharp scales down as smooth does there.
enum class FrameScaling { kSharp, kSmooth };

struct FrameFit {
    int x = 0;  // in the drawable's pixels
    int y = 0;
    int width = 0;
    int height = 0;
    int scale = 0;  // the whole multiple of a sharp fit; 0 for a filtered one
};

// The largest rectangle of the frame's aspect inside the drawable, centred. Empty when either
// size is not positive.
FrameFit FitFrame(int drawableWidth, int drawableHeight, int frameWidth, int frameHeight);
// The fit the scaling asks for.
FrameFit FitFrame(int drawableWidth, int drawableHeight, int frameWidth, int frameHeight,
                  FrameScaling scaling);

// The largest whole n (at least 1) for which n times the frame fits inside the area.
int WholeScaleInside(int areaWidth, int areaHeight, int frameWidth, int frameHeight);

struct FramePoint {
    int x = 0;
    int y = 0;
};

// A point of the drawable to the frame's pixel under it; points on the border outside the fit
// land on the nearest edge pixel. (0, 0) when the fit is empty.
FramePoint ToFramePoint(const FrameFit& fit, int frameWidth, int frameHeight, int x, int y);

}  // namespace qv::window
