#include "game/GameServices.h"

#include "game/item/ItemServices.h"
#include "game/pending/PendingServices.h"
#include "game/scene/StageFlow.h"

void FillGameServices(GameServices& s) {
    FillSceneServices(s);
    FillPendingServices(s);
    FillItemServices(s);
}
