// The game's 2D vector: two floats, x to the right and y downwards on screen.
#pragma once

struct Vector2 {
    float x;
    float y;
};
