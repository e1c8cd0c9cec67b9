// Hostile clients: each ends within its bound, the server's memory stays bounded, and a client
// from another loopback address is served meanwhile. The short form runs in CI; with
// QV_HOSTILE_FULL=1 (scripts/server-hostile) the counts and timeouts are the real ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "server/RawConnection.h"
#include "server/ServerTestSupport.h"
#include "support/ResidentMemory.h"

namespace qv::server::test {
namespace {

bool Full() {
    const char* v = std::getenv("QV_HOSTILE_FULL");
    return v != nullptr && std::string(v) == "1";
}

// Without a sanitizer the process's peak resident size is the server's and its clients' own, so
// the bound holds at the peak of a case, not only at its end (what a case took and gave back
// by then shows only there). Under a sanitizer its shadow and quarantine make the peak theirs:
// the end's figure is taken, as the resident-size helper knows it.
#if defined(QV_TEST_ASAN) || defined(QV_TEST_TSAN)
constexpr bool kPeakIsOurs = false;
#else
constexpr bool kPeakIsOurs = true;
#endif

// The peak from here on starts at the current size (the "high water mark" reset).
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

class ServerHostile : public ::testing::Test {
  protected:
    void SetUp() override {
        settings_.helloTimeout = Full() ? Ms(15000) : Ms(1000);
        settings_.idleTimeout = Full() ? Ms(30000) : Ms(1500);
        settings_.writeTimeout = Full() ? Ms(30000) : Ms(1500);
        settings_.frameTimeout = Full() ? Ms(30000) : Ms(1500);
        settings_.pingAfter = Ms(500);
        settings_.registrationsPerHour = 10;
        settings_.maxConnections = 20000;
        Restart();
    }
    void Restart() {
        server_.reset();
        server_ = std::make_unique<RunningServer>(settings_);
        port_ = server_->Ports().tcp;
        if (pass_.empty()) pass_ = Register(port_, "Probe", LocalFile({{1, "Probe", 10}}));
        ASSERT_FALSE(pass_.empty());
        baseKb_ = qv::test::ResidentKb();
        if (kPeakIsOurs) ResetPeak();
    }
    // Only the HELLO's own bound can end what the case does in time.
    void OnlyTheHelloBound() {
        settings_.idleTimeout = settings_.frameTimeout = Ms(60000);
        Restart();
    }
    // Another client, from another address, served in full.
    void ExpectOthersServed() {
        GameClient c(port_, "127.0.0.2");
        ASSERT_TRUE(c.Connect(kRequestUpload, "Probe", pass_).accepted);
        ASSERT_EQ(c.NextParsed().code, kAcceptSendTables);
        EXPECT_TRUE(FinishUpload(c, LocalFile({{1, "Probe", 10}})).acked);
    }
    void ExpectMemoryBounded() {
        if (kPeakIsOurs) {
            const long peakKb = qv::test::StatusKb("VmHWM:");
            ASSERT_GT(peakKb, 0);
            EXPECT_LT(peakKb - baseKb_, 64 * 1024) << "KiB at the peak beyond the start";
        } else if (qv::test::kResidentSizeIsOurs) {
            EXPECT_LT(qv::test::ResidentKb() - baseKb_, 64 * 1024) << "KiB beyond the start";
        }
    }
    std::chrono::milliseconds Bound(Ms timeout) const { return timeout + Ms(3000); }

