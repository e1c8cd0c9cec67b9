#include "platform/net/Client.h"
#include "platform/net/ClientRecorder.h"
#include "platform/net/Lobby.h"

#include <gtest/gtest.h>
#include <netdb.h>
#include <poll.h>
#include <asio.hpp>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/Waits.h"

namespace {

using namespace qv::net;
using qv::net::test::OnExit;
using qv::net::test::ReadWaits;
using qv::net::test::Recorder;
using qv::test::kWaitBound;
using namespace std::chrono_literals;
using asio::ip::tcp;
using asio::ip::udp;
using Ms = std::chrono::milliseconds;

// The fake server speaks from the wire's byte layouts, written out here by hand.
const Bytes kGuid = {0xC0, 0x84, 0x0B, 0x4A, 0xB6, 0x4D, 0x31, 0x48,
                     0x94, 0x76, 0x49, 0x28, 0x65, 0x47, 0xE5, 0xA9};

void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back(v >> 8 & 0xFF);
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
std::uint32_t Get32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
Bytes Frame(std::uint8_t kind, const Bytes& body) {
    Bytes out;
    Put32(out, static_cast<std::uint32_t>(body.size() + 1));
    out.push_back(kind);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
Bytes U32Body(std::uint32_t v) {
    Bytes b;
    Put32(b, v);
    return b;
}

// Whether the descriptor has something to read (or its end) within the time.
bool ReadableWithin(int fd, Ms time) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(time.count())) > 0;
}
// What the client never sent ends the test at once, naming it: a peer that blocked on it would
// hold the program to its limit.
[[noreturn]] void NeverCame(const std::string& what) {
    throw std::runtime_error(what + " did not come within " + std::to_string(kWaitBound.count()) +
                             " s");
}
// The next datagram to the socket (a query of the client's search).
Bytes ReceiveQuery(udp::socket& socket, udp::endpoint& from) {
    if (!ReadableWithin(socket.native_handle(), kWaitBound)) NeverCame("a query of the search");
    Bytes query(64);
    query.resize(socket.receive_from(asio::buffer(query), from));
    return query;
}

// Short intervals; the limits stay long, so a loaded machine never trips one: a test that is
// about a limit shortens it (Shortened).
ClientSettings FastSettings(std::uint16_t enumPort = 1) {
    ClientSettings s;
    s.enumPort = enumPort;
    s.subnetTarget = "127.0.0.1";  // nothing leaves the machine
    s.enumInterval = 40ms;
    s.connectTimeout = 10s;
    s.answerTimeout = 10s;
    s.frameTimeout = 10s;
    s.idleTimeout = 30s;
    s.pingAfter = 30s;
    s.tick = 20ms;
    return s;
}
ClientSettings Shortened(ClientSettings s) {
    s.answerTimeout = 300ms;
    s.frameTimeout = 300ms;
    s.idleTimeout = 600ms;
    s.pingAfter = 100ms;
    return s;
}

// One TCP peer on loopback, driven step by step from the test thread.
class FakeServer {
  public:
    FakeServer() : acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {}
    HostAddress Address() const { return {"127.0.0.1", acceptor_.local_endpoint().port()}; }
    void Accept() {
        if (!ReadableWithin(acceptor_.native_handle(), kWaitBound))
            NeverCame("the client's connection");
        peer_ = acceptor_.accept();
    }
    // One whole frame, length prefix included.
    Bytes ReadFrame() {
        Bytes head = ReadExact(4);
        const Bytes body = ReadExact(Get32(head, 0));
        head.insert(head.end(), body.begin(), body.end());
        return head;
    }
    // Whether the client closed the connection within the bound; what it still sends is read
    // past. Once it has, nothing the server writes can reach the client.
    bool HungUp() {
        if (!peer_) return true;
        std::array<std::uint8_t, 4096> past{};
        const auto end = std::chrono::steady_clock::now() + kWaitBound;
        for (auto now = std::chrono::steady_clock::now(); now < end;
             now = std::chrono::steady_clock::now()) {
            if (!ReadableWithin(peer_->native_handle(),
                                std::chrono::duration_cast<Ms>(end - now) + 1ms))
                continue;
            std::error_code ec;
            peer_->read_some(asio::buffer(past), ec);
            if (ec) return true;
        }
        return false;
    }
    void Write(const Bytes& bytes) { asio::write(*peer_, asio::buffer(bytes)); }
    // For a peer that may have gone already.
    void WriteLate(const Bytes& bytes) {
        std::error_code ignored;
        asio::write(*peer_, asio::buffer(bytes), ignored);
    }
    void Shut() { peer_.reset(); }

