// Device start-up steps whose subsystems are not in the tree yet. Each stand-in succeeds and
// does nothing; the shaders and the power meters replace them.
#pragma once

#include "platform/common/Win32Types.h"

