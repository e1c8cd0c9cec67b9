// A modal dialog or box on the thread of the game's window keeps that window's native events
// flowing: an expose shows its last frame again at once, its close box brings the modal up and
// closes nothing; a box without an owner holds the window as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/common/PlatformWindow.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/window/HeadlessWindow.h"
#include "platform/window/Window.h"
#include "support/Waits.h"

namespace qv::ui {
namespace {

// Runs each of three modals (a dialog built from the one-button template here, an owned message
// box and an ownerless one) on the game window's thread, with fakes put in place of the window,
// modal-front and message-box services. Windows counts how often the last frame is presented,
// Fronts records which owners were asked to raise their modal, and HeldBoxes blocks a box until
// the checker thread answers it. WhileModal starts the checker, enters the modal, and joins the
// checker once the modal returns. Each test scripts native events from the checker and reads the
// counters the fakes and GameProc keep.
constexpr ControlTemplate kControls[] = {
    {ControlKind::kDefPushButton, IDOK, "OK", 0, 0, 0, 50, 14}};
constexpr DialogTemplate kDialogs[] = {{1, "Modal", 120, 60, "Noto Sans CJK JP", 9, kControls}};
constexpr ModuleResources kModule{{}, {}, kDialogs, {}};

std::atomic<int> g_closes{0};
std::atomic<int> g_activations{0};

LRESULT GameProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_CLOSE) ++g_closes;
    // Only activations count; a WA_INACTIVE deactivation is ignored.
    if (message == WM_ACTIVATE && wParam != WA_INACTIVE) ++g_activations;
    return 0;
}

INT_PTR ModalProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) EndDialog(dialog, IDOK);
    // TRUE on WM_INITDIALOG lets the dialog set its default focus; FALSE elsewhere leaves every
    // other message to default handling.
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// Counts what the window service asks of the native side.
class Windows : public qv::window::HeadlessWindows {
  public:
    void PresentLastFrame(HWND) override { ++presented; }
    std::atomic<int> presented{0};
};

class Fronts : public qv::common::ModalFront {
  public:
    // The mutex is needed because owners are recorded on the modal's thread while Raised reads
    // them from the checker thread.
    void RaiseModalOf(qv::common::WindowRef owner) override {
        std::lock_guard lock(mutex);
        raised.push_back(owner.handle);
    }
    int Raised(HWND w) {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count(raised.begin(), raised.end(), w));
    }
    std::mutex mutex;
    std::vector<HWND> raised;
};

// A box answered when the test says so.
class HeldBoxes : public MessageBoxBackend {
  public:
    int Show(const MessageBoxRequest&) override {
        shown = true;
        // Blocks the modal's thread until the checker sets the answer, which Show then returns.
        return answer.get_future().get();
    }
    void CancelAll() override {}
    std::atomic<bool> shown{false};
    std::promise<int> answer;
};

enum class Modal { kDialog, kBox, kBoxWithoutOwner };

