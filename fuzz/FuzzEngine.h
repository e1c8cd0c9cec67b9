// The engine as the game runs it, for the targets of the definition files: the game's own
// services, a small software device with its sprite, and a clean slate between inputs.
#pragma once

namespace qv::fuzz {

// Once: the folders, the game's services and the device.
void StartEngine();
// Empties every list, queue and cache that one input may have filled.
void ResetEngine();
// Writes a small image under the name in the folder's "Texture" folder.
void WriteTexture(const char* name, int width, int height);

}  // namespace qv::fuzz
