/*
 * Leaves every entry of the given services unchanged.
 */
#include "game/pending/PendingServices.h"

void FillPendingServices(GameServices&) {}
