#include "game/pending/PendingServices.h"

void FillPendingServices(GameServices& s) {
    FillPendingFishServices(s);
    FillPendingItemServices(s);
}
