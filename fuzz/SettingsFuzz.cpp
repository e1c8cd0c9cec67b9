// "Setting.txt" as anything at all.
#include "FuzzSupport.h"
#include "base/GameSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::WriteInput("Setting.txt", data, size);
    // A read error is reported to the silent boxes instead of leaving the target.
    qv::fuzz::ReportingReadErrors([] { TheGameSystem.LoadSettings(); });
    return 0;
}
