// Where a frame shows in a drawable of another size: scaled with its aspect kept and centred,
// black around it. The presenter draws through it and mouse positions come back through it.
#pragma once

namespace qv::window {

struct FrameFit {
    int x = 0;  // in the drawable's pixels
    int y = 0;
    int width = 0;
    int height = 0;
};

// The largest rectangle of the frame's aspect inside the drawable, centred. Empty when either
// size is not positive.
FrameFit FitFrame(int drawableWidth, int drawableHeight, int frameWidth, int frameHeight);

struct FramePoint {
    int x = 0;
    int y = 0;
};

// A point of the drawable to the frame's pixel under it; points on the border outside the fit
// land on the nearest edge pixel. (0, 0) when the fit is empty.
FramePoint ToFramePoint(const FrameFit& fit, int frameWidth, int frameHeight, int x, int y);

}  // namespace qv::window
