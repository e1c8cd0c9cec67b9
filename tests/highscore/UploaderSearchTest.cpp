// Dialog 136 finding and reaching the server: the search at the page's address and on the
// subnet with their time limits, one connect for many answers, a withheld accept, and a
// lobby launch.
#include "highscore/UploaderTestSupport.h"

namespace qv::test {
namespace {

// The rows name only the fields they set.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
std::vector<Row> SearchRows() {
    const auto netRankLog = Lines(kUntilConnected, {kCheckingRanks, kRanksIn});
    std::vector<Row> rows = {
        {.name = "two responders: one connect",
         .command = kCommandNetRank,
         .answers = Answers::kTwo,
         .serve =
             [](FakeHighScoreServer& s, UploaderTest&) {
                 ServerConnection c = NetRankAccepted(s, 9);
                 std::this_thread::sleep_for(100ms);
                 EXPECT_FALSE(s.SecondWasCalled());
                 c.Data(RanksMessage(kRanks));
             },
         .log = netRankLog,
         .boxes = {kRankBox}},
        {.name = "no answer, with an address: 30 s, the subnet 5 s",
         .answers = Answers::kNone,
         .serve = [](FakeHighScoreServer&, UploaderTest&) {},
         .log = {kAtAddress, kOnSubnet},
         .result = 2,
         .stepMs = 1000,
         .took = {35000, 37000},
         .clockFrom = kAtAddress,
         .clockTimer = kEnumTimer},
        {.name = "no answer, no address: the subnet 5 s",
         .page = false,
         .answers = Answers::kNone,
         .serve = [](FakeHighScoreServer&, UploaderTest&) {},
         .log = {kOnSubnet},
         .boxes = {{"All Addrptr Failed : 111\n", "Connect Failed", MB_OK | MB_ICONERROR, true}},
         .result = 2,
         .stepMs = 1000,
         .took = {5000, 7000},
         .clockFrom = kOnSubnet,
         .clockTimer = kEnumTimer},
        {.name = "a wrong GUID is no answer",
         .answers = Answers::kWrongGuid,
         .serve = [](FakeHighScoreServer&, UploaderTest&) {},
         .log = {kAtAddress, kOnSubnet},
         .result = 2,
         .stepMs = 1000,
         .took = {35000, 37000},
         .clockFrom = kAtAddress,
         .clockTimer = kEnumTimer},
        {.name = "a withheld accept: 20 s",
         .serve =
             [](FakeHighScoreServer& s, UploaderTest& t) {
                 t.held_.push_back(Connected(s, 2, "abcd", "pw"));  // silent, open
             },
         .log = {kAtAddress, kFound, kConnecting},
         .result = 2,
         .stepMs = 1000,
         .took = {20000, 22000},
         .clockFrom = kConnecting,
         .clockTimer = kConnectTimer},
    };
    return rows;
}
#pragma GCC diagnostic pop

TEST_F(UploaderTest, SearchesEndWithTheirLogBoxesAndCode) {
    RunRows(SearchRows());
}

// A lobby that launched the program, and a wizard that connects with its settings.
class LaunchingLobby : public qv::net::LobbiedApplication {
  public:
    qv::net::Result Initialize(qv::net::LobbyHandler, bool& launched) override {
        launched = true;
        return qv::net::kOk;
    }
    qv::net::Result Close() override { return qv::net::kOk; }
};

class LobbyWizard : public qv::net::ClientWizard {
  public:
    LobbyWizard(std::uint16_t port, bool works) : port_(port), works_(works) {}
    qv::net::Result Init(qv::net::Client& client, qv::net::LobbiedApplication&) override {
        client_ = &client;
        return qv::net::kOk;
    }
    qv::net::Result ConnectUsingLobbySettings(const qv::net::Bytes& data) override {
        if (!works_) return qv::net::kFail;
        qv::net::Handle h = 0;
        return client_->Connect({"127.0.0.1", port_}, "QVClient", data, h);
    }
    std::string PlayerName() const override { return "QVClient"; }
    qv::net::Result LobbyMessage(std::uint32_t, const qv::net::Bytes&) override {
        return qv::net::kOk;
    }

