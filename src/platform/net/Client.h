// The high-score client's connection to its server, shaped like the peer-to-peer library the
// game was written against: asynchronous operations with handles, and events handed to one
// handler on one dispatch thread, one at a time, in arrival order. One I/O thread does the rest.
#pragma once

#include "platform/net/WebFetch.h"
#include "platform/net/Wire.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv::net {

using Result = std::uint32_t;
inline constexpr Result kOk = 0;
inline constexpr Result kPending = 0x0015800E;
inline constexpr Result kFail = 0x80004005;
inline constexpr Result kErrInvalidParam = 0x80070057;
inline constexpr Result kErrAddressing = 0x80158040;
inline constexpr Result kErrUserCancel = 0x80158650;
inline constexpr Result kErrAlreadyConnected = 0x80158000 + 0x50;
inline constexpr Result kErrNoConnection = 0x80158000 + 0x370;
inline constexpr Result kErrConnectionLost = 0x80158000 + 0x1D0;
inline constexpr Result kErrTimedOut = 0x80158000 + 0x5A0;
inline constexpr Result kErrHostRejected = 0x80158000 + 0x330;
inline constexpr Result kErrClosed = 0x80158000 + 0x530;

inline constexpr std::uint32_t kMsgConnectComplete = 0xFFFF0005;
inline constexpr std::uint32_t kMsgDestroyPlayer = 0xFFFF0009;
inline constexpr std::uint32_t kMsgEnumHostsResponse = 0xFFFF000B;
inline constexpr std::uint32_t kMsgReceive = 0xFFFF0011;
inline constexpr std::uint32_t kMsgSendComplete = 0xFFFF0014;
inline constexpr std::uint32_t kMsgTerminateSession = 0xFFFF0016;

inline constexpr std::uint32_t kSendCompleteOnProcess = 0x04;
inline constexpr std::uint32_t kSendSync = 0x80000000;

using Handle = std::uint32_t;

// Where an answering host takes its connection.
struct HostAddress {
    std::string ip;  // dotted IPv4
    std::uint16_t port = 0;
    bool operator==(const HostAddress&) const = default;
};

struct ClientEvent {
    std::uint32_t id = 0;
    Handle handle = 0;           // connect, send
    Result result = kOk;         // connect, send
    std::uintptr_t context = 0;  // send
    std::uint32_t playerId = 0;  // destroy player
    HostAddress host;            // enumeration response
    Bytes data;                  // connect reply, received message
};

using ClientHandler = std::function<void(const ClientEvent&)>;

// Set in code only; tests shorten them.
struct ClientSettings {
    using Ms = std::chrono::milliseconds;
    std::uint16_t enumPort = kEnumPort;
    std::string subnetTarget = "255.255.255.255";
    Ms enumInterval{1500};
    Ms connectTimeout{10000};
    Ms answerTimeout{15000};
    Ms frameTimeout{30000};
    Ms idleTimeout{30000};
    Ms pingAfter{5000};
    Ms tick{250};
    // Bytes of events waiting for the handler, each counted with a fixed cost on top; once past
    // it (by one frame at most) the connection is not read until the handler catches up.
    std::size_t dispatchBytesMax = 256 * 1024;
    // The same for bytes waiting to be sent: past it the connection is not read until the
    // server takes them. A server that takes none for idleTimeout is silent.
    std::size_t writeBytesMax = 256 * 1024;
    // The address connections are made from; empty: the system's choice (tests take other
    // loopback addresses).
    std::string localAddress;
    // Names for EnumHosts; null: the system's resolver.
    Resolver resolve;
    // Told on the I/O thread each time the connection stops being read for one of the two
    // bounds (true) and is read again (false); null: nobody.
    std::function<void(bool waiting)> readWaitChanged;
};

struct ConnectionInfo {
    std::uint64_t bytesSent = 0;  // DATA message bytes
    std::uint64_t bytesReceived = 0;
};

class Client {
  public:
    explicit Client(ClientHandler handler, ClientSettings settings = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Empty host: the subnet. kErrAddressing when the host is neither dotted IPv4 nor
    // resolvable, else kPending until cancelled.
    Result EnumHosts(const std::string& host, Handle& handle);
    // Cancels one operation (handle) or every one (0).
    Result Cancel(Handle handle);
    // kErrAlreadyConnected without an event for a second call.
    Result Connect(const HostAddress& host, const std::string& playerName, const Bytes& connectData,
                   Handle& handle);
    // The bytes are copied. kPending with an event, or with kSendSync the result itself.
    Result Send(const Bytes& message, std::uint32_t flags, std::uintptr_t context, Handle& handle);
    Result GetConnectionInfo(ConnectionInfo& info) const;
    // Cancels everything, delivers the completions, waits for a running handler and ends both
    // threads; no event after it. Bytes not yet sent are dropped. kFail from the handler's own
    // thread.
    Result Close();

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace qv::net
