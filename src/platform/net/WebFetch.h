// One plain request to a web host and the one receive that follows: the transport of the
// server address lookup. Blocking, bounded by its deadlines.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include <netdb.h>

#include "platform/net/Wire.h"

namespace qv::net {

inline constexpr std::size_t kWebReceiveMax = 4096;

// Resolves a host to IPv4 addresses (dotted) in the resolver's order; 0 or an EAI_* code.
using Resolver = std::function<int(const std::string& host, std::vector<std::string>& out)>;

// Set in code only; tests point it at their own server and shorten it.
struct WebFetchSettings {
    std::uint16_t port = 80;
    std::chrono::milliseconds connectTimeout{5000};  // each address
    std::chrono::milliseconds totalTimeout{10000};   // resolve, connects, send and receive
    Resolver resolve;                                // null: the system's resolver
};

// kStopped: the caller asked it to stop (nothing to report).
enum class WebFetchStep { kDone, kSocket, kResolve, kConnect, kSend, kReceive, kStopped };

struct WebFetchResult {
    WebFetchStep failed = WebFetchStep::kDone;
    // The failed step's code: an EAI_* code for the resolve, else an errno (110 for a
    // deadline).
    int code = 0;
    Bytes received;  // what the one receive gave (empty when the host closed at once)
};

// Resolves host, connects to the port of each address in order until one takes it, sends
// request in one piece and receives once, at most kWebReceiveMax bytes. A stop asked on stop
// ends it at once, whatever step it waits in (kStopped).
WebFetchResult FetchOnce(const std::string& host, const std::string& request,
                         const WebFetchSettings& settings, std::stop_token stop = {});

// The system's resolver (IPv4 only).
int ResolveIpv4(const std::string& host, std::vector<std::string>& out);

// Runs resolve on a thread of its own and waits for it until deadline or a stop: EAI_AGAIN when
// it did not answer in time, kResolveStopped on a stop (the thread then finishes alone),
// EAI_SYSTEM when it could not start.
inline constexpr int kResolveStopped = EAI_CANCELED;
int ResolveWithin(const Resolver& resolve, const std::string& host,
                  std::chrono::steady_clock::time_point deadline, std::vector<std::string>& out,
                  std::stop_token stop = {});

// Whether text is a dotted IPv4 address, which needs no resolver.
bool IsDottedIpv4(const std::string& text);

}  // namespace qv::net
