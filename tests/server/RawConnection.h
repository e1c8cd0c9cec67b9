// A raw TCP connection that speaks frames byte for byte, for what the game's client never
// sends or never shows (a BYE from a dropped connection, a frame past the cap). The server's
// fuzz target is one of these too.
#pragma once

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "highscore/ServerMessages.h"
#include "platform/net/Wire.h"

namespace qv::server::test {

using Clock = std::chrono::steady_clock;

// Whether fd is ready for events before end: 1, 0 when end passed, -1 on an error. A signal
// that interrupts the wait does not end it (libFuzzer's -timeout sends SIGALRM to the thread
// every few seconds); the wait goes on to the same end.
inline int PollUntil(int fd, short events, Clock::time_point end) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return 0;
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

// A raw TCP connection from a chosen loopback address.
class Raw {
  public:
    Raw(std::uint16_t port, const char* from = "127.0.0.1", int receiveBuffer = 0) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) {
            setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        // The port chosen at connect, as without a bind: one that only a closed connection's
        // TIME_WAIT holds may be taken again on loopback, so that tens of thousands of short
        // connections a minute (the fuzz target's) do not run out of ports.
        const int late = 1;
        setsockopt(fd_, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &late, sizeof late);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, from, &a.sin_addr);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        if (!connected_ && errno == EINTR) {
            // The kernel goes on connecting: its outcome once the socket is writable.
            int error = 0;
            socklen_t size = sizeof error;
            connected_ = PollUntil(fd_, POLLOUT, Clock::now() + std::chrono::seconds(30)) == 1 &&
                         getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
    }
    ~Raw() {
        if (fd_ >= 0) close(fd_);
    }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    bool Connected() const { return connected_; }
    bool Send(const std::vector<std::uint8_t>& b) { return Send(b.data(), b.size()); }
    bool Send(const std::uint8_t* data, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = send(fd_, data + done, size - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // No more bytes from this side (the server reads its end).
    void EndSending() { shutdown(fd_, SHUT_WR); }
    bool SendFrame(const net::Frame& f) { return Send(*net::EncodeFrame(f)); }
    // The next frame within the bound; nullopt when the server closed or the bound passed.
    std::optional<net::Frame> Next(std::chrono::milliseconds bound = std::chrono::seconds(30)) {
        const auto end = Clock::now() + bound;
        while (frames_.empty()) {
            if (PollUntil(fd_, POLLIN, end) != 1) return std::nullopt;
            std::uint8_t b[65536];
            const ssize_t n = Receive(b, sizeof b);
            if (n <= 0) return std::nullopt;
            if (reader_.Push(std::span(b, static_cast<std::size_t>(n)), frames_) ==
                net::FrameReader::Status::Bad)
                return std::nullopt;
        }
        net::Frame f = frames_.front();
        frames_.erase(frames_.begin());
        return f;
    }
    // Whether the server closed within the bound, reading (and dropping) what it sends.
    bool ClosedWithin(std::chrono::milliseconds bound) {
        const auto end = Clock::now() + bound;
        for (;;) {
            if (PollUntil(fd_, POLLIN, end) != 1) return false;
            std::uint8_t b[65536];
            if (Receive(b, sizeof b) <= 0) return true;
        }
    }
    // The same without reading a byte: the connection's state (TCP_INFO) left ESTABLISHED,
    // the peer's FIN or reset seen, looked at every 10 ms until the bound.
    bool HungUpWithin(std::chrono::milliseconds bound) {
        const auto end = Clock::now() + bound;
        for (;;) {
            tcp_info info{};
            socklen_t size = sizeof info;
            if (getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
                info.tcpi_state != TCP_ESTABLISHED)
                return true;
            if (Clock::now() >= end) return false;
            pollfd p{fd_, POLLRDHUP, 0};
            poll(&p, 1, 10);
        }
    }

  private:
    ssize_t Receive(std::uint8_t* b, std::size_t size) {
        for (;;) {
            const ssize_t n = recv(fd_, b, size, 0);
            if (n >= 0 || errno != EINTR) return n;
        }
    }

    int fd_ = -1;
    bool connected_ = false;
    net::FrameReader reader_;
    std::vector<net::Frame> frames_;
};

inline net::Frame Hello(std::uint32_t request, const std::string& user, const std::string& pass) {
    net::Frame f;
    f.kind = net::FrameKind::Hello;
    f.name = "QVClient";
    const auto data = BuildConnectRequest(request, user.c_str(), pass.c_str());
    f.payload.assign(data.begin(), data.end());
    return f;
}

inline net::Frame Data(std::uint32_t seq, MessageBytes message, std::uint8_t flags = 0) {
    net::Frame f;
    f.kind = net::FrameKind::Data;
    f.value = seq;
    f.flags = flags;
    f.payload = std::move(message);
    return f;
}

inline net::Frame Value(net::FrameKind kind, std::uint32_t v) {
    net::Frame f;
    f.kind = kind;
    f.value = v;
    return f;
}

}  // namespace qv::server::test
