// Any bytes as the address page's one answer: the scan stays inside them and gives an address
// of at most 255 bytes that stood between the token and a line end.
#include <cstdlib>
#include <string_view>

#include "highscore/ServerAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const AddressScan scan = ScanServerAddress(text);
    if (scan.outcome == AddressScan::Outcome::kFound &&
        (scan.address.size() > kServerAddressMax ||
         text.find("**IP**" + scan.address) == std::string_view::npos)) {
        std::abort();
    }
    return 0;
}
