// Folders of the running program: the working folder, the executable's folder, the private
// per-run temporary folder and the user's configuration and data folders.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace qv::fs {

// The current working folder into out (cap includes the terminator). False when it fails or does
// not fit; out is then "".
bool GetCurrentFolder(char* out, std::size_t cap);

// A folder of mode 0700 made for this run inside the user's temporary folder ($TMPDIR when it can
// be used, else /tmp). Deciphered copies live here, out of reach of other local users. The folder
// and everything in it is removed when the object dies; links inside are removed, not followed.
class PrivateTempFolder {
  public:
    static std::optional<PrivateTempFolder> Create();

    PrivateTempFolder(PrivateTempFolder&& other) noexcept;
    PrivateTempFolder& operator=(PrivateTempFolder&& other) noexcept;
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;
    ~PrivateTempFolder();

    // The folder's path, ending in "/".
    const std::string& Path() const { return path_; }

  private:
    explicit PrivateTempFolder(std::string path) : path_(std::move(path)) {}
    void Remove() noexcept;

    std::string path_;
};

// The folder the running executable lies in (its links resolved), without a trailing "/"; ""
// when it cannot be read.
std::string ExecutableFolder();

// $XDG_CONFIG_HOME/quorvanta, else $HOME/.config/quorvanta (the password database's home folder
// when HOME is unset). Not created here. "" when no home folder is known.
std::string UserConfigFolder();

// $XDG_DATA_HOME/quorvanta, else $HOME/.local/share/quorvanta, on the same rules. Not created here.
std::string UserDataFolder();

// Copies the file from to a new file to (permission bits mode), whole or not at all: a file
// already at to is kept as it is. True when to exists afterwards; else errno tells why.
bool CopyNewFile(const std::string& from, const std::string& to, mode_t mode);

// Creates path and its missing parents. The parents get mode 0700, the last folder `mode`.
// True when path is a folder afterwards; else errno tells why.
bool EnsureFolder(const std::string& path, mode_t mode);

}  // namespace qv::fs
