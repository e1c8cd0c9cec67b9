// The address page: the exact request, every answer with its address or its box, and the
// deadlines of a silent host or resolver.
#include <netdb.h>

#include <chrono>
#include <thread>

#include "highscore/FakeServers.h"
#include "highscore/ServerAddress.h"
#include "platform/ui/MessageBox.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// A fixed handle value, passed as the owner so each box can be checked to carry it.
HWND const kOwner = reinterpret_cast<HWND>(0x136);

// A resolver stub that ignores the host name, hands back the given addresses and returns code.
// Code 0 means success, and an EAI_ code means a failure. The addresses are captured by value, so
// the stub outlives this call.
qv::net::Resolver ResolvesTo(std::vector<std::string> addresses, int code = 0) {
    return [addresses, code](const std::string&, std::vector<std::string>& out) {
        out = addresses;
        return code;
    };
}

class ServerAddressTest : public ::testing::Test {
  protected:
    // Every box the lookup shows is recorded here instead of being shown on screen; TearDown
    // unhooks the recorder.
    void SetUp() override { qv::ui::SetMessageBoxBackend(&boxes_); }
    void TearDown() override { qv::ui::SetMessageBoxBackend(nullptr); }
    std::int32_t Lookup(const qv::net::WebFetchSettings& settings, std::string* address) {
        // Host and folder together make the request checked below: GET /qv/dir/sip.html.
        return GetServerIPFromWeb(kOwner, "scores.example", "qv/dir", settings, address);
    }
    qv::ui::RecordingMessageBoxes boxes_;
};

struct PageCase {
    const char* name;
    std::vector<std::string> parts;  // the host's writes, in order
    const char* address;             // expected, or null for a box
    const char* caption;
    const char* text;
};

// A response header. The "name" case shows that the token is found without one.
const std::string kHead = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";

TEST_F(ServerAddressTest, EachAnswerGivesItsAddressOrItsBox) {
    const std::string bulk(4096, 'a');
    const std::string longAddress(300, '9');
    // The address is the text between **IP** and the first CRLF. Leading blanks are kept, it is
    // cut to 255 characters, and it may be empty. A lone LF is no end. A zero byte stops the
    // search, giving the token's error before the token and the end's error after it. Only the
    // first 4096 bytes count, so the token must lie within them, and a token in the host's second
    // write is not found.
    const PageCase cases[] = {
        {"dotted", {kHead + "<p>**IP**192.0.2.7\r\n</p>"}, "192.0.2.7", "", ""},
        {"name", {"**IP**hs.example\r\nmore"}, "hs.example", "", ""},
        {"leading blanks", {kHead + "**IP**  192.0.2.7\r\n"}, "  192.0.2.7", "", ""},
        {"300 characters", {"**IP**" + longAddress + "\r\n"}, "", "", ""},
        {"empty", {kHead + "**IP**\r\n"}, "", "", ""},
        {"no line end", {kHead + "**IP**192.0.2.7"}, nullptr, "Err", "CantFindIPEnd : \n"},
        {"lone LF", {kHead + "**IP**192.0.2.7\n"}, nullptr, "Err", "CantFindIPEnd : \n"},
        {"no token", {kHead + "<p>192.0.2.7</p>\r\n"}, nullptr, "Err", "CantFindIPToken : \n"},
        {"closed at once", {}, nullptr, "Err", "CantFindIPToken : \n"},
        {"zero byte first",
         {std::string("\0**IP**192.0.2.7\r\n", 18)},
         nullptr,
         "Err",
         "CantFindIPToken : \n"},
        {"zero byte before the end",
         {std::string("**IP**192.0.2.7\0\r\n", 18)},
         nullptr,
         "Err",
         "CantFindIPEnd : \n"},
        {"token past 4096 bytes",
         {bulk + "**IP**192.0.2.7\r\n"},
         nullptr,
         "Err",
         "CantFindIPToken : \n"},
        {"4096 bytes without zero", {bulk}, nullptr, "Err", "CantFindIPToken : \n"},
        {"token at the very end",
         {bulk.substr(0, 4090) + "**IP**"},
         nullptr,
         "Err",
         "CantFindIPEnd : \n"},
        {"token in a second write",
         {kHead, "**IP**192.0.2.7\r\n"},
         nullptr,
         "Err",
         "CantFindIPToken : \n"},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_.Clear();
        FakeWebServer web({c.parts, false});
        qv::net::WebFetchSettings settings;
        settings.port = web.Port();
        settings.resolve = ResolvesTo({"127.0.0.1"});
        // The sentinel shows that a failure leaves the output as it was.
        std::string address = "untouched";
        const std::int32_t found = Lookup(settings, &address);
        EXPECT_EQ(web.Request(), "GET /qv/dir/sip.html HTTP/1.0\r\n\r\n");
        if (c.address != nullptr) {
            EXPECT_EQ(found, 1);
            EXPECT_TRUE(boxes_.Shown().empty());
            // The table leaves this case's address empty; the expectation is the first 255 of its
            // 300 characters.
            const std::string expected = std::string(c.name) == "300 characters"
                                             ? longAddress.substr(0, 255)
                                             : std::string(c.address);
            EXPECT_EQ(address, expected);
        } else {
            EXPECT_EQ(found, 0);
            EXPECT_EQ(address, "untouched");
            ASSERT_EQ(boxes_.Shown().size(), 1u);
            EXPECT_EQ(boxes_.Shown()[0].caption, c.caption);
            EXPECT_EQ(boxes_.Shown()[0].text, c.text);
            EXPECT_EQ(boxes_.Shown()[0].owner, kOwner);
            EXPECT_EQ(boxes_.Shown()[0].style, MB_OK | MB_ICONERROR);
        }
    }
}

