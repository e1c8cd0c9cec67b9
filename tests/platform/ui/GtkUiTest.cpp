// The GTK backend on a virtual display of its own, typed into with synthetic key presses.
// GoogleTest before Xlib, whose macros (Bool, None, Status) would rename its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ui/DialogDriver.h"
#include "platform/ui/GtkUi.h"
#include "platform/ui/MessageBox.h"
#include "resources/Resources.h"
#include "support/HeldUiThread.h"
#include "support/ResidentMemory.h"
#include "support/VirtualDisplay.h"

// After gtest and ours: these define macros that their names would clash with.
#include <X11/extensions/XTest.h>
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
    {1, "Name entry", 120, 40, "Noto Sans CJK JP", 9, kControls},
};
constexpr ModuleResources kModule{{}, {}, kDialogs, {}};

std::string g_saved;  // the name as the procedure read it on OK

// As the high-score name entry: a limited edit offering a name, focused; OK reads it. Each
// change takes the dialog's thread a while, so its answers come back behind newer key presses.
INT_PTR NameProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        LimitDlgItemText(dialog, kName, 14);
        SetDlgItemText(dialog, kName, "Angler");
        SetDlgItemFocus(dialog, kName);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == kName && HIWORD(wParam) == EN_CHANGE) std::this_thread::sleep_for(20ms);
    if (LOWORD(wParam) == IDOK) {
        char text[64];
        GetDlgItemText(dialog, kName, text, sizeof text);
        g_saved = text;
        EndDialog(dialog, IDOK);
    }
    return TRUE;
}

// Captures input from the start, the edit focused; records the keys and buttons that reach it.
std::mutex g_capturedMutex;
std::vector<std::pair<UINT, WPARAM>> g_captured;  // under g_capturedMutex

std::vector<std::pair<UINT, WPARAM>> Captured() {
    std::lock_guard lock(g_capturedMutex);
    return g_captured;
}

INT_PTR CaptureProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            SetDlgItemFocus(dialog, kName);
            CaptureDlgInput(dialog, TRUE);
            return TRUE;
        case WM_KEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN: {
            std::lock_guard lock(g_capturedMutex);
            g_captured.emplace_back(message, wParam);
        }
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) EndDialog(dialog, IDOK);
            return TRUE;
        default:
            return FALSE;
    }
}

// Captures input from the start until the first key, the edit focused; Cancel ends it.
INT_PTR CaptureOnceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            SetDlgItemFocus(dialog, kName);
            CaptureDlgInput(dialog, TRUE);
            return TRUE;
        case WM_KEYDOWN: {
            std::lock_guard lock(g_capturedMutex);
            g_captured.emplace_back(message, wParam);
        }
            CaptureDlgInput(dialog, FALSE);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, LOWORD(wParam));
            }
            return TRUE;
        default:
            return FALSE;
    }
}

// Shows a template as it is; OK, Cancel and the close box end it.
INT_PTR PlainProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    const bool ends =
        message == WM_CLOSE ||
        (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL));
    if (ends) EndDialog(dialog, IDCANCEL);
    return ends || message == WM_INITDIALOG;
}

// Runs fn on the UI thread and waits for it: GTK is only ever touched there.
void OnUiThread(std::function<void()> fn) {
    // Published through an atomic too: glib's own hand-off is hidden from a thread checker.
    struct Posted {
        std::packaged_task<void()> task;
        std::atomic<bool> published{false};
    } posted{std::packaged_task<void()>(std::move(fn))};
    std::future<void> done = posted.task.get_future();
    posted.published.store(true, std::memory_order_release);
    g_idle_add(
        [](gpointer p) -> gboolean {
            auto* posted = static_cast<Posted*>(p);
            if (posted->published.load(std::memory_order_acquire)) posted->task();
            return G_SOURCE_REMOVE;
        },
        &posted);
    done.get();
}

struct Placement {
    int x, y, width, height;
    bool operator==(const Placement&) const = default;
};
struct PlacedControl {
    std::string type;
    Placement wanted;  // the template's rectangle in pixels
    Placement got;     // as GTK laid it out
};

// On the UI thread: each shown dialog window with the title, with the fixed that holds its
// controls.
void ForShownDialog(const std::string& title,
                    const std::function<void(GtkWidget* window, GtkWidget* fixed)>& each) {
    OnUiThread([&] {
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w != nullptr; w = w->next) {
            GtkWidget* window = GTK_WIDGET(w->data);
            const char* shown = gtk_window_get_title(GTK_WINDOW(window));
            GtkWidget* fixed = gtk_bin_get_child(GTK_BIN(window));
            if (shown == nullptr || title != shown || !GTK_IS_FIXED(fixed) ||
                !gtk_widget_get_mapped(window))
                continue;
            each(window, fixed);
        }
        g_list_free(windows);
    });
}

// The controls of the shown dialog with the title; empty while it is not laid out yet.
std::vector<PlacedControl> PlacedControls(const std::string& title) {
    std::vector<PlacedControl> placed;
    ForShownDialog(title, [&](GtkWidget*, GtkWidget* fixed) {
        GtkAllocation origin;
        gtk_widget_get_allocation(fixed, &origin);
        if (origin.width <= 1) return;
        GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
        for (GList* c = children; c != nullptr; c = c->next) {
            GtkWidget* control = GTK_WIDGET(c->data);
            PlacedControl p{G_OBJECT_TYPE_NAME(control), {}, {}};
            gtk_container_child_get(GTK_CONTAINER(fixed), control, "x", &p.wanted.x, "y",
                                    &p.wanted.y, nullptr);
            gtk_widget_get_size_request(control, &p.wanted.width, &p.wanted.height);
            GtkAllocation a;
            gtk_widget_get_allocation(control, &a);
            p.got = {a.x - origin.x, a.y - origin.y, a.width, a.height};
            placed.push_back(p);
        }
        g_list_free(children);
    });
    return placed;
}

// The texts of the shown dialog's labels (those inside buttons, radio buttons and frames too)
// that end in an ellipsis; nullopt while it is not laid out yet.
void CollectEllipsized(GtkWidget* w, std::vector<std::string>& out) {
    if (GTK_IS_LABEL(w) && gtk_widget_get_mapped(w) &&
        pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(w)))) {
        out.push_back(gtk_label_get_text(GTK_LABEL(w)));
    }
    if (GTK_IS_CONTAINER(w)) {
        gtk_container_forall(
            GTK_CONTAINER(w),
            [](GtkWidget* child, gpointer p) {
                CollectEllipsized(child, *static_cast<std::vector<std::string>*>(p));
            },
            &out);
    }
}

std::vector<std::string> EllipsizedTexts(const std::string& title) {
    std::vector<std::string> cut;
    OnUiThread([&] {
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w != nullptr; w = w->next) {
            const char* shown = gtk_window_get_title(GTK_WINDOW(w->data));
            if (shown != nullptr && title == shown && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
                CollectEllipsized(GTK_WIDGET(w->data), cut);
        }
        g_list_free(windows);
    });
    return cut;
}

// The high-score table as its dialog fills it: the 31 columns of the score table, ten rows.
INT_PTR TableProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        for (int column = 0; column < 31; ++column) {
            ListInsertColumn(dialog, IDC_SCORELIST, column, column == 2 ? "ﾌﾟﾚｲﾔｰ" : "魚LVL1-死骸",
                             column == 2 ? 100 : 60);
        }
        for (int row = 0; row < 10; ++row) {
            const std::string rank = (row < 9 ? "0" : "") + std::to_string(row + 1) + " 位";
            ListInsertItem(dialog, IDC_SCORELIST, row, rank.c_str(), row);
            ListSetItemText(dialog, IDC_SCORELIST, row, 2, "DefaultPlayer");
        }
        return TRUE;
    }
    return PlainProc(dialog, message, wParam, 0);
}

struct ListSight {
    int rows = 0;           // rows shown whole
    bool sideways = false;  // more columns than fit, with a bar that shows it
};

