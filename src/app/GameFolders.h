// Which game folder the program runs on and where it keeps what it writes. Installed (the
// executable in <prefix>/bin, the game folder in <prefix>/share/quorvanta), the game folder is
// read only and shared: the player's files go to $XDG_DATA_HOME/quorvanta, which starts with a
// copy of the installed "Setting.txt". Otherwise (the build's folder) the working folder is both.
#pragma once

#include <string>

struct GameFolders {
    std::string data;  // the game folder: every data path starts here
    std::string
        player;  // "Setting.txt", "HighScore.dat", "ServerHS.dat", "Debug.txt", ".bad" copies
    bool installed = false;
};

// The rule: installed when the game folder of an installation beside the executable's folder
// (the build's install layout gives the relative path, "../share/quorvanta") holds "Setting.txt";
// the player's folder is then userDataFolder. Else the working folder serves as both.
GameFolders ChooseGameFolders(const std::string& executableFolder, const std::string& workingFolder,
                              const std::string& userDataFolder);

// Installed: makes the player's folder (mode 0700, with its missing parents) and gives it a
// copy of the game folder's "Setting.txt" when it has none; an existing one is kept. Nothing to
// do for a build's folder. False when the folder cannot be made or the copy fails.
bool PreparePlayerFolder(const GameFolders& folders);

// Chooses the folders of this process, prepares the player's folder and sets BaseDirectory and
// PlayerDirectory. False (the folders left empty) when an installed game's player folder cannot
// be made or given its settings.
bool SetUpGameFolders();
