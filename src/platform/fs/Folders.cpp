// The working, executable, temporary, configuration and data folders.
#include "platform/fs/Folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace qv::fs {

namespace {

// Folders nested deeper than this are left in place, so the rmdir calls above them fail and part
// of the tree remains.
constexpr int kMaxRemoveDepth = 64;

// HOME wins when set and non-empty; otherwise the password database is asked, and "" comes back
// when both give nothing.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no limit, hence the fixed fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

// A lone "/" survives: "/a//" becomes "/a", and "/" stays "/".
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Only absolute bases are used. For "/tmp/" the pattern is "/tmp/quorvanta-XXXXXX", mkdtemp
// replaces the six X's, and the result ends in '/'.
std::optional<std::string> MakeTempIn(const std::string& base) {
    if (base.empty() || base[0] != '/') return std::nullopt;
    std::string pattern = WithoutTrailingSlashes(base);
    if (pattern != "/") pattern += '/';
    pattern += "quorvanta-XXXXXX";
    // mkdtemp rewrites its argument in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) return std::nullopt;
    // mkdtemp already makes 0700; chmod keeps it exact whatever the umask.
    chmod(buffer.data(), 0700);
    return std::string(buffer.data()) + '/';
}

// Empties the folder open as dirFd. Entries are unlinked by name relative to the folder, so a
// link is removed itself and never leads the removal elsewhere.
void RemoveEntries(int dirFd, int depth) {
    // A fresh descriptor is opened for listing because closedir closes the one it wraps, and dirFd
    // is still needed for the unlinks.
    int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return;
    DIR* dir = fdopendir(listFd);
    if (dir == nullptr) {
        close(listFd);
        return;
    }
    // Names are collected and the stream closed before anything is deleted, so the listing is not
    // read while it changes.
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    closedir(dir);

    for (const std::string& name : names) {
        // Flag 0 removes files and links but fails on folders. A folder is then reopened with
        // O_NOFOLLOW, emptied and removed, and failures are skipped without notice.
        if (unlinkat(dirFd, name.c_str(), 0) == 0) continue;
        if (depth >= kMaxRemoveDepth) continue;
        int sub = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        RemoveEntries(sub, depth + 1);
        close(sub);
        unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
    }
}

}  // namespace

// On failure out holds "", so the caller never reads an unterminated buffer; cap 0 returns before
// out is written.
bool GetCurrentFolder(char* out, std::size_t cap) {
    if (out == nullptr || cap == 0) return false;
    if (getcwd(out, cap) == nullptr) {
        out[0] = '\0';
        return false;
    }
    return true;
}

// Falls back to /tmp when TMPDIR is unset, empty or relative, or when no folder can be made in it.
std::optional<PrivateTempFolder> PrivateTempFolder::Create() {
    const char* tmpdir = std::getenv("TMPDIR");
    std::optional<std::string> path;
    if (tmpdir != nullptr && tmpdir[0] != '\0') path = MakeTempIn(tmpdir);
    if (!path) path = MakeTempIn("/tmp");
    if (!path) return std::nullopt;
    return PrivateTempFolder(std::move(*path));
}

// The source is left with an empty path, so its destructor removes nothing.
PrivateTempFolder::PrivateTempFolder(PrivateTempFolder&& other) noexcept
    : path_(std::exchange(other.path_, std::string())) {}

// The self-check matters: without it Remove would delete the folder this object keeps.
PrivateTempFolder& PrivateTempFolder::operator=(PrivateTempFolder&& other) noexcept {
    if (this != &other) {
        Remove();
        path_ = std::exchange(other.path_, std::string());
    }
    return *this;
}

PrivateTempFolder::~PrivateTempFolder() {
    Remove();
}

// O_NOFOLLOW keeps a link placed at the path from being followed. The path is cleared, so a second
// call does nothing.
void PrivateTempFolder::Remove() noexcept {
    if (path_.empty()) return;
    int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        RemoveEntries(fd, 0);
        close(fd);
    }
    rmdir(path_.c_str());
    path_.clear();
}

