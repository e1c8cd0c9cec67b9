// Small tests and transforms on vectors, rectangles and triangles, the movement easing curve and
// the digit counter of number displays. Angles are in radians; y grows downwards.
#pragma once

#include <cstdint>

#include "base/Vector2.h"
#include "platform/common/Win32Types.h"

// The angle conversions of the game: the degrees of orientations and textures to the radians
// of the vector functions, and back.
inline constexpr float kDegToRad = 0.0174533f;
inline constexpr double kRadToDeg = 57.29577791868205;

// Easing of a move point's interpolation parameter, handed to EaseCurve.
struct EaseParams {
    std::int32_t exponent = 0;
    double offset = 0.0;

    std::int32_t Reset() {
        exponent = 0;
        offset = 0.0;
        return 0;
    }
};

// Corners in order; IsPointInTriangle expects them clockwise on screen.
struct Triangle {
    Vector2 corners[3];

    Triangle() : corners{{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}} {}
};

// One weighted band of a random spawn area (or one axis of its rectangle).
struct RandomBand {
    float start = 0.0f;
    float end = 1.0f;
    float weight = 1.0f;
    std::uint8_t mode = 0;

    void Reset() { *this = RandomBand{}; }
};

// left <= x <= right and top <= y <= bottom.
bool IsPointInRectInclusive(const Vector2& point, const RECT& rect);
// left <= x < right and top <= y < bottom.
bool IsPointInRect(const Vector2& point, const RECT& rect);

// 0 up-left, 1 up-right, 2 down-left, 3 down-right; on the vertical axis up is 0, down 2 and the
// zero vector 1.
std::int32_t GetQuadrant(const Vector2& v);
// Axis 1: the lower half (quadrants 2, 3); axis 2: the left half (0, 2); other axes: false.
bool IsQuadrantOnSide(std::int32_t axis, std::int32_t quadrant);
// -1 when a sprite drawn in this quadrant ends up mirrored on exactly one axis, given which flips
// its texture allows; else +1.
float GetFlipSign(bool xFlipAllowed, bool yFlipAllowed, std::int32_t quadrant);

// (x cos a + y sin a, -x sin a + y cos a): a positive angle turns counter-clockwise on screen.
// out may be v.
Vector2& RotateVector2(Vector2& out, const Vector2& v, float angle);
// (x cos a + y sin a, x sin a - y cos a). out may be v.
Vector2& RotateVector2Mirrored(Vector2& out, const Vector2& v, float angle);
// v over its length; the zero vector gives (0, 0). out may be v.
Vector2& NormalizeVector2(Vector2& out, const Vector2& v);

// The unsigned angle between a and b in [0, pi]; 0 when either is the zero vector.
double AngleBetweenVectors2(const Vector2& a, const Vector2& b);
// The angle above, negative when a.x b.y - a.y b.x > 0.
double SignedAngleBetweenVectors2(const Vector2& a, const Vector2& b);
// The angle above measured all the way round, in [0, 2 pi).
double FullAngleBetweenVectors2(const Vector2& a, const Vector2& b);
// How many steps of pi / sectors the turn from a to b spans, the angle first cut to whole
// radians. Sector counts below 1 give 0.
std::int32_t AngleSectorIndex(const Vector2& a, const Vector2& b, std::int32_t sectors);

// Points on an edge are inside.
bool IsPointInTriangle(const Vector2& point, const Triangle& triangle);

// t squared exponent times, plus offset; t = 0 gives offset. A negative exponent gives
// 1 + offset for every t other than 0.
double EaseCurve(std::int32_t exponent, double t, double offset);

// Decimal digits of a positive n; 1 for n <= 0.
std::int32_t CountDecimalDigits(std::int32_t n);
