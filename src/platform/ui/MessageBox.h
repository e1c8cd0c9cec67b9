// Message boxes: the one call the game makes, and the backend the program or a test installs.
// Texts are UTF-8. Without an installed backend a box is written to standard error and
// answered with its default button, so nothing is ever silently dropped.
#pragma once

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
// backend must outlive its use; callers install it before any box can be shown.
void SetMessageBoxBackend(MessageBoxBackend* backend);

// Closes the boxes the installed backend still shows (teardown).
void CloseOpenMessageBoxes();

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
