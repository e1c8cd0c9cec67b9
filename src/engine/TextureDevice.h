// The device and the sprite object that textures and primitives draw with (made and released
// by the shell's device set-up), and what the shell tells the sprite pass about the frame: the
// fade behind the intro and outro and whether a modal window is open.
#pragma once

#include <cstdint>

#include "platform/gfx/D3DX.h"
#include "platform/gfx/Device.h"

extern IDirect3DDevice8* D3DDevice;
extern ID3DXSprite* D3DSprite;

// Set by the renderer around the stage layers behind the intro and the outro.
extern std::int32_t IsBackgroundFading;

// Filled by the renderer before each frame is drawn; the engine cannot see the shell's own
// flags or the scene code.
struct SpriteFrameState {
    std::uint8_t isModal = 0;  // a modal window is in front
    std::uint8_t scene = 0;    // the scene id: 3 the stage intro, 5 the outro
    float fadeFactor = 1.0f;   // the intro and outro fade, 0 to 1
};
extern SpriteFrameState TheSpriteFrameState;
