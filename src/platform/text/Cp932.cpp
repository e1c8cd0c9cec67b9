// Code page 932 to and from UTF-8, and walking such texts by character.
#include "platform/text/Cp932.h"

#include <iconv.h>

#include <cerrno>

namespace qv::text {

namespace {

// Owns an iconv descriptor. A failed iconv_open yields (iconv_t)-1, which IsOpen tests and the
// destructor skips.
class IconvHandle {
  public:
    IconvHandle(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    ~IconvHandle() {
        if (IsOpen()) iconv_close(handle_);
    }

    bool IsOpen() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return handle_; }

  private:
    iconv_t handle_;
};

std::optional<std::string> Convert(const char* to, const char* from, std::string_view input) {
    IconvHandle converter(to, from);
    if (!converter.IsOpen()) return std::nullopt;

    // The output starts at twice the input plus 16 bytes. On E2BIG it doubles, keeping what was
    // already converted. Once all input is consumed, a call with null input flushes any pending
    // shift state, and the loop ends when that flush succeeds.
    std::string output(input.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    std::size_t used = 0;
    bool flushing = false;
    for (;;) {
        // The pointer is rebuilt from data() on each pass, because resize may move the buffer.
        char* out = output.data() + used;
        std::size_t outLeft = output.size() - used;
        std::size_t result = flushing ? iconv(converter.Get(), nullptr, nullptr, &out, &outLeft)
                                      : iconv(converter.Get(), &in, &inLeft, &out, &outLeft);
        used = output.size() - outLeft;
        if (result != static_cast<std::size_t>(-1)) {
            if (flushing) break;
            flushing = true;
            continue;
        }
        if (errno != E2BIG) return std::nullopt;  // EILSEQ or EINVAL: bad or cut sequence
        output.resize(output.size() * 2);
    }
    output.resize(used);
    return output;
}

}  // namespace

std::optional<std::string> Cp932ToUtf8(std::string_view cp932) {
    return Convert("UTF-8", "CP932", cp932);
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
    return Convert("CP932", "UTF-8", utf8);
}

std::size_t Cp932CharLength(std::string_view s, std::size_t i) {
    if (i >= s.size()) return 0;
    // A lead byte in the last position has no trail byte and counts as a single character.
    if (IsCp932LeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) return 2;
    return 1;
}

std::size_t Cp932FindFirst(std::string_view s, char c) {
    // Stepping by character skips trail bytes. For "表\\" (0x95 0x5C 0x5C), searching for '\\'
    // returns 2, not 1.
    for (std::size_t i = 0; i < s.size(); i += Cp932CharLength(s, i)) {
        if (Cp932CharLength(s, i) == 1 && s[i] == c) return i;
    }
    return std::string_view::npos;
}

std::size_t Cp932FindLast(std::string_view s, char c) {
    std::size_t found = std::string_view::npos;
    for (std::size_t i = 0; i < s.size(); i += Cp932CharLength(s, i)) {
        if (Cp932CharLength(s, i) == 1 && s[i] == c) found = i;
    }
    return found;
}

std::size_t Cp932TruncateLength(std::string_view s, std::size_t maxBytes) {
    std::size_t end = 0;
    while (end < s.size()) {
        std::size_t next = end + Cp932CharLength(s, end);
        // For "aポ" (0x61 0x83 0x7C) with maxBytes 2, the double-byte character would end at byte
        // 3, so the result is 1.
        if (next > maxBytes) break;
        end = next;
    }
    return end;
}

}  // namespace qv::text
