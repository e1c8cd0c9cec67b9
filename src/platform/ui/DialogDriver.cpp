// The headless dialog driver.
#include "platform/ui/DialogDriver.h"

#include <algorithm>
#include <future>
#include <memory>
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

bool DialogDriver::WaitIdle(HWND dialog, std::chrono::milliseconds timeout) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> reached = done->get_future();
    if (!RunOnDialogThread(dialog, [done] { done->set_value(); })) return false;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (reached.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
        // A dialog that ends drops what is still queued for it.
        if (TemplateIdOf(dialog) == 0 || std::chrono::steady_clock::now() >= end) return false;
    }
    return true;
}

bool DialogDriver::WaitForTimer(HWND dialog, UINT_PTR id, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        auto answer = std::make_shared<std::promise<bool>>();
        std::future<bool> running = answer->get_future();
        if (!RunOnDialogThread(
                dialog, [dialog, id, answer] { answer->set_value(TimerRunning(dialog, id)); }))
            return false;
        while (running.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
            if (TemplateIdOf(dialog) == 0 || std::chrono::steady_clock::now() >= end) return false;
        }
        if (running.get()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace qv::ui