TEST_F(ServerAddressTest, FailuresBeforeTheAnswerShowTheirCodes) {
    // A port nobody listens on: the connect is refused.
    std::uint16_t closedPort = 0;
    {
        // The listener closes at the end of the block, so its port is known to be free and a
        // connect to it is refused.
        Fd l = Listener();
        closedPort = PortOf(l.Get());
    }
    struct Case {
        const char* name;
        qv::net::Resolver resolve;
        const char* caption;
        std::string text;
    };
    // EAI_NONAME names the host in its box, and other resolver errors show their code. An empty
    // address list and a refused connect both show Connect Failed, each with its own code.
    const Case cases[] = {
        {"unknown host", ResolvesTo({}, EAI_NONAME), "gethostbyname Failed",
         "HostNotFound : scores.example\n"},
        {"resolver failure", ResolvesTo({}, EAI_FAIL), "gethostbyname Failed",
         "ErrCode : " + std::to_string(EAI_FAIL) + "\n"},
        {"no address", ResolvesTo({}), "Connect Failed", "All Addrptr Failed : 107\n"},
        {"refused", ResolvesTo({"127.0.0.1"}), "Connect Failed", "All Addrptr Failed : 111\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_.Clear();
        qv::net::WebFetchSettings settings;
        settings.port = closedPort;
        settings.resolve = c.resolve;
        std::string address;
        EXPECT_EQ(Lookup(settings, &address), 0);
        ASSERT_EQ(boxes_.Shown().size(), 1u);
        EXPECT_EQ(boxes_.Shown()[0].caption, c.caption);
        EXPECT_EQ(boxes_.Shown()[0].text, c.text);
    }
}

TEST_F(ServerAddressTest, SilenceEndsAtTheDeadline) {
    // A silent host, then a resolver that never returns: each step fails when the time is up.
    FakeWebServer web({{}, true});
    qv::net::WebFetchSettings settings;
    settings.port = web.Port();
    // The lookup must end under 2 s when the total is 300 ms, so a lookup that waits on its own
    // limits fails.
    settings.totalTimeout = 300ms;
    settings.resolve = ResolvesTo({"127.0.0.1"});
    std::string address;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Lookup(settings, &address), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].caption, "Recv sip.html");
    EXPECT_EQ(boxes_.Shown()[0].text, "n < 0 : 110\n");

    boxes_.Clear();
    // The flag is shared with the resolver, so it stays alive after the lookup gives up on the
    // call.
    auto release = std::make_shared<std::atomic<bool>>(false);
    settings.resolve = [release](const std::string&, std::vector<std::string>&) {
        while (!*release) std::this_thread::sleep_for(5ms);
        return 0;
    };
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(Lookup(settings, &address), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    *release = true;  // the resolver's thread ends on its own
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    // A resolver that is still running when the deadline passes is reported with EAI_AGAIN's code.
    EXPECT_EQ(boxes_.Shown()[0].text, "ErrCode : " + std::to_string(EAI_AGAIN) + "\n");
}

}  // namespace
}  // namespace qv::test
