// The GTK backend's message boxes: shown on the UI thread, answered once, cancelled together.
#include "platform/ui/GtkUiImpl.h"

namespace qv::ui {

namespace {

// A box's answer: given once, by the box or, when the box is never shown or its window goes
// without an answer, by the last holder letting go (the default button).
struct BoxState {
    explicit BoxState(UINT style) : style(style) {}
    ~BoxState() { Answer(DefaultAnswer(style)); }
    BoxState(const BoxState&) = delete;
    BoxState& operator=(const BoxState&) = delete;
    void Answer(int value) {
        if (answered.exchange(true)) return;
        answer.set_value(value);
    }
    std::promise<int> answer;
    std::atomic<bool> answered{false};
    const UINT style;
};

int AnswerOf(gint response, UINT style) {
    switch (response) {
        case GTK_RESPONSE_OK:
            return IDOK;
        case GTK_RESPONSE_YES:
            return IDYES;
        case GTK_RESPONSE_NO:
            return IDNO;
        case GTK_RESPONSE_CANCEL:
            return IDCANCEL;
        default:  // closed without a button
            switch (style & MB_TYPEMASK) {
                case MB_OKCANCEL:
                    return IDCANCEL;
                case MB_YESNO:
                    return IDNO;
                default:
                    return IDOK;
            }
    }
}

}  // namespace

bool GtkUi::Impl::Cancelled(std::uint64_t box) const {
    return box <= cancelledUpTo.load();
}

int GtkUi::Show(const MessageBoxRequest& request) {
    const std::uint64_t box = ++impl_->boxesAsked;
    // Checked once the box is numbered: a teardown's cancel that follows the refusal covers it.
    if (DialogsRefused() || !impl_->WaitUp()) return ShowOnStandardError(request);
    auto state = std::make_shared<BoxState>(request.style);
    std::future<int> answer = state->answer.get_future();
    Impl* impl = impl_.get();
    const qv::common::WindowRef owner = qv::common::LiveWindows::RefOf(request.owner);
    // Only the queued work holds the state: dropped unrun, it answers with the default.
    impl->Later([impl, state = std::move(state), request, box, owner] {
        if (impl->Cancelled(box)) return;
        GtkMessageType type = GTK_MESSAGE_OTHER;
        switch (request.style & MB_ICONMASK) {
            case MB_ICONHAND:
                type = GTK_MESSAGE_ERROR;
                break;
            case MB_ICONQUESTION:
                type = GTK_MESSAGE_QUESTION;
                break;
            case MB_ICONEXCLAMATION:
                type = GTK_MESSAGE_WARNING;
                break;
            case MB_ICONASTERISK:
                type = GTK_MESSAGE_INFO;
                break;
            default:
                break;
        }
        GtkButtonsType buttons = GTK_BUTTONS_OK;
        if ((request.style & MB_TYPEMASK) == MB_YESNO) buttons = GTK_BUTTONS_YES_NO;
        if ((request.style & MB_TYPEMASK) == MB_OKCANCEL) buttons = GTK_BUTTONS_OK_CANCEL;
        GtkWidget* box = gtk_message_dialog_new(nullptr, GtkDialogFlags{}, type, buttons, "%s",
                                                request.text.c_str());
        gtk_window_set_title(GTK_WINDOW(box), request.caption.c_str());
        gtk::SetOwner(*impl, box, owner, {});
        gtk::IgnoreKeysHeldFromBefore(box);
        auto* held = new std::shared_ptr<BoxState>(state);
        g_object_set_data_full(G_OBJECT(box), "qv-state", held, [](gpointer p) {
            delete static_cast<std::shared_ptr<BoxState>*>(p);
        });
        g_object_set_data(G_OBJECT(box), "qv-impl", impl);
        g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer) {
                             auto* s = static_cast<std::shared_ptr<BoxState>*>(
                                 g_object_get_data(G_OBJECT(d), "qv-state"));
                             auto* im =
                                 static_cast<Impl*>(g_object_get_data(G_OBJECT(d), "qv-impl"));
                             (*s)->Answer(AnswerOf(response, (*s)->style));
                             im->boxes.erase(GTK_WIDGET(d));
                             im->Forget(GTK_WIDGET(d));
                             gtk_widget_destroy(GTK_WIDGET(d));
                         }),
                         nullptr);
        impl->boxes.insert(box);
        gtk_widget_show_all(box);
        gtk::Present(box);
    });
    return answer.get();
}

void GtkUi::CancelAll() {
    Impl* impl = impl_.get();
    impl->cancelledUpTo.store(impl->boxesAsked.load());
    {
        std::lock_guard lock(impl->startMutex);
        if (!impl->wanted) return;  // no box was ever asked for: none is open
    }
    impl->Later([impl] {
        const std::set<GtkWidget*> open = impl->boxes;
        for (GtkWidget* w : open) gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_DELETE_EVENT);
    });
}

}  // namespace qv::ui
