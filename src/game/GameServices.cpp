// Filling the game's entries of the game-services table from each subsystem.
#include "game/GameServices.h"

#include "game/angler/Angler.h"
#include "game/fish/Population.h"
#include "game/item/ItemServices.h"
#include "game/scene/StageFlow.h"

void FillGameServices(GameServices& s) {
    FillSceneServices(s);
    FillAnglerServices(s);
    FillItemServices(s);
    FillFishServices(s);
}