// What the shown dialog's report list lets the player see; rows 0 while it is not filled yet.
ListSight SightOfList(const std::string& title) {
    ListSight sight;
    OnUiThread([&] {
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w != nullptr; w = w->next) {
            const char* shown = gtk_window_get_title(GTK_WINDOW(w->data));
            if (shown == nullptr || title != shown || !gtk_widget_get_mapped(GTK_WIDGET(w->data)))
                continue;
            GtkWidget* fixed = gtk_bin_get_child(GTK_BIN(w->data));
            GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
            for (GList* c = children; c != nullptr; c = c->next) {
                if (!GTK_IS_SCROLLED_WINDOW(c->data)) continue;
                GtkWidget* tree = gtk_bin_get_child(GTK_BIN(c->data));
                if (!GTK_IS_TREE_VIEW(tree)) continue;
                GdkRectangle visible;
                gtk_tree_view_get_visible_rect(GTK_TREE_VIEW(tree), &visible);
                GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(tree));
                const int rows =
                    model != nullptr ? gtk_tree_model_iter_n_children(model, nullptr) : 0;
                for (int r = 0; r < rows; ++r) {
                    GtkTreePath* path = gtk_tree_path_new_from_indices(r, -1);
                    GdkRectangle area;
                    gtk_tree_view_get_background_area(GTK_TREE_VIEW(tree), path, nullptr, &area);
                    gtk_tree_path_free(path);
                    if (area.height > 0 && area.y + area.height <= visible.height) ++sight.rows;
                }
                GtkAdjustment* h =
                    gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(c->data));
                GtkWidget* bar = gtk_scrolled_window_get_hscrollbar(GTK_SCROLLED_WINDOW(c->data));
                sight.sideways =
                    gtk_adjustment_get_upper(h) > gtk_adjustment_get_page_size(h) &&
                    bar != nullptr && gtk_widget_get_mapped(bar) &&
                    !gtk_scrolled_window_get_overlay_scrolling(GTK_SCROLLED_WINDOW(c->data));
            }
            g_list_free(children);
        }
        g_list_free(windows);
    });
    return sight;
}

// One display and one GTK for the whole program: GTK starts once per process, so a repeated
// run keeps them and they end when the program does.
class GtkUiTest : public ::testing::Test {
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
        qv::common::SetModalFront(ui_);
    }
    void TearDown() override {
        qv::common::SetModalFront(nullptr);
        SetDialogBackend(nullptr);
    }

    // The mapped top-level window with the title; 0 when none shows within the time.
    Window WaitForWindow(const std::string& title) {
        const Atom name = XInternAtom(x_, "_NET_WM_NAME", False);
        // The first dialog of the process also waits for GTK to come up.
        for (int i = 0; i < 2000; ++i) {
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
    // Until no mapped window has the title: a later test's dialog of that title is not mistaken
    // for one on its way out.
    void WaitUntilNoneTitled(const std::string& title) {
        for (int i = 0; i < 500; ++i) {
            const Atom name = XInternAtom(x_, "_NET_WM_NAME", False);
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            bool there = false;
            if (XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count)) {
                for (unsigned c = 0; c < count && !there; ++c) {
                    XWindowAttributes a{};
                    XTextProperty text{};
                    if (!XGetWindowAttributes(x_, children[c], &a) || a.map_state != IsViewable ||
                        !XGetTextProperty(x_, children[c], &text, name) || text.value == nullptr)
                        continue;
                    there = std::string(reinterpret_cast<char*>(text.value), text.nitems) == title;
                    XFree(text.value);
                }
                if (children != nullptr) XFree(children);
            }
            if (!there) return;
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "a window titled " << title << " stays";
    }
    void Key(const char* keysym) {
        const KeyCode code = XKeysymToKeycode(x_, XStringToKeysym(keysym));
        XTestFakeKeyEvent(x_, code, True, CurrentTime);
        XTestFakeKeyEvent(x_, code, False, CurrentTime);
        XFlush(x_);
    }

    // Each character as typed, a capital with Shift held; XSync: GTK can read them all.
    void Type(const std::string& text) {
        const KeyCode shift = XKeysymToKeycode(x_, XK_Shift_L);
        for (char ch : text) {
            const bool capital = std::isupper(static_cast<unsigned char>(ch)) != 0;
            const KeyCode code = XKeysymToKeycode(
                x_, XStringToKeysym(std::string(1, static_cast<char>(std::tolower(ch))).c_str()));
            if (capital) XTestFakeKeyEvent(x_, shift, True, CurrentTime);
            XTestFakeKeyEvent(x_, code, True, CurrentTime);
            XTestFakeKeyEvent(x_, code, False, CurrentTime);
            if (capital) XTestFakeKeyEvent(x_, shift, False, CurrentTime);
        }
        XSync(x_, False);
    }

    // The name entry of kModule run by proc, its window focused and its set-up done; dialog or
    // window null when it did not come up.
    struct Shown {
        std::future<INT_PTR> result;
        HWND dialog = nullptr;
        Window window = 0;
    };
    Shown ShowNameEntry(DLGPROC proc) {
        Shown shown;
        shown.result = std::async(std::launch::async, [proc] {
            return DialogBoxParam(&kModule, MAKEINTRESOURCE(1), nullptr, proc, 0);
        });
        shown.dialog = DialogDriver::WaitForDialog(1);
        if (shown.dialog == nullptr) return shown;
        shown.window = WaitForWindow("Name entry");
        if (shown.window == 0) return shown;
        XSetInputFocus(x_, shown.window, RevertToParent, CurrentTime);
        XSync(x_, False);
        DialogDriver::WaitIdle(shown.dialog);
        return shown;
    }

    // Types the keys over the offered name in one burst and presses Return: the name OK read.
    std::string TypeOverOfferedName(const std::string& typed) {
        auto [result, dialog, window] = ShowNameEntry(NameProc);
        EXPECT_NE(dialog, nullptr);
        EXPECT_NE(window, 0u);
        if (dialog == nullptr || window == 0) return "(no dialog)";
        EXPECT_EQ(ControlText(dialog, kName), "Angler");
        for (char ch : typed) {
            Key(std::string(1, ch).c_str());
            std::this_thread::sleep_for(8ms);
        }
        Key("Return");
        if (result.wait_for(5s) != std::future_status::ready) {
            ADD_FAILURE() << "the dialog did not end: " << ControlText(dialog, kName);
            DialogDriver::Click(dialog, IDOK);
        }
        EXPECT_EQ(result.get(), IDOK);
        // The next dialog has the same title: keys must not go to this window on its way out.
        WaitUntilGone(window);
        return g_saved;
    }
    // Whether the dialog ended within a few seconds; when not, it is ended with OK, so the test
    // goes on to its message instead of waiting for the dialog for good.
    static bool EndsSoon(std::future<INT_PTR>& result, HWND dialog) {
        if (result.wait_for(5s) == std::future_status::ready) return true;
        DialogDriver::Click(dialog, IDOK);
        if (result.wait_for(5s) != std::future_status::ready) DialogDriver::Close(dialog);
        return false;
    }
    static void ClearCaptured() {
        std::lock_guard lock(g_capturedMutex);
        g_captured.clear();
    }
    void WaitUntilGone(Window window) {
        for (int i = 0; i < 500; ++i) {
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
        ADD_FAILURE() << "the dialog's window stays";
    }

    static inline bool started_ = false;
    static inline Display* x_ = nullptr;
    static inline GtkUi* ui_ = nullptr;
};

// The entry's own changes come back from the model after newer key presses; they must not set
// the entry back to an older text and lose what was typed since.
TEST_F(GtkUiTest, ANameTypedFastOverTheOfferedOneIsKeptWhole) {
    EXPECT_EQ(TypeOverOfferedName("quorvanta"), "quorvanta");
}

// Keys past the limit are dropped; the text cut back to it keeps the caret at its end, so the
// next key does not go in at the front.
TEST_F(GtkUiTest, KeysPastTheLimitAreDroppedAtTheEnd) {
    EXPECT_EQ(TypeOverOfferedName("abcdefghijklmnopq"), "abcdefghijklmn");
}

// While a dialog captures input, keys come to its procedure by their place on the keyboard
// instead of going into the focused edit, Esc among them; a click beside the controls comes too,
// a click on the edit works the edit; Return still presses OK.
TEST_F(GtkUiTest, ACapturingDialogGetsTheKeysAndTheClicksBesideItsControls) {
    ClearCaptured();
    auto [result, dialog, window] = ShowNameEntry(CaptureProc);
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(window, 0u);
    OnUiThread([] {});  // the capture has reached GTK
    Key("t");
    Key("Escape");
    XWindowAttributes a{};
    XGetWindowAttributes(x_, window, &a);
    int left = 0, top = 0;
    Window child = 0;
    XTranslateCoordinates(x_, window, DefaultRootWindow(x_), 0, 0, &left, &top, &child);
    const auto click = [&](double unitsX, double unitsY, unsigned button) {
        XTestFakeMotionEvent(x_, -1, left + static_cast<int>(unitsX * a.width / 120),
                             top + static_cast<int>(unitsY * a.height / 40), CurrentTime);
        XTestFakeButtonEvent(x_, button, True, CurrentTime);
        XTestFakeButtonEvent(x_, button, False, CurrentTime);
        XSync(x_, False);
    };
    click(50, 6, 1);    // on the edit
    click(110, 34, 3);  // beside every control
    // The events come in the order sent: once the click beside has reached the procedure, the
    // key and the click on the edit have been taken too.
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_KEYDOWN, 20}, {WM_KEYDOWN, 1}, {WM_RBUTTONDOWN, 0}};
    for (int i = 0; i < 500 && Captured().size() < expected.size(); ++i)
        std::this_thread::sleep_for(10ms);
    DialogDriver::WaitIdle(dialog);
    EXPECT_EQ(ControlText(dialog, kName), "");
    Key("Return");
    ASSERT_TRUE(EndsSoon(result, dialog)) << "Return did not press OK";
    EXPECT_EQ(result.get(), IDOK);
    EXPECT_EQ(Captured(), expected);
    WaitUntilGone(window);
}

