// NUV_File: the one file class. A buffered stream with a validated open mode, a position of
// its own, an advance rule per object, and text and binary operations kept apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class NUV_File {
  public:
    // Access bits.
    static constexpr std::uint32_t kRead = 1;
    static constexpr std::uint32_t kWrite = 2;
    static constexpr std::uint32_t kAppend = 4;
    // Flag bits.
    static constexpr std::uint32_t kBinary = 1;
    static constexpr std::uint32_t kCommit = 2;
    static constexpr std::uint32_t kNoCommit = 4;
    static constexpr std::uint32_t kSequential = 8;
    static constexpr std::uint32_t kRandom = 16;
    static constexpr std::uint32_t kShortLived = 32;
    static constexpr std::uint32_t kDeleteOnClose = 64;
    // Advance bits.
    static constexpr std::uint32_t kAdvanceRead = 1;
    static constexpr std::uint32_t kAdvanceWrite = 2;

    static constexpr std::size_t kModeSize = 8;
    static constexpr std::size_t kErrorTextSize = 128;
    static constexpr std::size_t kFileNameSize = 256;

    NUV_File();
    NUV_File(const char* name, const char* mode, std::uint32_t advance);
    ~NUV_File();
    NUV_File(const NUV_File&) = delete;
    NUV_File& operator=(const NUV_File&) = delete;

    bool Open(const char* name, const char* mode);
    bool Reopen(const char* name, const char* mode);
    bool Close();
    void SetAdvance(std::uint32_t bits) { advance_ = bits; }

    // Reads up to count lines; out (capacity outSize) receives the last line read, cut to
    // outSize - 1 bytes when it is longer. A null out skips lines.
    bool ReadLines(int count, char* out, std::size_t outSize);
    std::size_t ReadBinary(void* buffer, std::size_t n);
    std::size_t WriteBinary(const void* buffer, std::size_t n);
    bool WriteString(const char* text);

    bool IsOpen() const { return stream_ != nullptr; }
    bool IsEof() const;
    std::int32_t GetLength() const;
    bool HasError() const;

    const char* Mode() const { return mode_; }
    const char* FileName() const { return fileName_; }
    const char* ErrorText() const { return errorText_; }
    std::int64_t Position() const { return position_; }
    std::uint32_t Access() const { return access_; }
    std::uint32_t Flags() const { return flags_; }
    std::uint32_t Advance() const { return advance_; }
    bool IsBinary() const { return (flags_ & kBinary) != 0; }

  private:
    // Saves the stream position before an operation and applies the advance rule after it,
    // on every way out.
    class PositionGuard {
      public:
        PositionGuard(NUV_File& owner, std::uint32_t bit);
        ~PositionGuard();
        PositionGuard(const PositionGuard&) = delete;
        PositionGuard& operator=(const PositionGuard&) = delete;

      private:
        std::int64_t saved_;
        std::FILE* stream_;
        std::uint32_t advance_;
        std::uint32_t bit_;
        std::int64_t& position_;
    };

    bool SetOpenMode(const char* mode);
    void DecodeModeFlags();
    void ReportError(const char* message);
    void ResetState();
    // The mode string handed to fopen: only the letters the C library knows.
    void RuntimeMode(char* out) const;

    char mode_[kModeSize];
    char errorText_[kErrorTextSize];
    char fileName_[kFileNameSize];
    std::int64_t position_;
    std::FILE* stream_;
    std::uint32_t access_;
    std::uint32_t flags_;
    std::uint32_t advance_;
};

// The file-name part of path after the last separator (copied into out, capacity outSize);
// a bare name with a '.' is copied whole. Returns a pointer into path, or null.
const char* ExtractFileName(const char* path, char* out, std::size_t outSize, char separator);
