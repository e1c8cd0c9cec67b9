// Checking account texts.
#include "highscore/AccountText.h"

#include "platform/text/Cp932.h"

// Any byte at or below 0x20, so the space and every control byte, or DEL rejects the text before
// the code page 932 conversion is tried.
bool IsStorableAccountText(std::string_view text) {
    if (text.empty() || text.size() > 15) return false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return false;
    }
    return qv::text::Cp932ToUtf8(text).has_value();
}
