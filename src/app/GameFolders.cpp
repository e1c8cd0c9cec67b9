// Finding the game folder and the player's folder from where the executable lies.
#include "app/GameFolders.h"

#include <sys/stat.h>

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
    if (folders.player.empty() || !qv::fs::EnsureFolder(folders.player, 0700)) return false;
    // It holds a protected password once the server has issued one: the player's alone.
    return qv::fs::CopyNewFile(folders.data + "/" + kSettingsFileName,
                               folders.player + "/" + kSettingsFileName, 0600);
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
