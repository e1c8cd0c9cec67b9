// The uploader on the desktop's dialogs (GTK on a virtual display of its own) while a server
// floods it with DESTROY_PLAYER frames for another player, as fast as it takes them, for
// QV_FLOOD_SECONDS (14 unless told): the frames and their rate, the resident size before, at its
// peak and once the dialog is gone, and how long the window takes to go after Cancel. Fails when
// the resident size grows by more than 8 MB or the window takes more than 1 s. Not a test (run
// by hand: build/bench/qv_uploader_flood_bench).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "highscore/UploaderTestSupport.h"
#include "platform/ui/GtkUi.h"
#include "support/ResidentMemory.h"
#include "support/VirtualDisplay.h"

// GTK itself, asked what it shows.
#include <gtk/gtk.h>

namespace qv::test {
namespace {

// Tells both the desktop's dialogs and the test's recorder.
class BothBackends : public qv::ui::DialogBackend {
  public:
    BothBackends(DialogBackend& a, DialogBackend& b) : a_(a), b_(b) {}
    void Opened(const qv::ui::DialogView& v) override {
        a_.Opened(v);
        b_.Opened(v);
    }
    void Closed(HWND d) override {
        a_.Closed(d);
        b_.Closed(d);
    }
    void TextChanged(HWND d, std::int32_t id, const std::string& t) override {
        a_.TextChanged(d, id, t);
        b_.TextChanged(d, id, t);
    }
    void ControlChanged(HWND d, const qv::ui::ControlView& c) override {
        a_.ControlChanged(d, c);
        b_.ControlChanged(d, c);
    }
    void FocusChanged(HWND d, std::int32_t id) override {
        a_.FocusChanged(d, id);
        b_.FocusChanged(d, id);
    }
    void InputCaptured(HWND d, bool c) override {
        a_.InputCaptured(d, c);
        b_.InputCaptured(d, c);
    }

  private:
    DialogBackend& a_;
    DialogBackend& b_;
};

// Whether GTK shows a window with the title, asked behind the work queued for GTK before;
// nullopt when GTK did not get to it within the time.
std::optional<bool> WindowShown(const std::string& title, std::chrono::seconds timeout) {
    struct Asked {
        std::string title;
        std::mutex mutex;
        std::condition_variable done;
        bool answered = false;
        bool shown = false;
        std::atomic<bool> published{false};
    };
    auto asked = std::make_shared<Asked>();
    asked->title = title;
    asked->published.store(true, std::memory_order_release);
    g_idle_add(
        [](gpointer p) -> gboolean {
            const std::unique_ptr<std::shared_ptr<Asked>> held(
                static_cast<std::shared_ptr<Asked>*>(p));
            Asked& a = **held;
            if (!a.published.load(std::memory_order_acquire)) return G_SOURCE_REMOVE;
            bool shown = false;
            GList* windows = gtk_window_list_toplevels();
            for (GList* w = windows; w != nullptr; w = w->next) {
                const char* t = gtk_window_get_title(GTK_WINDOW(w->data));
                shown = shown || (t != nullptr && a.title == t &&
                                  gtk_widget_get_mapped(GTK_WIDGET(w->data)));
            }
            g_list_free(windows);
            std::lock_guard lock(a.mutex);
            a.shown = shown;
            a.answered = true;
            a.done.notify_all();
            return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<Asked>(asked));
    std::unique_lock lock(asked->mutex);
    if (!asked->done.wait_for(lock, timeout, [&] { return asked->answered; })) return std::nullopt;
    return asked->shown;
}

TEST_F(UploaderTest, DestroyPlayerFloodOnTheDesktopsDialogs) {
    const VirtualDisplay display("640x480x24");
    if (display.Name().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    std::unique_ptr<qv::ui::GtkUi> gtk = qv::ui::GtkUi::Start();
    BothBackends both(*gtk, dialogs_);
    qv::ui::SetDialogBackend(&both);
    const char* seconds = std::getenv("QV_FLOOD_SECONDS");
    const auto length = std::chrono::seconds(seconds != nullptr ? std::atoi(seconds) : 14);
    const std::string title = "Quorvanta - HighScoreUploader";

    Serve(true, Answers::kOne);
    Run(kCommandNetRank, 0);
    ServerConnection c = NetRankAccepted(*server_, 9);
    for (int i = 0; i < 1000 && WindowShown(title, 10s) != std::optional<bool>(true); ++i)
        std::this_thread::sleep_for(10ms);
    const long before = ResidentKb();
    const Bytes frame = Frame(6, Msg({10}));
    Bytes chunk;
    while (chunk.size() < 64 * 1024) chunk.insert(chunk.end(), frame.begin(), frame.end());
    std::atomic<std::size_t> sent{0};
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        while (!stop) {
            bool gone = false;
            sent += c.WriteWithin(chunk, 100ms, &gone);
            if (gone) return;
        }
    });
    long peak = before;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < length) {
        std::this_thread::sleep_for(250ms);
        peak = std::max(peak, ResidentKb());
    }
    const double floodSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::size_t frames = sent / frame.size();
    const auto cancelled = std::chrono::steady_clock::now();
    qv::ui::UserPressesEscape(dialogs_.Openings().back().handle);
    const bool ended = run_.wait_for(60s) == std::future_status::ready;
    std::optional<bool> shown;
    for (int i = 0; i < 6000 && ended; ++i) {
        shown = WindowShown(title, 60s);
        if (shown != std::optional<bool>(true)) break;
        std::this_thread::sleep_for(1ms);
    }
    const auto closed =
        std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - cancelled);
    stop = true;
    flood.join();
    const long after = ResidentKb();
    std::printf(
        "[ flood    ] %zu DESTROY_PLAYER frames in %.1f s (%.2f M/s); resident %ld kB "
        "before, %ld kB at the peak, %ld kB after; the window went %lld ms after Cancel\n",
        frames, floodSeconds, frames / floodSeconds / 1e6, before, peak, after,
        static_cast<long long>(closed.count()));
    ASSERT_TRUE(ended) << "the dialog did not end within a minute";
    EXPECT_EQ(shown, std::optional<bool>(false)) << "the window stayed";
    EXPECT_LT(peak - before, 8 * 1024) << "the flood took memory";
    EXPECT_LT(after - before, 8 * 1024) << "kept after the dialog";
    EXPECT_LT(closed, 1s) << "Cancel waited behind the flood";
    qv::ui::SetDialogBackend(&dialogs_);
    gtk.reset();
}

}  // namespace
}  // namespace qv::test
