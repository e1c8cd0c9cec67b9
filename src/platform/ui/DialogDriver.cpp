// The headless dialog driver.
#include "platform/ui/DialogDriver.h"

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace qv::ui {

HWND DialogDriver::WaitForDialog(std::uint16_t templateId, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The do-while scans at least once, so a zero timeout still finds a dialog that is already
    // open. It then polls every millisecond and returns the first match in OpenDialogs order.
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
        // Closed means the handle is absent from OpenDialogs, so a handle that never named a
        // dialog also gives true at once.
        if (std::find(open.begin(), open.end(), dialog) == open.end()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

namespace {

using Clock = std::chrono::steady_clock;

// Asks the dialog's thread behind what was queued for it before; nullopt when the dialog
// closed first or the time ran out.
std::optional<bool> AskDialogThread(HWND dialog, std::function<bool()> question,
                                    Clock::time_point end) {
    // The promise sits in a shared_ptr held by the queued call, so a late answer still has
    // somewhere to go after this function has returned nullopt.
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> answered = answer->get_future();
    if (!RunOnDialogThread(
            dialog, [answer, question = std::move(question)] { answer->set_value(question()); }))
        return std::nullopt;
    while (answered.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
        // A dialog that ends drops what is still queued for it.
        if (TemplateIdOf(dialog) == 0 || Clock::now() >= end) return std::nullopt;
    }
    return answered.get();
}

}  // namespace

bool DialogDriver::WaitIdle(HWND dialog, std::chrono::milliseconds timeout) {
    // The question does nothing; its answer can only arrive after every entry queued ahead of it
    // has run.
    const auto nothing = [] { return true; };
    return AskDialogThread(dialog, nothing, Clock::now() + timeout).has_value();
}

bool DialogDriver::WaitForTimer(HWND dialog, UINT_PTR id, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    const auto running = [dialog, id] { return TimerRunning(dialog, id); };
    // Asks again after each false answer, since a queued call may start the timer later. Each
    // check reads timers on the dialog's thread, the only thread that field is kept for.
    for (;;) {
        const std::optional<bool> answer = AskDialogThread(dialog, running, end);
        if (!answer) return false;
        if (*answer) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace qv::ui