  private:
    Bytes ReadExact(std::size_t size) {
        Bytes out(size);
        for (std::size_t got = 0; got < size;) {
            if (!ReadableWithin(peer_->native_handle(), kWaitBound)) NeverCame("a frame");
            std::error_code ec;
            got += peer_->read_some(asio::buffer(out.data() + got, size - got), ec);
            if (ec) throw std::runtime_error("the client hung up within a frame");
        }
        return out;
    }

    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::optional<tcp::socket> peer_;
};

Bytes ExpectedHello(const Bytes& data) {
    Bytes body;
    Put16(body, 1);
    body.insert(body.end(), kGuid.begin(), kGuid.end());
    body.push_back(8);
    for (char c : std::string("QVClient")) body.push_back(static_cast<std::uint8_t>(c));
    Put16(body, static_cast<std::uint32_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    return Frame(1, body);
}

// Connects without connect data and takes the HELLO off the wire.
bool Open(FakeServer& server, Client& client, Handle& handle) {
    if (client.Connect(server.Address(), "QVClient", {}, handle) != kPending) return false;
    server.Accept();
    server.ReadFrame();
    return true;
}

TEST(ClientTest, HostNamesGoThroughTheResolver) {
    // The named host answers on 127.0.0.2; the subnet's target, 127.0.0.1, has nobody there.
    asio::io_context io;
    udp::socket responder(io, udp::endpoint(asio::ip::make_address_v4("127.0.0.2"), 0));
    ClientSettings settings = FastSettings(responder.local_endpoint().port());
    std::vector<std::string> asked;
    settings.resolve = [&asked](const std::string& host, std::vector<std::string>& out) {
        asked.push_back(host);
        if (host == "scores.test") out = {"127.0.0.2", "127.0.0.3"};
        if (host == "odd.test") out = {"not an address"};
        return host == "no-such-host.test" ? EAI_NONAME : 0;
    };
    Recorder events;
    Client client(events.Handler(), settings);
    Handle h = 0;
    EXPECT_EQ(client.EnumHosts("no-such-host.test", h), kErrAddressing);
    EXPECT_EQ(client.EnumHosts("empty.test", h), kErrAddressing);  // no address at all
    EXPECT_EQ(client.EnumHosts("odd.test", h), kErrAddressing);
    EXPECT_EQ(client.EnumHosts("", h), kPending);  // the subnet
    EXPECT_EQ(client.EnumHosts("127.0.0.1", h), kPending);
    EXPECT_EQ(client.EnumHosts("scores.test", h), kPending);
    udp::endpoint from;
    EXPECT_EQ(ReceiveQuery(responder, from).size(), 28u) << "first address queried";
    EXPECT_EQ(asked, (std::vector<std::string>{"no-such-host.test", "empty.test", "odd.test",
                                               "scores.test"}));
    EXPECT_EQ(client.Close(), kOk);
    EXPECT_TRUE(events.Now().empty());
}

TEST(ClientTest, EnumerationRepeatsAndTakesOnlyExactAnswers) {
    asio::io_context io;
    udp::socket responder(io, udp::endpoint(asio::ip::address_v4::loopback(), 0));
    Recorder events;
    Client client(events.Handler(), FastSettings(responder.local_endpoint().port()));
    Handle h = 0;
    ASSERT_EQ(client.EnumHosts("127.0.0.1", h), kPending);

    udp::endpoint from;
    const Bytes query = ReceiveQuery(responder, from);
    ASSERT_EQ(query.size(), 28u);
    Bytes head = {'Q', 'V', 'E', 'Q', 1, 0, 0, 0};
    head.insert(head.end(), kGuid.begin(), kGuid.end());
    EXPECT_EQ(Bytes(query.begin(), query.begin() + 24), head);
    const std::uint32_t id = Get32(query, 24);
    EXPECT_NE(id, 0u);

    auto answer = [&](const Bytes& guid, std::uint32_t queryId, std::uint16_t port) {
        Bytes a = {'Q', 'V', 'E', 'R', 1, 0, 0, 0};
        a.insert(a.end(), guid.begin(), guid.end());
        Put32(a, queryId);
        Put16(a, port);
        Put16(a, 0);
        responder.send_to(asio::buffer(a), from);
    };
    answer(Bytes(16, 0x11), id, 1111);  // another application
    answer(kGuid, id + 1, 2222);        // another query
    answer(kGuid, id, 4242);
    auto got = events.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, kMsgEnumHostsResponse);
    EXPECT_EQ(got[0].handle, h);
    EXPECT_EQ(got[0].host, (HostAddress{"127.0.0.1", 4242}));

    // The query comes again on the interval, with the same id, until cancelled. Cancel returns
    // once the search is over: what it sent before is waiting here.
    const Bytes again = ReceiveQuery(responder, from);
    ASSERT_EQ(again.size(), 28u);
    EXPECT_EQ(Get32(again, 24), id);
    EXPECT_EQ(client.Cancel(h), kOk);
    responder.non_blocking(true);
    Bytes sent(64);
    std::error_code ec;
    while (responder.receive_from(asio::buffer(sent), from, 0, ec), !ec) {
    }
    responder.non_blocking(false);
    answer(kGuid, id, 4242);  // to the search that is over
    // A second search on the same port is the clock: its third query comes two intervals
    // later, when the first's would have come again; its answer comes after the first's.
    Handle second = 0;
    ASSERT_EQ(client.EnumHosts("127.0.0.1", second), kPending);
    std::uint32_t secondId = 0;
    for (int queries = 0; queries < 3;) {
        const Bytes q = ReceiveQuery(responder, from);
        ASSERT_EQ(q.size(), 28u);
        const std::uint32_t qid = Get32(q, 24);
        ASSERT_NE(qid, id) << "a query after the cancel";
        if (secondId == 0) secondId = qid;
        EXPECT_EQ(qid, secondId);
        ++queries;
    }
    answer(kGuid, secondId, 4343);
    got = events.WaitUntil([second](const std::vector<ClientEvent>& e) {
        return !e.empty() && e.back().handle == second;
    });
    ASSERT_EQ(got.size(), 2u) << "an answer to the cancelled search came through";
    EXPECT_EQ(got[1].host, (HostAddress{"127.0.0.1", 4343}));
}

