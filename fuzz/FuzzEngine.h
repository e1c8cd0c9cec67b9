// The engine as the game runs it, for the targets of the definition files: the game's own
// services and a small software device with its sprite (ClearEngineState gives the clean slate
// between inputs).
#pragma once

namespace qv::fuzz {

// Once: the folders, the game's services and the device.
void StartEngine();
// Writes a small image under the name in the folder's "Texture" folder.
void WriteTexture(const char* name, int width, int height);

}  // namespace qv::fuzz
