// Message boxes: the one call the game makes, and the backend the program or a test installs.
// Texts are UTF-8. Without an installed backend a box is written to standard error and
// answered with its default button, so nothing is ever silently dropped.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/common/Win32Types.h"

namespace qv::ui {

struct MessageBoxRequest {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT style = MB_OK;
};

class MessageBoxBackend {
  public:
    virtual ~MessageBoxBackend() = default;
    // Shows the box and waits until it is closed; returns IDOK, IDYES, IDNO or IDCANCEL.
    virtual int Show(const MessageBoxRequest& request) = 0;
    // Answers every box still open with its default button (teardown); any thread.
    virtual void CancelAll() {}
};

// Installs the backend used from now on (null restores the standard-error fallback). The
// backend must outlive its use; callers install it before any box can be shown. The box threads
// (RunBoxThread) are ended first, so none of them still uses the backend it replaces.
void SetMessageBoxBackend(MessageBoxBackend* backend);

// Closes the boxes the installed backend still shows (teardown). While dialogs are refused
// (RefuseDialogs, teardown), a box asked is written to standard error and answered with its
// default button at once.
void CloseOpenMessageBoxes();

// Runs fn, which shows boxes, on a thread of its own, so that its caller goes on; false when no
// thread could be started. The threads are owned here until they end.
bool RunBoxThread(std::function<void()> fn);
// Answers the boxes of the box threads with their default button (a box they ask meanwhile gets
// it at once) and waits for every one of them to end. Any thread but a box thread.
void EndBoxThreads();

// The answer a box gets when nobody can click it: OK, or Yes for a question.
int DefaultAnswer(UINT style);

// The fallback without a backend: the box written to standard error, answered with
// DefaultAnswer. Any thread.
int ShowOnStandardError(const MessageBoxRequest& request);

// Headless backend: records every box and answers with a set reply (default: DefaultAnswer).
class RecordingMessageBoxes : public MessageBoxBackend {
  public:
    int Show(const MessageBoxRequest& request) override;
    void SetAnswer(int answer);
    std::vector<MessageBoxRequest> Shown() const;
    void Clear();

  private:
    mutable std::mutex mutex_;
    std::vector<MessageBoxRequest> shown_;
    int answer_ = 0;  // 0: DefaultAnswer of the style
};

}  // namespace qv::ui

// Callable from any thread.
int MessageBox(HWND owner, const char* text, const char* caption, UINT style);
