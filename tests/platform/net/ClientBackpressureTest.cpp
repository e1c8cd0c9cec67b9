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
#include <cstdio>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/Waits.h"

namespace {

using namespace qv::net;
using qv::net::test::ReadWaits;
using qv::net::test::Recorder;
using qv::test::kWaitBound;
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

// The server: accepts, takes the HELLO, accepts the connect, then writes PINGs as fast as the
// client takes them, from a thread of its own, and never reads again.
class PingFlood {
  public:
    explicit PingFlood(std::size_t cap)
        : acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)), cap_(cap) {}
    ~PingFlood() { Stop(); }
    HostAddress Address() const { return {"127.0.0.1", acceptor_.local_endpoint().port()}; }
    // Throws when the client's connection or HELLO does not come within the bound: waiting on
    // them without one would hold the program to its limit.
    void Start() {
        if (!ReadableWithin(acceptor_.native_handle()))
            throw std::runtime_error("the client did not connect within the bound");
        peer_.emplace(acceptor_.accept());
        // Small socket buffers: the client's answers back up after a few thousand.
        peer_->set_option(asio::socket_base::receive_buffer_size(64 * 1024));
        peer_->set_option(asio::socket_base::send_buffer_size(64 * 1024));
        const Bytes hello = ReadExact(4);
        ReadExact(hello[0] | hello[1] << 8 | hello[2] << 16);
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
                if (poll(&p, 1, 100) <= 0) continue;  // the client takes nothing now
                const ssize_t n =
                    send(fd, chunk.data() + done, chunk.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
                if (n <= 0) break;  // the client went
                done = (done + static_cast<std::size_t>(n)) % chunk.size();
                sent_ += static_cast<std::size_t>(n);
            }
        });
    }
    std::size_t Sent() const { return sent_; }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Stops and goes away.
    void Shut() {
        Stop();
        std::error_code ignored;
        if (peer_) peer_->close(ignored);
    }

  private:
    static bool ReadableWithin(int fd) {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kWaitBound).count())) > 0;
    }
    Bytes ReadExact(std::size_t size) {
        Bytes out(size);
        for (std::size_t got = 0; got < size;) {
            if (!ReadableWithin(peer_->native_handle()))
                throw std::runtime_error("no HELLO within the bound");
            std::error_code ec;
            got += peer_->read_some(asio::buffer(out.data() + got, size - got), ec);
            if (ec) throw std::runtime_error("the client hung up in its HELLO");
        }
        return out;
    }

    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::optional<tcp::socket> peer_;
    const std::size_t cap_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> sent_{0};
    std::thread thread_;
};

ClientSettings Settings(std::chrono::milliseconds silence,
                        const std::shared_ptr<ReadWaits>& waits) {
    ClientSettings s;
    s.readWaitChanged = ReadWaits::Observer(waits);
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
    auto waits = std::make_shared<ReadWaits>();
    Client client(events.Handler(), Settings(800ms, waits));
    Handle connect = 0;
    ASSERT_EQ(client.Connect(server.Address(), "QVClient", {}, connect), kPending);
    server.Start();
    ASSERT_TRUE(events.WaitForEvent(kMsgConnectComplete).has_value());
    EXPECT_TRUE(waits->WaitPaused()) << "the client read on: " << server.Sent() << " bytes";
    EXPECT_LT(server.Sent(), kCap);
    // It takes none of our answers: silent, however much it sent.
    const auto end = events.WaitForEvent(kMsgTerminateSession);
    ASSERT_TRUE(end.has_value()) << "never dropped";
    EXPECT_EQ(end->result, kErrConnectionLost);
    server.Stop();
    EXPECT_EQ(client.Close(), kOk);
}

TEST(ClientBackpressureTest, CloseDropsWhatIsUnsent) {
    PingFlood server(kCap);
    Recorder events;
    auto waits = std::make_shared<ReadWaits>();
    // The silence limit far off: a Close that waits for the server fails the bound below.
    Client client(events.Handler(), Settings(120s, waits));
    Handle connect = 0;
    ASSERT_EQ(client.Connect(server.Address(), "QVClient", {}, connect), kPending);
    server.Start();
    ASSERT_TRUE(events.WaitForEvent(kMsgConnectComplete).has_value());
    ASSERT_TRUE(waits->WaitPaused()) << "the client read on: " << server.Sent() << " bytes";
    Handle send = 0;
    ASSERT_EQ(client.Send(Bytes(5736, 7), 0x0C, 9, send), kPending);
    const auto start = std::chrono::steady_clock::now();
    auto closed = std::async(std::launch::async, [&client] { return client.Close(); });
    const bool ended = closed.wait_for(kWaitBound) == std::future_status::ready;
    const auto took = std::chrono::steady_clock::now() - start;
    std::printf("[ close    ] %lld ms with the server never reading\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    if (!ended) server.Shut();  // what it waits on goes; the failure costs no more
    ASSERT_TRUE(ended) << "Close waited for the server";
    EXPECT_EQ(closed.get(), kOk);
    const auto done = events.WaitForEvent(kMsgSendComplete, 0ms);
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->handle, send);
    EXPECT_EQ(done->result, kErrUserCancel);
}

}  // namespace
