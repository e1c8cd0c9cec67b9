// Any bytes as one game connection to a running server: its frame reading, the connect data,
// every message in every phase, the upload's check. The server runs on loopback with a memory
// store holding one account, so an input may get past HELLO.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "server/PasswordPool.h"
#include "server/RawConnection.h"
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
    // The tests' raw client: its waits go on through libFuzzer's SIGALRM (-timeout), which
    // would otherwise end a wait at once and be taken for a hang.
    qv::server::test::Raw raw(ServerPort());
    if (!raw.Connected()) std::abort();
    raw.Send(data, size);
    raw.EndSending();
    // Until the server closes: it must, within its timeouts, whatever came.
    if (!raw.ClosedWithin(std::chrono::seconds(10))) {
        std::fprintf(stderr, "the server neither closed nor sent a byte for 10 s\n");
        std::abort();
    }
    return 0;
}