// Once the capture ends, GTK hears of it: the edit takes typing again and Esc cancels.
TEST_F(GtkUiTest, AfterTheCaptureTheEditTakesTypingAndEscCancels) {
    ClearCaptured();
    auto [result, dialog, window] = ShowNameEntry(CaptureOnceProc);
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(window, 0u);
    OnUiThread([] {});  // the capture has reached GTK
    Key("t");
    for (int i = 0; i < 500 && Captured().empty(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(Captured(), (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, 20}}));
    DialogDriver::WaitIdle(dialog);
    OnUiThread([] {});  // and so has its end
    Key("a");
    Key("b");
    for (int i = 0; i < 500 && ControlText(dialog, kName) != "ab"; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ControlText(dialog, kName), "ab");
    Key("Escape");
    ASSERT_TRUE(EndsSoon(result, dialog)) << "Esc did not close the dialog";
    EXPECT_EQ(result.get(), IDCANCEL);
    EXPECT_EQ(Captured().size(), 1u);
    WaitUntilGone(window);
}

// The centre of the button with the label in the shown window with the title, on the root
// window; (-1, -1) while there is none.
std::pair<int, int> ButtonOnScreen(const std::string& title, const std::string& label) {
    std::pair<int, int> at{-1, -1};
    ForShownDialog(title, [&](GtkWidget* window, GtkWidget* fixed) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
        for (GList* c = children; c != nullptr; c = c->next) {
            GtkWidget* b = GTK_WIDGET(c->data);
            if (!GTK_IS_BUTTON(b) || label != gtk_button_get_label(GTK_BUTTON(b))) continue;
            GtkAllocation a;
            gtk_widget_get_allocation(b, &a);
            int x = 0, y = 0, originX = 0, originY = 0;
            gtk_widget_translate_coordinates(b, window, a.width / 2, a.height / 2, &x, &y);
            gdk_window_get_origin(gtk_widget_get_window(window), &originX, &originY);
            at = {originX + x, originY + y};
        }
        g_list_free(children);
    });
    return at;
}

// Cancel on the uploader's own window, clicked through GTK while a box of the kind it shows (on
// a box thread, the refused upload or the rank notice) is open: a box the uploader owns
// disables it, and only it, until the box is answered; a box without an owner blocks nothing.
// Each box is transient for its owner.
TEST_F(GtkUiTest, ABoxDisablesOnlyItsOwnerAndABoxWithoutOneBlocksNothing) {
    SetMessageBoxBackend(ui_);
    const std::string title = "Quorvanta - HighScoreUploader";
    for (const bool owned : {true, false}) {
        SCOPED_TRACE(owned ? "owned by the uploader" : "without an owner");
        WaitUntilNoneTitled(title);  // an earlier test's uploader is not taken for this one
        auto result = std::async(std::launch::async, [] {
            return DialogBoxParam(&ProgramResources(), MAKEINTRESOURCE(IDD_UPLOADER), nullptr,
                                  PlainProc, 0);
        });
        HWND uploader = DialogDriver::WaitForDialog(IDD_UPLOADER);
        ASSERT_NE(uploader, nullptr);
        const Window uploaderWindow = WaitForWindow(title);
        ASSERT_NE(uploaderWindow, 0u);
        std::promise<int> answered;
        std::future<int> answer = answered.get_future();
        ASSERT_TRUE(RunBoxThread([&answered, owner = owned ? uploader : nullptr] {
            answered.set_value(MessageBox(owner, "x", "送信ｴﾗｰ", MB_OK | MB_ICONERROR));
        }));
        const Window box = WaitForWindow("送信ｴﾗｰ");
        ASSERT_NE(box, 0u);
        Window parent = 0;
        XGetTransientForHint(x_, box, &parent);
        EXPECT_EQ(parent, owned ? uploaderWindow : 0u);
        XMoveWindow(x_, box, 0, 0);  // off the button (no window manager places it here)
        XSync(x_, False);
        std::pair<int, int> cancel{-1, -1};
        for (int i = 0; i < 200 && cancel.first < 0; ++i) {
            cancel = ButtonOnScreen(title, "キャンセル");
            if (cancel.first < 0) std::this_thread::sleep_for(10ms);
        }
        ASSERT_GE(cancel.first, 0) << "no Cancel button";
        const auto click = [&] {
            XTestFakeMotionEvent(x_, -1, cancel.first, cancel.second, CurrentTime);
            XTestFakeButtonEvent(x_, 1, True, CurrentTime);
            XTestFakeButtonEvent(x_, 1, False, CurrentTime);
            XSync(x_, False);
        };
        click();
        if (owned) {
            // Once GTK and the dialog's thread have handled the click, the uploader is still up.
            OnUiThread([] {});
            OnUiThread([] {});
            DialogDriver::WaitIdle(uploader);
            EXPECT_NE(result.wait_for(0s), std::future_status::ready)
                << "Cancel worked behind the uploader's own box";
            ui_->CancelAll();
            EXPECT_EQ(answer.get(), IDOK);
            OnUiThread([] {});  // the uploader's controls take clicks again
            click();
        }
        if (result.wait_for(5s) != std::future_status::ready) {
            ADD_FAILURE() << "Cancel did nothing";
            DialogDriver::Close(uploader);
        }
        EXPECT_EQ(result.get(), IDCANCEL);
        if (!owned) {
            ui_->CancelAll();
            EXPECT_EQ(answer.get(), IDOK);
        }
        EndBoxThreads();
        WaitUntilGone(box);
        WaitUntilGone(uploaderWindow);
    }
    SetMessageBoxBackend(nullptr);
}

// Opens every template as it is, waits until GTK has placed its controls, hands them to the
// check and cancels the dialog.
void ForEveryTemplateShown(
    const std::function<void(const DialogTemplate&, const std::vector<PlacedControl>&)>& check) {
    const ModuleResources& program = ProgramResources();
    for (const DialogTemplate& t : program.dialogs) {
        SCOPED_TRACE(t.id);
        auto result = std::async(std::launch::async, [&] {
            return DialogBoxParam(&program, MAKEINTRESOURCE(t.id), nullptr, PlainProc, 0);
        });
        HWND dialog = DialogDriver::WaitForDialog(t.id);
        ASSERT_NE(dialog, nullptr);
        std::vector<PlacedControl> placed;
        for (int i = 0; i < 200 && placed.size() != t.controls.size(); ++i) {
            std::this_thread::sleep_for(10ms);
            placed = PlacedControls(std::string(t.title));
        }
        check(t, placed);
        DialogDriver::Close(dialog);
        EXPECT_EQ(result.get(), IDCANCEL);
    }
}

// Every control of every template gets exactly its rectangle: none grows over its neighbour
// for a long text or the theme's roomy minimum sizes.
TEST_F(GtkUiTest, EveryControlKeepsToItsTemplateRectangle) {
    ForEveryTemplateShown([](const DialogTemplate& t, const std::vector<PlacedControl>& placed) {
        EXPECT_EQ(placed.size(), t.controls.size());
        for (const PlacedControl& p : placed) {
            EXPECT_EQ(p.got, p.wanted) << p.type << " at " << p.wanted.x << "," << p.wanted.y
                                       << " laid out " << p.got.width << "x" << p.got.height
                                       << ", not " << p.wanted.width << "x" << p.wanted.height;
        }
    });
}

// Every text the templates give shows whole in its rectangle: the dialog's units grow by one
// factor until the longest fits, with the dialog's own font.
TEST_F(GtkUiTest, NoTextOfAnyTemplateEndsInAnEllipsis) {
    // Placed is laid out: each label's layout has the width it is cut to.
    ForEveryTemplateShown([](const DialogTemplate& t, const std::vector<PlacedControl>&) {
        for (const std::string& cut : EllipsizedTexts(std::string(t.title)))
            ADD_FAILURE() << "\"" << cut << "\" ends in an ellipsis";
    });
}

