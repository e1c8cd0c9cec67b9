// Keys held into the GTK backend's dialogs and boxes, on a virtual display of its own: a key
// already down when a window comes up or takes the focus does nothing there, its autorepeat
// included, until it is let go and pressed again. A program of its own: GTK starts once per
// process, on the display of the first test that asks for it.
// GoogleTest before Xlib, whose macros (Bool, None, Status) would rename its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ui/DialogDriver.h"
#include "platform/ui/GtkUi.h"
#include "platform/ui/MessageBox.h"
#include "support/HeldUiThread.h"
#include "support/KeyRepeats.h"
#include "support/VirtualDisplay.h"

// After gtest and ours: these define macros that their names would clash with.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace qv::ui {
namespace {

using namespace std::chrono_literals;
using qv::test::HeldUiThread;

constexpr std::int32_t kName = 11;
constexpr ControlTemplate kControls[] = {
    {ControlKind::kEdit, kName, "", 0, 0, 0, 100, 12},
    {ControlKind::kDefPushButton, IDOK, "OK", 0, 0, 20, 50, 14},
};
constexpr DialogTemplate kDialogs[] = {
    {1, "Held keys", 120, 40, "Noto Sans CJK JP", 9, kControls},
};
constexpr ModuleResources kModule{{}, {}, kDialogs, {}};

// As the high-score name entry: an edit offering a name, focused (its text selected); OK ends.
INT_PTR NameProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetDlgItemText(dialog, kName, "Angler");
        SetDlgItemFocus(dialog, kName);
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) EndDialog(dialog, IDOK);
    return TRUE;
}

// As the configuration screen waiting for a control: every key comes to the procedure.
std::mutex g_capturedMutex;
std::vector<WPARAM> g_captured;  // the keys' codes, under g_capturedMutex

std::vector<WPARAM> Captured() {
    std::lock_guard lock(g_capturedMutex);
    return g_captured;
}

INT_PTR CaptureProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            SetDlgItemFocus(dialog, kName);
            CaptureDlgInput(dialog, TRUE);
            return TRUE;
        case WM_KEYDOWN: {
            std::lock_guard lock(g_capturedMutex);
            g_captured.push_back(wParam);
        }
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) EndDialog(dialog, IDOK);
            return TRUE;
        default:
            return FALSE;
    }
}

// Returns once GTK has handled every event the display sent it before now: an idle callback
// reads the display up to a round trip, a second one runs once GDK's events are all handled.
void AfterGtkHasReadTheDisplay() {
    struct Posted {
        std::promise<void> done;
        std::atomic<bool> published{false};  // glib's own hand-off is hidden from a thread checker
    } posted;
    std::future<void> done = posted.done.get_future();
    posted.published.store(true, std::memory_order_release);
    g_idle_add(
        [](gpointer p) -> gboolean {
            auto* posted = static_cast<Posted*>(p);
            if (!posted->published.load(std::memory_order_acquire)) return G_SOURCE_REMOVE;
            XSync(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), False);
            g_idle_add(
                [](gpointer q) -> gboolean {
                    static_cast<Posted*>(q)->done.set_value();
                    return G_SOURCE_REMOVE;
                },
                posted);
            return G_SOURCE_REMOVE;
        },
        &posted);
    done.wait();
}

class GtkUiKeysTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (started_) return;
        started_ = true;
        x_ = test::ProgramDisplay("640x480x24").X();
        // Registered after the display and before GTK's own: ends after GTK's, before the display.
        std::atexit(+[] { delete ui_; });
        if (x_ != nullptr) ui_ = GtkUi::Start().release();
    }
    void SetUp() override {
        if (ui_ == nullptr) GTEST_SKIP() << "Xvfb is not installed or did not start";
        SetDialogBackend(ui_);
        SetMessageBoxBackend(ui_);
        std::lock_guard lock(g_capturedMutex);
        g_captured.clear();
    }
    void TearDown() override {
        // A key still held by a failed case would reach the next one's window.
        for (KeyCode code : held_) XTestFakeKeyEvent(x_, code, False, CurrentTime);
        XFlush(x_);
        SetMessageBoxBackend(nullptr);
        SetDialogBackend(nullptr);
    }

    static KeyCode Code(const char* keysym) {
        return XKeysymToKeycode(x_, XStringToKeysym(keysym));
    }
    void Press(const char* keysym) {
        XTestFakeKeyEvent(x_, Code(keysym), True, CurrentTime);
        XFlush(x_);
        held_.push_back(Code(keysym));
    }
    void Release(const char* keysym) {
        XTestFakeKeyEvent(x_, Code(keysym), False, CurrentTime);
        XFlush(x_);
        std::erase(held_, Code(keysym));
    }
    void Tap(const char* keysym) {
        Press(keysym);
        Release(keysym);
    }

    // The mapped top-level window with the title; 0 when none shows within the time (the first
    // window of the process also waits for GTK to come up).
    static Window WaitForWindow(const std::string& title) {
        const Atom name = XInternAtom(x_, "_NET_WM_NAME", False);
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < end) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            Window found = 0;
            if (XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count)) {
                for (unsigned c = 0; c < count && found == 0; ++c) {
                    XWindowAttributes a{};
                    XTextProperty text{};
                    if (!XGetWindowAttributes(x_, children[c], &a) || a.map_state != IsViewable ||
                        !XGetTextProperty(x_, children[c], &text, name) || text.value == nullptr)
                        continue;
                    if (std::string(reinterpret_cast<char*>(text.value), text.nitems) == title)
                        found = children[c];
                    XFree(text.value);
                }
                if (children != nullptr) XFree(children);
            }
            if (found != 0) return found;
            std::this_thread::sleep_for(10ms);
        }
        return 0;
    }
    static void WaitUntilGone(Window window) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            bool there = false;
            if (XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count)) {
                for (unsigned c = 0; c < count; ++c) there = there || children[c] == window;
                if (children != nullptr) XFree(children);
            }
            if (!there) return;
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "the window stays";
    }

    // Gives the window the focus (again, if it has it: no focus change then) and waits until
    // the server has sent it the held key's autorepeat (three presses): GTK reads them in the
    // order sent, ahead of the keys that follow. False when no repeat came.
    static bool FocusAndSeeRepeats(Window window, const char* keysym) {
        XSetInputFocus(x_, window, RevertToParent, CurrentTime);
        XSync(x_, False);
        return test::WaitForKeyPresses(x_, window, Code(keysym), 3, 10s);
    }

    static inline bool started_ = false;
    static inline Display* x_ = nullptr;
    static inline GtkUi* ui_ = nullptr;
    std::vector<KeyCode> held_;
};

// Held while the dialog comes up and takes the focus, repeating there, then let go; a fresh
// x typed afterwards shows that GTK had taken the held key's presses before it. The dialog
// stays open with only the x in its field (typing over the selected offer), or, capturing,
// has been given only the x.
TEST_F(GtkUiKeysTest, AKeyHeldIntoADialogDoesNothingThereUntilPressedAgain) {
    struct Case {
        const char* key;
        DLGPROC proc;
    };
    const Case cases[] = {
        {"Return", NameProc},                          // would press OK
        {"l", NameProc},                               // would type over the offered name
        {"apostrophe", NameProc}, {"t", CaptureProc},  // would be taken as the control
        {"Escape", CaptureProc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.proc == CaptureProc ? " into a capture" : ""));
        {
            std::lock_guard lock(g_capturedMutex);
            g_captured.clear();
        }
        Press(c.key);
        auto result = std::async(std::launch::async, [proc = c.proc] {
            return DialogBoxParam(&kModule, MAKEINTRESOURCE(1), nullptr, proc, 0);
        });
        const HWND dialog = DialogDriver::WaitForDialog(1, 20s);
        ASSERT_NE(dialog, nullptr);
        const Window window = WaitForWindow("Held keys");
        ASSERT_NE(window, 0u);
        EXPECT_TRUE(FocusAndSeeRepeats(window, c.key)) << "the server repeated nothing";
        Release(c.key);
        Tap("x");
        const auto done = [&] {
            return c.proc == CaptureProc ? !Captured().empty()
                                         : DialogDriver::Text(dialog, kName) == "x";
        };
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!done() && result.wait_for(0s) != std::future_status::ready &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(10ms);
        }
        const bool open = result.wait_for(0s) != std::future_status::ready;
        EXPECT_TRUE(open) << "the dialog ended with " << result.get() << " while the key was held";
        if (!open) continue;
        if (c.proc == CaptureProc) {
            EXPECT_EQ(Captured(), std::vector<WPARAM>{45}) << "the keys taken, x is 45";
        } else {
            EXPECT_EQ(DialogDriver::Text(dialog, kName), "x");
        }
        DialogDriver::Click(dialog, IDOK);
        EXPECT_EQ(result.get(), IDOK);
        WaitUntilGone(window);
    }
}

