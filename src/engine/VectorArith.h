// Two-component vector arithmetic of the movement code. Each operation has a plain and an SSE
// form with the same results; the dispatching form picks one by CpuHasSse.
#pragma once

#include "base/Vector2.h"

Vector2 Vec2AddPlain(const Vector2& a, const Vector2& b);
Vector2 Vec2SubPlain(const Vector2& a, const Vector2& b);
Vector2 Vec2ScalePlain(const Vector2& v, float f);
Vector2 Vec2MulPlain(const Vector2& a, const Vector2& b);

// Without SSE on the build target these are the plain forms.
Vector2 Vec2AddSse(const Vector2& a, const Vector2& b);
Vector2 Vec2SubSse(const Vector2& a, const Vector2& b);
Vector2 Vec2ScaleSse(const Vector2& v, float f);
Vector2 Vec2MulSse(const Vector2& a, const Vector2& b);

Vector2 Vec2Add(const Vector2& a, const Vector2& b);
Vector2 Vec2Sub(const Vector2& a, const Vector2& b);
Vector2 Vec2Scale(const Vector2& v, float f);
Vector2 Vec2Mul(const Vector2& a, const Vector2& b);