// The high-score table shows its ten rows whole, and its 31 columns scroll sideways under a
// bar that is there to see.
TEST_F(GtkUiTest, TheTableShowsItsTenRowsAndScrollsSideways) {
    const ModuleResources& program = ProgramResources();
    auto result = std::async(std::launch::async, [&] {
        return DialogBoxParam(&program, MAKEINTRESOURCE(IDD_HIGHSCORE), nullptr, TableProc, 0);
    });
    HWND dialog = DialogDriver::WaitForDialog(IDD_HIGHSCORE);
    ASSERT_NE(dialog, nullptr);
    ListSight sight;
    for (int i = 0; i < 200 && sight.rows < 10; ++i) {
        std::this_thread::sleep_for(10ms);
        sight = SightOfList("Quorvanta - ﾊｲｽｺｱ");
    }
    EXPECT_EQ(sight.rows, 10);
    EXPECT_TRUE(sight.sideways);
    DialogDriver::Close(dialog);
    EXPECT_EQ(result.get(), IDCANCEL);
}

// Runs fn on the UI thread once GTK has done the work queued before it; false when that did not
// happen within the time (fn then runs later: it holds only what it shares).
bool OnUiThreadWithin(std::function<void()> fn, std::chrono::seconds timeout) {
    struct Posted {
        std::function<void()> fn;
        std::mutex mutex;
        std::condition_variable done;
        bool ran = false;
        std::shared_ptr<Posted> self;        // the callback's share, valid past a timed-out wait
        std::atomic<bool> published{false};  // glib's own hand-off is hidden from a thread checker
    };
    auto posted = std::make_shared<Posted>();
    posted->fn = std::move(fn);
    posted->self = posted;
    posted->published.store(true, std::memory_order_release);
    // The callback gets the bare pointer and reads nothing else of it before the acquire.
    g_idle_add(
        [](gpointer p) -> gboolean {
            auto* raw = static_cast<Posted*>(p);
            if (!raw->published.load(std::memory_order_acquire)) return G_SOURCE_REMOVE;
            const std::shared_ptr<Posted> held = std::move(raw->self);
            held->fn();
            std::lock_guard lock(held->mutex);
            held->ran = true;
            held->done.notify_all();
            return G_SOURCE_REMOVE;
        },
        posted.get());
    std::unique_lock lock(posted->mutex);
    return posted->done.wait_for(lock, timeout, [&] { return posted->ran; });
}

void FindTextView(GtkWidget* w, GtkWidget** out) {
    if (GTK_IS_TEXT_VIEW(w)) *out = w;
    if (GTK_IS_CONTAINER(w)) {
        gtk_container_forall(
            GTK_CONTAINER(w),
            [](GtkWidget* child, gpointer p) { FindTextView(child, static_cast<GtkWidget**>(p)); },
            out);
    }
}

// What the shown window with the title has in its text view ("(none)" without one), once GTK
// has caught up; nullopt when it did not within the time.
std::optional<std::string> TextViewShown(const std::string& title, std::chrono::seconds timeout) {
    auto shown = std::make_shared<std::string>("(none)");
    const bool ran = OnUiThreadWithin(
        [title, shown] {
            GList* windows = gtk_window_list_toplevels();
            for (GList* w = windows; w != nullptr; w = w->next) {
                const char* t = gtk_window_get_title(GTK_WINDOW(w->data));
                if (t == nullptr || title != t || !gtk_widget_get_mapped(GTK_WIDGET(w->data)))
                    continue;
                GtkWidget* view = nullptr;
                FindTextView(GTK_WIDGET(w->data), &view);
                if (view == nullptr) continue;
                GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
                GtkTextIter start, end;
                gtk_text_buffer_get_bounds(buffer, &start, &end);
                gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
                *shown = text;
                g_free(text);
            }
            g_list_free(windows);
        },
        timeout);
    if (!ran) return std::nullopt;
    return *shown;
}

// A log changed far faster than GTK draws it, as a server's flood of lines changes the
// uploader's: the backend keeps the newest text alone, so memory stays put, the window shows
// the last text, and the dialog's end is not queued behind the changes.
TEST_F(GtkUiTest, ALogChangedFasterThanDrawnKeepsOnlyItsNewestText) {
    const ModuleResources& program = ProgramResources();
    auto result = std::async(std::launch::async, [&] {
        return DialogBoxParam(&program, MAKEINTRESOURCE(IDD_UPLOADER), nullptr, PlainProc, 0);
    });
    HWND dialog = DialogDriver::WaitForDialog(IDD_UPLOADER);
    ASSERT_NE(dialog, nullptr);
    const std::string title = DialogTitle(dialog);
    for (int i = 0; i < 1000 && TextViewShown(title, 10s).value_or("(none)") == "(none)"; ++i)
        std::this_thread::sleep_for(10ms);
    const long before = test::ResidentKb();
    constexpr int kChanges = 100000;
    auto last = std::make_shared<std::string>();
    auto peak = std::make_shared<long>(before);
    std::promise<void> set;
    std::future<void> setDone = set.get_future();
    ASSERT_TRUE(RunOnDialogThread(dialog, [dialog, last, peak, &set] {
        std::string text(1000, '-');
        for (int i = 0; i < kChanges; ++i) {
            for (int d = 0, v = i; d < 6; ++d, v /= 10)
                text[5 - d] = static_cast<char>('0' + v % 10);
            SetDlgItemText(dialog, IDC_UPLOADLOG, text.c_str());
            if (i % 500 == 0) *peak = std::max(*peak, test::ResidentKb());
        }
        *last = text;
        set.set_value();
    }));
    ASSERT_EQ(setDone.wait_for(60s), std::future_status::ready) << "the model's changes hung";
    *peak = std::max(*peak, test::ResidentKb());
    const auto start = std::chrono::steady_clock::now();
    const std::optional<std::string> shown = TextViewShown(title, 10s);
    const auto caughtUp = std::chrono::steady_clock::now() - start;
    DialogDriver::Close(dialog);
    const bool ended = result.wait_for(10s) == std::future_status::ready;
    const bool gone = TextViewShown(title, 10s) == std::optional<std::string>("(none)");
    const auto took = std::chrono::steady_clock::now() - start;
    const long after = test::ResidentKb();
    const auto ms = [](auto d) {
        return static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
    std::printf(
        "[ log      ] %d changes: resident %ld -> %ld kB, %ld kB after; GTK caught up "
        "after %lld ms, the window went after %lld ms\n",
        kChanges, before, *peak, after, ms(caughtUp), ms(took));
    ASSERT_TRUE(shown.has_value()) << "GTK did not catch up within 10 s";
    EXPECT_EQ(*shown, *last);
    EXPECT_LT(*peak - before, 16 * 1024) << "the changes were kept";
    EXPECT_LT(after - before, 16 * 1024) << "kept after the end";
    EXPECT_TRUE(ended) << "the dialog did not end";
    EXPECT_TRUE(gone) << "the window stayed";
    if (ended) {
        EXPECT_EQ(result.get(), IDCANCEL);
    }
}

// --- Where the keyboard is as a dialog opens

// As the tables' set-up: the lists filled, the focus placed on the stage list itself.
INT_PTR TablesSetUpProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_INITDIALOG) return PlainProc(dialog, message, wParam, 0);
    ComboAddString(dialog, IDC_STAGE, "Easy");
    ComboAddString(dialog, IDC_RECORDKIND, "ﾊｲｽｺｱ");
    ComboSetCurSel(dialog, IDC_STAGE, 0);
    ComboSetCurSel(dialog, IDC_RECORDKIND, 0);
    ListInsertColumn(dialog, IDC_SCORELIST, 0, "順位", 50);
    ListInsertItem(dialog, IDC_SCORELIST, 0, "01 位", 0);
    SetDlgItemText(dialog, IDC_USERNAME, "Angler");
    SetDlgItemFocus(dialog, IDC_STAGE);
    return FALSE;
}

// As the name entry's set-up: the list filled, the name offered and focused.
INT_PTR NameEntrySetUpProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_INITDIALOG) return PlainProc(dialog, message, wParam, 0);
    ComboAddString(dialog, IDC_RECORDKIND, "ﾊｲｽｺｱ");
    ComboSetCurSel(dialog, IDC_RECORDKIND, 0);
    ListInsertColumn(dialog, IDC_SCORELIST, 0, "順位", 50);
    ListInsertItem(dialog, IDC_SCORELIST, 0, "01 位", 0);
    LimitDlgItemText(dialog, IDC_NAME, 14);
    SetDlgItemText(dialog, IDC_NAME, "root");
    SetDlgItemFocus(dialog, IDC_NAME);
    return FALSE;
}

