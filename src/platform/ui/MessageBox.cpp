// Message-box dispatch to the installed backend.
#include "platform/ui/MessageBox.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <list>
#include <system_error>
#include <thread>

#include "platform/common/PlatformWindow.h"
#include "platform/ui/Dialog.h"
#include "platform/window/Window.h"

namespace qv::ui {
namespace {

std::atomic<MessageBoxBackend*> g_backend{nullptr};

// The box threads: each is joined by the next start once it has ended, or by EndBoxThreads.
struct BoxThread {
    std::thread thread;
    bool ended = false;
};
std::mutex g_threadsMutex;
std::condition_variable g_threadEnded;
// A program that never ended its box threads must not end on a joinable thread.
struct BoxThreads : std::list<BoxThread> {
    ~BoxThreads() {
        for (BoxThread& t : *this) {
            if (t.thread.joinable()) t.thread.detach();
        }
    }
};
BoxThreads g_threads;
std::atomic<int> g_endingBoxThreads{0};
thread_local bool t_onBoxThread = false;
// How often a box of a thread with windows looks at their events at least.
constexpr std::chrono::milliseconds kBoxWindowsLook{16};

// Joins the threads that have ended; under g_threadsMutex.
void JoinEnded() {
    for (auto it = g_threads.begin(); it != g_threads.end();) {
        if (!it->ended) {
            ++it;
            continue;
        }
        it->thread.join();
        it = g_threads.erase(it);
    }
}

}  // namespace

void SetMessageBoxBackend(MessageBoxBackend* backend) {
    EndBoxThreads();
    g_backend.store(backend);
}

bool RunBoxThread(std::function<void()> fn) {
    std::lock_guard lock(g_threadsMutex);
    JoinEnded();
    BoxThread& entry = g_threads.emplace_back();
    try {
        entry.thread = std::thread([&entry, fn = std::move(fn)] {
            t_onBoxThread = true;
            fn();
            std::lock_guard ended(g_threadsMutex);
            entry.ended = true;
            g_threadEnded.notify_all();
        });
    } catch (const std::system_error&) {
        g_threads.pop_back();
        return false;
    }
    return true;
}

void EndBoxThreads() {
    ++g_endingBoxThreads;
    std::unique_lock lock(g_threadsMutex);
    // A box asked just before the cancel may still come up behind it: cancelled again until
    // every thread has ended.
    while (std::any_of(g_threads.begin(), g_threads.end(),
                       [](const BoxThread& t) { return !t.ended; })) {
        lock.unlock();
        CloseOpenMessageBoxes();
        lock.lock();
        g_threadEnded.wait_for(lock, std::chrono::milliseconds(50));
    }
    JoinEnded();
    --g_endingBoxThreads;
}

void CloseOpenMessageBoxes() {
    if (MessageBoxBackend* backend = g_backend.load()) backend->CancelAll();
}

int DefaultAnswer(UINT style) {
    switch (style & MB_TYPEMASK) {
        case MB_YESNO:
            return IDYES;
        default:
            return IDOK;
    }
}

int RecordingMessageBoxes::Show(const MessageBoxRequest& request) {
    std::lock_guard lock(mutex_);
    shown_.push_back(request);
    return answer_ != 0 ? answer_ : DefaultAnswer(request.style);
}

void RecordingMessageBoxes::SetAnswer(int answer) {
    std::lock_guard lock(mutex_);
    answer_ = answer;
}

int ShowOnStandardError(const MessageBoxRequest& request) {
    std::fprintf(stderr, "[%s]\n%s\n", request.caption.c_str(), request.text.c_str());
    return DefaultAnswer(request.style);
}

std::vector<MessageBoxRequest> RecordingMessageBoxes::Shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

void RecordingMessageBoxes::Clear() {
    std::lock_guard lock(mutex_);
    shown_.clear();
}

}  // namespace qv::ui

int MessageBox(HWND owner, const char* text, const char* caption, UINT style) {
    qv::ui::MessageBoxRequest request{owner, text ? text : "", caption ? caption : "", style};
    // The owner takes no input until the box is answered; a box without one blocks nothing.
    const qv::common::DisabledOwner disabled(owner);
    // Teardown: nobody is left to answer.
    if (qv::ui::DialogsRefused() ||
        (qv::ui::t_onBoxThread && qv::ui::g_endingBoxThreads.load() > 0)) {
        return qv::ui::ShowOnStandardError(request);
    }
    if (qv::ui::MessageBoxBackend* backend = qv::ui::g_backend.load()) {
        if (!qv::window::ThreadHasWindows()) return backend->Show(request);
        // The thread's windows go on answering the desktop while the box waits: asked and
        // waited for on a thread of its own, the windows pumped meanwhile.
        std::promise<int> answer;
        std::future<int> answered = answer.get_future();
        std::thread asker([&] { answer.set_value(backend->Show(request)); });
        while (answered.wait_for(qv::ui::kBoxWindowsLook) != std::future_status::ready)
            qv::window::KeepWindowsAlive();
        asker.join();
        return answered.get();
    }
    return qv::ui::ShowOnStandardError(request);
}