TEST(ClientTest, SessionCarriesFramesBothWays) {
    FakeServer server;
    Recorder events;
    Client client(events.Handler(), FastSettings());
    const Bytes request(36, 0x5A);
    Handle connect = 0;
    ASSERT_EQ(client.Connect(server.Address(), "QVClient", request, connect), kPending);
    Handle second = 0;
    EXPECT_EQ(client.Connect(server.Address(), "QVClient", request, second), kErrAlreadyConnected);
    server.Accept();
    EXPECT_EQ(server.ReadFrame(), ExpectedHello(request));
    server.Write(Frame(2, {0, 0}));
    auto got = events.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, kMsgConnectComplete);
    EXPECT_EQ(got[0].handle, connect);
    EXPECT_EQ(got[0].result, kOk);

    // Complete-on-process: the DATA asks for an ACK and completes only when it comes. Its write
    // has ended before the server reads it, so the event of a frame the server sends then comes
    // after any completion the write alone made.
    Handle send = 0;
    ASSERT_EQ(client.Send({7, 0, 0, 0}, 0x0C, 99, send), kPending);
    EXPECT_EQ(server.ReadFrame(), Frame(4, {1, 0, 0, 0, 1, 7, 0, 0, 0}));
    server.Write(Frame(6, U32Body(0x5EED)));
    got = events.WaitFor(2);
    ASSERT_GE(got.size(), 2u);
    ASSERT_EQ(got[1].id, kMsgDestroyPlayer) << "the send completed before its ACK";
    EXPECT_EQ(got.size(), 2u);
    server.Write(Frame(5, U32Body(1)));
    got = events.WaitFor(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].id, kMsgSendComplete);
    EXPECT_EQ(got[2].handle, send);
    EXPECT_EQ(got[2].result, kOk);
    EXPECT_EQ(got[2].context, 99u);

    // A synchronous send returns its result and raises no event.
    Handle unused = 0;
    EXPECT_EQ(client.Send({8, 0, 0, 0}, 0x80000028, 0, unused), kOk);
    EXPECT_EQ(server.ReadFrame(), Frame(4, {2, 0, 0, 0, 0, 8, 0, 0, 0}));

    // The server's message, acknowledged after the handler; then its player leaves, then BYE.
    server.Write(Frame(4, {1, 0, 0, 0, 1, 11, 0, 0, 0, 0xEE}));
    EXPECT_EQ(server.ReadFrame(), Frame(5, U32Body(1)));
    server.Write(Frame(6, U32Body(0xA1B2C3D4)));
    got = events.WaitFor(5);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[3].id, kMsgReceive);
    EXPECT_EQ(got[3].data, (Bytes{11, 0, 0, 0, 0xEE}));
    EXPECT_EQ(got[4].id, kMsgDestroyPlayer);
    EXPECT_EQ(got[4].playerId, 0xA1B2C3D4u);
    ConnectionInfo info;
    EXPECT_EQ(client.GetConnectionInfo(info), kOk);
    EXPECT_EQ(info.bytesSent, 8u);
    EXPECT_EQ(info.bytesReceived, 5u);

    server.Write(Frame(7, U32Body(0)));
    got = events.WaitFor(6);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[5].id, kMsgTerminateSession);
    EXPECT_EQ(client.Send({1}, 0x28, 0, unused), kPending);  // sent into a closed session
    got = events.WaitFor(7);
    ASSERT_EQ(got.size(), 7u);
    EXPECT_NE(got[6].result, kOk);
    EXPECT_EQ(client.Close(), kOk);
}

