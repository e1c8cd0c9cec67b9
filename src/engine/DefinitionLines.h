// The line steps of the object definition readers, on top of the shared key-line reader.
#pragma once

#include <cstddef>
#include <cstring>

#include "base/ReadError.h"

namespace qv::engine {

// Closes a reader's file on every way out.
class FileCloser {
  public:
    explicit FileCloser(NUV_File& file) : file_(file) {}
    ~FileCloser() { file_.Close(); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

  private:
    NUV_File& file_;
};

// Code 4 unless the record's line holds key; the key becomes the record's last key.
void RequireKey(ParseFileInfo& info, const char* key);

// A key line without a value line.
void ReadBareKeyLine(NUV_File& file, ParseFileInfo& info, const char* key, KeyLine where);

// A key line (read as given) and its value line scanned with format.
template <typename... Out>
void ReadKeyValueAt(NUV_File& file, ParseFileInfo& info, const char* key, KeyLine where,
                    const char* format, Out*... out) {
    ReadKeyLine(file, info, key, where);
    ScanValueLine(info, static_cast<int>(sizeof...(Out)), format, out...);
}

// The record's line without its first character (the comma) and its line end, bounded.
void CopyValueAfterComma(const ParseFileInfo& info, char* out, std::size_t cap);
// The record's whole line without its line end, bounded.
void CopyWholeValue(const ParseFileInfo& info, char* out, std::size_t cap);

}  // namespace qv::engine