    TempDir dir_;
    ServerSettings settings_ = TestSettings(dir_.Path());
    std::unique_ptr<RunningServer> server_;
    std::uint16_t port_ = 0;
    std::string pass_;
    long baseKb_ = 0;
};

TEST_F(ServerHostile, SlowHelloIsDroppedAtItsBound) {
    OnlyTheHelloBound();
    Raw slow(port_);
    const net::Bytes hello = *net::EncodeFrame(Hello(kRequestUpload, "Probe", pass_));
    const auto start = Clock::now();
    bool dropped = false;
    for (std::uint8_t byte : hello) {
        if (!slow.Send({byte}) || slow.HungUpWithin(Ms(Full() ? 1000 : 100))) {
            dropped = true;
            break;
        }
    }
    EXPECT_TRUE(dropped || slow.HungUpWithin(Bound(settings_.helloTimeout)));
    EXPECT_LT(Clock::now() - start, Bound(settings_.helloTimeout));
    ExpectOthersServed();
}

TEST_F(ServerHostile, FrameAnnouncingMoreThanTheCapEndsTheConnection) {
    for (const bool afterHello : {false, true}) {
        Raw big(port_);
        if (afterHello) {
            ASSERT_TRUE(big.SendFrame(Hello(kRequestUpload, "Probe", pass_)));
            ASSERT_TRUE(big.Next());  // ACCEPT
        }
        const std::uint32_t announced = net::kMaxFrameLength + 1;
        net::Bytes head = {static_cast<std::uint8_t>(announced),
                           static_cast<std::uint8_t>(announced >> 8),
                           static_cast<std::uint8_t>(announced >> 16),
                           static_cast<std::uint8_t>(announced >> 24), 4};
        big.Send(head);
        EXPECT_TRUE(big.ClosedWithin(Ms(5000)));
    }
    ExpectOthersServed();
}

TEST_F(ServerHostile, ManyIdleConnectionsEndAndOthersAreServed) {
    OnlyTheHelloBound();
    const int count = Full() ? 5000 : 300;
    // From as many addresses as the per-address limit asks, so that the server holds them all.
    std::vector<std::unique_ptr<Raw>> idle;
    for (int i = 0; i < count; ++i) {
        const std::size_t k = i / settings_.maxPerAddress;
        const std::string from =
            "127.1." + std::to_string(k / 250) + "." + std::to_string(k % 250 + 1);
        idle.push_back(std::make_unique<Raw>(port_, from.c_str()));
        ASSERT_TRUE(idle.back()->Connected());
    }
    ExpectOthersServed();
    const auto start = Clock::now();
    for (auto& r : idle) EXPECT_TRUE(r->HungUpWithin(Bound(settings_.helloTimeout)));
    EXPECT_LT(Clock::now() - start, Bound(settings_.helloTimeout));
    ExpectMemoryBounded();
}

TEST_F(ServerHostile, ClientThatNeverReadsIsDropped) {
    Raw deaf(port_, "127.0.0.3", 4096);
    ASSERT_TRUE(deaf.SendFrame(Hello(kRequestUpload, "Probe", pass_)));
    ASSERT_EQ(deaf.Next()->kind, net::FrameKind::Accept);
    ASSERT_EQ(deaf.Next()->kind, net::FrameKind::Data);  // type 3
    ASSERT_TRUE(deaf.SendFrame(Data(1, BuildUploadMessage(LocalFile({})), net::kDataAckFlag)));
    std::optional<net::Frame> ack;
    while ((ack = deaf.Next()) && ack->kind != net::FrameKind::Ack) {
    }
    ASSERT_TRUE(ack);
    // Asks for the tables again and again, pings, and never reads another byte.
    const auto start = Clock::now();
    bool sent = true;
    for (std::uint32_t i = 0; sent && i < 20000; ++i) {
        sent = deaf.SendFrame(Data(2 + i, BuildMessage({kMsgUploadDone}))) &&
               deaf.SendFrame(Value(net::FrameKind::Ping, i));
        if (i % 256 == 0 && deaf.HungUpWithin(Ms(0))) break;
    }
    EXPECT_TRUE(deaf.HungUpWithin(Bound(settings_.writeTimeout + settings_.idleTimeout)));
    EXPECT_LT(Clock::now() - start, Bound(settings_.writeTimeout + settings_.idleTimeout));
    ExpectOthersServed();
    ExpectMemoryBounded();
}

TEST_F(ServerHostile, FloodsOfPingsAndDataAreAnsweredWithinBounds) {
    Raw flood(port_, "127.0.0.4");
    ASSERT_TRUE(flood.SendFrame(Hello(kRequestNetRank, "Probe", pass_)));
    ASSERT_EQ(flood.Next()->kind, net::FrameKind::Accept);
    const int count = Full() ? 200000 : 20000;
    std::thread reader([&] {
        std::size_t pongs = 0;
        std::optional<net::Frame> f;
        while ((f = flood.Next(Ms(10000)))) {
            if (f->kind == net::FrameKind::Pong) ++pongs;
        }
        EXPECT_GT(pongs, 0u);
    });
    net::Bytes garbage(1000, 0xEE);
    for (int i = 0; i < count; ++i) {
        if (!flood.SendFrame(Value(net::FrameKind::Ping, static_cast<std::uint32_t>(i))) ||
            !flood.SendFrame(Data(static_cast<std::uint32_t>(i + 1), garbage)))
            break;
    }
    ExpectOthersServed();
    ExpectMemoryBounded();
    flood.SendFrame(Value(net::FrameKind::Bye, 0));
    reader.join();
}

TEST_F(ServerHostile, GarbageAfterByeIsNeverRead) {
    Raw r(port_);
    ASSERT_TRUE(r.SendFrame(Hello(kRequestNetRank, "Probe", pass_)));
    ASSERT_EQ(r.Next()->kind, net::FrameKind::Accept);
    net::Bytes bye = *net::EncodeFrame(Value(net::FrameKind::Bye, 0));
    bye.insert(bye.end(), 4096, 0xFF);
    r.Send(bye);
    EXPECT_TRUE(r.ClosedWithin(Ms(5000)));
    ExpectOthersServed();
}

TEST_F(ServerHostile, RegistrationsFromOneAddressStopAtTheLimit) {
    const int count = Full() ? 1000 : 100;
    int issued = 0, refused = 0;
    for (int i = 0; i < count; ++i) {
        Raw r(port_, "127.0.0.5");
        r.SendFrame(Hello(kRequestCreatePass, "Reg" + std::to_string(i), ""));
        const std::optional<net::Frame> f = r.Next();
        ASSERT_TRUE(f);
        if (f->kind == net::FrameKind::Accept) ++issued;
        if (f->kind == net::FrameKind::Reject && f->payload.size() == 4 && f->payload[0] == 22)
            ++refused;
    }
    EXPECT_EQ(issued, 10);
    EXPECT_EQ(refused, count - 10);
    ExpectOthersServed();
    ExpectMemoryBounded();
}

}  // namespace
}  // namespace qv::server::test
