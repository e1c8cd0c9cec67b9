// Sealing and opening the high-score password with the user's own key.
#include "platform/protect/Protector.h"

#include "platform/fs/Folders.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace qv::protect {

namespace {

// The first byte of every sealed form, and Unprotect refuses any other value there.
constexpr std::uint8_t kVersion = 0x01;
constexpr std::size_t kMaxPlain = 15;
// The sealed layout is this version byte, the nonce, then what crypto_secretbox_easy writes (the
// MAC followed by the ciphertext). With libsodium's 24-byte nonce and 16-byte MAC, kHeader is 25,
// kMinSealed 41 and kMaxSealed 56.
constexpr std::size_t kHeader = 1 + crypto_secretbox_NONCEBYTES;
constexpr std::size_t kMinSealed = kHeader + crypto_secretbox_MACBYTES;
constexpr std::size_t kMaxSealed = kMinSealed + kMaxPlain;
// Every hexadecimal form Protect can produce, 82 to 112 characters, then falls inside the range
// LooksProtected accepts.
static_assert(kMinSealed * 2 > 15 && kMaxSealed * 2 < 255, "stored form out of its length range");

constexpr const char* kKeyFileName = "protect.key";

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key when it goes out of scope.
struct KeyHolder {
    // Wiped by the destructor. Copying is deleted so that no second, unwiped copy of the key is
    // made.
    Key key{};
    KeyHolder() = default;
    KeyHolder(const KeyHolder&) = delete;
    KeyHolder& operator=(const KeyHolder&) = delete;
    ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

// Closes the descriptor at scope exit. A negative value from a failed open is kept but never
// closed.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    int Get() const { return fd_; }

  private:
    int fd_;
};

// sodium_init runs once, through a function-local static. If it fails, Protect and Unprotect both
// return nullopt on every call.
bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// "cfg" and "cfg/" both give "cfg/protect.key". An empty folder gives the bare name, which
// resolves against the working directory.
std::string JoinFolder(const std::string& folder, const char* name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + '/' + name;
}

// Retries after EINTR and continues after short reads. End of file before size bytes (read returns
// 0) fails.
bool ReadAll(int fd, unsigned char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = read(fd, data + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Retries after EINTR and continues after short writes. A write of 0 bytes counts as failure, so
// the loop cannot spin forever.
bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t put = write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// kMissing is the only result on which Protect creates a key. Any other failure, such as wrong
// owner, mode or size, gives kRefused, so a bad key file is never replaced.
enum class LoadResult { kLoaded, kMissing, kRefused };

// Only a regular file of this user, of the key's exact size, and closed to group and others.
LoadResult LoadKey(const std::string& path, Key& key) {
    // O_NOFOLLOW makes open fail on a symlink, which is reported as kRefused. O_NONBLOCK keeps
    // open from blocking on a FIFO, which the S_ISREG check then rejects.
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) return errno == ENOENT ? LoadResult::kMissing : LoadResult::kRefused;
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 077) != 0 || info.st_size != static_cast<off_t>(key.size())) {
        return LoadResult::kRefused;
    }
    return ReadAll(fd.Get(), key.data(), key.size()) ? LoadResult::kLoaded : LoadResult::kRefused;
}

// Writes a fresh key under a private name, then links it into place: a reader never sees a
// half-written key, and of two racing writers the first link wins.
bool CreateKey(const std::string& folder, const std::string& path) {
    if (!qv::fs::EnsureFolder(folder, 0700)) return false;
    KeyHolder fresh;
    randombytes_buf(fresh.key.data(), fresh.key.size());

    // Eight random bytes become 16 hex digits, giving each attempt its own staging name, such as
    // "protect.key.new-" followed by those digits.
    std::array<unsigned char, 8> tag{};
    randombytes_buf(tag.data(), tag.size());
    std::vector<char> hex(tag.size() * 2 + 1);
    sodium_bin2hex(hex.data(), hex.size(), tag.data(), tag.size());
    const std::string staging = path + ".new-" + hex.data();

    bool written = false;
    {
        // O_EXCL makes open fail rather than reuse an existing file of that name.
        FileDescriptor fd(
            open(staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.Get() < 0) return false;
        // fchmod sets exactly 0600 whatever the umask. fsync flushes the contents to storage
        // before the name is linked.
        written = fchmod(fd.Get(), 0600) == 0 &&
                  WriteAll(fd.Get(), fresh.key.data(), fresh.key.size()) && fsync(fd.Get()) == 0;
    }
    // EEXIST means another writer linked its key first. That still counts as success, because the
    // caller reloads from the path and uses the winner's key. The staging name is unlinked in
    // every case.
    bool linked = written && (link(staging.c_str(), path.c_str()) == 0 || errno == EEXIST);
    unlink(staging.c_str());
    return linked;
}

}  // namespace

