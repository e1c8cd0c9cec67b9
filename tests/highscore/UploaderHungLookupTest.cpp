// Dialog 136 while the address page's host hangs in its name lookup: Cancel and the program's
// teardown end the dialog at once, and no box of the lookup comes afterwards.
#include "highscore/UploaderTestSupport.h"

namespace qv::test {
namespace {

TEST_F(UploaderTest, AHungLookupNeitherHoldsUpCancelNorTheTeardown) {
    struct Case {
        const char* what;
        bool teardown;  // the program's teardown, else Escape in the dialog
        std::vector<Box> boxes;
    };
    const Case cases[] = {
        {"escape", false, {}},
        {"teardown", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes_.Clear();
        dialogs_.Clear();
        server_ = std::make_unique<FakeHighScoreServer>(Answers::kOne);
        UploaderSettings settings;
        settings.client.enumPort = server_->EnumPort();
        settings.client.subnetTarget = "127.0.0.1";
        settings.client.tick = 20ms;
        // Far beyond any wait below: only an end that does not wait for the lookup passes.
        settings.lookup.totalTimeout = 120s;
        // Every name hangs, as behind a silent name server.
        auto hung = std::make_shared<HeldResolver>();
        settings.lookup.resolve = [hung](const std::string& host, std::vector<std::string>& out) {
            return hung->Resolve(host, out);
        };
        {
            Fd closed = Listener();
            settings.lookup.port = PortOf(closed.Get());  // loopback, refused once let go
        }
        SetUploaderSettings(settings);
        Run(nullptr, 1);
        ASSERT_TRUE(hung->WaitAsked()) << "the page's host was not looked up";
        ASSERT_FALSE(dialogs_.Openings().empty());
        const HWND dialog = dialogs_.Openings().back().handle;  // drawn, maybe still set up
        const auto start = std::chrono::steady_clock::now();
        if (c.teardown) {
            // As the shell's shutdown does.
            qv::ui::RefuseDialogs(true);
            qv::ui::EndAllDialogs(IDCANCEL);
            qv::ui::CloseOpenMessageBoxes();
        } else {
            qv::ui::UserPressesEscape(dialog);
        }
        const bool ended = run_.wait_for(kWaitBound) == std::future_status::ready;
        const auto took = std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - start);
        std::printf("[ end      ] %s: %lld ms with the lookup hung\n", c.what,
                    static_cast<long long>(took.count()));
        qv::ui::RefuseDialogs(false);
        hung->Release();  // its thread may outlive the case; it holds only its own state
        ASSERT_TRUE(ended) << "the dialog waited for the lookup";
        EXPECT_EQ(run_.get(), c.teardown ? IDCANCEL : kResultFailed);
        ExpectBoxes(c.boxes);  // the lookup was stopped: nothing to report
        EXPECT_EQ(busy_.load(), 0);
        server_.reset();
    }
}

}  // namespace
}  // namespace qv::test
