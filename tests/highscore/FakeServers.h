// The outside peers of the uploader, as tests play them on loopback: the web host of the
// address page and the high-score server (its enumeration responder and its connections).
// Every byte they send or expect is written out here from the wire's tables, by hand.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/Waits.h"

namespace qv::test {

using Bytes = std::vector<std::uint8_t>;
using Ms = std::chrono::milliseconds;

inline const Bytes kWireGuid = {0xC0, 0x84, 0x0B, 0x4A, 0xB6, 0x4D, 0x31, 0x48,
                                0x94, 0x76, 0x49, 0x28, 0x65, 0x47, 0xE5, 0xA9};

inline void Put16(Bytes& b, std::uint32_t v) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(v & 0xFF),
                                   static_cast<std::uint8_t>(v >> 8 & 0xFF)};
    b.insert(b.end(), bytes, bytes + 2);
}
inline void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline std::uint32_t Get32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
inline Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
// A message of u32 fields.
inline Bytes Msg(std::initializer_list<std::uint32_t> fields) {
    Bytes b;
    for (std::uint32_t f : fields) Put32(b, f);
    return b;
}
// A 16-byte text field; the text may fill it without a terminator.
inline Bytes Field16(const std::string& s) {
    Bytes b(16, 0);
    std::memcpy(b.data(), s.data(), std::min<std::size_t>(s.size(), 16));
    return b;
}
inline Bytes Frame(std::uint8_t kind, const Bytes& body) {
    Bytes out;
    Put32(out, static_cast<std::uint32_t>(body.size() + 1));
    out.push_back(kind);
    return Cat(out, body);
}

// A socket that closes itself.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            Reset();
            fd_ = o.fd_;
            o.fd_ = -1;
        }
        return *this;
    }
    int Get() const { return fd_; }
    void Reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

inline std::uint16_t PortOf(int fd) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
}

inline sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

inline Fd Listener() {
    Fd fd(socket(AF_INET, SOCK_STREAM, 0));
    const sockaddr_in a = Loopback(0);
    bind(fd.Get(), reinterpret_cast<const sockaddr*>(&a), sizeof a);
    listen(fd.Get(), 8);
    return fd;
}

inline bool WaitReadable(int fd, Ms timeout) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

inline Fd AcceptWithin(int listener, Ms timeout) {
    if (!WaitReadable(listener, timeout)) return Fd();
    return Fd(accept(listener, nullptr, nullptr));
}

inline void WriteAll(int fd, const Bytes& b) {
    std::size_t done = 0;
    while (done < b.size()) {
        const ssize_t n = send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// Exactly n bytes, or fewer when the peer closed or the time ran out.
// Whether the peer ends its stream within the time, sending nothing before.
inline bool PeerClosed(int fd, Ms timeout) {
    std::uint8_t byte = 0;
    return WaitReadable(fd, timeout) && recv(fd, &byte, 1, MSG_PEEK) == 0;
}

inline Bytes ReadExact(int fd, std::size_t n, Ms timeout) {
    Bytes out;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (out.size() < n) {
        const auto left = std::chrono::duration_cast<Ms>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !WaitReadable(fd, left)) break;
        std::uint8_t buf[65536];
        const ssize_t got = recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
        if (got <= 0) break;
        out.insert(out.end(), buf, buf + got);
    }
    return out;
}

// The web host: for each connection reads the request, then writes its parts (each after the
// client has closed or has waited 10 s for more) and closes, or holds the connection silent
// until it is destroyed.
class FakeWebServer {
  public:
    struct Reply {
        std::vector<std::string> parts;
        bool hold = false;
    };
    explicit FakeWebServer(Reply reply) : listener_(Listener()) {
        thread_ = std::thread([this, reply] {
            while (!stop_) {
                Fd peer = AcceptWithin(listener_.Get(), Ms(20));
                if (peer.Get() >= 0) Serve(peer, reply);
            }
        });
    }
    ~FakeWebServer() {
        stop_ = true;
        thread_.join();
    }
    std::uint16_t Port() const { return PortOf(listener_.Get()); }
    std::string Request() {
        std::lock_guard lock(mutex_);
        return request_;
    }
    // Whether a whole request has come within the time.
    bool WaitRequest(Ms timeout = kWaitBound) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return requests_ > 0; });
    }

  private:
    void Serve(const Fd& peer, const Reply& reply) {
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos) {
            const Bytes got = ReadExact(peer.Get(), 1, kWaitBound);
            if (got.empty()) break;
            request += static_cast<char>(got[0]);
        }
        {
            std::lock_guard lock(mutex_);
            request_ = request;
            if (request.find("\r\n\r\n") != std::string::npos) ++requests_;
            changed_.notify_all();
        }
        for (std::size_t i = 0; i < reply.parts.size(); ++i) {
            // The next part only once the client's receive has had the one before: a client
            // that receives once has closed by then and gets no more.
            if (i > 0 && PeerClosed(peer.Get(), kWaitBound)) break;
            WriteAll(peer.Get(), Text(reply.parts[i]));
        }
        while (reply.hold && !stop_) std::this_thread::sleep_for(Ms(5));
    }

    Fd listener_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string request_;
    int requests_ = 0;
    std::thread thread_;
};