// Where the keyboard is in the shown dialog with the title: the id of the template control
// that holds GTK's focus widget (0: none), whether that is an edit with its whole text
// selected, and whether any list has a search field up.
struct KeyboardSight {
    std::int32_t control = 0;
    bool wholeTextSelected = false;
    bool searching = false;
    bool searchEnabled = false;  // a list that would start a search on typing
};

bool HoldsAnEntry(GtkWidget* w) {
    if (GTK_IS_ENTRY(w)) return true;
    bool found = false;
    if (GTK_IS_CONTAINER(w)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList* c = children; c != nullptr && !found; c = c->next)
            found = HoldsAnEntry(GTK_WIDGET(c->data));
        g_list_free(children);
    }
    return found;
}

void SeeLists(GtkWidget* w, KeyboardSight& sight) {
    if (GTK_IS_TREE_VIEW(w) && gtk_tree_view_get_enable_search(GTK_TREE_VIEW(w)))
        sight.searchEnabled = true;
    if (GTK_IS_CONTAINER(w)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList* c = children; c != nullptr; c = c->next) SeeLists(GTK_WIDGET(c->data), sight);
        g_list_free(children);
    }
}

// A list's search field is a pop-up window of its own with an entry in it.
bool ASearchFieldIsUp() {
    bool up = false;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w != nullptr; w = w->next) {
        GtkWidget* window = GTK_WIDGET(w->data);
        if (gtk_window_get_window_type(GTK_WINDOW(window)) == GTK_WINDOW_POPUP &&
            gtk_widget_get_mapped(window) && HoldsAnEntry(window))
            up = true;
    }
    g_list_free(windows);
    return up;
}

KeyboardSight KeyboardIn(const DialogTemplate& t) {
    KeyboardSight sight;
    ForShownDialog(std::string(t.title), [&](GtkWidget* window, GtkWidget* fixed) {
        SeeLists(fixed, sight);
        sight.searching = ASearchFieldIsUp();
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
        // The fixed holds the controls in template order.
        GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
        int index = 0;
        for (GList* c = children; c != nullptr; c = c->next, ++index) {
            GtkWidget* control = GTK_WIDGET(c->data);
            if (focus == nullptr || (focus != control && !gtk_widget_is_ancestor(focus, control)))
                continue;
            if (static_cast<std::size_t>(index) < t.controls.size())
                sight.control = t.controls[static_cast<std::size_t>(index)].id;
            if (GTK_IS_ENTRY(focus)) {
                int start = 0, end = 0;
                gtk_editable_get_selection_bounds(GTK_EDITABLE(focus), &start, &end);
                sight.wholeTextSelected =
                    start == 0 && end > 0 && end == gtk_entry_get_text_length(GTK_ENTRY(focus));
            }
        }
        g_list_free(children);
    });
    return sight;
}

// Puts GTK's focus on the shown dialog's list, as a click or Tab there would.
void FocusList(const std::string& title) {
    ForShownDialog(title, [](GtkWidget*, GtkWidget* fixed) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
        for (GList* c = children; c != nullptr; c = c->next) {
            if (!GTK_IS_SCROLLED_WINDOW(c->data)) continue;
            GtkWidget* tree = gtk_bin_get_child(GTK_BIN(c->data));
            if (GTK_IS_TREE_VIEW(tree)) gtk_widget_grab_focus(tree);
        }
        g_list_free(children);
    });
}

// --- Owners, modals and each opening of a dialog

// Each dialog opens with the keyboard where the desktop's dialog manager puts it: where its
// set-up placed it (the name entry on the name, its text selected so that typing replaces it;
// the tables on the stage list), else on the template's first control that takes it (the
// uploader's log, not its one button, which a Return meant for the game would press). Typed at
// once, a name goes into the name field; typing on a list starts no search.
TEST_F(GtkUiTest, EachDialogOpensWithTheKeyboardWhereItsSetUpOrItsTemplatePutsIt) {
    const ModuleResources& program = ProgramResources();
    const struct {
        std::uint16_t dialog;
        DLGPROC proc;
        std::int32_t focused;
    } cases[] = {{IDD_HIGHSCORE, TablesSetUpProc, IDC_STAGE},
                 {IDD_NAMEENTRY, NameEntrySetUpProc, IDC_NAME},
                 {IDD_UPLOADER, PlainProc, IDC_UPLOADLOG}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        const DialogTemplate* t = ModuleResources::Find(program.dialogs, c.dialog);
        ASSERT_NE(t, nullptr);
        WaitUntilNoneTitled(std::string(t->title));
        auto result = std::async(std::launch::async, [&program, &c] {
            return DialogBoxParam(&program, MAKEINTRESOURCE(c.dialog), nullptr, c.proc, 0);
        });
        HWND dialog = DialogDriver::WaitForDialog(c.dialog);
        ASSERT_NE(dialog, nullptr);
        const Window window = WaitForWindow(std::string(t->title));
        ASSERT_NE(window, 0u);
        XSetInputFocus(x_, window, RevertToParent, CurrentTime);
        XSync(x_, False);
        DialogDriver::WaitIdle(dialog);
        KeyboardSight sight;
        for (int i = 0; i < 500; ++i) {
            OnUiThread([] {});
            sight = KeyboardIn(*t);
            if (sight.control == c.focused) break;
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_EQ(sight.control, c.focused) << "the control with the keyboard as it opened";
        EXPECT_EQ(qv::ui::FocusedControl(dialog), c.focused);
        EXPECT_FALSE(sight.searchEnabled) << "a list would start a search on typing";
        if (c.dialog == IDD_NAMEENTRY) {
            EXPECT_TRUE(sight.wholeTextSelected) << "typing would not replace the offered name";
            Type("Tester7");
            for (int i = 0; i < 500 && ControlText(dialog, IDC_NAME) != "Tester7"; ++i)
                std::this_thread::sleep_for(10ms);
            EXPECT_EQ(ControlText(dialog, IDC_NAME), "Tester7");
        }
        FocusList(std::string(t->title));
        Type("ab");
        OnUiThread([] {});
        OnUiThread([] {});
        EXPECT_FALSE(KeyboardIn(*t).searching) << "typing on the list opened a search";
        DialogDriver::Close(dialog);
        ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
        WaitUntilGone(window);
    }
}

// What a shown dialog's window holds: its edit's text and whether its OK takes clicks.
struct NameEntrySight {
    std::string text;
    bool okSensitive = false;
    bool operator==(const NameEntrySight&) const = default;
};

std::vector<NameEntrySight> NameEntriesShown() {
    std::vector<NameEntrySight> seen;
    ForShownDialog("Name entry", [&](GtkWidget*, GtkWidget* fixed) {
        NameEntrySight s;
        GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
        for (GList* c = children; c != nullptr; c = c->next) {
            GtkWidget* w = GTK_WIDGET(c->data);
            if (GTK_IS_ENTRY(w)) s.text = gtk_entry_get_text(GTK_ENTRY(w));
            if (GTK_IS_BUTTON(w)) s.okSensitive = gtk_widget_get_sensitive(w) != FALSE;
        }
        g_list_free(children);
        seen.push_back(s);
    });
    return seen;
}

// Whether the shown dialog with the title takes clicks on its controls; nullopt when none shows.
std::optional<bool> ControlsSensitive(const std::string& title) {
    std::optional<bool> sensitive;
    ForShownDialog(title, [&](GtkWidget*, GtkWidget* fixed) {
        sensitive = gtk_widget_get_sensitive(fixed) != FALSE;
    });
    return sensitive;
}

// Each opening of the name entry records its handle, sets a text and greys OK. Until one opens
// at an address an earlier one had (or the tenth), each ends at once; that one stays.
constexpr std::size_t kMostOpenings = 10;
std::mutex g_openingsMutex;
std::vector<HWND> g_openings;  // under g_openingsMutex

std::vector<HWND> Openings() {
    std::lock_guard lock(g_openingsMutex);
    return g_openings;
}

// The opening that stays; null while none has opened.
HWND StayingOpening() {
    const std::vector<HWND> o = Openings();
    if (o.empty()) return nullptr;
    const bool again = std::find(o.begin(), o.end() - 1, o.back()) != o.end() - 1;
    return again || o.size() == kMostOpenings ? o.back() : nullptr;
}

INT_PTR OpeningsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        bool stays = false;
        {
            std::lock_guard lock(g_openingsMutex);
            stays = std::find(g_openings.begin(), g_openings.end(), dialog) != g_openings.end() ||
                    g_openings.size() + 1 == kMostOpenings;
            g_openings.push_back(dialog);
        }
        SetDlgItemText(dialog, kName, stays ? "Angler" : "first");
        EnableDlgItem(dialog, IDOK, FALSE);
        if (!stays) EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return PlainProc(dialog, message, wParam, 0);
}

