// The client against a server that sends without end and never reads what the client answers:
// the client's writes stay bounded, it stops reading, the server is dropped as silent once it
// takes none of our bytes for the silence limit, and Close does not wait for what is unsent.
#include "platform/net/Client.h"
#include "platform/net/ClientRecorder.h"

#include <gtest/gtest.h>
#include <asio.hpp>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace qv::net;
using qv::net::test::Recorder;
using namespace std::chrono_literals;
using asio::ip::tcp;

// Frames written out by hand from the wire's layout.
Bytes Frame(std::uint8_t kind, std::initializer_list<std::uint8_t> body) {
    Bytes out(5 + body.size());
    out[0] = static_cast<std::uint8_t>(body.size() + 1);
    out[4] = kind;
    std::copy(body.begin(), body.end(), out.begin() + 5);
    return out;
}

// The server: accepts, takes the HELLO, accepts the connect, then writes PINGs without end
// from a thread of its own and never reads again.
class PingFlood {
  public:
    explicit PingFlood(std::size_t cap)
        : acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)), cap_(cap) {}
    ~PingFlood() { Stop(); }
    HostAddress Address() const { return {"127.0.0.1", acceptor_.local_endpoint().port()}; }
    void Start() {
        peer_.emplace(acceptor_.accept());
        // Small socket buffers: the client's answers back up after a few thousand.
        peer_->set_option(asio::socket_base::receive_buffer_size(64 * 1024));
        peer_->set_option(asio::socket_base::send_buffer_size(64 * 1024));
        Bytes hello(4);
        asio::read(*peer_, asio::buffer(hello));
        Bytes body(hello[0] | hello[1] << 8 | hello[2] << 16);
        asio::read(*peer_, asio::buffer(body));
        asio::write(*peer_, asio::buffer(Frame(2, {0, 0})));
        Bytes chunk;
        while (chunk.size() < 64 * 1024) {
            const Bytes ping = Frame(8, {1, 2, 3, 4});
            chunk.insert(chunk.end(), ping.begin(), ping.end());
        }
        thread_ = std::thread([this, chunk] {
            const int fd = peer_->native_handle();
            std::size_t done = 0;
            while (!stop_ && sent_ < cap_) {
                pollfd p{fd, POLLOUT, 0};
                if (poll(&p, 1, 300) <= 0) {
                    std::lock_guard lock(mutex_);
                    stalled_ = true;
                    changed_.notify_all();
                    continue;
                }
                const ssize_t n =
                    send(fd, chunk.data() + done, chunk.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
                if (n <= 0) break;  // the client went
                done = (done + static_cast<std::size_t>(n)) % chunk.size();
                sent_ += static_cast<std::size_t>(n);
            }
            std::lock_guard lock(mutex_);
            ended_ = true;
            changed_.notify_all();
        });
    }
    // Whether the client stopped taking bytes (none for 300 ms) before the cap.
    bool WaitStalled() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 60s, [this] { return stalled_ || ended_; });
        return stalled_;
    }
    std::size_t Sent() const { return sent_; }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

  private:
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::optional<tcp::socket> peer_;
    const std::size_t cap_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> sent_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stalled_ = false;
    bool ended_ = false;
    std::thread thread_;
};

ClientSettings Settings(std::chrono::milliseconds silence) {
    ClientSettings s;
    s.enumPort = 1;
    s.subnetTarget = "127.0.0.1";
    s.connectTimeout = 2s;
    s.answerTimeout = 2s;
    s.idleTimeout = silence;
    s.frameTimeout = silence;
    s.tick = 20ms;
    return s;
}

constexpr std::size_t kCap = 32u << 20;

TEST(ClientBackpressureTest, AServerThatNeverReadsIsHeldBackThenDroppedAsSilent) {
    PingFlood server(kCap);
    Recorder events;
    Client client(events.Handler(), Settings(800ms));
    Handle connect = 0;
    ASSERT_EQ(client.Connect(server.Address(), "QVClient", {}, connect), kPending);
    server.Start();
    ASSERT_TRUE(events.WaitForEvent(kMsgConnectComplete, 3s).has_value());
    EXPECT_TRUE(server.WaitStalled()) << "the client read on: " << server.Sent() << " bytes";
    EXPECT_LT(server.Sent(), kCap);
    // It takes none of our answers: silent, however much it sent.
    const auto end = events.WaitForEvent(kMsgTerminateSession, 60s);
    ASSERT_TRUE(end.has_value()) << "never dropped";
    EXPECT_EQ(end->result, kErrConnectionLost);
    server.Stop();
    EXPECT_EQ(client.Close(), kOk);
}

TEST(ClientBackpressureTest, CloseDropsWhatIsUnsent) {
    PingFlood server(kCap);
    Recorder events;
    Client client(events.Handler(), Settings(30s));
    Handle connect = 0;
    ASSERT_EQ(client.Connect(server.Address(), "QVClient", {}, connect), kPending);
    server.Start();
    ASSERT_TRUE(events.WaitForEvent(kMsgConnectComplete, 3s).has_value());
    ASSERT_TRUE(server.WaitStalled());
    Handle send = 0;
    ASSERT_EQ(client.Send(Bytes(5736, 7), 0x0C, 9, send), kPending);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Close(), kOk);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "Close waited for the server";
    const auto done = events.WaitForEvent(kMsgSendComplete, 0ms);
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->handle, send);
    EXPECT_EQ(done->result, kErrUserCancel);
}

}  // namespace