  private:
    qv::net::Client* client_ = nullptr;
    std::uint16_t port_;
    bool works_;
};

TEST_F(UploaderTest, ALobbyLaunchConnectsWithItsSettings) {
    for (const bool works : {true, false}) {
        SCOPED_TRACE(works ? "connects" : "fails");
        boxes_.Clear();
        FakeHighScoreServer server(Answers::kNone);
        Fd listener = Listener();
        UploaderSettings settings;
        settings.makeLobby = [] { return std::make_unique<LaunchingLobby>(); };
        const std::uint16_t port = PortOf(listener.Get());
        settings.makeWizard = [port, works] { return std::make_unique<LobbyWizard>(port, works); };
        SetUploaderSettings(settings);
        Run(kCommandNetRank, 0);
        if (works) {
            ServerConnection c(AcceptWithin(listener.Get(), 3000ms));
            EXPECT_EQ(c.ReadFrame(), Hello(3, "abcd", "pw"));  // the 36 bytes, as ever
            c.Accept();
            c.Data(Accepted(9, 3));
            EXPECT_EQ(c.ReadData(), Msg({10, 2}));
            c.Data(RanksMessage(kNoRanks));
            Finish();
            EXPECT_EQ(run_.get(), 1);
            ExpectBoxes({});
        } else {
            Finish();
            EXPECT_EQ(run_.get(), 2);
            ExpectBoxes({{"Lobby Settingsを介した接続に失敗しました。", "Quorvanta",
                          MB_OK | MB_ICONERROR, true},
                         kNetRankFailed});
        }
    }
}

constexpr char kServerName[] = "scores-host.example";

TEST_F(UploaderTest, TheServersNameIsResolvedWithinTheLookupsLimitAndCancelWorksMeanwhile) {
    const Box wrongAddress{"サーバーIPの表記が正しくありません。", "接続エラー",
                           MB_OK | MB_ICONINFORMATION, true};
    struct Case {
        const char* what;
        bool cancel;   // Escape while the name is resolved, else wait for the limit
        bool answers;  // the name resolves at once
        std::int32_t result;
        std::vector<Box> boxes;
    };
    const Case cases[] = {
        {"cancel while resolving", true, false, 2, {kNetRankFailed}},
        {"no answer within the limit", false, false, 2, {wrongAddress, kNetRankFailed}},
        {"a name that resolves", false, true, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes_.Clear();
        dialogs_.Clear();
        server_ = std::make_unique<FakeHighScoreServer>(Answers::kOne);
        web_ = std::make_unique<FakeWebServer>(FakeWebServer::Reply{
            {std::string("HTTP/1.0 200 OK\r\n\r\n**IP**") + kServerName + "\r\n"}, false});
        UploaderSettings settings;
        settings.client.enumPort = server_->EnumPort();
        settings.client.subnetTarget = "127.0.0.1";
        settings.client.enumInterval = 50ms;
        settings.client.tick = 20ms;
        settings.lookup.port = web_->Port();
        // Cancelled: a limit far off, so that a Cancel that waits for it fails the bound.
        settings.lookup.totalTimeout = c.cancel ? 120s : 400ms;
        auto held = std::make_shared<HeldResolver>(kServerName);
        if (c.answers) held->Release();
        settings.lookup.resolve = [held](const std::string& host, std::vector<std::string>& out) {
            return held->Resolve(host, out);
        };
        SetUploaderSettings(settings);
        Run(kCommandNetRank, 0);
        ASSERT_TRUE(held->WaitAsked()) << "the name was not resolved by the lookup's resolver";
        if (c.cancel) {
            const auto start = std::chrono::steady_clock::now();
            qv::ui::UserPressesEscape(qv::ui::DialogDriver::WaitForDialog(IDD_UPLOADER));
            const bool ended = run_.wait_for(kWaitBound) == std::future_status::ready;
            const auto took =
                std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - start);
            std::printf("[ cancel   ] %lld ms while the name resolves\n",
                        static_cast<long long>(took.count()));
            held->Release();
            ASSERT_TRUE(ended) << "Cancel waited";
        } else if (c.answers) {
            ServerConnection s = NetRankAccepted(*server_, 9);
            s.Data(RanksMessage(kNoRanks));
        }
        ASSERT_TRUE(Ended(kWaitBound, "no end"));
        EXPECT_EQ(run_.get(), c.result);
        ExpectBoxes(c.boxes);
        EXPECT_EQ(folder_.Read("HighScore.dat"), std::string(local_.begin(), local_.end()));
        held->Release();  // shared with the resolver's thread, which may outlive the case
        server_.reset();
        web_.reset();
    }
}

TEST_F(UploaderTest, TheSearchEndsWithItsFirstAnswer) {
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        Serve(true, Answers::kOne);
        Run(kCommandNetRank, 0);
        ServerConnection c = NetRankAccepted(*server_, 9);
        // A query sent just before the answer came may still wait in the server's socket.
        const int queries = server_->QueriesOnceRead();
        std::this_thread::sleep_for(200ms);  // four query intervals
        EXPECT_EQ(server_->Queries(), queries) << "the search went on after its answer";
        c.Data(RanksMessage(kNoRanks));
        Finish();
        EXPECT_EQ(run_.get(), 1);
        server_.reset();
        web_.reset();
    }
}

}  // namespace
}  // namespace qv::test
