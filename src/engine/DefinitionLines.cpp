#include "engine/DefinitionLines.h"

namespace qv::engine {

namespace {

void CopyBounded(const char* from, char* out, std::size_t cap) {
    if (cap == 0) return;
    std::size_t n = std::strlen(from);
    if (n > 0 && from[n - 1] == '\n') --n;
    if (n > cap - 1) n = cap - 1;
    std::memcpy(out, from, n);
    out[n] = '\0';
}

}  // namespace

void RequireKey(ParseFileInfo& info, const char* key) {
    if (std::strstr(info.lastLine, key) == nullptr) RaiseReadError(info, kReadErrKeyMismatch);
    info.lastKey = key;
}

void ReadBareKeyLine(NUV_File& file, ParseFileInfo& info, const char* key, KeyLine where) {
    if (where == KeyLine::kDirect) {
        ReadDirectLine(file, info);
    } else {
        ReadSkippingLine(file, info);
    }
    RequireKey(info, key);
}

void CopyValueAfterComma(const ParseFileInfo& info, char* out, std::size_t cap) {
    CopyBounded(info.lastLine[0] == '\0' ? info.lastLine : info.lastLine + 1, out, cap);
}

void CopyWholeValue(const ParseFileInfo& info, char* out, std::size_t cap) {
    CopyBounded(info.lastLine, out, cap);
}

}  // namespace qv::engine
