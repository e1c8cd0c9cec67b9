// .bfe data files: an enciphered header with the plain length and name, then the body.
// The decoder deciphers one into the run's temporary folder under its stored name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/ReadError.h"

inline constexpr std::size_t kBfeHeaderSize = 8;
inline constexpr std::size_t kBfeNameSize = 256;
inline constexpr std::size_t kBfeChunkSize = 256;

class BfeDecoder {
  public:
    // path (capacity cap) names a data file; afterwards it names the deciphered copy in the
    // temporary folder. A read error is reported here, once, and then passed on so that the
    // loader does not go on.
    void MakeDecodedTempFile(char* path, std::size_t cap) const;

    // Deciphers one .bfe file into the temporary folder under its stored name.
    bool DecodeFile(const char* bfePath) const;
};

extern BfeDecoder TheBfeDecoder;

// Whether a stored name may be used as a file name in the temporary folder: not empty, not
// "." or "..", no separators. Anything else could write outside the folder.
bool IsPlainStoredName(const char* name);