class ModalOwnerTest : public ::testing::TestWithParam<Modal> {
  protected:
    void SetUp() override {
        g_closes = 0;
        g_activations = 0;
        qv::window::SetWindowBackend(&windows_);
        qv::common::SetModalFront(&fronts_);
        SetMessageBoxBackend(&boxes_);
        WNDCLASSEX wc{};
        wc.lpfnWndProc = GameProc;
        wc.lpszClassName = "MODALOWNER";
        // The class is unregistered in TearDown, so each parameterized run can register it again;
        // a failed registration stops SetUp.
        ASSERT_NE(RegisterClassEx(&wc), 0);
        game_ = CreateWindowEx(0, "MODALOWNER", "game", WS_SYSMENU, 0, 0, 640, 480, nullptr,
                               nullptr, nullptr, nullptr);
        ASSERT_NE(game_, nullptr);
        ShowWindow(game_, SW_SHOW);
    }
    void TearDown() override {
        // game_ stays null when window creation failed, so there is nothing to destroy.
        if (game_ != nullptr) DestroyWindow(game_);
        UnregisterClass("MODALOWNER", nullptr);
        // Services are cleared in the reverse order of SetUp.
        SetMessageBoxBackend(nullptr);
        qv::common::SetModalFront(nullptr);
        qv::window::SetWindowBackend(nullptr);
    }
    // Runs the modal on this thread (the window's) while check runs on another; the modal
    // ends once check has returned.
    template <class Check>
    void WhileModal(Check check) {
        std::thread checker([&] {
            ASSERT_TRUE(test::WaitUntil([&] {
                // A dialog shows up in OpenDialogs, while a box shows up when HeldBoxes::Show sets
                // shown.
                return GetParam() == Modal::kDialog ? !OpenDialogs().empty() : boxes_.shown.load();
            }));
            check();
            if (GetParam() == Modal::kDialog) {
                // The OK click reaches ModalProc, whose EndDialog lets DialogBoxParam return.
                for (HWND d : OpenDialogs()) UserClicks(d, IDOK);
            } else {
                // The promise can be set only once, and each test constructs a new fixture with a
                // fresh one.
                boxes_.answer.set_value(IDOK);
            }
        });
        switch (GetParam()) {
            case Modal::kDialog:
                DialogBoxParam(&kModule, MAKEINTRESOURCE(1), game_, ModalProc, 0);
                break;
            case Modal::kBox:
                MessageBox(game_, "text", "caption", MB_OK);
                break;
            case Modal::kBoxWithoutOwner:
                MessageBox(nullptr, "text", "caption", MB_OK);
                break;
        }
        // The modal returns only after check has run, so joining here cannot wait on a live modal.
        checker.join();
    }

    Windows windows_;
    Fronts fronts_;
    HeldBoxes boxes_;
    HWND game_ = nullptr;
};

TEST_P(ModalOwnerTest, AnExposedWindowShowsItsLastFrameAgainWhileTheModalRuns) {
    WhileModal([&] {
        // Presents made before the expose are excluded by taking this snapshot.
        const int before = windows_.presented;
        windows_.Script({qv::window::NativeEvent::Kind::kExpose}, game_);
        EXPECT_TRUE(test::WaitUntil([&] { return windows_.presented > before; }))
            << "the exposed window was not shown again";
    });
}

TEST_P(ModalOwnerTest, TheCloseBoxBringsTheModalUpAndClosesNothing) {
    // SetUp zeroes the count before ShowWindow, so an activation from showing the window is
    // cleared here.
    g_activations = 0;
    WhileModal([&] {
        const int before = windows_.presented;
        windows_.Script({qv::window::NativeEvent::Kind::kClose}, game_);
        windows_.Script({qv::window::NativeEvent::Kind::kFocusGained}, game_);
        // Pumped in order: once the expose has been, so have the two before it.
        windows_.Script({qv::window::NativeEvent::Kind::kExpose}, game_);
        ASSERT_TRUE(test::WaitUntil([&] { return windows_.presented > before; }))
            << "the window's events were not pumped";
        // A box without an owner has nothing the window brings up.
        if (GetParam() != Modal::kBoxWithoutOwner) {
            // Exactly two: one raise for the close box and one for the focus gain, and none for
            // the expose.
            EXPECT_EQ(fronts_.Raised(game_), 2) << "the close box and the focus bring the modal up";
        }
        EXPECT_EQ(g_activations, 0) << "the window was activated inside the modal loop";
    });
    MSG m;
    // After the modal ends, a WM_CLOSE still in the queue would mean the close was only deferred;
    // PM_NOREMOVE leaves the queue as it is.
    EXPECT_FALSE(PeekMessage(&m, game_, WM_CLOSE, WM_CLOSE, PM_NOREMOVE))
        << "the close box closed the window behind its modal";
    // g_closes counts WM_CLOSE delivered to GameProc, so it catches a close handled during the
    // modal loop.
    EXPECT_EQ(g_closes, 0);
}

INSTANTIATE_TEST_SUITE_P(Modals, ModalOwnerTest,
                         ::testing::Values(Modal::kDialog, Modal::kBox, Modal::kBoxWithoutOwner),
                         [](const auto& info) {
                             // These names become the suffixes of the test names; default covers
                             // kBoxWithoutOwner.
                             switch (info.param) {
                                 case Modal::kDialog:
                                     return std::string("Dialog");
                                 case Modal::kBox:
                                     return std::string("Box");
                                 default:
                                     return std::string("BoxWithoutOwner");
                             }
                         });

}  // namespace
}  // namespace qv::ui