Protector::Protector(std::string folder) : folder_(std::move(folder)) {}

std::optional<std::string> Protector::Protect(std::string_view plain) const {
    if (plain.size() > kMaxPlain || !SodiumReady()) return std::nullopt;
    const std::string path = JoinFolder(folder_, kKeyFileName);
    KeyHolder holder;
    LoadResult loaded = LoadKey(path, holder.key);
    if (loaded == LoadResult::kMissing) {
        if (!CreateKey(folder_, path)) return std::nullopt;
        // The key is reloaded rather than taken from memory, so the key used is the one actually
        // at the path.
        loaded = LoadKey(path, holder.key);
    }
    if (loaded != LoadResult::kLoaded) return std::nullopt;

    std::array<unsigned char, kMaxSealed> sealed{};
    // A 5-byte plain text gives 41 + 5 = 46 sealed bytes, which become 92 hex digits.
    const std::size_t sealedSize = kMinSealed + plain.size();
    sealed[0] = kVersion;
    // A fresh random nonce on each call means the same text, sealed twice, gives two different
    // strings.
    randombytes_buf(sealed.data() + 1, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(sealed.data() + kHeader,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                          sealed.data() + 1, holder.key.data());

    // sodium_bin2hex writes lowercase digits and a terminator, hence the +1. The string takes only
    // the sealedSize * 2 digits.
    std::array<char, kMaxSealed * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), sealed.data(), sealedSize);
    return std::string(hex.data(), sealedSize * 2);
}

std::optional<std::string> Protector::Unprotect(std::string_view stored) const {
    // Each byte takes two digits, so an odd length cannot be decoded.
    if (!LooksProtected(stored) || stored.size() % 2 != 0) return std::nullopt;
    const std::size_t sealedSize = stored.size() / 2;
    if (sealedSize < kMinSealed || sealedSize > kMaxSealed || !SodiumReady()) return std::nullopt;

    std::array<unsigned char, kMaxSealed> sealed{};
    std::size_t decoded = 0;
    const char* end = nullptr;
    // A null ignore list allows no separators. Both checks on decoded and end require every digit
    // to be consumed into exactly sealedSize bytes.
    if (sodium_hex2bin(sealed.data(), sealed.size(), stored.data(), stored.size(), nullptr,
                       &decoded, &end) != 0 ||
        decoded != sealedSize || end != stored.data() + stored.size() || sealed[0] != kVersion) {
        return std::nullopt;
    }

    KeyHolder holder;
    // Unprotect only loads the key. A missing key gives nullopt and never creates one.
    if (LoadKey(JoinFolder(folder_, kKeyFileName), holder.key) != LoadResult::kLoaded) {
        return std::nullopt;
    }
    std::array<unsigned char, kMaxPlain> plain{};
    const std::size_t plainSize = sealedSize - kMinSealed;
    // The length passed includes the MAC. The call fails if the key differs or any byte was
    // altered.
    if (crypto_secretbox_open_easy(plain.data(), sealed.data() + kHeader, sealedSize - kHeader,
                                   sealed.data() + 1, holder.key.data()) != 0) {
        return std::nullopt;
    }
    std::string result(reinterpret_cast<const char*>(plain.data()), plainSize);
    // Only the returned string keeps the plain text; the stack copy is wiped.
    sodium_memzero(plain.data(), plain.size());
    return result;
}

bool Protector::LooksProtected(std::string_view value) {
    // Accepts upper- and lowercase digits, as sodium_hex2bin does, although Protect writes only
    // lowercase.
    if (value.size() <= 15 || value.size() >= 255) return false;
    for (char c : value) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

}  // namespace qv::protect
