// Dialog 136's log, progress and boxes, as the exchange and the connection show them.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "highscore/UploaderSession.h"
#include "platform/ui/MessageBox.h"
#include "platform/window/Clock.h"
#include "resources/Resources.h"

namespace uploader {

namespace {

constexpr std::size_t kLogMax = 1023;

// The longest prefix of at most max bytes that ends on a UTF-8 character boundary.
std::size_t Utf8Cut(const std::string& text, std::size_t max) {
    if (text.size() <= max) return text.size();
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u) --n;
    return n;
}

void ShowProgress(Session& s, std::uint64_t total, std::uint32_t expected) {
    const int percent = static_cast<int>(total * 100 / expected);
    char text[96];
    std::snprintf(text, sizeof text, "送信済みデータ ： %d/%d KBytes",
                  static_cast<int>(total / 1024), static_cast<int>(expected / 1024));
    const std::string shown = text;
    OnDialog(s, [percent, shown](Session& d) {
        ProgressSetPos(d.dialog, IDC_UPLOADBAR, percent);
        SetDlgItemText(d.dialog, IDC_UPLOADBYTES, shown.c_str());
    });
}

}  // namespace

// A box shown on the dialog's thread, owned by the dialog.
void QueueBox(Session& s, const char* text, const char* caption, UINT style) {
    OnDialog(s, [text, caption, style](Session& d) {
        if (!d.closing) MessageBox(d.dialog, text, caption, style);
    });
}

void ShowRefusal(Session& s, std::uint32_t code) {
    const std::shared_ptr<RefusalBoxes> boxes = s.refusals;
    {
        std::lock_guard lock(boxes->mutex);
        const std::uint32_t bit = 1u << code;
        if ((boxes->shownCodes & bit) != 0) return;
        boxes->shownCodes |= bit;
        if (boxes->open) {
            ++boxes->waiting;
            return;
        }
        boxes->open = true;
    }
    const HWND owner = s.dialog;
    const bool started = qv::ui::RunBoxThread([boxes, owner] {
        for (;;) {
            MessageBox(owner,
                       "送信ﾊｲｽｺｱﾌｧｲﾙの内容が不正確であった可能性がある為、送信できませんでした。",
                       "送信ｴﾗｰ", MB_OK | MB_ICONERROR);
            std::lock_guard lock(boxes->mutex);
            if (boxes->waiting == 0) {
                boxes->open = false;
                return;
            }
            --boxes->waiting;
        }
    });
    if (!started) {
        std::lock_guard lock(boxes->mutex);
        boxes->open = false;
        boxes->waiting = 0;
    }
}

void AppendClientLog(Session& s, const char* line) {
    {
        std::lock_guard lock(s.mutex);
        // A full log stays as it is: a flood of lines costs it neither copies nor refreshes.
        if (s.log.size() >= kLogMax) return;
        std::string joined = s.log.empty() ? std::string(line) : s.log + "\r\n" + line;
        joined.resize(Utf8Cut(joined, kLogMax));
        s.log = std::move(joined);
        // Lines that come faster than the dialog shows them share one refresh.
        if (s.refreshQueued) return;
        s.refreshQueued = true;
    }
    // The queued refresh shows the log as it stands when it runs.
    auto refresh = [](Session& d) {
        std::string text;
        {
            std::lock_guard lock(d.mutex);
            d.refreshQueued = false;
            text = d.log;
        }
        SetDlgItemText(d.dialog, IDC_UPLOADLOG, text.c_str());
    };
    OnDialog(s, refresh);
}

HRESULT UpdateSendProgress(Session& s) {
    const std::uint32_t expected = s.expected;
    if (expected == 0 || !s.client) return E_FAIL;
    qv::net::ConnectionInfo info;
    s.client->GetConnectionInfo(info);
    ShowProgress(s, info.bytesSent + info.bytesReceived, expected);
    return S_OK;
}

HRESULT FinishSendProgress(Session& s) {
    QueueKillTimer(s, kTimerProgress);
    const HRESULT hr = UpdateSendProgress(s);
    s.expected = 0;
    return hr;
}

// A box on a short-lived thread of its own, waited for at most 15 s on the window service's
// clock; the wait also ends when the dialog closes. A box that outlives the wait stays open.
std::int32_t RunTimedMessageBox(Session& s, HWND owner, const std::string& text,
                                const char* caption, UINT style) {
    struct Notice {
        qv::ui::MessageBoxRequest request;
        std::atomic<bool> done{false};
    };
    auto notice = std::make_shared<Notice>();
    notice->request = {owner, text, caption, style};
    // From before the box: read after it, the wait would start late by however long this
    // thread took to run again, and a box shown at 0 could outlive 15 s.
    const auto& clock = qv::window::Clock();
    const std::uint32_t start = clock.NowMs();
    const bool started = qv::ui::RunBoxThread([notice] {
        const auto& r = notice->request;
        MessageBox(r.owner, r.text.c_str(), r.caption.c_str(), r.style);
        notice->done = true;
    });
    if (!started) return kNoticeNotStarted;
    for (;;) {
        if (notice->done) return kNoticeClosed;
        if (clock.NowMs() - start >= kNoticeWaitMs || s.closing) return kNoticeTimedOut;
        std::this_thread::sleep_for(std::chrono::milliseconds(clock.IsManual() ? 1 : 10));
    }
}

}  // namespace uploader
