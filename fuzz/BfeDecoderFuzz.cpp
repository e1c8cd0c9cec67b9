// A .bfe file as anything at all, deciphered with the asset key. The body is also tried
// as a well-formed file whose fields come from the input.
#include <cstring>
#include <vector>

#include "BuildKeys.h"
#include "FuzzSupport.h"
#include "base/BfeDecoder.h"
#include "base/Blowfish.h"
#include "base/ShellGlobals.h"
#include "base/TempFileGuard.h"

namespace {

void Decode() {
    char path[kMaxPath];
    std::snprintf(path, sizeof path, "%sList.txt", qv::fuzz::Folder().c_str());
    try {
        TempFileGuard guard;
        TheBfeDecoder.MakeDecodedTempFile(path, sizeof path);
        guard.Set(path);
    } catch (EXEP_BasicErrAtFileRead&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::WriteInput("List.bfe", data, size);
    Decode();
    // The same bytes enciphered, so that the decoder sees their values in clear.
    std::vector<std::uint8_t> clear(data, data + size);
    clear.resize((clear.size() + 7) & ~std::size_t{7}, 0);
    BlowfishCipher cipher;
    cipher.SetKey(qv::keys::kAssetKey, 16);
    cipher.Encode(clear.data(), clear.data(), static_cast<std::uint32_t>(clear.size()));
    qv::fuzz::WriteInput("List.bfe", clear.data(), clear.size());
    Decode();
    return 0;
}
