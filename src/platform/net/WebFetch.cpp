#include "platform/net/WebFetch.h"

#include <netdb.h>
#include <sys/socket.h>

#include <asio.hpp>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace qv::net {
namespace {

using Clock = std::chrono::steady_clock;
using asio::ip::tcp;

// What a resolver thread hands back; shared, so a thread left behind on a deadline writes
// into state that still lives.
struct ResolveState {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int code = 0;
    std::vector<std::string> addresses;
};

// The resolver runs on its own thread: getaddrinfo cannot be interrupted, so on a deadline the
// thread is left to finish alone.
int ResolveWithin(const Resolver& resolve, const std::string& host, Clock::time_point deadline,
                  std::vector<std::string>& out) {
    auto state = std::make_shared<ResolveState>();
    try {
        std::thread([state, resolve, host] {
            std::vector<std::string> found;
            const int code = resolve(host, found);
            std::lock_guard lock(state->mutex);
            state->code = code;
            state->addresses = std::move(found);
            state->finished = true;
            state->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return EAI_SYSTEM;
    }
    std::unique_lock lock(state->mutex);
    if (!state->done.wait_until(lock, deadline, [&] { return state->finished; })) return EAI_AGAIN;
    out = state->addresses;
    return state->code;
}

int ErrnoOf(const std::error_code& ec) {
    return ec.value() != 0 ? ec.value() : EIO;
}

// Runs the context until done is set or the deadline passes; false on the deadline.
bool RunUntil(asio::io_context& io, const bool& done, Clock::time_point deadline) {
    io.restart();
    while (!done) {
        const auto now = Clock::now();
        if (now >= deadline) return false;
        io.run_one_for(deadline - now);
    }
    return true;
}

}  // namespace

int ResolveIpv4(const std::string& host, std::vector<std::string>& out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int code = getaddrinfo(host.c_str(), nullptr, &hints, &list);
    if (code != 0) return code;
    for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        out.push_back(asio::ip::address_v4(ntohl(in->sin_addr.s_addr)).to_string());
    }
    freeaddrinfo(list);
    return 0;
}

WebFetchResult FetchOnce(const std::string& host, const std::string& request,
                         const WebFetchSettings& settings) {
    WebFetchResult result;
    const auto deadline = Clock::now() + settings.totalTimeout;
    std::vector<std::string> addresses;
    const int resolved = ResolveWithin(settings.resolve ? settings.resolve : Resolver(ResolveIpv4),
                                       host, deadline, addresses);
    if (resolved != 0) {
        result.failed = WebFetchStep::kResolve;
        result.code = resolved;
        return result;
    }

    asio::io_context io;
    std::optional<tcp::socket> socket;
    int lastError = ENOTCONN;  // no address at all
    for (const std::string& text : addresses) {
        std::error_code parsed;
        const auto address = asio::ip::make_address_v4(text, parsed);
        if (parsed) continue;
        if (Clock::now() >= deadline) {
            lastError = ETIMEDOUT;
            break;
        }
        socket.emplace(io);
        std::error_code opened;
        socket->open(tcp::v4(), opened);
        if (opened) {
            result.failed = WebFetchStep::kSocket;
            result.code = ErrnoOf(opened);
            return result;
        }
        bool done = false;
        std::error_code outcome;
        socket->async_connect(tcp::endpoint(address, settings.port), [&](std::error_code ec) {
            outcome = ec;
            done = true;
        });
        const auto cut = std::min(deadline, Clock::now() + settings.connectTimeout);
        if (!RunUntil(io, done, cut)) {
            std::error_code ignored;
            socket->close(ignored);
            RunUntil(io, done, Clock::now() + std::chrono::seconds(1));
            lastError = ETIMEDOUT;
            socket.reset();
            continue;
        }
        if (!outcome) break;
        lastError = ErrnoOf(outcome);
        socket.reset();
    }
    if (!socket) {
        result.failed = WebFetchStep::kConnect;
        result.code = lastError;
        return result;
    }

    // Ends the socket's pending work after a deadline, so nothing outlives the context.
    auto abandon = [&](bool& done, WebFetchStep step) {
        std::error_code ignored;
        socket->close(ignored);
        RunUntil(io, done, Clock::now() + std::chrono::seconds(1));
        result.failed = step;
        result.code = ETIMEDOUT;
    };

    bool sent = false;
    std::error_code sendError;
    asio::async_write(*socket, asio::buffer(request), [&](std::error_code ec, std::size_t) {
        sendError = ec;
        sent = true;
    });
    if (!RunUntil(io, sent, deadline)) {
        abandon(sent, WebFetchStep::kSend);
        return result;
    }
    if (sendError) {
        result.failed = WebFetchStep::kSend;
        result.code = ErrnoOf(sendError);
        return result;
    }

    result.received.resize(kWebReceiveMax);
    bool got = false;
    std::error_code receiveError;
    std::size_t count = 0;
    socket->async_read_some(asio::buffer(result.received), [&](std::error_code ec, std::size_t n) {
        receiveError = ec;
        count = n;
        got = true;
    });
    if (!RunUntil(io, got, deadline)) {
        abandon(got, WebFetchStep::kReceive);
        result.received.clear();
        return result;
    }
    result.received.resize(count);
    if (receiveError && receiveError != asio::error::eof) {
        result.failed = WebFetchStep::kReceive;
        result.code = ErrnoOf(receiveError);
        result.received.clear();
    }
    return result;
}

}  // namespace qv::net