// Dialogs opened one after the other on one thread while GTK is busy: the one at an earlier
// one's address, as the allocator hands it back, opens with its own text and its own controls'
// state, and nothing of it lands on an earlier one's window.
TEST_F(GtkUiTest, DialogsOpenedOneAfterTheOtherKeepTheirOwnTexts) {
    {
        std::lock_guard lock(g_openingsMutex);
        g_openings.clear();
    }
    {
        // GTK comes up with the first dialog of the program.
        auto [result, dialog, window] = ShowNameEntry(PlainProc);
        ASSERT_NE(window, 0u);
        DialogDriver::Close(dialog);
        EXPECT_EQ(result.get(), IDCANCEL);
        WaitUntilGone(window);
    }
    HeldUiThread held;
    ASSERT_TRUE(held.Running());
    auto result = std::async(std::launch::async, [] {
        for (std::size_t i = 0; i < kMostOpenings; ++i) {
            const INT_PTR r =
                DialogBoxParam(&kModule, MAKEINTRESOURCE(1), nullptr, OpeningsProc, 0);
            if (StayingOpening() != nullptr) return r;
        }
        return INT_PTR{-1};
    });
    HWND staying = nullptr;
    for (int i = 0; i < 2000 && staying == nullptr; ++i) {
        staying = StayingOpening();
        if (staying == nullptr) std::this_thread::sleep_for(5ms);
    }
    ASSERT_NE(staying, nullptr);
    DialogDriver::WaitIdle(staying);
    if (Openings().size() == kMostOpenings)
        std::printf("[ note     ] no dialog got an earlier one's address\n");
    held.Release();
    std::vector<NameEntrySight> shown;
    for (int i = 0; i < 500; ++i) {
        OnUiThread([] {});
        shown = NameEntriesShown();
        if (shown.size() == 1) break;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(ControlText(staying, kName), "Angler");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Angler");
    EXPECT_FALSE(shown[0].okSensitive) << "OK was greyed on the staying dialog";
    DialogDriver::Close(staying);
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(result.get(), IDCANCEL);
    WaitUntilNoneTitled("Name entry");
}

// Ends each opening of the name entry at once but the one at the first one's address (or the
// tenth), which stays.
INT_PTR SameAddressProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        bool ends = false;
        {
            std::lock_guard lock(g_openingsMutex);
            g_openings.push_back(dialog);
            ends = g_openings.size() > 1 && dialog != g_openings.front() &&
                   g_openings.size() < kMostOpenings;
        }
        if (ends) EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return PlainProc(dialog, message, wParam, 0);
}

// Runs fn on the UI thread later, without waiting for it.
void PostToUiThread(std::function<void()> fn) {
    struct Posted {
        std::function<void()> fn;
        std::atomic<bool> published{false};  // glib's own hand-off is hidden from a thread checker
    };
    auto* posted = new Posted{std::move(fn)};
    posted->published.store(true, std::memory_order_release);
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            auto* posted = static_cast<Posted*>(p);
            if (posted->published.load(std::memory_order_acquire)) posted->fn();
            return G_SOURCE_REMOVE;
        },
        posted, [](gpointer p) { delete static_cast<Posted*>(p); });
}

// A click on a name entry's OK that GTK handles only once that entry has closed and the next
// one of its thread has opened at its address: it reaches nobody, not the next entry.
TEST_F(GtkUiTest, AClickForAClosedDialogDoesNotReachTheNextAtItsAddress) {
    {
        std::lock_guard lock(g_openingsMutex);
        g_openings.clear();
    }
    WaitUntilNoneTitled("Name entry");
    auto result = std::async(std::launch::async, [] {
        DialogBoxParam(&kModule, MAKEINTRESOURCE(1), nullptr, SameAddressProc, 0);
        for (std::size_t i = 1; i < kMostOpenings; ++i) {
            const INT_PTR r =
                DialogBoxParam(&kModule, MAKEINTRESOURCE(1), nullptr, SameAddressProc, 0);
            const std::vector<HWND> o = Openings();
            if (o.back() == o.front() || o.size() == kMostOpenings) return r;
        }
        return INT_PTR{-1};
    });
    for (int i = 0; i < 1000 && Openings().empty(); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_FALSE(Openings().empty());
    const HWND first = Openings().front();
    ASSERT_NE(WaitForWindow("Name entry"), 0u);
    DialogDriver::WaitIdle(first);
    GtkWidget* ok = nullptr;
    for (int i = 0; i < 500 && ok == nullptr; ++i) {
        ForShownDialog("Name entry", [&ok](GtkWidget*, GtkWidget* fixed) {
            GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
            for (GList* c = children; c != nullptr; c = c->next) {
                if (GTK_IS_BUTTON(c->data)) ok = GTK_WIDGET(c->data);
            }
            g_list_free(children);
        });
        if (ok == nullptr) std::this_thread::sleep_for(10ms);
    }
    ASSERT_NE(ok, nullptr);
    HWND staying = nullptr;
    {
        HeldUiThread held;
        ASSERT_TRUE(held.Running());
        // Queued ahead of the window's end, handled after the next opening.
        PostToUiThread([ok] { gtk_button_clicked(GTK_BUTTON(ok)); });
        DialogDriver::Close(first);
        for (int i = 0; i < 2000 && staying == nullptr; ++i) {
            const std::vector<HWND> o = Openings();
            if (o.size() > 1 && (o.back() == first || o.size() == kMostOpenings))
                staying = o.back();
            if (staying == nullptr) std::this_thread::sleep_for(5ms);
        }
        ASSERT_NE(staying, nullptr);
        DialogDriver::WaitIdle(staying);
    }
    if (staying != first) std::printf("[ note     ] no opening got the first one's address\n");
    OnUiThread([] {});
    OnUiThread([] {});
    DialogDriver::WaitIdle(staying);
    EXPECT_FALSE(result.wait_for(0s) == std::future_status::ready)
        << "the click for the closed entry ended the next one";
    DialogDriver::Close(staying);
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(result.get(), IDCANCEL);
    WaitUntilNoneTitled("Name entry");
}

// What the program holds, in kB: under a sanitizer its allocator's count, since its quarantine
// keeps what a copy freed resident for a while; else the resident size.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_TEST_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QV_TEST_SANITIZER_HEAP 1
#endif
#endif
#if defined(QV_TEST_SANITIZER_HEAP)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
long HeldKb() {
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
}
#else
long HeldKb() {
    return test::ResidentKb();
}
#endif

// The rows of the shown list in the dialog with the title; -1 when none shows.
int ListRowsShown(const std::string& title) {
    int rows = -1;
    ForShownDialog(title, [&](GtkWidget*, GtkWidget* fixed) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
        for (GList* c = children; c != nullptr; c = c->next) {
            GtkWidget* w = GTK_WIDGET(c->data);
            if (GTK_IS_SCROLLED_WINDOW(w)) w = gtk_bin_get_child(GTK_BIN(w));
            if (!GTK_IS_TREE_VIEW(w)) continue;
            GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(w));
            rows = model != nullptr ? gtk_tree_model_iter_n_children(model, nullptr) : 0;
        }
        g_list_free(children);
    });
    return rows;
}

