// NUV_File over stdio. glibc has no text mode, so text reads fold CR LF to "\n" here.
#include "base/NuvFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/BoundedCopy.h"

namespace {

// errorText_ is reset to this text on every ResetState, and messages are appended after it.
constexpr char kErrorBanner[] = "**ERROR STRING** \n";

// Adds src after dst's existing text within cap; does nothing once dst is already full. dst must
// be terminated.
void AppendBounded(char* dst, std::size_t cap, const char* src) {
    const std::size_t used = std::strlen(dst);
    if (used + 1 >= cap) return;
    CopyBounded(dst + used, cap - used, src);
}

// Allowed after the first letter. They only set flag bits; RuntimeMode passes none of them to
// fopen.
bool IsOptionLetter(char c) {
    return c == 't' || c == 'b' || c == 'c' || c == 'n' || c == 'S' || c == 'R' || c == 'T' ||
           c == 'D';
}

}  // namespace

// Records the stream position before an operation. position_ refers to the owner's field, so the
// destructor updates the file object directly.
NUV_File::PositionGuard::PositionGuard(NUV_File& owner, std::uint32_t bit)
    : saved_(ftello(owner.stream_)),
      stream_(owner.stream_),
      advance_(owner.advance_),
      bit_(bit),
      position_(owner.position_) {}

// When the operation's advance bit is set, position_ follows the stream. Otherwise the stream
// seeks back, so with advance 0 each ReadLines call rereads the same line.
NUV_File::PositionGuard::~PositionGuard() {
    if (stream_ == nullptr) return;
    if ((advance_ & bit_) != 0) {
        position_ = ftello(stream_);
    } else {
        fseeko(stream_, saved_, SEEK_SET);
        position_ = saved_;
    }
}

NUV_File::NUV_File() : stream_(nullptr) {
    errorText_[0] = '\0';
    ResetState();
}

// Set after Open, so it holds even when the open fails and ResetState has cleared it.
NUV_File::NUV_File(const char* name, const char* mode, std::uint32_t advance) : NUV_File() {
    Open(name, mode);
    advance_ = advance;
}

NUV_File::~NUV_File() {
    Close();
}

// stream_ is left alone; callers close it or set it to null themselves.
void NUV_File::ResetState() {
    CopyBounded(errorText_, sizeof errorText_, kErrorBanner);
    position_ = 0;
    mode_[0] = '\0';
    fileName_[0] = '\0';
    access_ = 0;
    flags_ = 0;
    advance_ = 0;
}

// errno is saved before any library call here can change it. Appended messages stay in errorText_
// until the next ResetState, so errors pile up until the buffer is full.
void NUV_File::ReportError(const char* message) {
    const int saved = errno;
    if (message != nullptr) {
        AppendBounded(errorText_, sizeof errorText_, message);
        AppendBounded(errorText_, sizeof errorText_, "\n");
    }
    std::fprintf(stderr, "%s: %s\n", errorText_, std::strerror(saved));
}

// A null mode means "r". The first letter must be r, w or a; '+' is allowed only second; the rest
// must be option letters; under 8 bytes in all. "r+b" passes but "rb+" fails. On failure only
// mode_ is cleared.
bool NUV_File::SetOpenMode(const char* mode) {
    if (mode == nullptr) mode = "r";
    const std::size_t len = std::strlen(mode);
    bool ok = len >= 1 && len < kModeSize && (mode[0] == 'r' || mode[0] == 'w' || mode[0] == 'a');
    for (std::size_t i = 1; ok && i < len; ++i) {
        const char c = mode[i];
        ok = (c == '+' && i == 1) || IsOptionLetter(c);
    }
    if (!ok) {
        mode_[0] = '\0';
        ReportError("OpenModeStrフォーマットエラー");
        return false;
    }
    std::memcpy(mode_, mode, len + 1);
    DecodeModeFlags();
    return true;
}

void NUV_File::DecodeModeFlags() {
    // '+' adds the missing direction: "r+" gives read and write, while "w+" and "a+" add read.
    std::uint32_t access = mode_[0] == 'r' ? kRead : mode_[0] == 'w' ? kWrite : kAppend;
    // The C library's default translation is text: the binary bit starts clear.
    std::uint32_t flags = flags_ & ~kBinary;
    for (const char* p = mode_ + 1; *p != '\0'; ++p) {
        switch (*p) {
            case '+':
                access |= (access == kRead) ? kWrite : kRead;
                break;
            case 't':
                flags &= ~kBinary;
                break;
            case 'b':
                flags |= kBinary;
                break;
            case 'c':
                flags |= kCommit;
                break;
            case 'n':
                flags |= kNoCommit;
                break;
            case 'S':
                flags |= kSequential;
                break;
            case 'R':
                flags |= kRandom;
                break;
            case 'T':
                flags |= kShortLived;
                break;
            case 'D':
                flags |= kDeleteOnClose;
                break;
            default:
                break;
        }
    }
    // Access bits are ORed in, so after "wb" then Reopen "rt" both write and read stay set until
    // ResetState.
    access_ |= access;
    flags_ = flags;
}

// out needs at least 3 bytes. For example, "r+b" gives "r+" and "wb" gives "w".
void NUV_File::RuntimeMode(char* out) const {
    std::size_t n = 0;
    out[n++] = mode_[0];
    if (mode_[1] == '+') out[n++] = '+';
    out[n] = '\0';
}

