// The game executable: installs the desktop backends and hands over to the program entry.
#include <memory>

#include "app/WinMain.h"
#include "base/ReadError.h"
#include "engine/Sound/AudioManager.h"
#include "platform/audio/AudioService.h"
#include "platform/audio/SdlMixerAudio.h"
#include "platform/common/PlatformWindow.h"
#include "platform/input/InputService.h"
#include "platform/input/SdlInput.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/GtkUi.h"
#include "platform/ui/MessageBox.h"
#include "platform/window/QuitSignals.h"
#include "platform/window/SdlWindow.h"
#include "resources/Resources.h"

namespace {

// The entry keeps its own values (1 after the loop and after most failed starts alike); the
// process reports what the shell expects: 0 only when the loop ran and ended without a read error.
int ExitStatus(int entryResult) {
    return entryResult == 1 && MessageLoopEntered() && !FatalReadErrorReported() ? 0 : 1;
}

}  // namespace

int main() {
    // Before any thread: SIGTERM and SIGINT are taken by the signals' thread below, never by
    // a thread they would end.
    qv::window::BlockQuitSignals();
    // The ui thread next: the read-error box may come before any window exists.
    std::unique_ptr<qv::ui::GtkUi> ui = qv::ui::GtkUi::Start();
    if (ui) {
        qv::ui::SetMessageBoxBackend(ui.get());
        qv::ui::SetDialogBackend(ui.get());
        qv::common::SetModalFront(ui.get());  // brings a dialog up when its owner is reached for
    }
    int result = 1;
    {
        // SIGTERM and SIGINT close the game as the close box does, whatever is open: a box that
        // waits is answered (a start-up box has no loop behind it to hear them), every dialog
        // ends with Cancel (the input configuration screen holds the main thread in its own
        // loop), and none asked from now on waits. Its thread ends before the backends go.
        const qv::window::QuitSignals quitSignals([] {
            qv::ui::RefuseDialogs(true);
            qv::ui::EndAllDialogs(IDCANCEL);
            qv::ui::CloseOpenMessageBoxes();
            qv::window::AskQuit();
        });
        qv::audio::SdlMixerAudio audio;
        qv::audio::SetAudioService(&audio);
        qv::window::SdlWindows windows;
        // The dialogs on the display server the game's window is on (SDL's choice).
        if (ui) ui->FollowVideoDriver(windows.VideoDriver());
        qv::input::SdlInput input;  // keyboard, mouse, pads; reads the player's map
        windows.SetEventHook(&qv::input::SdlInput::Hook, &input);
        // A key pressed on the configuration screen is read through the game window's keymap.
        qv::input::SetKeyReader(&qv::window::SdlWindows::ReadKey, &windows);
        // There it is shown, and typed, by the name the display's keyboard layout gives it.
        qv::input::SetKeyNamer(&qv::window::SdlWindows::NameKey, &windows);
        qv::window::SetWindowBackend(&windows);
        result = ExitStatus(WinMain(&ProgramResources(), nullptr, nullptr, SW_SHOWDEFAULT));
        qv::window::SetWindowBackend(nullptr);
        windows.SetEventHook(nullptr, nullptr);
        qv::input::SetKeyReader(nullptr, nullptr);
        qv::input::SetKeyNamer(nullptr, nullptr);
        // The sound manager holds the mixer's segments: let them go before the mixer does.
        TheAudioManager.Release();
        qv::audio::SetAudioService(nullptr);
    }
    qv::common::SetModalFront(nullptr);
    qv::ui::SetDialogBackend(nullptr);
    qv::ui::SetMessageBoxBackend(nullptr);
    return result;
}