// A list filled row by row while GTK is busy, as the tables are: the backend keeps the list's
// newest state alone, not a copy of the whole list per row, and shows it whole once GTK is back.
TEST_F(GtkUiTest, AListFilledFasterThanDrawnKeepsOnlyItsNewestState) {
    const ModuleResources& program = ProgramResources();
    auto result = std::async(std::launch::async, [&] {
        return DialogBoxParam(&program, MAKEINTRESOURCE(IDD_HIGHSCORE), nullptr, PlainProc, 0);
    });
    HWND dialog = DialogDriver::WaitForDialog(IDD_HIGHSCORE);
    ASSERT_NE(dialog, nullptr);
    const std::string title = DialogTitle(dialog);
    for (int i = 0; i < 1000 && ListRowsShown(title) < 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(ListRowsShown(title), 0);
    constexpr int kRows = 1500;
    long before = 0;
    long peak = 0;
    {
        HeldUiThread held;
        ASSERT_TRUE(held.Running());
        before = HeldKb();
        std::promise<void> filled;
        ASSERT_TRUE(RunOnDialogThread(dialog, [dialog, &filled] {
            ListInsertColumn(dialog, IDC_SCORELIST, 0, "順位", 60);
            const std::string text(40, 'x');
            for (int row = 0; row < kRows; ++row)
                ListInsertItem(dialog, IDC_SCORELIST, row, text.c_str(), row);
            filled.set_value();
        }));
        ASSERT_EQ(filled.get_future().wait_for(60s), std::future_status::ready);
        peak = HeldKb();
    }
    int shown = -1;
    for (int i = 0; i < 1000 && shown != kRows; ++i) {
        shown = ListRowsShown(title);
        if (shown != kRows) std::this_thread::sleep_for(10ms);
    }
    std::printf("[ list     ] %d rows: held %ld -> %ld kB while GTK was busy\n", kRows, before,
                peak);
    EXPECT_EQ(shown, kRows);
    EXPECT_LT(peak - before, 16 * 1024) << "a copy of the list was kept per row";
    DialogDriver::Close(dialog);
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(result.get(), IDCANCEL);
    WaitUntilNoneTitled(title);
}

// Answers the shown box with the title through GTK, as its OK would.
void AnswerBox(const std::string& title) {
    OnUiThread([title] {
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w != nullptr; w = w->next) {
            const char* t = gtk_window_get_title(GTK_WINDOW(w->data));
            if (t != nullptr && title == t && GTK_IS_DIALOG(w->data))
                gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_OK);
        }
        g_list_free(windows);
    });
}

// Records each opening's handle (in g_openings); stays until closed.
INT_PTR RecordedProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        std::lock_guard lock(g_openingsMutex);
        g_openings.push_back(dialog);
    }
    return PlainProc(dialog, message, wParam, 0);
}

// A box whose dialog closed before it was answered enables nothing when answered: not the
// next dialog of that thread, which its own box disables, at whatever address it opened.
TEST_F(GtkUiTest, ABoxAnsweredAfterItsDialogClosedEnablesNothing) {
    SetMessageBoxBackend(ui_);
    {
        std::lock_guard lock(g_openingsMutex);
        g_openings.clear();
    }
    std::promise<void> firstClosed;
    auto result = std::async(std::launch::async, [closed = firstClosed.get_future()]() mutable {
        DialogBoxParam(&kModule, MAKEINTRESOURCE(1), nullptr, RecordedProc, 0);
        closed.wait();  // the stale box is still open
        return DialogBoxParam(&kModule, MAKEINTRESOURCE(1), nullptr, RecordedProc, 0);
    });
    const auto opened = [](std::size_t n) {
        for (int i = 0; i < 1000 && Openings().size() < n; ++i) std::this_thread::sleep_for(5ms);
        return Openings().size() >= n ? Openings()[n - 1] : nullptr;
    };
    const HWND first = opened(1);
    ASSERT_NE(first, nullptr);
    std::promise<int> staleAnswer;
    ASSERT_TRUE(RunBoxThread([&staleAnswer, first] {
        staleAnswer.set_value(MessageBox(first, "x", "Stale box", MB_OK));
    }));
    ASSERT_NE(WaitForWindow("Stale box"), 0u);
    EXPECT_FALSE(qv::common::IsWindowEnabled(first));
    DialogDriver::Close(first);
    firstClosed.set_value();
    const HWND second = opened(2);
    ASSERT_NE(second, nullptr);
    if (first != second) std::printf("[ note     ] the second dialog got a new address\n");
    std::promise<int> ownAnswer;
    ASSERT_TRUE(RunBoxThread(
        [&ownAnswer, second] { ownAnswer.set_value(MessageBox(second, "y", "Own box", MB_OK)); }));
    ASSERT_NE(WaitForWindow("Own box"), 0u);
    AnswerBox("Stale box");
    EXPECT_EQ(staleAnswer.get_future().get(), IDOK);
    OnUiThread([] {});
    EXPECT_FALSE(qv::common::IsWindowEnabled(second)) << "the stale box enabled the next dialog";
    EXPECT_EQ(ControlsSensitive("Name entry"), std::optional<bool>(false));
    ui_->CancelAll();
    EXPECT_EQ(ownAnswer.get_future().get(), IDOK);
    EXPECT_TRUE(qv::common::IsWindowEnabled(second));
    EndBoxThreads();
    DialogDriver::Close(second);
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(result.get(), IDCANCEL);
    WaitUntilNoneTitled("Name entry");
    WaitUntilNoneTitled("Stale box");
    WaitUntilNoneTitled("Own box");
    SetMessageBoxBackend(nullptr);
}

// A dialog that owns a dialog and a box at once takes input again only when both have gone,
// whichever goes first.
TEST_F(GtkUiTest, ADialogOwningADialogAndABoxIsEnabledOnlyWhenBothHaveGone) {
    SetMessageBoxBackend(ui_);
    const std::string title = "Quorvanta - HighScoreUploader";
    for (const bool boxFirst : {false, true}) {
        SCOPED_TRACE(boxFirst ? "the box answered first" : "the dialog closed first");
        auto owner = std::async(std::launch::async, [] {
            return DialogBoxParam(&ProgramResources(), MAKEINTRESOURCE(IDD_UPLOADER), nullptr,
                                  PlainProc, 0);
        });
        HWND uploader = DialogDriver::WaitForDialog(IDD_UPLOADER);
        ASSERT_NE(uploader, nullptr);
        ASSERT_NE(WaitForWindow(title), 0u);
        auto owned = std::async(std::launch::async, [uploader] {
            return DialogBoxParam(&kModule, MAKEINTRESOURCE(1), uploader, PlainProc, 0);
        });
        HWND entry = DialogDriver::WaitForDialog(1);
        ASSERT_NE(entry, nullptr);
        std::promise<int> answered;
        ASSERT_TRUE(RunBoxThread([&answered, uploader] {
            answered.set_value(MessageBox(uploader, "x", "Box", MB_OK));
        }));
        ASSERT_NE(WaitForWindow("Box"), 0u);
        if (boxFirst) {
            AnswerBox("Box");
            EXPECT_EQ(answered.get_future().get(), IDOK);
        } else {
            DialogDriver::Close(entry);
            ASSERT_EQ(owned.wait_for(10s), std::future_status::ready);
        }
        OnUiThread([] {});
        EXPECT_FALSE(qv::common::IsWindowEnabled(uploader))
            << "enabled with one of its modals open";
        EXPECT_EQ(ControlsSensitive(title), std::optional<bool>(false));
        if (boxFirst) {
            DialogDriver::Close(entry);
            ASSERT_EQ(owned.wait_for(10s), std::future_status::ready);
        } else {
            AnswerBox("Box");
            EXPECT_EQ(answered.get_future().get(), IDOK);
        }
        OnUiThread([] {});
        EXPECT_TRUE(qv::common::IsWindowEnabled(uploader));
        EXPECT_EQ(ControlsSensitive(title), std::optional<bool>(true));
        EndBoxThreads();
        DialogDriver::Close(uploader);
        ASSERT_EQ(owner.wait_for(10s), std::future_status::ready);
        WaitUntilNoneTitled(title);
        WaitUntilNoneTitled("Name entry");
        WaitUntilNoneTitled("Box");
    }
    SetMessageBoxBackend(nullptr);
}

// A key on the shown dialog's window with the title, as GTK gets it from the keyboard.
void PressOnWindow(const std::string& title, guint keyval, Display* x) {
    const guint16 code = static_cast<guint16>(XKeysymToKeycode(x, static_cast<KeySym>(keyval)));
    ForShownDialog(title, [&](GtkWidget* window, GtkWidget*) {
        GdkWindow* gdk = gtk_widget_get_window(window);
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
        for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
            GdkEvent* e = gdk_event_new(type);
            e->key.window = GDK_WINDOW(g_object_ref(gdk));
            e->key.time = GDK_CURRENT_TIME;
            e->key.keyval = keyval;
            e->key.hardware_keycode = code;
            gdk_event_set_device(e, gdk_seat_get_keyboard(seat));
            gtk_main_do_event(e);
            gdk_event_free(e);
        }
    });
}

