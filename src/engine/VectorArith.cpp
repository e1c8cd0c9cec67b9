// Two-component vector arithmetic in plain and SSE forms.
#include "engine/VectorArith.h"

#include "base/ShellGlobals.h"

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
// Set when the build target has SSE (__SSE__, or any x64 target under _M_X64). Without it, the Sse
// names fall back to the plain forms.
#define QV_HAVE_SSE 1
#endif

Vector2 Vec2AddPlain(const Vector2& a, const Vector2& b) {
    return Vector2{a.x + b.x, a.y + b.y};
}

Vector2 Vec2SubPlain(const Vector2& a, const Vector2& b) {
    return Vector2{a.x - b.x, a.y - b.y};
}

Vector2 Vec2ScalePlain(const Vector2& v, float f) {
    return Vector2{v.x * f, v.y * f};
}

Vector2 Vec2MulPlain(const Vector2& a, const Vector2& b) {
    return Vector2{a.x * b.x, a.y * b.y};
}

#ifdef QV_HAVE_SSE

namespace {

// x and y go in lanes 0 and 1 and the upper two lanes are zeroed. Store never reads the upper
// lanes.
__m128 Load(const Vector2& v) {
    return _mm_setr_ps(v.x, v.y, 0.0f, 0.0f);
}

Vector2 Store(__m128 r) {
    // _mm_store_ps needs a 16-byte aligned destination, hence alignas(16).
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, r);
    return Vector2{lanes[0], lanes[1]};
}

}  // namespace

Vector2 Vec2AddSse(const Vector2& a, const Vector2& b) {
    return Store(_mm_add_ps(Load(a), Load(b)));
}

Vector2 Vec2SubSse(const Vector2& a, const Vector2& b) {
    return Store(_mm_sub_ps(Load(a), Load(b)));
}

Vector2 Vec2ScaleSse(const Vector2& v, float f) {
    // Broadcasting f to every lane scales both components in one multiply.
    return Store(_mm_mul_ps(Load(v), _mm_set1_ps(f)));
}

Vector2 Vec2MulSse(const Vector2& a, const Vector2& b) {
    return Store(_mm_mul_ps(Load(a), Load(b)));
}

#else

Vector2 Vec2AddSse(const Vector2& a, const Vector2& b) {
    return Vec2AddPlain(a, b);
}
Vector2 Vec2SubSse(const Vector2& a, const Vector2& b) {
    return Vec2SubPlain(a, b);
}
Vector2 Vec2ScaleSse(const Vector2& v, float f) {
    return Vec2ScalePlain(v, f);
}
Vector2 Vec2MulSse(const Vector2& a, const Vector2& b) {
    return Vec2MulPlain(a, b);
}

#endif

Vector2 Vec2Add(const Vector2& a, const Vector2& b) {
    // CpuHasSse is checked on every call: any nonzero value picks the SSE form. Both forms do the
    // same single-precision operation on each component.
    return CpuHasSse != 0 ? Vec2AddSse(a, b) : Vec2AddPlain(a, b);
}

Vector2 Vec2Sub(const Vector2& a, const Vector2& b) {
    return CpuHasSse != 0 ? Vec2SubSse(a, b) : Vec2SubPlain(a, b);
}

Vector2 Vec2Scale(const Vector2& v, float f) {
    return CpuHasSse != 0 ? Vec2ScaleSse(v, f) : Vec2ScalePlain(v, f);
}

Vector2 Vec2Mul(const Vector2& a, const Vector2& b) {
    return CpuHasSse != 0 ? Vec2MulSse(a, b) : Vec2MulPlain(a, b);
}
