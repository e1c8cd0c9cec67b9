// "Setting.txt" as anything at all.
#include "FuzzSupport.h"
#include "base/GameSystem.h"
#include "base/ReadError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::WriteInput("Setting.txt", data, size);
    try {
        TheGameSystem.LoadSettings();
    } catch (EXEP_BasicErrAtFileRead& error) {
        error.Report();
    }
    return 0;
}
