// Stand-ins for the start-up steps still to come (see DeviceStandIns.h).
#include "app/DeviceStandIns.h"

#include "app/DeviceSetup.h"

