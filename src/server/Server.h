// The high-score server: the search answers (UDP), the address page (HTTP, optional) and the
// game's connections (TCP), on one I/O thread; passwords hashed on the pool's threads, and
// every call of the store (each waits on the disk) on the store's own thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "server/ServerSettings.h"
#include "server/Store.h"

namespace qv::server {

struct BoundPorts {
    std::uint16_t tcp = 0;
    std::uint16_t udp = 0;
    std::optional<std::uint16_t> http;
};

// {"ready": true, "tcp_port": ..., "udp_port": ..., "http_port": ... or null}
std::string ReadyLine(const BoundPorts& ports);

class Server {
  public:
    Server(ServerSettings settings, std::unique_ptr<Store> store);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Reads the store and binds every listener; false with the reason.
    bool Start(std::string* error);
    BoundPorts Ports() const;
    // Ends Run on SIGTERM or SIGINT.
    void StopOnSignals();
    // Serves until Stop.
    void Run();
    // From any thread: every connection closed, Run returns.
    void Stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A name an account may have: 4 to 14 bytes of code page 932 without blanks or control bytes,
// never the empty rows' name.
bool IsValidAccountName(const std::string& name);

}  // namespace qv::server
