// Stand-ins for the angler's behaviour that the scene flow calls: its reset between scenes and
// the catch level. The angler code replaces them.
#include "engine/PlayerGameObject.h"

void PlayerGameObject::Reset() {
    catchLevel = 0;
}

void PlayerGameObject::SetCatchLevel(std::uint32_t level) {
    catchLevel = level;
}
