// The GTK backend's updates from the model: coalesced per control, applied on the UI thread.
#include "platform/ui/GtkUiImpl.h"

#include <optional>

namespace qv::ui {

namespace {

void ShowText(GtkWidget* w, const std::string& text) {
    if (GTK_IS_LABEL(w)) {
        gtk_label_set_text(GTK_LABEL(w), text.c_str());
    } else if (GTK_IS_ENTRY(w)) {
        if (text != gtk_entry_get_text(GTK_ENTRY(w)))
            gtk_entry_set_text(GTK_ENTRY(w), text.c_str());
    } else if (GTK_IS_TEXT_VIEW(w)) {
        // Windows line ends would show as two breaks.
        std::string lines;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
            lines += text[i];
        }
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
        gtk_text_buffer_set_text(buffer, lines.c_str(), -1);
        // The newest line in view, once the new text is laid out.
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buffer, &end);
        gtk_text_buffer_place_cursor(buffer, &end);
        gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(w), gtk_text_buffer_get_insert(buffer), 0.0,
                                     TRUE, 0.0, 1.0);
    } else if (GTK_IS_BUTTON(w)) {
        gtk_button_set_label(GTK_BUTTON(w), gtk::Mnemonic(text).c_str());
        gtk::FitLabel(gtk_bin_get_child(GTK_BIN(w)), 1);  // a new label widget
    }
}

}  // namespace

namespace {

// The dialog's opening as the model's call names it: on the dialog's thread, the dialog alive.
qv::common::WindowRef Opening(HWND dialog) {
    return {dialog, dialog != nullptr ? dialog->serial : 0};
}

}  // namespace

// A text or a control's state is kept as the newest one still to show; only the first change
// queues the work that shows it.
void GtkUi::TextChanged(HWND dialog, std::int32_t controlId, const std::string& text) {
    Impl* impl = impl_.get();
    const Impl::ControlKey key{Opening(dialog).serial, controlId};
    {
        std::lock_guard lock(impl->pendingMutex);
        if (!impl->pendingText.insert_or_assign(key, text).second) return;  // already queued
    }
    const bool queued = impl->Later([impl, key] {
        std::string newest;
        {
            std::lock_guard lock(impl->pendingMutex);
            const auto p = impl->pendingText.find(key);
            if (p == impl->pendingText.end()) return;  // its dialog closed meanwhile
            newest = std::move(p->second);
            impl->pendingText.erase(p);
        }
        auto it = impl->dialogs.find(key.first);
        if (it == impl->dialogs.end()) return;
        if (key.second == 0) {
            gtk_window_set_title(GTK_WINDOW(it->second.window), newest.c_str());
            return;
        }
        auto c = it->second.controls.find(key.second);
        if (c != it->second.controls.end()) ShowText(c->second, newest);
    });
    if (!queued) {
        std::lock_guard lock(impl->pendingMutex);
        impl->pendingText.erase(key);
    }
}

void GtkUi::ControlChanged(HWND dialog, const ControlView& control) {
    Impl* impl = impl_.get();
    const qv::common::WindowRef opening = Opening(dialog);
    const Impl::ControlKey key{opening.serial, control.id};
    {
        std::lock_guard lock(impl->pendingMutex);
        if (!impl->pendingControl.insert_or_assign(key, control).second) return;  // queued
    }
    const bool queued = impl->Later([impl, opening, key] {
        std::optional<ControlView> newest;
        {
            std::lock_guard lock(impl->pendingMutex);
            const auto p = impl->pendingControl.find(key);
            if (p == impl->pendingControl.end()) return;  // its dialog closed meanwhile
            newest = std::move(p->second);
            impl->pendingControl.erase(p);
        }
        auto it = impl->dialogs.find(key.first);
        if (it == impl->dialogs.end()) return;
        auto c = it->second.controls.find(key.second);
        if (c == it->second.controls.end()) return;
        const auto h = it->second.handlers.find(key.second);
        gtk::Apply(c->second, h != it->second.handlers.end() ? h->second : 0, opening, *newest);
    });
    if (!queued) {
        std::lock_guard lock(impl->pendingMutex);
        impl->pendingControl.erase(key);
    }
}

void GtkUi::InputCaptured(HWND dialog, bool capture) {
    Impl* impl = impl_.get();
    impl->Later([impl, serial = Opening(dialog).serial, capture] {
        auto it = impl->dialogs.find(serial);
        if (it == impl->dialogs.end()) return;
        g_object_set_data(G_OBJECT(it->second.window), gtk::kCapturingKey,
                          capture ? GINT_TO_POINTER(1) : nullptr);
    });
}

// Any thread, under the live-window lock: the dialog is alive.
void GtkUi::EnabledChanged(HWND dialog, bool enabled) {
    Impl* impl = impl_.get();
    impl->Later([impl, serial = Opening(dialog).serial, enabled] {
        auto it = impl->dialogs.find(serial);
        if (it == impl->dialogs.end()) return;
        gtk_widget_set_sensitive(gtk_bin_get_child(GTK_BIN(it->second.window)),
                                 enabled ? TRUE : FALSE);
    });
}

void GtkUi::FocusChanged(HWND dialog, std::int32_t controlId) {
    Impl* impl = impl_.get();
    impl->Later([impl, serial = Opening(dialog).serial, controlId] {
        auto it = impl->dialogs.find(serial);
        if (it == impl->dialogs.end()) return;
        auto c = it->second.controls.find(controlId);
        if (c != it->second.controls.end()) gtk_widget_grab_focus(c->second);
    });
}

}  // namespace qv::ui