TEST(ClientTest, ConnectFailuresCompleteTheConnect) {
    struct Case {
        const char* name;
        std::function<void(FakeServer&)> server;
        bool withReply;
        bool timesOut = false;  // ends on a limit, shortened for it
    };
    const std::vector<Case> cases = {
        {"reject with reply",
         [](FakeServer& s) {
             s.Write(Frame(3, {4, 0, 12, 0, 0, 0}));
         },
         true},
        {"closed before accept", [](FakeServer& s) { s.Shut(); }, false},
        {"data before accept",
         [](FakeServer& s) {
             s.Write(Frame(4, {1, 0, 0, 0, 0}));
         },
         false},
        {"length 0",
         [](FakeServer& s) {
             s.Write({0, 0, 0, 0});
         },
         false},
        {"unknown kind", [](FakeServer& s) { s.Write(Frame(42, {})); }, false},
        {"withheld accept", [](FakeServer&) {}, false, true},
        {"unfinished frame",
         [](FakeServer& s) {
             s.Write({3, 0, 0, 0, 2});
         },
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server;
        Recorder events;
        Client client(events.Handler(), c.timesOut ? Shortened(FastSettings()) : FastSettings());
        Handle h = 0;
        ASSERT_EQ(client.Connect(server.Address(), "QVClient", Bytes(36, 1), h), kPending);
        server.Accept();
        server.ReadFrame();
        c.server(server);
        auto got = events.WaitFor(1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].id, kMsgConnectComplete);
        EXPECT_NE(got[0].result, kOk);
        EXPECT_EQ(got[0].data, c.withReply ? (Bytes{12, 0, 0, 0}) : Bytes{});
        // Hung up, and Close hands over every event made before it: nothing more can come.
        EXPECT_TRUE(server.HungUp()) << "the connection stays open after the failed connect";
        EXPECT_EQ(client.Close(), kOk);
        EXPECT_EQ(events.Now().size(), 1u) << "nothing after a failed connect";
    }
}

TEST(ClientTest, SilentPeerIsPingedThenDropped) {
    FakeServer server;
    Recorder events;
    Client client(events.Handler(), Shortened(FastSettings()));
    Handle h = 0;
    ASSERT_TRUE(Open(server, client, h));
    server.Write(Frame(2, {0, 0}));
    const Bytes ping = server.ReadFrame();
    EXPECT_EQ(ping.size(), 9u);
    EXPECT_EQ(ping[4], 8);
    auto got = events.WaitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].id, kMsgTerminateSession);
}