// The same for a box: Return held into it answers nothing; pressed again, it answers. A key
// pressed once a window has the focus repeats there as usual.
TEST_F(GtkUiKeysTest, ReturnHeldIntoABoxAnswersNothingUntilPressedAgain) {
    auto answer = std::async(std::launch::async, [] {
        return MessageBox(nullptr, "The score was sent.", "Held box", MB_OK | MB_ICONASTERISK);
    });
    Press("Return");
    const Window box = WaitForWindow("Held box");
    ASSERT_NE(box, 0u);
    // Shown before the key went down: the focus brings the key's state.
    EXPECT_TRUE(FocusAndSeeRepeats(box, "Return")) << "the server repeated nothing";
    Release("Return");
    AfterGtkHasReadTheDisplay();
    EXPECT_NE(answer.wait_for(0s), std::future_status::ready) << "the held Return answered";
    Tap("Return");
    if (answer.wait_for(10s) != std::future_status::ready) {
        ui_->CancelAll();
        FAIL() << "Return pressed again did not answer the box";
    }
    EXPECT_EQ(answer.get(), IDOK);
    WaitUntilGone(box);

    // Pressed on the box: its repeats act like the press.
    auto typed = std::async(std::launch::async, [] {
        return DialogBoxParam(&kModule, MAKEINTRESOURCE(1), nullptr, NameProc, 0);
    });
    const HWND dialog = DialogDriver::WaitForDialog(1, 20s);
    ASSERT_NE(dialog, nullptr);
    const Window window = WaitForWindow("Held keys");
    ASSERT_NE(window, 0u);
    XSetInputFocus(x_, window, RevertToParent, CurrentTime);
    XSync(x_, False);
    // Typed once GTK has the focus: the x comes behind the focus change.
    const auto waitText = [&](char last) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        std::string text = DialogDriver::Text(dialog, kName);
        while ((text.empty() || text.back() != last) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(10ms);
            text = DialogDriver::Text(dialog, kName);
        }
        return text;
    };
    Tap("x");
    EXPECT_EQ(waitText('x'), "x");
    Press("y");
    EXPECT_TRUE(FocusAndSeeRepeats(window, "y"));
    Release("y");
    Tap("z");
    const std::string text = waitText('z');
    EXPECT_EQ(text.rfind("xyyyy", 0), 0u) << text;
    EXPECT_EQ(text.back(), 'z') << text;
    DialogDriver::Click(dialog, IDOK);
    EXPECT_EQ(typed.get(), IDOK);
    WaitUntilGone(window);
}

// A key pressed once the dialog has the focus acts, however late GTK reads the focus change:
// the keys held from before are those down at the change, not those down when GTK gets to it.
TEST_F(GtkUiKeysTest, AKeyPressedAfterTheFocusActsThoughGtkReadsTheFocusLate) {
    auto result = std::async(std::launch::async, [] {
        return DialogBoxParam(&kModule, MAKEINTRESOURCE(1), nullptr, NameProc, 0);
    });
    const HWND dialog = DialogDriver::WaitForDialog(1, 20s);
    ASSERT_NE(dialog, nullptr);
    const Window window = WaitForWindow("Held keys");
    ASSERT_NE(window, 0u);
    // Away first (keys go nowhere), so that the focus given below is a change.
    XSetInputFocus(x_, None, RevertToNone, CurrentTime);
    XSync(x_, False);
    AfterGtkHasReadTheDisplay();

    // GTK busy while the focus comes and x goes down behind it.
    HeldUiThread held;
    ASSERT_TRUE(held.Running());
    XSetInputFocus(x_, window, RevertToParent, CurrentTime);
    XSync(x_, False);
    Press("x");
    XSync(x_, False);
    held.Release();
    AfterGtkHasReadTheDisplay();  // the focus change and the press taken with x still down
    Release("x");
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (DialogDriver::Text(dialog, kName) != "x" && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(DialogDriver::Text(dialog, kName), "x")
        << "the press made after the focus came was taken for a key held from before";
    DialogDriver::Click(dialog, IDOK);
    EXPECT_EQ(result.get(), IDOK);
    WaitUntilGone(window);
}

// Return held as the dialog comes up and let go before the dialog has the focus (the release
// goes nowhere): it is up when the focus comes, and pressed there it presses OK.
TEST_F(GtkUiKeysTest, AKeyLetGoBeforeTheDialogHasTheFocusActsWhenPressedThere) {
    XSetInputFocus(x_, None, RevertToNone, CurrentTime);
    XSync(x_, False);
    Press("Return");
    auto result = std::async(std::launch::async, [] {
        return DialogBoxParam(&kModule, MAKEINTRESOURCE(1), nullptr, NameProc, 0);
    });
    const HWND dialog = DialogDriver::WaitForDialog(1, 20s);
    ASSERT_NE(dialog, nullptr);
    const Window window = WaitForWindow("Held keys");
    ASSERT_NE(window, 0u);
    AfterGtkHasReadTheDisplay();  // mapped with Return down
    // Wherever the focus went as the dialog came up, the release goes nowhere.
    XSetInputFocus(x_, None, RevertToNone, CurrentTime);
    XSync(x_, False);
    Release("Return");
    XSetInputFocus(x_, window, RevertToParent, CurrentTime);
    XSync(x_, False);
    AfterGtkHasReadTheDisplay();
    Tap("Return");
    if (result.wait_for(10s) != std::future_status::ready) {
        DialogDriver::Click(dialog, IDOK);
        FAIL() << "Return pressed on the dialog did nothing: taken for the one let go elsewhere";
    }
    EXPECT_EQ(result.get(), IDOK);
    WaitUntilGone(window);
}

}  // namespace
}  // namespace qv::ui
