// Deciphering .bfe files into the temporary folder.
#include "base/BfeDecoder.h"

#include <cstring>

#include "BuildKeys.h"
#include "base/Blowfish.h"
#include "base/NuvFile.h"
#include "base/ShellGlobals.h"

// The decoder keeps no state of its own; both methods are const.
BfeDecoder TheBfeDecoder;

namespace {

// "<folder><name>" into out; false when it does not fit.
bool JoinTemp(char* out, std::size_t cap, const char* name) {
    // snprintf returns the length it wanted to write, so a value of cap or more means the path was
    // cut and the caller must not use it.
    const int n = std::snprintf(out, cap, "%s%s", TempDirectory, name);
    return n >= 0 && static_cast<std::size_t>(n) < cap;
}

// The header's first four bytes, little-endian: bytes 10 27 00 00 in hex give 10000.
std::uint32_t ReadLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

// The caller checks that name is terminated within its buffer before calling.
bool IsPlainStoredName(const char* name) {
    if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    return std::strpbrk(name, "/\\") == nullptr;
}

bool BfeDecoder::DecodeFile(const char* bfePath) const {
    ParseFileInfo info;
    info.fileName = bfePath;
    NUV_File in(bfePath, "rb", 3);
    if (!in.IsOpen()) RaiseReadError(info, kReadErrOpen);

    // The session holds the cipher's lock for the whole file, so another thread cannot set its own
    // key between the header and the body.
    BlowfishSession cipher(TheBlowfish, qv::keys::kAssetKey, 16);
    std::uint8_t header[kBfeHeaderSize];
    std::uint8_t name[kBfeNameSize];
    // A file too short for its header, or whose name has no end, is not a .bfe file.
    if (in.ReadBinary(header, sizeof header) != sizeof header ||
        in.ReadBinary(name, sizeof name) != sizeof name) {
        RaiseReadError(info, kReadErrOpen);
    }
    // Header and name are deciphered as separate runs; their sizes, 8 and 256, are whole blocks,
    // so no padding is involved.
    cipher.Decode(header, header, sizeof header);
    cipher.Decode(name, name, sizeof name);
    const std::uint32_t length = ReadLe32(header);
    const char* storedName = reinterpret_cast<const char*>(name);
    // The terminator is checked with memchr before the bytes are treated as a string, so a name
    // with no end is never read past its 256 bytes.
    if (std::memchr(name, '\0', sizeof name) == nullptr || !IsPlainStoredName(storedName)) {
        RaiseReadError(info, kReadErrOpen);
    }

    char copyPath[kMaxPath];
    if (!JoinTemp(copyPath, sizeof copyPath, storedName)) {
        // The error names the whole intended path even though it did not fit the buffer.
        info.fileName = std::string(TempDirectory) + storedName;
        RaiseReadError(info, kReadErrOpen);
    }
    NUV_File out(copyPath, "wb", 3);
    if (!out.IsOpen()) {
        info.fileName = copyPath;
        RaiseReadError(info, kReadErrOpen);
    }

    // The header's length limits what is written, and the body is read in whole chunks. Example:
    // with length 300, the first chunk keeps 256 bytes and the second keeps only 44, however many
    // were read.
    std::uint32_t remaining = length;
    std::uint8_t chunk[kBfeChunkSize];
    while (remaining > 0 && !in.IsEof()) {
        if (in.HasError()) break;  // a broken body ends the copy early; the loader then fails on it
        const std::size_t got = in.ReadBinary(chunk, sizeof chunk);
        if (got == 0) break;
        // Whole blocks only: a short last read is padded inside the fixed chunk.
        const std::size_t whole = (got + 7) & ~static_cast<std::size_t>(7);
        std::memset(chunk + got, 0, whole - got);
        cipher.Decode(chunk, chunk, static_cast<std::uint32_t>(whole));
        const std::size_t keep = got < remaining ? got : remaining;
        out.WriteBinary(chunk, keep);
        remaining -= static_cast<std::uint32_t>(keep);
    }
    // Returns true whenever it gets here; the other outcomes go through RaiseReadError.
    return true;
}

// The bare file name is taken before path is rewritten; at the end path is rebuilt as the
// temporary folder plus that name, not the name stored inside the file.
void BfeDecoder::MakeDecodedTempFile(char* path, std::size_t cap) const {
    char name[kMaxPath];
    name[0] = '\0';
    ExtractFileName(path, name, sizeof name, '/');
    if (name[0] == '\0') {
        std::strncpy(name, path, sizeof name - 1);
        name[sizeof name - 1] = '\0';
    }
    try {
        // The extension of the file name becomes ".bfe".
        char* fileStart = std::strrchr(path, '/');
        fileStart = fileStart ? fileStart + 1 : path;
        // Example: "data/map.dat" becomes "data/map.bfe", and a name with no dot gets ".bfe"
        // appended. The 5 counts ".bfe" and its terminator.
        if (std::strstr(fileStart, ".bfe") == nullptr) {
            char* dot = std::strrchr(fileStart, '.');
            const std::size_t at = dot ? static_cast<std::size_t>(dot - path) : std::strlen(path);
            if (at + 5 > cap) {
                ParseFileInfo info;
                info.fileName = path;
                RaiseReadError(info, kReadErrOpen);
            }
            std::memcpy(path + at, ".bfe", 5);
        }
        DecodeFile(path);
        if (!JoinTemp(path, cap, name)) {
            ParseFileInfo info;
            info.fileName = std::string(TempDirectory) + name;
            RaiseReadError(info, kReadErrOpen);
        }
    } catch (EXEP_BasicErrAtFileRead& error) {
        ReportFatalFileReadError(error);
        throw;
    }
}