bool NUV_File::Open(const char* name, const char* mode) {
    if (!SetOpenMode(mode)) return false;
    // The mode is stored before the name check; the failure path's ResetState clears it again.
    if (name == nullptr || std::strlen(name) >= sizeof fileName_) {
        errno = ENAMETOOLONG;
        ReportError(name);
        ResetState();
        return false;
    }
    char runtimeMode[4];
    RuntimeMode(runtimeMode);
    stream_ = std::fopen(name, runtimeMode);
    if (stream_ == nullptr) {
        ReportError(name);
        ResetState();
        return false;
    }
    CopyBounded(fileName_, sizeof fileName_, name);
    position_ = ftello(stream_);
    return true;
}

bool NUV_File::Reopen(const char* name, const char* mode) {
    if (stream_ == nullptr) return false;
    char target[kFileNameSize];
    // A null name reopens the current file. The name is copied first because ResetState on failure
    // clears fileName_ while the message still needs it.
    CopyBounded(target, sizeof target, name != nullptr ? name : fileName_);
    if (name != nullptr && std::strlen(name) >= sizeof target) {
        errno = ENAMETOOLONG;
        ReportError(name);
        return false;
    }
    // A null mode keeps the current mode and flags.
    if (mode != nullptr && !SetOpenMode(mode)) return false;
    char runtimeMode[4];
    RuntimeMode(runtimeMode);
    // Close, then open: glibc's freopen keeps its stream object after a failure.
    std::fclose(stream_);
    stream_ = std::fopen(target, runtimeMode);
    if (stream_ == nullptr) {
        ResetState();
        char message[kFileNameSize + 32];
        std::snprintf(message, sizeof message, "再オープンに失敗 : %s", target);
        ReportError(message);
        // The banner is restored so this message does not linger in errorText_.
        CopyBounded(errorText_, sizeof errorText_, kErrorBanner);
        return false;
    }
    CopyBounded(fileName_, sizeof fileName_, target);
    position_ = ftello(stream_);
    return true;
}

bool NUV_File::Close() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    ResetState();
    return true;
}

bool NUV_File::ReadLines(int count, char* out, std::size_t outSize) {
    // Text streams only. position_ is this object's own record, so it stays at the start when the
    // read advance bit is clear.
    if (stream_ == nullptr || IsBinary() || position_ == GetLength()) return false;
    PositionGuard guard(*this, kAdvanceRead);
    char* raw = nullptr;
    std::size_t rawCap = 0;
    for (int i = 0; i < count; ++i) {
        const ssize_t got = getline(&raw, &rawCap, stream_);
        if (got <= 0) break;
        std::size_t len = static_cast<std::size_t>(got);
        // A CR LF ending becomes a single "\n", one byte shorter.
        if (len >= 2 && raw[len - 2] == '\r' && raw[len - 1] == '\n') {
            raw[len - 2] = '\n';
            --len;
        }
        if (out != nullptr && outSize > 0) {
            // For example, outSize 4 and the line "abcdef\n" store "abc".
            const std::size_t n = len < outSize ? len : outSize - 1;
            std::memcpy(out, raw, n);
            out[n] = '\0';
        }
        // Stops after a final line with no newline or after a read error.
        if (std::feof(stream_) || std::ferror(stream_)) break;
    }
    // Frees getline's buffer. The result is true even when no line was read.
    std::free(raw);
    return true;
}

std::size_t NUV_File::ReadBinary(void* buffer, std::size_t n) {
    if (stream_ == nullptr || !IsBinary() || buffer == nullptr) return 0;
    PositionGuard guard(*this, kAdvanceRead);
    return std::fread(buffer, 1, n, stream_);
}

std::size_t NUV_File::WriteBinary(const void* buffer, std::size_t n) {
    if (stream_ == nullptr || !IsBinary() || buffer == nullptr) return 0;
    PositionGuard guard(*this, kAdvanceWrite);
    return std::fwrite(buffer, 1, n, stream_);
}

bool NUV_File::WriteString(const char* text) {
    if (stream_ == nullptr || IsBinary() || text == nullptr) return false;
    PositionGuard guard(*this, kAdvanceWrite);
    return std::fputs(text, stream_) >= 0;
}

bool NUV_File::IsEof() const {
    if (stream_ == nullptr) return true;
    return position_ == GetLength();
}

// The length comes from fstat on the descriptor and is cut to 32 bits.
std::int32_t NUV_File::GetLength() const {
    if (stream_ == nullptr) return 0;
    // Pending writes count: the file's length includes what is still buffered.
    if ((access_ & (kWrite | kAppend)) != 0) std::fflush(stream_);
    struct stat st {};
    if (fstat(fileno(stream_), &st) != 0) return 0;
    return static_cast<std::int32_t>(st.st_size);
}

bool NUV_File::HasError() const {
    return stream_ != nullptr && std::ferror(stream_) != 0;
}

// For example, "a/b.txt" with '/' gives "b.txt", "b.txt" is copied whole, and "readme" gives null
// with out untouched.
const char* ExtractFileName(const char* path, char* out, std::size_t outSize, char separator) {
    if (path == nullptr || out == nullptr) return nullptr;
    if (const char* last = std::strrchr(path, separator)) {
        CopyBounded(out, outSize, last + 1);
        return last + 1;
    }
    if (std::strchr(path, '.') != nullptr) {
        CopyBounded(out, outSize, path);
        return path;
    }
    return nullptr;
}
