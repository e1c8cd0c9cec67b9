// Reading, repairing and writing "HighScore.dat" and "ServerHS.dat".
#include "highscore/HighScoreFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "base/GameSystem.h"
#include "base/ShellGlobals.h"
#include "platform/fs/Paths.h"

HighScoreTables LocalHighScores;
HighScoreTables ServerHighScores;

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The file's first bytes (as many as a reader can use); false when it cannot be opened.
bool ReadFileStart(const std::string& path, std::vector<std::uint8_t>* out) {
    out->clear();
    if (path.empty()) return false;
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    out->resize(kMaxHighScoreImageSize);
    out->resize(std::fread(out->data(), 1, out->size(), f.get()));
    return true;
}

// A local file that would swallow every later commit: too short for one table, or a count no
// file of ours has (damage, another key).
bool IsUnusableLocalFile(std::size_t size, const HighScoreImageInfo& info) {
    return size < 4 + kHighScoreTableSize || info.statedCount == 0 ||
           info.statedCount > kMaxHighScoreTables;
}

// A local file that lost tables: cut short of its count, or without a stage.
bool LacksTables(const HighScoreImageInfo& info, const HighScoreTables& read) {
    if (info.tablesRead < info.statedCount) return true;
    for (std::uint8_t stage = 1; stage <= 3; ++stage) {
        if (read.FindStage(stage) == nullptr) return true;
    }
    return false;
}

// The three stages in order: each the file's table of that stage, else its default.
HighScoreTables WithEveryStage(const HighScoreTables& read) {
    HighScoreTables tables;
    MakeDefaultHighScores(&tables);
    for (HighScoreTable& t : tables.list) {
        if (const HighScoreTable* kept = read.FindStage(t.stage)) t = *kept;
    }
    return tables;
}

bool WriteDefaultHighScores() {
    HighScoreTables defaults;
    MakeDefaultHighScores(&defaults);
    return TheGameSystem.SaveHighScores(&defaults) != 0;
}

// Writes the whole buffer to a new file beside path, flushed to the disk; its name in *temp.
// False, with nothing left behind, when any part fails.
bool WriteBeside(const std::string& path, const std::vector<std::uint8_t>& bytes, unsigned mode,
                 std::string* temp) {
    if (path.empty()) return false;
    *temp = path + ".XXXXXX";
    const int fd = mkstemp(temp->data());
    if (fd < 0) return false;
    bool ok = fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok) unlink(temp->c_str());
    return ok;
}

// The number of a set-aside of the file called base: 0 for "<base>.bad", n for
// "<base>.bad.<n>"; nullopt for any other name.
std::optional<std::uint64_t> SetAsideNumber(const std::string& name, const std::string& base) {
    const std::string stem = base + kBadFileSuffix;
    if (name.compare(0, stem.size(), stem) != 0) return std::nullopt;
    if (name.size() == stem.size()) return 0;
    const std::string digits = name.substr(stem.size() + 1);
    if (name[stem.size()] != '.' || digits.empty() || digits.size() > 18 || digits[0] == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::stoull(digits);
}

std::string SetAsideName(const std::string& path, std::uint64_t number) {
    std::string name = path + kBadFileSuffix;
    if (number != 0) name.append(".").append(std::to_string(number));
    return name;
}

// The numbers of path's set-asides, oldest first.
std::vector<std::uint64_t> SetAsides(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::vector<std::uint64_t> numbers;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (const auto n = SetAsideNumber(it->path().filename().string(), base)) {
            numbers.push_back(*n);
        }
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

int SystemRenameNoReplace(const char* from, const char* to) {
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

constexpr SetAsideCalls kSystemSetAsideCalls{&link, &SystemRenameNoReplace};
std::atomic<const SetAsideCalls*> InstalledSetAsideCalls{&kSystemSetAsideCalls};

// Takes the name with an empty file of our own: 0, EEXIST when it is taken, else the error.
int ClaimName(const std::string& name) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    close(fd);
    return 0;
}

// Keeps the bytes of the file at path under the name aside as well, leaving path in place:
// 0, EEXIST when aside is taken, else the error.
int KeepAside(const std::string& path, const std::string& aside) {
    const SetAsideCalls& calls = *InstalledSetAsideCalls.load();
    if (calls.link(path.c_str(), aside.c_str()) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    // A file system without hard links: a copy, written whole beside the name first.
    std::vector<std::uint8_t> bytes;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return errno;
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) return errno;
    bytes.resize(static_cast<std::size_t>(info.st_size));
    if (std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) return EIO;
    std::string temp;
    if (!WriteBeside(aside, bytes, info.st_mode, &temp)) return errno != 0 ? errno : EIO;
    int error = calls.renameNoReplace(temp.c_str(), aside.c_str()) == 0 ? 0 : errno;
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
        // Nor a rename that keeps an existing name (NFS, CIFS, some FUSE file systems): the
        // name is taken first by an exclusive create, then the copy renamed over that file of
        // ours, so no other set-aside is ever replaced.
        error = ClaimName(aside);
        if (error == 0 && std::rename(temp.c_str(), aside.c_str()) != 0) {
            error = errno;
            unlink(aside.c_str());
        }
    }
    if (error != 0) unlink(temp.c_str());
    return error;
}

}  // namespace