// Return, Esc and the close box on a dialog whose own box is open do nothing behind the box;
// once it is answered, they work.
TEST_F(GtkUiTest, ReturnEscAndTheCloseBoxDoNothingBehindTheDialogsOwnBox) {
    SetMessageBoxBackend(ui_);
    struct Case {
        const char* name;
        guint keyval;  // 0: the close box
    };
    for (const Case& c :
         {Case{"Return", GDK_KEY_Return}, Case{"Esc", GDK_KEY_Escape}, Case{"the close box", 0}}) {
        SCOPED_TRACE(c.name);
        auto [result, dialog, window] = ShowNameEntry(PlainProc);
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(window, 0u);
        std::promise<int> answered;
        ASSERT_TRUE(RunBoxThread(
            [&answered, dialog] { answered.set_value(MessageBox(dialog, "x", "Box", MB_OK)); }));
        ASSERT_NE(WaitForWindow("Box"), 0u);
        const auto act = [&, c, window = window] {
            if (c.keyval != 0) {
                PressOnWindow("Name entry", c.keyval, x_);
            } else {
                test::SendClose(x_, window);
            }
            XSync(x_, False);
            OnUiThread([] {});
            OnUiThread([] {});
        };
        OnUiThread([] {});  // GTK has the dialog disabled
        act();
        DialogDriver::WaitIdle(dialog);
        EXPECT_NE(result.wait_for(0s), std::future_status::ready) << "acted behind the box";
        AnswerBox("Box");
        EXPECT_EQ(answered.get_future().get(), IDOK);
        act();
        if (!EndsSoon(result, dialog)) ADD_FAILURE() << "did nothing once the box was answered";
        result.get();
        EndBoxThreads();
        WaitUntilGone(window);
        WaitUntilNoneTitled("Box");
    }
    SetMessageBoxBackend(nullptr);
}

// The game's own window, as the window service makes it: an X window of its own, mapped and
// known to the live windows while the case runs.
struct GameWindow : PlatformWindow {
    explicit GameWindow(Display* x) : x_(x) {
        nativeWindow = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 320, 240, 0, 0, 0);
        XMapWindow(x_, nativeWindow);
        XSync(x_, False);
        qv::common::LiveWindows::Add(this);
    }
    ~GameWindow() override {
        qv::common::LiveWindows::Remove(this);
        XDestroyWindow(x_, nativeWindow);
        XSync(x_, False);
    }
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;
    bool Post(UINT, WPARAM, LPARAM) override { return true; }
    void SetText(const std::string&) override {}
    std::string Text() const override { return "Quorvanta"; }

  private:
    Display* x_;
};

// A dialog or box the game window owns is transient for it, so that a window manager keeps it
// above the game.
TEST_F(GtkUiTest, DialogsAndBoxesOwnedByTheGameWindowAreTransientForIt) {
    SetMessageBoxBackend(ui_);
    GameWindow game(x_);
    const ::Window native = game.nativeWindow;
    const auto transientFor = [this](::Window w) {
        ::Window parent = 0;
        XGetTransientForHint(x_, w, &parent);
        return parent;
    };
    auto result = std::async(std::launch::async, [&game] {
        return DialogBoxParam(&kModule, MAKEINTRESOURCE(1), &game, PlainProc, 0);
    });
    HWND dialog = DialogDriver::WaitForDialog(1);
    ASSERT_NE(dialog, nullptr);
    const ::Window shown = WaitForWindow("Name entry");
    ASSERT_NE(shown, 0u);
    EXPECT_EQ(transientFor(shown), native) << "the dialog";
    DialogDriver::Close(dialog);
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    WaitUntilGone(shown);
    std::promise<int> answered;
    ASSERT_TRUE(RunBoxThread(
        [&answered, &game] { answered.set_value(MessageBox(&game, "x", "Box", MB_OK)); }));
    const ::Window box = WaitForWindow("Box");
    ASSERT_NE(box, 0u);
    EXPECT_EQ(transientFor(box), native) << "the box";
    ui_->CancelAll();
    EXPECT_EQ(answered.get_future().get(), IDOK);
    EndBoxThreads();
    WaitUntilGone(box);
    SetMessageBoxBackend(nullptr);
}

// The game's window reached for while its dialog has a box of its own open brings up the box,
// the window that takes input, not the dialog behind it.
TEST_F(GtkUiTest, ReachingForTheGameWindowBringsUpTheBoxItsDialogHasOpen) {
    SetMessageBoxBackend(ui_);
    GameWindow game(x_);
    const ::Window native = game.nativeWindow;
    auto result = std::async(std::launch::async, [&game] {
        return DialogBoxParam(&kModule, MAKEINTRESOURCE(1), &game, PlainProc, 0);
    });
    HWND dialog = DialogDriver::WaitForDialog(1);
    ASSERT_NE(dialog, nullptr);
    const ::Window shown = WaitForWindow("Name entry");
    ASSERT_NE(shown, 0u);
    std::promise<int> answered;
    ASSERT_TRUE(RunBoxThread(
        [&answered, dialog] { answered.set_value(MessageBox(dialog, "x", "Box", MB_OK)); }));
    const ::Window box = WaitForWindow("Box");
    ASSERT_NE(box, 0u);
    const auto focusIn = [this](::Window w) {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(x_, &focus, &revert);
        for (int depth = 0; depth < 4 && focus != 0 && focus != PointerRoot; ++depth) {
            if (focus == w) return true;
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(x_, focus, &root, &parent, &children, &count)) return false;
            if (children != nullptr) XFree(children);
            focus = parent;
        }
        return false;
    };
    XSetInputFocus(x_, native, RevertToParent, CurrentTime);
    // The dialog's focus events, seen beside GTK's: it is not to be brought up on the way.
    XSelectInput(x_, shown, FocusChangeMask);
    XSync(x_, False);
    EXPECT_FALSE(qv::common::TakesUserInput(qv::common::LiveWindows::RefOf(&game),
                                            qv::common::UserInput::kFocus));
    for (int i = 0; i < 500 && !focusIn(box); ++i) {
        OnUiThread([] {});
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(focusIn(box)) << "the box did not come up";
    OnUiThread([] {});
    XSync(x_, False);
    int dialogFocused = 0;
    XEvent e;
    while (XCheckTypedWindowEvent(x_, shown, FocusIn, &e)) ++dialogFocused;
    XSelectInput(x_, shown, NoEventMask);
    EXPECT_EQ(dialogFocused, 0) << "the dialog came up first, over its box";
    ui_->CancelAll();
    EXPECT_EQ(answered.get_future().get(), IDOK);
    EndBoxThreads();
    DialogDriver::Close(dialog);
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    WaitUntilGone(shown);
    WaitUntilGone(box);
    SetMessageBoxBackend(nullptr);
}

// GTK starts with the first box or dialog, not with the UI thread. Without a display, where an
// early start would say so at once, each case runs in a process of its own.
class GtkUiStartTest : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    static void NoDisplay() {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
};

TEST_F(GtkUiStartTest, NothingOpensTheDisplayBeforeTheFirstBoxOrDialog) {
    EXPECT_EXIT(
        {
            NoDisplay();
            std::unique_ptr<GtkUi> ui = GtkUi::Start();
            std::this_thread::sleep_for(300ms);
            ui->CancelAll();  // the teardown's: nothing is open, nothing starts
            ui.reset();
            std::fprintf(stderr, "ended\n");
            std::exit(gdk_display_get_default() == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^ended\n$");
}

TEST_F(GtkUiStartTest, WithoutADisplayTheFirstBoxSaysWhyOnceAndBoxesFallBack) {
    EXPECT_EXIT(
        {
            NoDisplay();
            std::unique_ptr<GtkUi> ui = GtkUi::Start();
            const int first = ui->Show({nullptr, "text one", "caption", MB_YESNO});
            const int second = ui->Show({nullptr, "text two", "caption", MB_OK});
            ui.reset();
            std::exit(first == IDYES && second == IDOK ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "^GTK: cannot open the display[^\n]*\n\\[caption\\]\ntext one\n\\[caption\\]\ntext "
        "two\n$");
}

// The teardown's cancel comes while the box still waits for GTK to come up: the box is answered,
// not shown to nobody once GTK is up.
TEST_F(GtkUiStartTest, ACancelAnswersABoxStillWaitingForGtk) {
    EXPECT_EXIT(
        {
            auto display = std::make_unique<test::VirtualDisplay>("640x480x24");
            if (display->Name().empty()) std::exit(0);  // no Xvfb: nothing to see
            std::unique_ptr<GtkUi> ui = GtkUi::Start();
            auto answer = std::async(std::launch::async, [&] {
                return ui->Show({nullptr, "text", "caption", MB_YESNO});
            });
            std::this_thread::sleep_for(20ms);  // asked for, GTK on its way up
            ui->CancelAll();
            // GTK may take long to come up (sanitizers, a loaded machine).
            const bool answered = answer.wait_for(90s) == std::future_status::ready;
            if (answered) ui.reset();
            display.reset();
            std::_Exit(answered && answer.get() == IDYES ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qv::ui
