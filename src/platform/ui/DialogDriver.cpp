// The headless dialog driver.
#include "platform/ui/DialogDriver.h"

#include <algorithm>
#include <thread>

namespace qv::ui {

HWND DialogDriver::WaitForDialog(std::uint16_t templateId, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        for (HWND h : OpenDialogs()) {
            if (TemplateIdOf(h) == templateId) return h;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < end);
    return nullptr;
}

bool DialogDriver::WaitClosed(HWND dialog, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        const std::vector<HWND> open = OpenDialogs();
        if (std::find(open.begin(), open.end(), dialog) == open.end()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

}  // namespace qv::ui