bool ReplaceDamagedFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::string temp;
    if (!WriteBeside(path, bytes, 0644, &temp)) return false;
    std::vector<std::uint64_t> kept = SetAsides(path);
    std::uint64_t next = kept.empty() ? 0 : kept.back() + 1;
    std::string aside;
    for (int tries = 0;; ++tries, ++next) {
        aside = SetAsideName(path, next);
        const int error = KeepAside(path, aside);
        if (error == 0) break;
        if (error != EEXIST || tries >= 100) {
            unlink(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        unlink(aside.c_str());  // the damaged file is still in place
        return false;
    }
    kept.push_back(next);  // the newest: past every number kept before
    for (std::size_t i = 0; i + kKeptSetAsides < kept.size(); ++i) {
        unlink(SetAsideName(path, kept[i]).c_str());
    }
    return true;
}

void SetSetAsideCalls(const SetAsideCalls* calls) {
    InstalledSetAsideCalls.store(calls != nullptr ? calls : &kSystemSetAsideCalls);
}

bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         unsigned mode) {
    std::string temp;
    if (!WriteBeside(path, bytes, mode, &temp)) return false;
    if (std::rename(temp.c_str(), path.c_str()) == 0) return true;
    unlink(temp.c_str());
    return false;
}

std::string BasePath(const char* name) {
    char path[kMaxPath + 64];
    if (!qv::fs::JoinDataPath(path, sizeof path, PlayerDirectory, "", name)) return {};
    return path;
}

std::recursive_mutex& HighScoreLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::int32_t GameSystem::SaveHighScores(const HighScoreTables* tables) {
    if (tables == nullptr || tables->count == 0 || tables->list.empty()) return 0;
    std::vector<std::uint8_t> image = BuildHighScoreImage(*tables);
    EncipherHighScoreImage(&image);
    const std::lock_guard<std::recursive_mutex> lock(HighScoreLock());
    return WriteFileAtomically(BasePath(kLocalHighScoreFile), image) ? 1 : 0;
}

std::uint32_t GameSystem::LoadHighScores(HighScoreTables* tables) {
    if (tables == nullptr) return 0;
    const std::lock_guard<std::recursive_mutex> lock(HighScoreLock());
    const std::string path = BasePath(kLocalHighScoreFile);
    std::vector<std::uint8_t> bytes;
    if (!ReadFileStart(path, &bytes)) {
        if (!WriteDefaultHighScores() || !ReadFileStart(path, &bytes)) return 0;
    } else {
        HighScoreTables probe;
        const HighScoreImageInfo info = ReadHighScoreFileBytes(bytes.data(), bytes.size(), &probe);
        const bool unusable = IsUnusableLocalFile(bytes.size(), info);
        if (unusable || LacksTables(info, probe)) {
            // The stages the file lost start again from their defaults, so every later commit
            // and upload has a whole file; its bytes are kept aside. Until the repair is in
            // place (a full disk) the file stays as it is, played tables and all.
            const HighScoreTables repaired = WithEveryStage(unusable ? HighScoreTables() : probe);
            std::vector<std::uint8_t> image = BuildHighScoreImage(repaired);
            EncipherHighScoreImage(&image);
            if (!ReplaceDamagedFile(path, image) || !ReadFileStart(path, &bytes)) return 0;
        }
    }
    ReadHighScoreFileBytes(bytes.data(), bytes.size(), tables);
    return 1;
}

std::uint32_t LoadServerHighScores() {
    const std::lock_guard<std::recursive_mutex> lock(HighScoreLock());
    std::vector<std::uint8_t> bytes;
    if (!ReadFileStart(BasePath(kServerHighScoreFile), &bytes)) return 0;
    HighScoreTables loaded;
    ReadHighScoreFileBytes(bytes.data(), bytes.size(), &loaded);
    std::swap(ServerHighScores, loaded);
    return 1;
}
