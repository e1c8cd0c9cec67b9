// The processor test, the process priority, the last error code and the logged-on user.
#pragma once

#include <cstdint>
#include <string>

namespace qv::fs {

// On x86, true when the processor has CPUID reporting at least leaf 1 (the AC and ID flag tests
// first). Always true on other processors: there is nothing they lack.
bool IsCpuidSupported();

// Bit 25 of EDX of CPUID leaf 1; false on other processors.
bool CpuidHasSse();

// Sets the process priority from a Windows priority class, as a step from the niceness the
// calling thread has, on every thread of the process (Linux keeps one per thread): idle 0x40
// +19, below normal 0x4000 +10, above normal 0x8000 -5, high 0x80 -10, real time 0x100 -20,
// kept within -20..19. Normal 0x20 changes nothing and always succeeds.
// Raising the priority needs privileges: an ordinary user gets false with errno EACCES and keeps
// the niceness. An unknown class gives false with EINVAL. errno is left as the failure set it.
bool SetProcessPriorityClass(std::uint32_t windowsClass);

// The last system error code (errno).
int LastErrorCode();

// The effective user's login name, else $USER or $LOGNAME, else "".
std::string UserName();

}  // namespace qv::fs
