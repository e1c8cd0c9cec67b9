// The key-line and value-line steps shared by the object definition readers.
#include "engine/DefinitionLines.h"

#include "base/BoundedCopy.h"
namespace qv::engine {

namespace {

// The value without its line end.
void CopyValue(const char* from, char* out, std::size_t cap) {
    const std::size_t n = CopyBounded(out, cap, from);
    // When the last copied character is a line end it is cut off, so a value line ",12\n" read
    // past its comma becomes "12"; a line with nothing copied stays empty.
    if (n > 0 && out[n - 1] == '\n') out[n - 1] = '\0';
}

}  // namespace

void RequireKey(ParseFileInfo& info, const char* key) {
    // The key may stand anywhere in the line, not only at its start, so a line reading
    // "NumTextureX" also passes for "NumTexture".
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
    // An empty line is passed as it is, so skipping the comma never steps past the terminator.
    CopyValue(info.lastLine[0] == '\0' ? info.lastLine : info.lastLine + 1, out, cap);
}

void CopyWholeValue(const ParseFileInfo& info, char* out, std::size_t cap) {
    CopyValue(info.lastLine, out, cap);
}

}  // namespace qv::engine
