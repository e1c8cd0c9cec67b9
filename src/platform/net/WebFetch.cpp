// One bounded plain request to a web host and its one answer.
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

int ErrnoOf(const std::error_code& ec) {
    return ec.value() != 0 ? ec.value() : EIO;
}

// Runs the context until done is set, the deadline passes or a stop is asked; false on the
// deadline or the stop.
bool RunUntil(asio::io_context& io, const bool& done, Clock::time_point deadline,
              const std::stop_token& stop = {}) {
    io.restart();
    const std::stop_callback wake(stop, [&io] { io.stop(); });
    while (!done) {
        const auto now = Clock::now();
        if (now >= deadline || stop.stop_requested()) return false;
        io.run_one_for(deadline - now);
    }
    return true;
}

// What a resolver thread hands back; shared, so a thread left behind on a deadline writes
// into state that still lives.
struct ResolveState {
    std::mutex mutex;
    std::condition_variable_any done;
    bool finished = false;
    int code = 0;
    std::vector<std::string> addresses;
};

}  // namespace

// getaddrinfo cannot be interrupted, so on a deadline the thread is left to finish alone.
int ResolveWithin(const Resolver& resolve, const std::string& host, Clock::time_point deadline,
                  std::vector<std::string>& out, std::stop_token stop) {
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
    if (!state->done.wait_until(lock, stop, deadline, [&] { return state->finished; })) {
        return stop.stop_requested() ? kResolveStopped : EAI_AGAIN;
    }
    out = state->addresses;
    return state->code;
}

bool IsDottedIpv4(const std::string& text) {
    std::error_code ec;
    asio::ip::make_address_v4(text, ec);
    return !ec;
}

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

namespace {

// One fetch, step by step; each step records its failure in result and says whether to go on.
// Every step keeps to the one deadline.
class Fetch {
  public:
    Fetch(const WebFetchSettings& settings, std::stop_token stop)
        : settings_(settings),
          deadline_(Clock::now() + settings.totalTimeout),
          stop_(std::move(stop)) {}

    bool Resolve(const std::string& host) {
        const int code =
            ResolveWithin(settings_.resolve ? settings_.resolve : Resolver(ResolveIpv4), host,
                          deadline_, addresses_, stop_);
        if (code == kResolveStopped) return Stopped();
        return code == 0 || Fail(WebFetchStep::kResolve, code);
    }

    // The addresses in order until one takes the connection.
    bool Connect() {
        int lastError = ENOTCONN;  // no address at all
        for (const std::string& text : addresses_) {
            std::error_code parsed;
            const auto address = asio::ip::make_address_v4(text, parsed);
            if (parsed) continue;
            if (Clock::now() >= deadline_) {
                lastError = ETIMEDOUT;
                break;
            }
            const int error = ConnectTo(address);
            if (error == 0) return true;
            if (error < 0) return false;  // no socket or stopped: already failed
            lastError = error;
        }
        return Fail(WebFetchStep::kConnect, lastError);
    }

    bool Send(const std::string& request) {
        bool sent = false;
        std::error_code error;
        asio::async_write(*socket_, asio::buffer(request), [&](std::error_code ec, std::size_t) {
            error = ec;
            sent = true;
        });
        if (!RunUntil(io_, sent, deadline_, stop_)) return Abandon(sent, WebFetchStep::kSend);
        return !error || Fail(WebFetchStep::kSend, ErrnoOf(error));
    }

    // Once, at most kWebReceiveMax bytes; the end of the stream is no failure.
    void Receive() {
        result.received.resize(kWebReceiveMax);
        bool got = false;
        std::error_code error;
        std::size_t count = 0;
        socket_->async_read_some(asio::buffer(result.received),
                                 [&](std::error_code ec, std::size_t n) {
                                     error = ec;
                                     count = n;
                                     got = true;
                                 });
        if (!RunUntil(io_, got, deadline_, stop_)) {
            Abandon(got, WebFetchStep::kReceive);
            result.received.clear();
            return;
        }
        result.received.resize(count);
        if (error && error != asio::error::eof) {
            Fail(WebFetchStep::kReceive, ErrnoOf(error));
            result.received.clear();
        }
    }

    WebFetchResult result;

  private:
    // 0 when connected, an errno to try the next address, -1 when no socket could be made or a
    // stop was asked.
    int ConnectTo(const asio::ip::address_v4& address) {
        socket_.emplace(io_);
        std::error_code opened;
        socket_->open(tcp::v4(), opened);
        if (opened) {
            Fail(WebFetchStep::kSocket, ErrnoOf(opened));
            return -1;
        }
        bool done = false;
        std::error_code outcome;
        socket_->async_connect(tcp::endpoint(address, settings_.port), [&](std::error_code ec) {
            outcome = ec;
            done = true;
        });
        const auto cut = std::min(deadline_, Clock::now() + settings_.connectTimeout);
        if (!RunUntil(io_, done, cut, stop_)) {
            EndPendingWork(done);
            socket_.reset();
            if (stop_.stop_requested()) {
                Stopped();
                return -1;
            }
            return ETIMEDOUT;
        }
        if (!outcome) return 0;
        socket_.reset();
        return ErrnoOf(outcome);
    }

    // Ends the socket's pending work, so nothing outlives the context.
    void EndPendingWork(bool& done) {
        std::error_code ignored;
        socket_->close(ignored);
        RunUntil(io_, done, Clock::now() + std::chrono::seconds(1));
    }

    bool Abandon(bool& done, WebFetchStep step) {
        EndPendingWork(done);
        return stop_.stop_requested() ? Stopped() : Fail(step, ETIMEDOUT);
    }

    bool Stopped() { return Fail(WebFetchStep::kStopped, 0); }

    bool Fail(WebFetchStep step, int code) {
        result.failed = step;
        result.code = code;
        return false;
    }

    const WebFetchSettings& settings_;
    const Clock::time_point deadline_;
    const std::stop_token stop_;
    std::vector<std::string> addresses_;
    asio::io_context io_;
    std::optional<tcp::socket> socket_;
};

}  // namespace

WebFetchResult FetchOnce(const std::string& host, const std::string& request,
                         const WebFetchSettings& settings, std::stop_token stop) {
    Fetch fetch(settings, std::move(stop));
    if (fetch.Resolve(host) && fetch.Connect() && fetch.Send(request)) fetch.Receive();
    return std::move(fetch.result);
}

}  // namespace qv::net
