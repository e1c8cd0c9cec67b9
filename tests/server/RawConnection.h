// A raw TCP connection that speaks frames byte for byte, for what the game's client never
// sends or never shows (a BYE from a dropped connection, a frame past the cap).
#pragma once

#include <arpa/inet.h>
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

// A raw TCP connection from a chosen loopback address.
class Raw {
  public:
    Raw(std::uint16_t port, const char* from = "127.0.0.1", int receiveBuffer = 0) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) {
            setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, from, &a.sin_addr);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~Raw() {
        if (fd_ >= 0) close(fd_);
    }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    bool Connected() const { return connected_; }
    bool Send(const std::vector<std::uint8_t>& b) {
        std::size_t done = 0;
        while (done < b.size()) {
            const ssize_t n = send(fd_, b.data() + done, b.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    bool SendFrame(const net::Frame& f) { return Send(*net::EncodeFrame(f)); }
    // The next frame within the bound; nullopt when the server closed or the bound passed.
    std::optional<net::Frame> Next(std::chrono::milliseconds bound = std::chrono::seconds(30)) {
        const auto end = Clock::now() + bound;
        while (frames_.empty()) {
            const int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
            pollfd p{fd_, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) != 1) return std::nullopt;
            std::uint8_t b[65536];
            const ssize_t n = recv(fd_, b, sizeof b, 0);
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
            const int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
            pollfd p{fd_, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) != 1) return false;
            std::uint8_t b[65536];
            const ssize_t n = recv(fd_, b, sizeof b, 0);
            if (n <= 0) return true;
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
