// The game executable: installs the desktop backends and hands over to the program entry.
#include <memory>

#include "app/WinMain.h"
#include "platform/ui/GtkUi.h"
#include "platform/window/SdlWindow.h"
#include "resources/Resources.h"

int main() {
    // The ui thread first: the read-error box may come before any window exists.
    std::unique_ptr<qv::ui::GtkUi> ui = qv::ui::GtkUi::Start();
    if (ui) {
        qv::ui::SetMessageBoxBackend(ui.get());
        qv::ui::SetDialogBackend(ui.get());
    }
    int result = 0;
    {
        qv::window::SdlWindows windows;
        qv::window::SetWindowBackend(&windows);
        result = WinMain(&ProgramResources(), nullptr, nullptr, SW_SHOWDEFAULT);
        qv::window::SetWindowBackend(nullptr);
    }
    qv::ui::SetDialogBackend(nullptr);
    qv::ui::SetMessageBoxBackend(nullptr);
    return result;
}
