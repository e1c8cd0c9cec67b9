// Code page 932 text as anything at all (names from high-score files and the server), and the
// same bytes as UTF-8 (typed names): what converts one way converts back (not always to the
// same bytes: code page 932 has duplicate codes), and the byte helpers stay inside the text.
#include <cstdlib>
#include <string_view>

#include "platform/text/Cp932.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto utf8 = qv::text::Cp932ToUtf8(bytes)) {
        if (!qv::text::Utf8ToCp932(*utf8)) std::abort();
    }
    if (const auto cp932 = qv::text::Utf8ToCp932(bytes)) {
        if (!qv::text::Cp932ToUtf8(*cp932)) std::abort();
    }
    for (std::size_t i = 0; i < size; i += qv::text::Cp932CharLength(bytes, i)) {
        if (qv::text::Cp932CharLength(bytes, i) == 0) std::abort();
    }
    if (qv::text::Cp932TruncateLength(bytes, size / 2) > size / 2) std::abort();
    const std::size_t first = qv::text::Cp932FindFirst(bytes, '\\');
    const std::size_t last = qv::text::Cp932FindLast(bytes, '|');
    if ((first != std::string_view::npos && first >= size) ||
        (last != std::string_view::npos && last >= size)) {
        std::abort();
    }
    return 0;
}
