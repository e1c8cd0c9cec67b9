// Data-file paths and file deletion.
#pragma once

#include <cstddef>
#include <string_view>

namespace qv::fs {

// out = base "/" folder "/" name, skipping empty parts and never doubling a "/". Every backslash
// in folder or name becomes "/": data-file names written with Windows separators still resolve.
// False, with out = "", when the result and its terminator do not fit in cap.
bool JoinDataPath(char* out, std::size_t cap, std::string_view base, std::string_view folder,
                  std::string_view name);

// Removes the file. False when it cannot be removed.
bool DeleteFile(const char* path);

}  // namespace qv::fs
