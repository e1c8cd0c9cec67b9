// The input-map file as anything at all: what it parses to must write out and parse back to
// the same map.
#include <cstdlib>
#include <string_view>

#include "platform/input/Controls.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::uint32_t kActions = 256;  // as the input service reads it
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qv::input::UserMap map = qv::input::ParseUserMap(text, kActions);
    const qv::input::UserMap again =
        qv::input::ParseUserMap(qv::input::FormatUserMap(map), kActions);
    if (again.actions != map.actions) std::abort();
    return 0;
}
