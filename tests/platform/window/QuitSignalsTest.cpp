// The quit the signals ask for: asked before the first window, it waits for it; SIGTERM and
// SIGINT sent to the process reach the signals' thread alone, whichever thread sends them and
// while other threads run, since every thread made after it blocks them.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/HeadlessWindow.h"
#include "platform/window/QuitSignals.h"
#include "platform/window/Window.h"
#include "support/Waits.h"

namespace qv::window {
namespace {

std::vector<UINT> g_messages;

LRESULT KeepingProc(HWND, UINT message, WPARAM, LPARAM) {
    g_messages.push_back(message);
    return 0;
}

// A quit asked while the program has no window yet (a signal during start-up) closes the first
// window once it exists; one asked later closes the window there is.
TEST(QuitTest, AQuitAskedBeforeTheFirstWindowClosesItOnceItExists) {
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "asked before the window" : "asked with the window open");
        HeadlessWindows backend;
        SetWindowBackend(&backend);
        g_messages.clear();
        WNDCLASSEX wc{};
        wc.lpfnWndProc = KeepingProc;
        wc.lpszClassName = "QUIT";
        ASSERT_NE(RegisterClassEx(&wc), 0);
        MSG msg;
        if (before) {
            AskQuit();
            // Start-up pumps before its window: the quit is kept for the window.
            EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
        }
        HWND window = CreateWindowEx(0, "QUIT", "caption", WS_SYSMENU, 0, 0, 640, 480, nullptr,
                                     nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        if (!before) AskQuit();
        std::vector<UINT> taken;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) taken.push_back(msg.message);
        EXPECT_EQ(std::count(taken.begin(), taken.end(), WM_CLOSE), 1) << "the quit was lost";
        EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "asked once, closed once";
        DestroyWindow(window);
        UnregisterClass("QUIT", nullptr);
        SetWindowBackend(nullptr);
    }
}

// The threads of this process that would take SIGTERM or SIGINT: each one that does not block
// them, but the signals' own thread, which waits for them. A signal one of them took would end
// the program by its default action, or reach the waiter only by the kernel's choice.
std::vector<std::string> ThreadsTakingQuitSignals() {
    const unsigned long long quit = (1ull << (SIGTERM - 1)) | (1ull << (SIGINT - 1));
    std::vector<std::string> takers;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name == kQuitSignalsThreadName) continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigBlk:", 0) == 0 &&
                (std::stoull(line.substr(7), nullptr, 16) & quit) != quit)
                takers.push_back(task.path().filename().string() + " (" + name + ")");
        }
    }
    return takers;
}

TEST(QuitSignalsTest, SignalsToTheProcessReachTheSignalsThreadAloneFromAnyThread) {
    std::mutex mutex;
    std::condition_variable changed;
    int heard = 0;
    bool stop = false;
    const auto waitHeard = [&](int n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, qv::test::kWaitBound, [&] { return heard >= n; });
    };
    {
        const QuitSignals signals([&] {
            std::lock_guard lock(mutex);
            ++heard;
            changed.notify_all();
        });
        // Threads the program makes once it runs (a backend's, a worker's): they wait meanwhile.
        int started = 0;
        std::vector<std::thread> others;
        for (int i = 0; i < 3; ++i) {
            others.emplace_back([&] {
                std::unique_lock lock(mutex);
                ++started;
                changed.notify_all();
                changed.wait(lock, [&] { return stop; });
            });
        }
        const auto stopOthers = [&] {
            {
                std::lock_guard lock(mutex);
                stop = true;
                changed.notify_all();
            }
            for (std::thread& t : others) t.join();
        };
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return started == 3; });
        }
        const std::vector<std::string> takers = ThreadsTakingQuitSignals();
        if (!takers.empty()) {
            stopOthers();
            std::string list;
            for (const std::string& t : takers) list += " " + t;
            FAIL() << "threads but the signals' own would take them:" << list;
        }
        ASSERT_EQ(kill(getpid(), SIGTERM), 0);
        EXPECT_TRUE(waitHeard(1)) << "SIGTERM from the caller";
        std::thread([] { kill(getpid(), SIGINT); }).join();
        EXPECT_TRUE(waitHeard(2)) << "SIGINT from another thread";
        stopOthers();
    }
    EXPECT_EQ(heard, 2);
}

}  // namespace
}  // namespace qv::window
