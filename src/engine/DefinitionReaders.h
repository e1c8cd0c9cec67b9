// Readers of the sub-blocks of object definition blocks, each filling one parameter container.
// They take the open file after the sub-block's key line and the block's error record, and
// raise EXEP_BasicErrAtFileRead on any failure.
#pragma once

#include <cstdint>

#include "base/ReadError.h"
#include "engine/Kontena.h"

class BasicGameObject;
class PtrList;

// Reads the next line and scans five integers (a GeneralFactoryInfo value line).
void ReadFiveIntLine(NUV_File* file, std::int32_t out[5], ParseFileInfo* errorInfo);

// The "BasicOrientationInfo" value line and, by the container's kind, the dynamic and water
// lines with the reaction layers and the hook-meter file name.
void ReadOrientationInfo(NUV_File* file, KONTENA_BasicOrientation* container,
                         ParseFileInfo* errorInfo);
void ReadReactionLayers(NUV_File* file, KONTENA_WaterOrientation* container,
                        ParseFileInfo* errorInfo);

// The "StateInfo" value line and, for a stage state, its item slots.
void ReadStateInfo(NUV_File* file, KONTENA_BasicGameState* container, ParseFileInfo* errorInfo);

// An orientation container for kind 1 to 3 (holding the kind); null for any other kind.
std::unique_ptr<KONTENA_BasicOrientation> NewOrientationKontena(std::int32_t kind);

// One texture sub-block ("TextureType", "TextureName", the draw keys), added to list (the
// object's own when null). Types above maxType have no container here: code 4.
void ReadTextureSubBlock(NUV_File* file, ParseFileInfo* errorInfo, BasicGameObject* object,
                         PtrList* list, std::uint32_t maxType);