namespace {

// $<variable>/quorvanta when the variable is an absolute path (a relative one is to be
// ignored), else <home>/<fallback>/quorvanta.
std::string XdgFolder(const char* variable, const char* fallback) {
    // XDG_CONFIG_HOME="/x/" gives "/x/quorvanta". When it is unset and HOME is "/home/u", the
    // result is "/home/u/.config/quorvanta"; it is "" when no home is known.
    const char* xdg = std::getenv(variable);
    if (xdg != nullptr && xdg[0] == '/') return WithoutTrailingSlashes(xdg) + "/quorvanta";
    std::string home = HomeFolder();
    if (home.empty()) return {};
    home = WithoutTrailingSlashes(std::move(home));
    if (home != "/") home += '/';
    return home + fallback + "/quorvanta";
}

}  // namespace

std::string UserConfigFolder() {
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

std::string UserDataFolder() {
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

std::string ExecutableFolder() {
    std::vector<char> buffer(4096);
    // readlink does not terminate its output, and a result that fills the buffer may be cut short,
    // so it is refused.
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
    std::string path(buffer.data(), static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // "/usr/bin/game" gives "/usr/bin", and "/game" gives "/".
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Any existing target counts as done and is not checked. The copy goes to a staging file beside
// the target, so the target never shows up half written. On failure errno holds the first error.
bool CopyNewFile(const std::string& from, const std::string& to, mode_t mode) {
    if (from.empty() || to.empty()) return false;
    struct stat info {};
    if (stat(to.c_str(), &info) == 0) return true;
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    std::string staging = to + ".XXXXXX";
    const int out = mkostemp(staging.data(), O_CLOEXEC);
    if (out < 0) {
        close(in);
        return false;
    }
    int error = 0;  // the first failure's
    // Keeps only the first errno and returns false, so it can end an || chain.
    const auto failed = [&error](int e) {
        if (error == 0) error = e;
        return false;
    };
    bool ok = fchmod(out, mode & 07777) == 0 || failed(errno);
    char block[8192];
    while (ok) {
        const ssize_t got = read(in, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0 || failed(errno);
            break;
        }
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t put = write(out, block + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            // A write that stores nothing is reported as ENOSPC.
            ok = put > 0 || failed(put < 0 ? errno : ENOSPC);
            if (ok) done += put;
        }
    }
    // fsync and close run even after a failure so the descriptor is always released; their errors
    // count only if none came earlier.
    ok = (fsync(out) == 0 || failed(errno)) && ok;
    ok = (close(out) == 0 || failed(errno)) && ok;
    close(in);
    // link() never replaces: a copy made meanwhile by another start is kept.
    if (ok && link(staging.c_str(), to.c_str()) != 0) ok = errno == EEXIST || failed(errno);
    // The staging name is removed in every case; after a link the target keeps the data.
    unlink(staging.c_str());
    if (!ok) errno = error;
    return ok;
}

bool EnsureFolder(const std::string& path, mode_t mode) {
    if (path.empty()) return false;
    std::string full = WithoutTrailingSlashes(path);
    // The search starts at index 1, so an absolute path does not try to make "". "/a/b/c" makes
    // "/a" and "/a/b" with mode 0700, then "/a/b/c" with mode.
    for (std::size_t slash = full.find('/', 1); slash != std::string::npos;
         slash = full.find('/', slash + 1)) {
        std::string parent = full.substr(0, slash);
        if (mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    if (mkdir(full.c_str(), mode) == 0) {
        // chmod gives the exact mode, which the umask may have narrowed in mkdir.
        chmod(full.c_str(), mode);
    } else if (errno != EEXIST) {
        return false;
    }
    struct stat info {};
    if (stat(full.c_str(), &info) != 0) return false;
    if (S_ISDIR(info.st_mode)) return true;
    // An existing non-folder at the path is reported as ENOTDIR.
    errno = ENOTDIR;
    return false;
}

}  // namespace qv::fs
