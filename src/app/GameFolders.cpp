// Finding the game folder and the player's folder from where the executable lies.
#include "app/GameFolders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/Settings.h"
#include "base/ShellGlobals.h"
#include "platform/fs/Folders.h"

namespace {

bool IsFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

GameFolders ChooseGameFolders(const std::string& executableFolder, const std::string& workingFolder,
                              const std::string& userDataFolder) {
    if (!executableFolder.empty()) {
        // The executable's folder has its links resolved: "bin/.." may be taken lexically.
        const std::string installed =
            (std::filesystem::path(executableFolder) / QV_INSTALLED_DATA_FOLDER)
                .lexically_normal()
                .string();
        if (IsFile(installed + "/" + kSettingsFileName))
            return GameFolders{installed, userDataFolder, true};
    }
    return GameFolders{workingFolder, workingFolder, false};
}

bool PreparePlayerFolder(const GameFolders& folders) {
    if (!folders.installed) return true;
    // The box only says that it failed; the line says which and why.
    const auto failed = [](const std::string& path, int error) {
        std::fprintf(stderr, "Player's folder: %s: %s\n", path.c_str(), std::strerror(error));
        return false;
    };
    if (folders.player.empty()) {
        std::fprintf(stderr, "Player's folder: no home folder to make it in\n");
        return false;
    }
    if (!qv::fs::EnsureFolder(folders.player, 0700)) return failed(folders.player, errno);
    // It holds a protected password once the server has issued one: the player's alone.
    const std::string from = folders.data + "/" + kSettingsFileName;
    const std::string to = folders.player + "/" + kSettingsFileName;
    if (!qv::fs::CopyNewFile(from, to, 0600)) return failed(from + " -> " + to, errno);
    return true;
}

bool SetUpGameFolders() {
    // As before for a build's folder: a working folder that cannot be read leaves data paths
    // relative to it.
    char working[kMaxPath];
    qv::fs::GetCurrentFolder(working, sizeof working);
    const GameFolders folders =
        ChooseGameFolders(qv::fs::ExecutableFolder(), working, qv::fs::UserDataFolder());
    if (!PreparePlayerFolder(folders) || !SetShellFolder(BaseDirectory, folders.data.c_str()) ||
        !SetShellFolder(PlayerDirectory, folders.player.c_str())) {
        BaseDirectory[0] = '\0';
        PlayerDirectory[0] = '\0';
        return false;
    }
    return true;
}
