// The device and sprite the textures draw with, and the frame's fade and modal state.
#include "engine/TextureDevice.h"

IDirect3DDevice8* D3DDevice = nullptr;
ID3DXSprite* D3DSprite = nullptr;
std::int32_t IsBackgroundFading = 0;
SpriteFrameState TheSpriteFrameState;
