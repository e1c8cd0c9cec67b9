/*
 * Gives every fuzz target one private temporary folder, made on first use and set as the shell's
 * base, player and temp folder and as XDG_CONFIG_HOME, with message boxes answered silently.
 * Inputs are written into it plain or packed as .bfe files, and fixtures are read from the source
 * tree. WriteInput calls Folder first, so the setup is done before a target reads anything.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "BuildKeys.h"
#include "base/BfeDecoder.h"
#include "base/Blowfish.h"

#include "base/ShellGlobals.h"
#include "platform/fs/Folders.h"
#include "platform/ui/MessageBox.h"

namespace qv::fuzz {
namespace {

class SilentBoxes : public qv::ui::MessageBoxBackend {
  public:
    // Answers each box with the default for its style, so no box waits for a user.
    int Show(const qv::ui::MessageBoxRequest& request) override {
        return qv::ui::DefaultAnswer(request.style);
    }
};

}  // namespace

const std::string& Folder() {
    static SilentBoxes boxes;
    // The optional lives in a static, so the folder stays until exit; a failed creation aborts.
    static std::optional<qv::fs::PrivateTempFolder> folder = [] {
        auto made = qv::fs::PrivateTempFolder::Create();
        if (!made) std::abort();
        SetShellFolder(BaseDirectory, made->Path().c_str());
        SetShellFolder(PlayerDirectory, made->Path().c_str());
        SetShellFolder(TempDirectory, made->Path().c_str());
        // Nothing a target reads or writes may be the real user's configuration.
        ::setenv("XDG_CONFIG_HOME", made->Path().c_str(), 1);
        qv::ui::SetMessageBoxBackend(&boxes);
        return made;
    }();
    return folder->Path();
}

void WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = Folder() + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

void WritePacked(const std::string& folder, const std::string& name, const std::uint8_t* data,
                 std::size_t size) {
    // The buffer starts as a zeroed header and name field, and the size goes little-endian into
    // the first four bytes: 300 bytes give 2C 01 00 00.
    std::vector<std::uint8_t> bytes(kBfeHeaderSize + kBfeNameSize, 0);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(size >> (8 * i));
    // The name and its terminator must fit in kBfeNameSize bytes.
    std::memcpy(bytes.data() + kBfeHeaderSize, name.c_str(), name.size() + 1);
    bytes.insert(bytes.end(), data, data + size);
    // Rounds up to a multiple of 8 for Blowfish's 8-byte blocks, so 13 bytes become 16.
    bytes.resize((bytes.size() + 7) & ~std::size_t{7}, 0);
    static BlowfishCipher cipher;
    // Keys the shared cipher once, on the first call.
    static const bool keyed = (cipher.SetKey(qv::keys::kAssetKey, 16), true);
    (void)keyed;
    cipher.Encode(bytes.data(), bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    // Drops the last extension, so "List.txt" is written as "List.bfe".
    const std::string stem = name.substr(0, name.rfind('.'));
    WriteInput((folder.empty() ? "" : folder + "/") + stem + ".bfe", bytes.data(), bytes.size());
}

std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(QV_FIXTURES) + "/" + name, std::ios::binary);
    if (!in) std::abort();
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace qv::fuzz