// One TCP connection of the high-score server, driven step by step by the test.
class ServerConnection {
  public:
    explicit ServerConnection(Fd fd) : fd_(std::move(fd)) {}
    bool Open() const { return fd_.Get() >= 0; }
    // A whole frame, its length included; empty when none came in time.
    Bytes ReadFrame(Ms timeout = kWaitBound) {
        Bytes head = ReadExact(fd_.Get(), 4, timeout);
        if (head.size() < 4) return {};
        const std::uint32_t length = Get32(head, 0);
        if (length == 0 || length > (1u << 20)) return {};
        return Cat(head, ReadExact(fd_.Get(), length, timeout));
    }
    // The next DATA message from the client, acknowledged when it asks; pings are answered.
    Bytes ReadData(std::uint8_t* flags = nullptr) {
        for (;;) {
            const Bytes f = ReadFrame();
            if (f.size() < 5) return {};
            if (f[4] == 8) {  // PING: PONG with its token
                Write(Frame(9, Bytes(f.begin() + 5, f.end())));
                continue;
            }
            if (f[4] != 4 || f.size() < 10) continue;
            if (flags != nullptr) *flags = f[9];
            if (f[9] & 1) Write(Frame(5, Bytes(f.begin() + 5, f.begin() + 9)));
            return Bytes(f.begin() + 10, f.end());
        }
    }
    void Write(const Bytes& bytes) { WriteAll(fd_.Get(), bytes); }
    // Writes as much of bytes as the client takes, each part within the time; how much it took
    // (less once it stopped taking bytes, or went away: then gone is set).
    std::size_t WriteWithin(const Bytes& bytes, Ms timeout, bool* gone = nullptr) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            pollfd p{fd_.Get(), POLLOUT, 0};
            if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) break;
            const ssize_t n = send(fd_.Get(), bytes.data() + done, bytes.size() - done,
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n <= 0) {
                if (gone != nullptr) *gone = true;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        return done;
    }
    void Accept() { Write(Frame(2, Bytes{0, 0})); }  // no reply data
    void Reject(const Bytes& reply) {
        Bytes body;
        Put16(body, static_cast<std::uint32_t>(reply.size()));
        Write(Frame(3, Cat(body, reply)));
        Close();
    }
    void Data(const Bytes& message, bool ask = false) {
        Bytes body;
        Put32(body, ++sequence_);
        body.push_back(ask ? 1 : 0);
        Write(Frame(4, Cat(body, message)));
    }
    void Destroy(std::uint32_t id) { Write(Frame(6, Msg({id}))); }
    // Whether the client closed the connection within the time (what it still sent is read
    // past): nothing written to it after that reaches the client.
    bool HungUp(Ms timeout = kWaitBound) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<Ms>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !WaitReadable(fd_.Get(), left)) return false;
            std::uint8_t buf[4096];
            if (recv(fd_.Get(), buf, sizeof buf, 0) <= 0) return true;
        }
    }
    void Close() { fd_.Reset(); }

  private:
    Fd fd_;
    std::uint32_t sequence_ = 0;
};

// The high-score server: an enumeration responder on a UDP port of its own and two TCP
// listeners (the second for a second responder's answer).
class FakeHighScoreServer {
  public:
    enum class Answers { kOne, kTwo, kWrongGuid, kNone, kThousand };

    explicit FakeHighScoreServer(Answers answers)
        : udp_(socket(AF_INET, SOCK_DGRAM, 0)), first_(Listener()), second_(Listener()) {
        const sockaddr_in a = Loopback(0);
        bind(udp_.Get(), reinterpret_cast<const sockaddr*>(&a), sizeof a);
        thread_ = std::thread([this, answers] { Respond(answers); });
    }
    ~FakeHighScoreServer() {
        stop_ = true;
        thread_.join();
    }
    std::uint16_t EnumPort() const { return PortOf(udp_.Get()); }
    ServerConnection Accept(Ms timeout = kWaitBound) {
        return ServerConnection(AcceptWithin(first_.Get(), timeout));
    }
    bool SecondWasCalled() { return WaitReadable(second_.Get(), Ms(0)); }
    int Queries() const { return queries_; }
    // The queries once every one sent so far has been read: the responder has found its
    // socket empty since the call.
    int QueriesOnceRead() const {
        const int idle = idle_;
        const auto end = std::chrono::steady_clock::now() + kWaitBound;
        while (idle_ - idle < 2 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(Ms(1));
        return queries_;
    }

  private:
    void Respond(Answers answers) {
        while (!stop_) {
            if (!WaitReadable(udp_.Get(), Ms(5))) {
                ++idle_;
                continue;
            }
            std::uint8_t q[64];
            sockaddr_in from{};
            socklen_t n = sizeof from;
            const ssize_t got =
                recvfrom(udp_.Get(), q, sizeof q, 0, reinterpret_cast<sockaddr*>(&from), &n);
            if (got != 28) continue;
            ++queries_;
            const Bytes query(q, q + 28);
            auto answer = [&](const Bytes& guid, std::uint16_t port) {
                Bytes a = Text("QVER");
                Put16(a, 1);
                Put16(a, 0);
                a = Cat(a, guid);
                Put32(a, Get32(query, 24));
                Put16(a, port);
                Put16(a, 0);
                sendto(udp_.Get(), a.data(), a.size(), 0, reinterpret_cast<sockaddr*>(&from),
                       sizeof from);
            };
            switch (answers) {
                case Answers::kOne:
                    answer(kWireGuid, PortOf(first_.Get()));
                    break;
                case Answers::kTwo:
                    answer(kWireGuid, PortOf(first_.Get()));
                    answer(kWireGuid, PortOf(second_.Get()));
                    break;
                case Answers::kWrongGuid:
                    answer(Bytes(16, 0x11), PortOf(first_.Get()));
                    break;
                case Answers::kThousand:
                    for (int i = 0; i < 1000; ++i) answer(kWireGuid, PortOf(first_.Get()));
                    break;
                case Answers::kNone:
                    break;
            }
        }
    }

    Fd udp_;
    Fd first_;
    Fd second_;
    std::atomic<bool> stop_{false};
    std::atomic<int> queries_{0};
    std::atomic<int> idle_{0};
    std::thread thread_;
};

}  // namespace qv::test
