// The raw client's waits go on through a signal that interrupts them: libFuzzer's -timeout
// sends SIGALRM every few seconds, and a wait that ended there was taken for a hung server.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "server/RawConnection.h"
#include "server/ServerTestSupport.h"

namespace qv::server::test {
namespace {

std::atomic<int> signalsTaken{0};

void CountSignal(int) {
    ++signalsTaken;
}

// A handler for SIGUSR1 that interrupts what it lands in, as libFuzzer's does, while it lives.
class InterruptingSignal {
  public:
    InterruptingSignal() {
        struct sigaction a {};
        a.sa_handler = CountSignal;
        sigemptyset(&a.sa_mask);
        a.sa_flags = 0;
        sigaction(SIGUSR1, &a, &old_);
    }
    ~InterruptingSignal() { sigaction(SIGUSR1, &old_, nullptr); }
    InterruptingSignal(const InterruptingSignal&) = delete;
    InterruptingSignal& operator=(const InterruptingSignal&) = delete;

  private:
    struct sigaction old_ {};
};

// Whether the thread is blocked in poll now (the first field of its /proc syscall line).
bool InPoll(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    if (!(in >> number)) return false;  // "running"
#ifdef SYS_poll
    if (number == SYS_poll) return true;
#endif
    return number == SYS_ppoll;
}

// Each way of waiting, a signal landing in its poll several times before the server ends it.
TEST(RawConnection, WaitsGoOnThroughInterruptingSignals) {
    const InterruptingSignal handler;
    using Running = std::unique_ptr<RunningServer>;
    struct Case {
        const char* what;
        bool (*wait)(Raw&);
        void (*end)(Running&, Raw&);
    };
    const Case cases[] = {
        {"for the close", [](Raw& r) { return r.ClosedWithin(std::chrono::minutes(10)); },
         [](Running& server, Raw&) { server.reset(); }},
        {"for a frame",
         [](Raw& r) {
             const std::optional<net::Frame> f = r.Next(std::chrono::minutes(10));
             return f && f->kind == net::FrameKind::Reject;
         },
         [](Running&, Raw& r) { r.SendFrame(Hello(kRequestUpload, "Nobody", "x")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ServerSettings settings = TestSettings(dir.Path());
        settings.helloTimeout = settings.idleTimeout = settings.pingAfter =
            std::chrono::minutes(10);
        Running server = std::make_unique<RunningServer>(settings);
        Raw raw(server->Ports().tcp);
        ASSERT_TRUE(raw.Connected());
        std::atomic<pid_t> tid{0};
        std::atomic<bool> done{false};
        bool waited = false;
        std::thread waiter([&] {
            tid = static_cast<pid_t>(syscall(SYS_gettid));
            waited = c.wait(raw);
            done = true;
        });
        for (int i = 0; i < 5 && !done; ++i) {
            while (!done && (tid == 0 || !InPoll(tid))) std::this_thread::yield();
            if (done) break;
            const int before = signalsTaken;
            pthread_kill(waiter.native_handle(), SIGUSR1);
            while (signalsTaken == before && !done) std::this_thread::yield();
        }
        EXPECT_FALSE(done) << "the wait ended on a signal";
        c.end(server, raw);
        waiter.join();
        EXPECT_TRUE(waited);
    }
}

}  // namespace
}  // namespace qv::server::test
