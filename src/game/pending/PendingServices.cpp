#include "game/pending/PendingServices.h"

void FillPendingServices(GameServices& s) {
    FillPendingAnglerServices(s);
    FillPendingFishServices(s);
    FillPendingItemServices(s);
}
