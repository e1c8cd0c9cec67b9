// The entries the shell serves in the game-services table, and the table's start-up.
#include "app/ShellServices.h"

#include <cstdio>

#include "app/DeviceSetup.h"
#include "app/InputDevices.h"
#include "app/InputState.h"
#include "app/WorkerDialogs.h"
#include "base/ShellGlobals.h"
#include "game/GameServices.h"
#include "platform/ui/MessageBox.h"
#include "platform/window/Window.h"

namespace {

void ConfigureInput() {
    // The result of ConfigureInputDevices is dropped.
    ConfigureInputDevices();
}

// In play the flags are the buttons held this frame.
const std::uint32_t* InputFlags() {
    return TheInputState.flag;
}

void PostWindowCommand(WPARAM command) {
    // The command is posted, not sent, so MainWndProc handles it later through WM_COMMAND;
    // IDM_EXIT, for example, stops the main loop.
    PostMessage(MainWindowHandle, WM_COMMAND, command, 0);
}

}  // namespace

void FillShellServices(GameServices& s) {
    s.configureInput = ConfigureInput;
    s.startHighScoreDialog = StartHighScoreDialog;
    s.startNameEntryDialog = StartNameEntryDialog;
    s.postWindowCommand = PostWindowCommand;
    s.inputFlags = InputFlags;
}

GameServices BuildGameServices() {
    GameServices s{};
    // The shell's entries are filled after the game's, so for any entry both set, the shell's is
    // the one kept.
    FillGameServices(s);
    FillShellServices(s);
    return s;
}

bool StartGameServices(const GameServices& services) {
    // A null result means every service is set; otherwise the returned name goes into the box and
    // start-up is refused.
    const char* missing = InstallGameServices(services);
    if (missing == nullptr) return true;
    char text[160];
    // snprintf cuts a long name short so the message fits its 160 bytes.
    std::snprintf(text, sizeof text, "The game cannot start: its service \"%s\" is not set.",
                  missing);
    MessageBox(nullptr, text, WindowTitle, MB_ICONHAND);
    return false;
}
