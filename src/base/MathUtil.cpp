// Vector, rectangle and triangle tests, the easing curve and the digit counter.
#include "base/MathUtil.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPiSingle = 3.14159265358979f;
// The full turn is the float value of 2π widened to double, so results near 2π carry single
// precision.
constexpr double kFullTurnSingle = static_cast<double>(6.2831855f);

// The sign of the z part of a x b: positive when b lies counter-clockwise of a in maths axes.
double Cross(const Vector2& a, const Vector2& b) {
    // Computed in double so the sign test is not lost to float rounding on near-parallel vectors.
    return static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x;
}

}  // namespace

bool IsPointInRectInclusive(const Vector2& point, const RECT& rect) {
    return static_cast<float>(rect.left) <= point.x && point.x <= static_cast<float>(rect.right) &&
           static_cast<float>(rect.top) <= point.y && point.y <= static_cast<float>(rect.bottom);
}

bool IsPointInRect(const Vector2& point, const RECT& rect) {
    return static_cast<float>(rect.left) <= point.x && point.x < static_cast<float>(rect.right) &&
           static_cast<float>(rect.top) <= point.y && point.y < static_cast<float>(rect.bottom);
}

// y grows downwards, so a positive y is "down". For example, (1, 1) gives 3 and (-1, 0) gives 0,
// because y is not above 0. The zero vector falls through to 1.
std::int32_t GetQuadrant(const Vector2& v) {
    if (v.x > 0.0f) {
        return v.y > 0.0f ? 3 : 1;
    }
    if (v.x < 0.0f) {
        return v.y > 0.0f ? 2 : 0;
    }
    if (v.y < 0.0f) {
        return 0;
    }
    return v.y > 0.0f ? 2 : 1;
}

// For example, quadrant 3 is on side 1 (lower) but not on side 2 (left).
bool IsQuadrantOnSide(std::int32_t axis, std::int32_t quadrant) {
    switch (axis) {
        case 1:
            return quadrant >= 2;
        case 2:
            return quadrant % 2 == 0;
        default:
            return false;
    }
}

// Quadrant 1 never flips. In quadrant 2 with both flips allowed the two signs cancel to +1.
float GetFlipSign(bool xFlipAllowed, bool yFlipAllowed, std::int32_t quadrant) {
    const float ySign = yFlipAllowed ? -1.0f : 1.0f;
    const float xSign = xFlipAllowed ? -1.0f : 1.0f;
    switch (quadrant) {
        case 0:
            return ySign;
        case 2:
            return ySign * xSign;
        case 3:
            return xSign;
        default:
            return 1.0f;
    }
}

Vector2& RotateVector2(Vector2& out, const Vector2& v, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // The result is built in a temporary before the store, which is what lets out and v be the
    // same object.
    const Vector2 r{v.x * c + v.y * s, -v.x * s + v.y * c};
    out = r;
    return out;
}

Vector2& RotateVector2Mirrored(Vector2& out, const Vector2& v, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // The second component is the negation of RotateVector2's.
    const Vector2 r{v.x * c + v.y * s, v.x * s - v.y * c};
    out = r;
    return out;
}

Vector2& NormalizeVector2(Vector2& out, const Vector2& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    // Only an exact zero length is special; any nonzero length, however tiny, is divided by.
    if (length == 0.0f) {
        out = Vector2{0.0f, 0.0f};
    } else {
        out = Vector2{v.x / length, v.y / length};
    }
    return out;
}

double AngleBetweenVectors2(const Vector2& a, const Vector2& b) {
    const double lengths = std::hypot(static_cast<double>(a.x), static_cast<double>(a.y)) *
                           std::hypot(static_cast<double>(b.x), static_cast<double>(b.y));
    if (lengths == 0.0) {
        return 0.0;
    }
    const double dot = static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y;
    // Rounding can push the cosine of parallel vectors just past 1, where acos has no value.
    return std::acos(std::clamp(dot / lengths, -1.0, 1.0));
}

double SignedAngleBetweenVectors2(const Vector2& a, const Vector2& b) {
    const double angle = AngleBetweenVectors2(a, b);
    // For example, a = (1, 0) and b = (0, 1) give a cross of 1, so the result is -π/2.
    return Cross(a, b) > 0.0 ? -angle : angle;
}

double FullAngleBetweenVectors2(const Vector2& a, const Vector2& b) {
    const double angle = AngleBetweenVectors2(a, b);
    // With the same a = (1, 0) and b = (0, 1), the result is about 6.283 - 1.571 = 4.712.
    return Cross(a, b) > 0.0 ? kFullTurnSingle - angle : angle;
}

std::int32_t AngleSectorIndex(const Vector2& a, const Vector2& b, std::int32_t sectors) {
    if (sectors < 1) {
        return 0;
    }
    // For example, sectors 4 gives a step of about 0.785. An angle of 2.5 is cut to 2, and 2 /
    // 0.785 = 2.55 gives 2. An angle of 0.9 passes the check below but is cut to 0 and gives 0.
    const float step = kPiSingle / static_cast<float>(sectors);
    const double angle = std::fabs(AngleBetweenVectors2(a, b));
    if (angle < step) {
        return 0;
    }
    // The angle is cut to whole radians before the division (0.9 rad counts as 0).
    const float whole = static_cast<float>(static_cast<std::int32_t>(angle));
    return static_cast<std::int32_t>(whole / step);
}

bool IsPointInTriangle(const Vector2& point, const Triangle& triangle) {
    // Each edge's cross product with the point must be non-negative. A point on an edge gives 0
    // and passes, and any negative value rejects it at once.
    for (int i = 0; i < 3; ++i) {
        const Vector2& from = triangle.corners[i];
        const Vector2& to = triangle.corners[(i + 1) % 3];
        const float ex = to.x - from.x;
        const float ey = to.y - from.y;
        if (ex * (point.y - from.y) - ey * (point.x - from.x) < 0.0f) {
            return false;
        }
    }
    return true;
}

// For example, exponent 2 and t 0.5 square to 0.25 and then 0.0625, plus offset. A t of 1 stops
// after the first pass.
double EaseCurve(std::int32_t exponent, double t, double offset) {
    if (t == 0.0) {
        return offset;
    }
    if (exponent > 0) {
        for (std::int32_t i = 0; i < exponent; ++i) {
            const double squared = t * t;
            // 0, 1, infinity and NaN stay as they are: a huge exponent must not spin.
            const bool settled = squared == t || std::isnan(squared);
            t = squared;
            if (settled) {
                break;
            }
        }
        return t + offset;
    }
    if (exponent < 0) {
        // Dividing t by itself again after the first time changes nothing.
        return t / t + offset;
    }
    return t + offset;
}

std::int32_t CountDecimalDigits(std::int32_t n) {
    if (n <= 0) {
        return 1;
    }
    // For example, 999 has log10 2.9996, which truncates to 2 and gives 3 digits; 1000 gives 4.
    return static_cast<std::int32_t>(std::log10(static_cast<double>(n))) + 1;
}
