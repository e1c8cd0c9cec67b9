// Finding the server: the search's answers on UDP and the address page on HTTP, with the
// game's own client and page fetcher.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/WebFetch.h"
#include "platform/net/Wire.h"
#include "server/ServerTestSupport.h"

namespace qv::server::test {
namespace {

// Each case gets a fresh folder for the server's store, which TempDir removes with its contents
// when the case ends.
class ServerSearch : public ::testing::Test {
  protected:
    TempDir dir_;
};

TEST_F(ServerSearch, TheGameFindsTheServerAtTheTcpPortItNames) {
    // TestSettings binds every port to 0, so the real UDP, TCP and HTTP ports are only known
    // afterwards from Ports().
    RunningServer server(TestSettings(dir_.Path()));
    Recorder recorder;
    net::ClientSettings cs;
    cs.enumPort = server.Ports().udp;
    cs.enumInterval = Ms(50);
    net::Client client(recorder.Handler(), cs);
    net::Handle h = 0;
    // kPending means the search is under way; its answer arrives later as an event that the
    // recorder collects.
    ASSERT_EQ(client.EnumHosts("127.0.0.1", h), net::kPending);
    const std::optional<ClientEvent> e = recorder.WaitForEvent(net::kMsgEnumHostsResponse);
    ASSERT_TRUE(e);
    // The answer names the TCP port the game must connect to, not the UDP port the query was sent
    // to.
    EXPECT_EQ(e->host, (net::HostAddress{"127.0.0.1", server.Ports().tcp}));
}

// A UDP socket of the test's own: what it sends, what it gets within the bound.
class Datagrams {
  public:
    explicit Datagrams(std::uint16_t port) : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
        to_.sin_family = AF_INET;
        to_.sin_port = htons(port);
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~Datagrams() { close(fd_); }
    void Send(const std::vector<std::uint8_t>& bytes) {
        sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to_),
               sizeof to_);
    }
    // Receive returns nullopt when nothing arrives within ms milliseconds or when recv fails; a
    // datagram longer than 512 bytes is cut to 512.
    std::optional<std::vector<std::uint8_t>> Receive(int ms) {
        pollfd p{fd_, POLLIN, 0};
        // poll returns 1 only when the single descriptor is readable, 0 on timeout and -1 on
        // error.
        if (poll(&p, 1, ms) != 1) return std::nullopt;
        std::vector<std::uint8_t> b(512);
        const ssize_t n = recv(fd_, b.data(), b.size(), 0);
        if (n < 0) return std::nullopt;
        // The buffer is shrunk to the datagram's real length so the decoder sees exactly what was
        // sent.
        b.resize(static_cast<std::size_t>(n));
        return b;
    }

  private:
    int fd_;
    sockaddr_in to_{};
};

TEST_F(ServerSearch, EveryWellFormedQueryIsAnsweredAndNothingElse) {
    RunningServer server(TestSettings(dir_.Path()));
    Datagrams d(server.Ports().udp);
    const auto query = net::EncodeEnumQuery(0x01020304);
    std::vector<std::uint8_t> bad(query.begin(), query.end());
    bad[10] ^= 1;  // another GUID
    // Same bytes plus one trailing zero: a query of the wrong length.
    std::vector<std::uint8_t> longer(query.begin(), query.end());
    longer.push_back(0);
    // The malformed ones first: the answer that follows is the good query's, twice (a lost
    // answer is answered again).
    d.Send(bad);
    d.Send(longer);
    d.Send({query.begin(), query.end()});
    d.Send({query.begin(), query.end()});
    // Only the first two datagrams to arrive are read, and both must decode as answers to the good
    // query's id.
    for (int i = 0; i < 2; ++i) {
        // The 30-second bound only limits a hung run; answers normally arrive well within it.
        const auto answer = d.Receive(30000);
        ASSERT_TRUE(answer);
        const std::optional<net::EnumAnswer> a = net::DecodeEnumAnswer(*answer);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->queryId, 0x01020304u);
        EXPECT_EQ(a->tcpPort, server.Ports().tcp);
    }
}

std::string Page(std::uint16_t port, const std::string& request) {
    net::WebFetchSettings ws;
    ws.port = port;
    const net::WebFetchResult r = net::FetchOnce("127.0.0.1", request, ws);
    return std::string(r.received.begin(), r.received.end());
}

TEST_F(ServerSearch, TheAddressPageComesInOneReceive) {
    ServerSettings s = TestSettings(dir_.Path());
    s.pageAddress = "192.0.2.7";
    s.pageDir = "scores";
    RunningServer server(s);
    const std::string body = "<html><body>\r\n**IP**192.0.2.7\r\n</body></html>\r\n";
    // The whole reply is compared byte for byte; the body is 14 + 17 + 16 = 47 bytes, so the
    // header reads Content-Length: 47.
    EXPECT_EQ(Page(*server.Ports().http, "GET /scores/sip.html HTTP/1.0\r\n\r\n"),
              "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    // rfind with position 0 only matches at the start, so this checks that the reply begins with a
    // 404 status when the folder differs from pageDir.
    EXPECT_EQ(
        Page(*server.Ports().http, "GET /other/sip.html HTTP/1.0\r\n\r\n").rfind("HTTP/1.0 404", 0),
        0u);
}

// With pageAddress unset, the page reports the address it was fetched at, which is loopback here.
TEST_F(ServerSearch, WithoutAnAddressThePageNamesTheOneItWasAskedAt) {
    ServerSettings s = TestSettings(dir_.Path());
    RunningServer server(s);
    const std::string page = Page(*server.Ports().http, "GET /any/sip.html HTTP/1.0\r\n\r\n");
    EXPECT_NE(page.find("**IP**127.0.0.1\r\n"), std::string::npos) << page;
}

TEST_F(ServerSearch, NoHttpListenerWhenAskedFor) {
    ServerSettings s = TestSettings(dir_.Path());
    s.http = false;
    RunningServer server(s);
    // With http off, Ports().http is an empty optional, and the ready line prints it as null.
    EXPECT_FALSE(server.Ports().http);
    EXPECT_EQ(ReadyLine(server.Ports()),
              "{\"ready\": true, \"tcp_port\": " + std::to_string(server.Ports().tcp) +
                  ", \"udp_port\": " + std::to_string(server.Ports().udp) +
                  ", \"http_port\": null}");
}

}  // namespace
}  // namespace qv::server::test
