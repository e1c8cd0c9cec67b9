// bfe-pack KEY INPUT OUTPUT [STORED-NAME]: enciphers a plain data file into a .bfe file.
// The stored name defaults to the input's file name; it is the name the game asks for.
// KEY "--build-key" takes the asset key compiled into the packer, so that the data build never
// puts the key on a command line or into a build log. The output's folder is created.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BuildKeys.h"
#include "base/BfeDecoder.h"
#include "base/Blowfish.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "bfe-pack: %s\n", message.c_str());
    return 1;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: bfe-pack KEY|--build-key INPUT OUTPUT [STORED-NAME]\n");
        return 2;
    }
    const std::string key =
        std::strcmp(argv[1], "--build-key") == 0 ? qv::keys::kAssetKey : argv[1];
    const std::string input = argv[2];
    const std::string output = argv[3];
    const std::string stored = argc == 5 ? argv[4] : BaseName(input);
    if (key.size() != 16) return Fail("KEY must be the 16-character asset key");
    if (stored.size() >= kBfeNameSize || !IsPlainStoredName(stored.c_str())) {
        return Fail("STORED-NAME must be a plain file name of at most 255 bytes");
    }

    std::ifstream in(input, std::ios::binary);
    if (!in) return Fail("cannot read " + input);
    std::vector<std::uint8_t> body((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    if (in.bad()) return Fail("cannot read " + input);
    if (body.size() > 0xFFFFFFF0u) return Fail(input + " is too large");
    const auto length = static_cast<std::uint32_t>(body.size());

    BlowfishCipher cipher;
    cipher.SetKey(key.c_str(), static_cast<int>(key.size()));

    std::uint8_t header[kBfeHeaderSize] = {};
    for (int i = 0; i < 4; ++i) header[i] = static_cast<std::uint8_t>(length >> (8 * i));
    cipher.Encode(header, header, sizeof header);

    std::uint8_t name[kBfeNameSize] = {};
    std::memcpy(name, stored.data(), stored.size());
    cipher.Encode(name, name, sizeof name);

    body.resize((body.size() + 7) & ~std::size_t{7}, 0);
    cipher.Encode(body.data(), body.data(), static_cast<std::uint32_t>(body.size()));

    const std::filesystem::path folder = std::filesystem::path(output).parent_path();
    std::error_code made;
    if (!folder.empty()) std::filesystem::create_directories(folder, made);
    if (made) return Fail("cannot make the folder of " + output);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(name), sizeof name);
    out.write(reinterpret_cast<const char*>(body.data()),
              static_cast<std::streamsize>(body.size()));
    out.close();
    if (!out) return Fail("cannot write " + output);
    return 0;
}
