// Any bytes as one game connection to a running server: its frame reading, the connect data,
// every message in every phase, the upload's check. The server runs on loopback with a memory
// store holding one account, so an input may get past HELLO.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>

#include "server/PasswordPool.h"
#include "server/Server.h"

namespace {

constexpr char kName[] = "Fuzzer";
constexpr char kPass[] = "FuzzPassword123";

std::uint16_t ServerPort() {
    static const std::uint16_t port = [] {
        qv::server::ServerSettings s;
        s.listen = "127.0.0.1";
        s.tcpPort = 0;
        s.udpPort = 0;
        s.http = false;
        s.hashOpsLimit = 1;
        s.hashMemKiB = 8;
        s.helloTimeout = qv::server::Ms(200);
        s.idleTimeout = qv::server::Ms(200);
        s.refusedLinger = qv::server::Ms(50);
        s.maxPerAddress = 1000;
        s.registrationsPerHour = 1000000;
        std::unique_ptr<qv::server::Store> store = qv::server::MakeMemoryStore();
        const qv::server::PasswordPool pool(1, 1, 8);
        bool failed = false;
        store->CreateAccount(kName, pool.HashNow(kPass), 0, &failed);
        // Never destroyed: its thread serves until the process ends.
        static auto* server = new qv::server::Server(s, std::move(store));
        std::string error;
        if (!server->Start(&error)) std::abort();
        std::thread([] { server->Run(); }).detach();
        return server->Ports().tcp;
    }();
    return port;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint16_t port = ServerPort();
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = send(fd, data + done, size - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    // Until the server closes: it must, within its timeouts, whatever came.
    std::uint8_t sink[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10000) != 1) std::abort();  // the server hung on this input
        if (recv(fd, sink, sizeof sink, 0) <= 0) break;
    }
    close(fd);
    return 0;
}