TEST(ClientTest, CancelAndCloseCompleteWhatIsOpen) {
    FakeServer server;
    Recorder events;
    Client client(events.Handler(), FastSettings());
    Handle h = 0;
    ASSERT_TRUE(Open(server, client, h));
    EXPECT_EQ(client.Cancel(h), kOk);
    auto got = events.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].result, kErrUserCancel);

    // A send waiting for its ACK completes as cancelled on Close; Close fails from the handler.
    FakeServer server2;
    Recorder events2;
    Result fromHandler = kOk;
    Client* self = nullptr;
    Client client2(
        [&](const ClientEvent& e) {
            if (e.id == kMsgConnectComplete) fromHandler = self->Close();
            events2.Handler()(e);
        },
        FastSettings());
    self = &client2;
    ASSERT_TRUE(Open(server2, client2, h));
    server2.Write(Frame(2, {0, 0}));
    events2.WaitFor(1);
    EXPECT_EQ(fromHandler, kFail);
    Handle send = 0;
    ASSERT_EQ(client2.Send({1, 2}, 0x0C, 5, send), kPending);
    server2.ReadFrame();
    EXPECT_EQ(client2.Close(), kOk);
    got = events2.Now();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].id, kMsgSendComplete);
    EXPECT_EQ(got[1].result, kErrUserCancel);
    // Closed: the connection is shut, so the late ACK reaches nothing.
    EXPECT_TRUE(server2.HungUp()) << "the connection stays open after Close";
    server2.WriteLate(Frame(5, U32Body(1)));
    EXPECT_EQ(events2.Now().size(), 2u);
}

}  // namespace

namespace {

TEST(ClientTest, HandlerSendsSynchronouslyAndCloseEndsEveryPhase) {
    FakeServer server;
    Recorder events;
    Client* self = nullptr;
    Result fromHandler = kFail;
    Client client(
        [&](const ClientEvent& e) {
            Handle unused = 0;
            if (e.id == kMsgReceive) fromHandler = self->Send({10, 0, 0, 0}, 0x80000028, 0, unused);
            events.Handler()(e);
        },
        FastSettings());
    self = &client;
    Handle h = 0;
    ASSERT_EQ(client.EnumHosts("127.0.0.1", h), kPending);
    ASSERT_TRUE(Open(server, client, h));
    server.Write(Frame(2, {0, 0}));
    server.Write(Frame(4, {1, 0, 0, 0, 0, 9}));
    EXPECT_EQ(server.ReadFrame(), Frame(4, {1, 0, 0, 0, 0, 10, 0, 0, 0}));
    ASSERT_EQ(events.WaitFor(2).size(), 2u);
    EXPECT_EQ(fromHandler, kOk);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Close(), kOk);
    const auto took = std::chrono::steady_clock::now() - start;
    std::printf("[ close    ] %lld ms with a search and a session open\n",
                static_cast<long long>(std::chrono::duration_cast<Ms>(took).count()));
    // Far from any load: a Close that waited for the search would never end, it has no limit.
    EXPECT_LT(took, kWaitBound);
    EXPECT_EQ(client.Close(), kOk);  // twice is harmless
    Handle unused = 0;
    EXPECT_EQ(client.Send({1}, 0x28, 0, unused), kErrClosed);
    EXPECT_EQ(client.EnumHosts("127.0.0.1", unused), kErrClosed);
    EXPECT_TRUE(server.HungUp()) << "the connection stays open after Close";
    server.WriteLate(Frame(6, U32Body(1)));
    EXPECT_EQ(events.Now().size(), 2u) << "no event after Close";
}

