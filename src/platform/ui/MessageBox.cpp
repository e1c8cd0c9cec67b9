// Message-box dispatch to the installed backend.
#include "platform/ui/MessageBox.h"

#include <atomic>
#include <cstdio>

namespace qv::ui {
namespace {
std::atomic<MessageBoxBackend*> g_backend{nullptr};
}

void SetMessageBoxBackend(MessageBoxBackend* backend) {
    g_backend.store(backend);
}

void CloseOpenMessageBoxes() {
    if (MessageBoxBackend* backend = g_backend.load()) backend->CancelAll();
}

int DefaultAnswer(UINT style) {
    switch (style & MB_TYPEMASK) {
        case MB_YESNO:
            return IDYES;
        default:
            return IDOK;
    }
}

int RecordingMessageBoxes::Show(const MessageBoxRequest& request) {
    std::lock_guard lock(mutex_);
    shown_.push_back(request);
    return answer_ != 0 ? answer_ : DefaultAnswer(request.style);
}

void RecordingMessageBoxes::SetAnswer(int answer) {
    std::lock_guard lock(mutex_);
    answer_ = answer;
}

int ShowOnStandardError(const MessageBoxRequest& request) {
    std::fprintf(stderr, "[%s]\n%s\n", request.caption.c_str(), request.text.c_str());
    return DefaultAnswer(request.style);
}

std::vector<MessageBoxRequest> RecordingMessageBoxes::Shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

void RecordingMessageBoxes::Clear() {
    std::lock_guard lock(mutex_);
    shown_.clear();
}

}  // namespace qv::ui

int MessageBox(HWND owner, const char* text, const char* caption, UINT style) {
    qv::ui::MessageBoxRequest request{owner, text ? text : "", caption ? caption : "", style};
    if (qv::ui::MessageBoxBackend* backend = qv::ui::g_backend.load()) {
        return backend->Show(request);
    }
    return qv::ui::ShowOnStandardError(request);
}