TEST(ClientTest, TheHandlersBoundIsPassedByOneFrameAtMost) {
    FakeServer server;
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::uint32_t handled = 0;
    auto waits = std::make_shared<ReadWaits>();
    ClientSettings settings = FastSettings();
    settings.dispatchBytesMax = 4096;
    settings.readWaitChanged = ReadWaits::Observer(waits);
    Client client(
        [&](const ClientEvent& e) {
            if (e.id != kMsgReceive) return;
            std::unique_lock lock(mutex);
            ++handled;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        },
        settings);
    const auto release = [&] {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    };
    const OnExit releaseOnExit(release);
    Handle connect = 0;
    ASSERT_TRUE(Open(server, client, connect));
    // 400 one-byte messages in one write, far more than one read of the client takes: each
    // counts 257 bytes against the handler's 4,096.
    constexpr std::uint32_t kCount = 400;
    Bytes burst = Frame(2, {0, 0});
    for (std::uint32_t i = 0; i < kCount; ++i) {
        Bytes body;
        Put32(body, i + 1);
        body.push_back(0);
        body.push_back(0x55);
        const Bytes f = Frame(4, body);
        burst.insert(burst.end(), f.begin(), f.end());
    }
    server.Write(burst);
    ASSERT_TRUE(waits->WaitPaused()) << "the client never stopped reading";
    ConnectionInfo info;
    client.GetConnectionInfo(info);
    // The frame that passed the bound is the last one taken.
    EXPECT_LE(info.bytesReceived, 4096u / 257 + 1) << "read on past the bound";
    release();
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, kWaitBound, [&] { return handled >= kCount; }))
            << handled << " of " << kCount << " handled";
    }
    client.GetConnectionInfo(info);
    EXPECT_EQ(info.bytesReceived, kCount);
    EXPECT_EQ(client.Close(), kOk);
}

}  // namespace

namespace {

TEST(ClientTest, AHandlerBehindHoldsTheConnectionBackAndLosesNothing) {
    FakeServer server;
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::vector<std::uint32_t> order;
    bool ended = false;
    ClientSettings settings = Shortened(FastSettings());
    settings.dispatchBytesMax = 64 * 1024;
    Client client(
        [&](const ClientEvent& e) {
            std::unique_lock lock(mutex);
            if (e.id == kMsgTerminateSession) ended = true;
            if (e.id != kMsgReceive) return;
            order.push_back(Get32(e.data, 0));
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        },
        settings);
    const auto release = [&] {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    };
    const OnExit releaseOnExit(release);
    Handle connect = 0;
    ASSERT_TRUE(Open(server, client, connect));
    server.Write(Frame(2, {0, 0}));
    // 64 messages of 16 KiB, numbered; written from a thread of its own, as TCP may hold it.
    constexpr std::uint32_t kCount = 64;
    std::thread writer([&] {
        for (std::uint32_t i = 0; i < kCount; ++i) {
            Bytes body;
            Put32(body, i + 1);
            body.push_back(0);
            Put32(body, i);
            body.resize(5 + 16 * 1024, 0x44);
            server.WriteLate(Frame(4, body));
        }
    });
    // Its writes end once the handler is let go.
    const OnExit joinWriter([&] {
        release();
        if (writer.joinable()) writer.join();
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, kWaitBound, [&] { return !order.empty(); }));
    }
    // Held longer than the idle limit: our own wait is no silence of the server.
    std::this_thread::sleep_for(900ms);
    ConnectionInfo info;
    client.GetConnectionInfo(info);
    EXPECT_LT(info.bytesReceived, 2u * 64 * 1024 + 16 * 1024) << "read on past the limit";
    release();
    writer.join();
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, kWaitBound, [&] { return order.size() >= kCount; });
        ASSERT_EQ(order.size(), kCount);
        for (std::uint32_t i = 0; i < kCount; ++i) EXPECT_EQ(order[i], i);
        EXPECT_FALSE(ended);
    }
    client.GetConnectionInfo(info);
    EXPECT_EQ(info.bytesReceived, kCount * (16u * 1024));
    EXPECT_EQ(client.Close(), kOk);
}

TEST(LobbyTest, DesktopIsNeverLobbyLaunched) {
    DesktopLobbiedApplication lobby;
    bool launched = true;
    EXPECT_EQ(lobby.Initialize([](std::uint32_t, const Bytes&) { return kOk; }, launched), kOk);
    EXPECT_FALSE(launched);
    Recorder events;
    Client client(events.Handler(), FastSettings());
    DesktopClientWizard wizard;
    EXPECT_EQ(wizard.Init(client, lobby), kOk);
    EXPECT_NE(wizard.ConnectUsingLobbySettings(Bytes(36, 0)), kOk);
    EXPECT_EQ(wizard.LobbyMessage(1, {}), kOk);
    EXPECT_EQ(lobby.Close(), kOk);
    EXPECT_EQ(client.Close(), kOk);
    EXPECT_TRUE(events.Now().empty());
}

}  // namespace
