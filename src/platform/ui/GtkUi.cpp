// GTK3 message boxes and dialogs on the UI thread.
#include "platform/ui/GtkUi.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace qv::ui {

struct GtkUi::Impl {
    std::thread thread;
    GMainLoop* loop = nullptr;
    // UI thread only.
    std::set<GtkWidget*> boxes;
    struct DialogWidgets {
        GtkWidget* window = nullptr;
        std::map<std::int32_t, GtkWidget*> controls;
        std::map<std::int32_t, gulong> handlers;  // blocked while the model sets the widget
    };
    // The open dialogs and boxes with their owners, oldest first (UI thread only): the newest
    // one an owner has is the one that comes up when the user reaches for the owner.
    struct Owned {
        HWND owner;
        GtkWidget* window;
        HWND handle;  // the dialog's; null for a box
    };
    std::vector<Owned> owned;
    void Forget(GtkWidget* window) {
        std::erase_if(owned, [window](const Owned& o) { return o.window == window; });
    }
    // Presents the newest window owner has, or the one that disables that in turn.
    void Raise(HWND owner, int depth = 0) {
        for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
            if (it->owner != owner) continue;
            if (it->handle != nullptr && depth < 8 && !qv::common::IsWindowEnabled(it->handle)) {
                Raise(it->handle, depth + 1);
                return;
            }
            guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
            // The server's time now, so the window manager does not take the request for an
            // old one and leave the focus where it is.
            GdkWindow* gdk = gtk_widget_get_window(it->window);
            if (gdk != nullptr && GDK_IS_X11_WINDOW(gdk)) time = gdk_x11_get_server_time(gdk);
#endif
            gtk_window_present_with_time(GTK_WINDOW(it->window), time);
            return;
        }
    }
    // The newest state change per control: a list filled cell by cell is rebuilt once, from
    // its last state, not once per cell.
    std::mutex pendingMutex;
    std::map<std::pair<HWND, std::int32_t>, std::uint64_t> newestChange;
    // The text each control is still to show, under pendingMutex: a text changed faster than
    // GTK draws it holds one text and one queued update, not one of each per change.
    std::map<std::pair<HWND, std::int32_t>, std::string> pendingText;
    std::map<HWND, DialogWidgets> dialogs;

    // GTK (and with it the display's GL probe) starts on the UI thread at the first box or
    // dialog, not with the program: a run that shows none never pays for it.
    std::mutex startMutex;
    std::condition_variable startWake;
    bool wanted = false;  // a box or dialog asked for GTK
    bool ending = false;
    std::promise<bool> upPromise;
    std::shared_future<bool> up = upPromise.get_future().share();

    // Asks for GTK; any thread, never waits.
    void Want() {
        {
            std::lock_guard lock(startMutex);
            if (wanted) return;
            wanted = true;
        }
        startWake.notify_all();
    }
    // Whether GTK came up; starts it when nobody has yet and waits for it.
    bool WaitUp() {
        Want();
        return up.get();
    }
    // Boxes are numbered as they are asked for; a cancel answers every box asked for before it,
    // also one still waiting for GTK to come up.
    std::atomic<std::uint64_t> boxesAsked{0};
    std::atomic<std::uint64_t> cancelledUpTo{0};
    bool Cancelled(std::uint64_t box) const {
        return box <= cancelledUpTo.load();
    }

    bool Failed() const {
        return up.wait_for(std::chrono::seconds(0)) == std::future_status::ready && !up.get();
    }

    // Runs fn on the UI thread later; any thread, never waits. False, with fn dropped, when
    // GTK could not start or the UI thread has ended; work still queued when it ends is dropped
    // unrun as well. Whatever fn holds is let go either way, so a box's answer always comes.
    bool Later(std::function<void()> fn) {
        Want();
        return !Failed() && Post(std::move(fn));
    }
    // The work is published through a flag of ours as well: glib hands the source over with
    // locks of its own, which a thread checker does not see.
    struct Posted {
        Impl* impl;
        std::function<void()> fn;
        std::atomic<bool> published{false};
    };
    bool Post(std::function<void()> fn) {
        std::lock_guard lock(postMutex);
        if (stopped) return false;
        auto* boxed = new Posted{this, std::move(fn)};
        boxed->published.store(true, std::memory_order_release);
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer p) -> gboolean {
                auto* posted = static_cast<Posted*>(p);
                if (posted->published.load(std::memory_order_acquire) && !posted->impl->draining)
                    posted->fn();
                return G_SOURCE_REMOVE;
            },
            boxed, [](gpointer p) { delete static_cast<Posted*>(p); });
        return true;
    }
    std::mutex postMutex;
    bool stopped = false;   // the main loop has ended: nothing more is queued
    bool draining = false;  // UI thread only: queued work is let go unrun
};

namespace {

// Dialog units to pixels as the desktop's dialogs count them: from the dialog's own font, a
// quarter of the mean letter width and an eighth of the line height.
struct DialogUnits {
    int baseX = 6;
    int baseY = 13;
    double scale = 1.0;  // one factor on both axes, so the template's proportions hold
    int X(int v) const { return static_cast<int>(std::lround(v * baseX * scale / 4.0)); }
    int Y(int v) const { return static_cast<int>(std::lround(v * baseY * scale / 8.0)); }
};

PangoFontDescription* DialogFont(const DialogTemplate& t) {
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, std::string(t.fontFace).c_str());
    pango_font_description_set_size(font, t.fontPoints * PANGO_SCALE);
    return font;
}

DialogUnits UnitsOf(GtkWidget* window, const PangoFontDescription* font) {
    PangoLayout* layout = gtk_widget_create_pango_layout(
        window, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    pango_layout_set_font_description(layout, font);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    DialogUnits units;
    if (width > 0 && height > 0) {
        units.baseX = (width / 26 + 1) / 2;
        units.baseY = height;
    }
    return units;
}

// The dialog's font for all its controls (they inherit it from the window).
void SetDialogFont(GtkWidget* window, const DialogTemplate& t) {
    const std::string css = "* { font-family: \"" + std::string(t.fontFace) +
                            "\"; font-size: " + std::to_string(t.fontPoints) + "pt; }";
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                   GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

// The theme's paddings and minimum heights are sized for its own roomy layouts; a template's
// control is as small as the dialog font, so they give way to the rectangle.
void InstallCompactControls() {
    static constexpr char kCss[] =
        ".qv-dialog entry, .qv-dialog button, .qv-dialog combobox button, .qv-dialog "
        "radiobutton, .qv-dialog progressbar trough, .qv-dialog progressbar progress { "
        "min-height: 0; min-width: 0; padding-top: 0; padding-bottom: 0; }\n"
        ".qv-dialog button { padding-left: 2px; padding-right: 2px; }\n";
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, kCss, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                              GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

// A text longer than its rectangle ends in an ellipsis instead of widening the control over
// its neighbour.
void FitLabel(GtkWidget* label, int lines) {
    if (label == nullptr || !GTK_IS_LABEL(label)) return;
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    if (lines > 1) {
        gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
        gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
        gtk_label_set_lines(GTK_LABEL(label), lines);
    }
}

int NaturalWidth(GtkWidget* w) {
    int natural = 0;
    if (w != nullptr) gtk_widget_get_preferred_width(w, nullptr, &natural);
    return natural;
}

int NaturalHeight(GtkWidget* w) {
    int natural = 0;
    if (w != nullptr) gtk_widget_get_preferred_height(w, nullptr, &natural);
    return natural;
}

GdkPixbuf* IconPixbuf(const IconResource& icon) {
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, icon.size, icon.size);
    if (pb == nullptr) return nullptr;
    const int stride = gdk_pixbuf_get_rowstride(pb);
    guchar* px = gdk_pixbuf_get_pixels(pb);
    for (int y = 0; y < icon.size; ++y) {
        for (int x = 0; x < icon.size; ++x) {
            const std::uint32_t c = IconPixel(icon, x, y);
            guchar* p = px + y * stride + x * 4;
            p[0] = static_cast<guchar>(c >> 16);
            p[1] = static_cast<guchar>(c >> 8);
            p[2] = static_cast<guchar>(c);
            p[3] = static_cast<guchar>(c >> 24);
        }
    }
    return pb;
}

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

// "&OK" marks its access key as the desktop's dialogs do; GTK marks it with "_".
std::string Mnemonic(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '_')
            out += "__";
        else if (ch == '&')
            out += '_';
        else
            out += ch;
    }
    return out;
}

struct ButtonTarget {
    HWND dialog;
    std::int32_t id;
};

struct ColumnTarget {
    HWND dialog;
    std::int32_t id;
    int column;
};

template <class Target, class Callback>
gulong Connect(GtkWidget* w, const char* signal, Callback callback, Target* target) {
    return g_signal_connect_data(
        w, signal, G_CALLBACK(callback), target,
        [](gpointer p, GClosure*) { delete static_cast<Target*>(p); }, GConnectFlags{});
}

// Rebuilds a report list from the model: its columns (clickable headers report their index)
// and its rows.
void FillTreeView(GtkTreeView* view, HWND dialog, const ControlView& c) {
    while (GtkTreeViewColumn* col = gtk_tree_view_get_column(view, 0)) {
        gtk_tree_view_remove_column(view, col);
    }
    const std::size_t n = std::max<std::size_t>(c.columns.size(), 1);
    std::vector<GType> types(n, G_TYPE_STRING);
    GtkListStore* store = gtk_list_store_newv(static_cast<gint>(n), types.data());
    for (std::size_t i = 0; i < c.columns.size(); ++i) {
        GtkCellRenderer* cell = gtk_cell_renderer_text_new();
        GtkTreeViewColumn* col = gtk_tree_view_column_new_with_attributes(
            c.columns[i].header.c_str(), cell, "text", static_cast<gint>(i), nullptr);
        gtk_tree_view_column_set_sizing(col, GTK_TREE_VIEW_COLUMN_FIXED);
        gtk_tree_view_column_set_fixed_width(col, std::max(c.columns[i].width, 1));
        gtk_tree_view_column_set_resizable(col, TRUE);
        if ((c.style & kStyleClickableHeaders) != 0) {
            gtk_tree_view_column_set_clickable(col, TRUE);
            g_signal_connect_data(
                col, "clicked", G_CALLBACK(+[](GtkTreeViewColumn*, gpointer p) {
                    auto* t = static_cast<ColumnTarget*>(p);
                    UserClicksColumn(t->dialog, t->id, t->column);
                }),
                new ColumnTarget{dialog, c.id, static_cast<int>(i)},
                [](gpointer p, GClosure*) { delete static_cast<ColumnTarget*>(p); },
                GConnectFlags{});
        }
        gtk_tree_view_append_column(view, col);
        // A header reads whole: its column is never narrower than its text.
        const int header = NaturalWidth(gtk_tree_view_column_get_button(col));
        if (header > c.columns[i].width) gtk_tree_view_column_set_fixed_width(col, header);
    }
    for (const ListRow& r : c.rows) {
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        for (std::size_t i = 0; i < r.cells.size() && i < n; ++i) {
            gtk_list_store_set(store, &it, static_cast<gint>(i), r.cells[i].c_str(), -1);
        }
    }
    gtk_tree_view_set_model(view, GTK_TREE_MODEL(store));
    g_object_unref(store);
}

// Sets a widget from the model's state with its user signal blocked.
void Apply(GtkWidget* w, gulong handler, HWND dialog, const ControlView& c) {
    if (handler != 0) g_signal_handler_block(w, handler);
    gtk_widget_set_sensitive(w, c.enabled ? TRUE : FALSE);
    switch (c.kind) {
        case ControlKind::kRadioButton:
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), c.checked ? TRUE : FALSE);
            break;
        case ControlKind::kComboBox:
            gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(w));
            for (const std::string& item : c.items) {
                gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w), item.c_str());
            }
            gtk_combo_box_set_active(GTK_COMBO_BOX(w), c.selection);
            break;
        case ControlKind::kListView:
            FillTreeView(GTK_TREE_VIEW(w), dialog, c);
            break;
        case ControlKind::kProgressBar:
            gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w),
                                          static_cast<double>(c.position) / kProgressMax);
            break;
        default:
            break;
    }
    if (handler != 0) g_signal_handler_unblock(w, handler);
}

// --- Owners: a dialog or box is transient for its owner and disables it, and only it

// Before the window is shown: transient for its owner (a dialog of ours, or the game's own
// window through its X window), so that the window manager keeps it above the owner and
// centred on it, with the modal hint; the toolkit's own modality would block every other
// window of the game. A window without an owner is kept above the others instead.
void SetOwner(GtkUi::Impl& impl, GtkWidget* window, HWND owner, HWND handle) {
    impl.owned.push_back({owner, window, handle});
    if (owner == nullptr) {
        gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
        return;
    }
    const auto dialog = impl.dialogs.find(owner);
    if (dialog != impl.dialogs.end()) {
        gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(dialog->second.window));
        gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
    }
    gtk_widget_realize(window);
    GdkWindow* gdk = gtk_widget_get_window(window);
    if (gdk == nullptr) return;
    gdk_window_set_modal_hint(gdk, TRUE);
#ifdef GDK_WINDOWING_X11
    std::uint64_t native = 0;
    qv::common::LiveWindows::With(owner, [&](PlatformWindow& w) { native = w.nativeWindow; });
    GdkDisplay* display = gtk_widget_get_display(window);
    if (dialog == impl.dialogs.end() && native != 0 && GDK_IS_X11_DISPLAY(display)) {
        GdkWindow* foreign =
            gdk_x11_window_foreign_new_for_display(display, static_cast<::Window>(native));
        if (foreign != nullptr) {
            gdk_window_set_transient_for(gdk, foreign);
            g_object_set_data_full(G_OBJECT(window), "qv-owner", foreign, g_object_unref);
        }
    }
#endif
}

// While a dialog's own dialog or box is open, its controls take nothing (set insensitive from
// the model) and its window's keys, clicks and wheel turns go nowhere; a click, the close box
// or the focus brings the newer window up. Connected ahead of the window's other handlers.
gboolean OnDisabledInput(GtkWidget*, GdkEvent* e, gpointer p) {
    auto* dialog = static_cast<HWND>(p);
    if (qv::common::IsWindowEnabled(dialog)) return FALSE;
    if (e->type == GDK_BUTTON_PRESS) qv::common::RaiseModalOf(dialog);
    return TRUE;
}

void ConnectOwnerSignals(GtkWidget* window, HWND handle) {
    for (const char* signal :
         {"key-press-event", "key-release-event", "button-press-event", "scroll-event"}) {
        g_signal_connect_data(window, signal, G_CALLBACK(OnDisabledInput), handle, nullptr,
                              GConnectFlags{});
    }
    g_signal_connect_data(window, "focus-in-event",
                          G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
                              auto* dialog = static_cast<HWND>(p);
                              if (!qv::common::IsWindowEnabled(dialog))
                                  qv::common::RaiseModalOf(dialog);
                              return FALSE;
                          }),
                          handle, nullptr, GConnectFlags{});
}

// --- A dialog's window, built from its template in steps

GtkWidget* NewDialogWindow(const DialogView& view) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), view.title.c_str());
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_style_context_add_class(gtk_widget_get_style_context(window), "qv-dialog");
    SetDialogFont(window, *view.dialogTemplate);
    return window;
}

template <class Signal>
void ConnectCommand(GtkWidget* w, const char* signal, Signal callback, HWND dialog,
                    std::int32_t id) {
    g_signal_connect_data(
        w, signal, G_CALLBACK(callback), new ButtonTarget{dialog, id},
        [](gpointer p, GClosure*) { delete static_cast<ButtonTarget*>(p); }, GConnectFlags{});
}

GtkWidget* NewRadioButton(const ControlTemplate& c, const std::string& text, HWND dialog,
                          GtkWidget* previousRadio, GtkUi::Impl::DialogWidgets& widgets) {
    GtkWidget* w = gtk_radio_button_new_with_mnemonic_from_widget(
        previousRadio != nullptr ? GTK_RADIO_BUTTON(previousRadio) : nullptr,
        Mnemonic(text).c_str());
    widgets.handlers[c.id] = Connect(
        w, "toggled",
        +[](GtkToggleButton* b, gpointer p) {
            auto* t = static_cast<ButtonTarget*>(p);
            if (gtk_toggle_button_get_active(b)) UserClicks(t->dialog, t->id);
        },
        new ButtonTarget{dialog, c.id});
    return w;
}

GtkWidget* NewComboBox(const ControlTemplate& c, HWND dialog, GtkUi::Impl::DialogWidgets& widgets) {
    GtkWidget* w = gtk_combo_box_text_new();
    widgets.handlers[c.id] = Connect(
        w, "changed",
        +[](GtkComboBox* b, gpointer p) {
            auto* t = static_cast<ButtonTarget*>(p);
            UserSelects(t->dialog, t->id, gtk_combo_box_get_active(b));
        },
        new ButtonTarget{dialog, c.id});
    return w;
}

GtkWidget* NewIcon(const ControlTemplate& c, const DialogView& view) {
    const IconResource* icon =
        view.instance ? ModuleResources::Find(view.instance->icons, c.iconId) : nullptr;
    GdkPixbuf* pb = icon ? IconPixbuf(*icon) : nullptr;
    GtkWidget* w = pb ? gtk_image_new_from_pixbuf(pb) : gtk_image_new();
    if (pb) g_object_unref(pb);
    return w;
}

GtkWidget* NewEdit(const ControlTemplate& c, const std::string& text, HWND dialog) {
    if ((c.style & kStyleMultiLine) != 0) {
        // The log: lines as set, never typed into.
        GtkWidget* w = gtk_text_view_new();
        gtk_text_view_set_editable(GTK_TEXT_VIEW(w), FALSE);
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(w), GTK_WRAP_CHAR);
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w)), text.c_str(), -1);
        return w;
    }
    GtkWidget* w = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(w), text.c_str());
    if ((c.style & kStylePassword) != 0) gtk_entry_set_visibility(GTK_ENTRY(w), FALSE);
    ConnectCommand(
        w, "changed",
        +[](GtkEditable* e, gpointer p) {
            auto* target = static_cast<ButtonTarget*>(p);
            UserSetsText(target->dialog, target->id, gtk_entry_get_text(GTK_ENTRY(e)));
        },
        dialog, c.id);
    return w;
}

GtkWidget* NewPushButton(const ControlTemplate& c, const std::string& text, HWND dialog) {
    GtkWidget* w = gtk_button_new_with_mnemonic(Mnemonic(text).c_str());
    ConnectCommand(
        w, "clicked",
        +[](GtkButton*, gpointer p) {
            auto* target = static_cast<ButtonTarget*>(p);
            UserClicks(target->dialog, target->id);
        },
        dialog, c.id);
    return w;
}

// The widget of one template control, wired to the model.
GtkWidget* NewControl(const DialogView& view, std::size_t i, GtkWidget* previousRadio,
                      GtkUi::Impl::DialogWidgets& widgets) {
    const ControlTemplate& c = view.dialogTemplate->controls[i];
    const std::string& text = view.controls[i].text;
    switch (c.kind) {
        case ControlKind::kStatic: {
            GtkWidget* w = gtk_label_new(text.c_str());
            gtk_label_set_xalign(GTK_LABEL(w), (c.style & kStyleRightAligned) != 0 ? 1.0f : 0.0f);
            return w;
        }
        case ControlKind::kRadioButton:
            return NewRadioButton(c, text, view.handle, previousRadio, widgets);
        case ControlKind::kComboBox:
            return NewComboBox(c, view.handle, widgets);
        case ControlKind::kListView:
            return gtk_tree_view_new();
        case ControlKind::kGroupBox:
            return gtk_frame_new(text.c_str());
        case ControlKind::kIcon:
            return NewIcon(c, view);
        case ControlKind::kProgressBar:
            return gtk_progress_bar_new();
        case ControlKind::kEdit:
            return NewEdit(c, text, view.handle);
        case ControlKind::kPushButton:
        case ControlKind::kDefPushButton:
            return NewPushButton(c, text, view.handle);
    }
    return gtk_label_new("");
}

// Lists and the log scroll in a window of their own. A list's sideways bar keeps its own room
// instead of showing only under the pointer: more columns lie beyond the right edge.
GtkWidget* InScrolledWindow(const ControlTemplate& c, GtkWidget* w) {
    const bool list = c.kind == ControlKind::kListView;
    if (!list && !(c.kind == ControlKind::kEdit && (c.style & kStyleMultiLine) != 0)) return w;
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    if (list) gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scrolled), FALSE);
    gtk_container_add(GTK_CONTAINER(scrolled), w);
    return scrolled;
}

// Whole lines of the dialog font that a static's rectangle holds.
int LinesOf(const ControlTemplate& c, const DialogUnits& du) {
    return std::max(1, du.Y(c.cy) / std::max(du.baseY, 1));
}

// Texts longer than their rectangle end in an ellipsis instead of widening the control over its
// neighbour; the theme's roomy minimum sizes give way.
void KeepToRectangle(const ControlTemplate& c, GtkWidget* w, const DialogUnits& du) {
    switch (c.kind) {
        case ControlKind::kStatic:
            FitLabel(w, LinesOf(c, du));
            break;
        case ControlKind::kRadioButton:
        case ControlKind::kPushButton:
        case ControlKind::kDefPushButton:
            FitLabel(gtk_bin_get_child(GTK_BIN(w)), 1);
            break;
        case ControlKind::kGroupBox:
            FitLabel(gtk_frame_get_label_widget(GTK_FRAME(w)), 1);
            break;
        case ControlKind::kEdit:
            if (GTK_IS_ENTRY(w)) gtk_entry_set_width_chars(GTK_ENTRY(w), 0);
            break;
        case ControlKind::kComboBox: {
            GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(w));
            for (GList* cell = cells; cell != nullptr; cell = cell->next) {
                if (GTK_IS_CELL_RENDERER_TEXT(cell->data))
                    g_object_set(cell->data, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
            }
            g_list_free(cells);
            break;
        }
        default:
            break;
    }
}

// On the desktop the templates were drawn for, a report row of the dialog font took about 9
// units and the header with the sideways bar about 20: the rows a list's height was made for.
constexpr int kListRowUnits = 9;
constexpr int kListChromeUnits = 20;

// Pixels a report list of the dialog's font needs for the rows its template height was made
// for: its header and sideways bar measured on a list of one column, and rows of the font.
int ListPixelsNeeded(const ControlTemplate& c, GtkWidget* fixed, GtkWidget* tree) {
    const int rows = std::max(1, (c.cy - kListChromeUnits) / kListRowUnits);
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
    GtkWidget* probe = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    gtk_tree_view_append_column(GTK_TREE_VIEW(probe),
                                gtk_tree_view_column_new_with_attributes(
                                    "順位", gtk_cell_renderer_text_new(), "text", 0, nullptr));
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_ALWAYS,
                                   GTK_POLICY_NEVER);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scrolled), FALSE);
    gtk_container_add(GTK_CONTAINER(scrolled), probe);
    gtk_fixed_put(GTK_FIXED(fixed), scrolled, 0, 0);
    gtk_widget_show_all(scrolled);
    const int chrome = NaturalHeight(scrolled);
    gtk_widget_destroy(scrolled);

    GtkCellRenderer* cell = gtk_cell_renderer_text_new();
    g_object_ref_sink(cell);
    g_object_set(cell, "text", "01 位", nullptr);
    int row = 0;
    gtk_cell_renderer_get_preferred_height(cell, tree, nullptr, &row);
    g_object_unref(cell);
    int separator = 0;
    gtk_widget_style_get(tree, "vertical-separator", &separator, nullptr);
    return chrome + rows * (row + separator);
}

// The one factor on the dialog units that shows every text of the template whole and every
// list its rows; the font keeps its size, the rectangles grow. The controls are shown in the
// fixed (the window is not) so that they measure with the dialog's font.
double ScaleToFit(const DialogTemplate& t, const std::vector<GtkWidget*>& made,
                  const std::vector<GtkWidget*>& placed, GtkWidget* fixed, const DialogUnits& du) {
    gtk_widget_show_all(fixed);
    double scale = 1.0;
    const auto need = [&scale](int pixels, double have) {
        if (pixels > 0 && have > 0.0) scale = std::max(scale, (pixels + 1) / have);
    };
    for (std::size_t i = 0; i < made.size(); ++i) {
        const ControlTemplate& c = t.controls[i];
        const double width = c.cx * du.baseX / 4.0;
        const double height = c.cy * du.baseY / 8.0;
        switch (c.kind) {
            case ControlKind::kStatic:
                if (!c.text.empty()) need(NaturalWidth(made[i]), width * LinesOf(c, du));
                break;
            case ControlKind::kRadioButton:
            case ControlKind::kPushButton:
            case ControlKind::kDefPushButton:
                need(NaturalWidth(made[i]), width);
                need(NaturalHeight(made[i]), height);
                break;
            case ControlKind::kGroupBox: {
                GtkWidget* label = gtk_frame_get_label_widget(GTK_FRAME(made[i]));
                need(NaturalWidth(label) + 2 * du.baseX, width);
                break;
            }
            case ControlKind::kListView:
                need(ListPixelsNeeded(c, fixed, made[i]), height);
                break;
            case ControlKind::kEdit:
                if (GTK_IS_ENTRY(made[i])) need(NaturalHeight(placed[i]), height);
                break;
            default:
                break;
        }
    }
    return scale;
}

// Set on a dialog's window while the dialog captures input.
constexpr char kCapturingKey[] = "qv-capturing";

bool Capturing(GtkWidget* window) {
    return g_object_get_data(G_OBJECT(window), kCapturingKey) != nullptr;
}

// A press over a control that takes the focus (a button, an edit) works that control.
bool OverAControl(GtkWidget* window, GdkEvent* e) {
    for (GtkWidget* w = gtk_get_event_widget(e); w != nullptr && w != window;
         w = gtk_widget_get_parent(w)) {
        if (gtk_widget_get_can_focus(w)) return true;
    }
    return false;
}

// GDK's buttons (1 left, 2 middle, 3 right, 8 and 9 the side buttons) as the dialogs number
// them; -1 for any other.
int DialogMouseButton(guint button) {
    switch (button) {
        case 1:
            return 0;
        case 2:
            return 2;
        case 3:
            return 1;
        case 8:
            return 3;
        case 9:
            return 4;
        default:
            return -1;
    }
}

gboolean OnKeyPress(GtkWidget* window, GdkEventKey* e, gpointer p) {
    auto* dialog = static_cast<HWND>(p);
    if (e->keyval == GDK_KEY_Return || e->keyval == GDK_KEY_KP_Enter)
        return UserPressesEnter(dialog);
    if (Capturing(window)) {
        // The key's place on the keyboard, whatever the layout makes of it.
        if (e->hardware_keycode >= 8) UserPressesKey(dialog, e->hardware_keycode - 8u);
        return TRUE;
    }
    if (e->keyval == GDK_KEY_Escape) return UserPressesEscape(dialog);
    return FALSE;
}

gboolean OnButtonPress(GtkWidget* window, GdkEventButton* e, gpointer p) {
    if (!Capturing(window) || e->type != GDK_BUTTON_PRESS) return FALSE;
    if (OverAControl(window, reinterpret_cast<GdkEvent*>(e))) return FALSE;
    const int button = DialogMouseButton(e->button);
    if (button >= 0) UserPressesMouseButton(static_cast<HWND>(p), button);
    return TRUE;
}

gboolean OnScroll(GtkWidget* window, GdkEventScroll* e, gpointer p) {
    if (!Capturing(window)) return FALSE;
    int notches = 0;
    if (e->direction == GDK_SCROLL_UP) notches = 1;
    if (e->direction == GDK_SCROLL_DOWN) notches = -1;
    if (e->direction == GDK_SCROLL_SMOOTH && e->delta_y != 0.0) notches = e->delta_y < 0 ? 1 : -1;
    if (notches != 0) UserTurnsWheel(static_cast<HWND>(p), notches);
    return TRUE;
}

// Esc cancels; Enter presses the default button (the model knows whether there is one); the
// close box asks the model, which closes the window. While the dialog captures input, keys and
// the presses and turns of the mouse away from its controls go to it instead.
void ConnectWindowSignals(GtkWidget* window, HWND handle) {
    g_signal_connect_data(window, "delete-event",
                          G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
                              auto* dialog = static_cast<HWND>(p);
                              if (qv::common::IsWindowEnabled(dialog)) {
                                  UserCloses(dialog);
                              } else {
                                  qv::common::RaiseModalOf(dialog);
                              }
                              return TRUE;
                          }),
                          handle, nullptr, GConnectFlags{});
    gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK | GDK_SCROLL_MASK);
    g_signal_connect_data(window, "key-press-event", G_CALLBACK(OnKeyPress), handle, nullptr,
                          GConnectFlags{});
    g_signal_connect_data(window, "button-press-event", G_CALLBACK(OnButtonPress), handle, nullptr,
                          GConnectFlags{});
    g_signal_connect_data(window, "scroll-event", G_CALLBACK(OnScroll), handle, nullptr,
                          GConnectFlags{});
}

// The window of a dialog that opened: its controls made, measured, placed in the template's
// rectangles on units scaled to fit, set from the model's state, and shown.
GtkUi::Impl::DialogWidgets OpenDialogWindow(GtkUi::Impl& impl, const DialogView& view) {
    const DialogTemplate& t = *view.dialogTemplate;
    GtkWidget* window = NewDialogWindow(view);
    SetOwner(impl, window, view.owner, view.handle);
    PangoFontDescription* font = DialogFont(t);
    DialogUnits du = UnitsOf(window, font);
    pango_font_description_free(font);
    GtkWidget* fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window), fixed);

    GtkUi::Impl::DialogWidgets widgets{window, {}, {}};
    const std::size_t count = std::min(t.controls.size(), view.controls.size());
    std::vector<GtkWidget*> made;
    std::vector<GtkWidget*> placed;
    GtkWidget* previousRadio = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        GtkWidget* w = NewControl(view, i, previousRadio, widgets);
        previousRadio = t.controls[i].kind == ControlKind::kRadioButton ? w : nullptr;
        made.push_back(w);
        placed.push_back(InScrolledWindow(t.controls[i], w));
        gtk_fixed_put(GTK_FIXED(fixed), placed.back(), 0, 0);
    }
    du.scale = ScaleToFit(t, made, placed, fixed, du);

    gtk_widget_set_size_request(fixed, du.X(t.cx), du.Y(t.cy));
    for (std::size_t i = 0; i < count; ++i) {
        const ControlTemplate& c = t.controls[i];
        GtkWidget* w = made[i];
        KeepToRectangle(c, w, du);
        // A drop-down list's height counts its open list; closed it is one line.
        const int height = c.kind == ControlKind::kComboBox ? std::min<int>(c.cy, 14) : c.cy;
        gtk_widget_set_size_request(placed[i], du.X(c.cx), du.Y(height));
        gtk_fixed_move(GTK_FIXED(fixed), placed[i], du.X(c.x), du.Y(c.y));
        if (c.id > 0) {
            const auto h = widgets.handlers.find(c.id);
            Apply(w, h != widgets.handlers.end() ? h->second : 0, view.handle, view.controls[i]);
            widgets.controls[c.id] = w;
        }
        if (c.kind == ControlKind::kDefPushButton) {
            gtk_widget_set_can_default(w, TRUE);
            gtk_window_set_default(GTK_WINDOW(window), w);
        }
    }
    ConnectOwnerSignals(window, view.handle);
    ConnectWindowSignals(window, view.handle);
    gtk_widget_set_sensitive(fixed, qv::common::IsWindowEnabled(view.handle) ? TRUE : FALSE);
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
    return widgets;
}

}  // namespace

std::unique_ptr<GtkUi> GtkUi::Start() {
    auto impl = std::make_unique<Impl>();
    Impl* raw = impl.get();
    impl->thread = std::thread([raw] {
        {
            std::unique_lock lock(raw->startMutex);
            raw->startWake.wait(lock, [raw] { return raw->wanted || raw->ending; });
            if (!raw->wanted || raw->ending) {
                raw->upPromise.set_value(false);  // a box asked from now on is not left waiting
                return;
            }
        }
        if (!gtk_init_check(nullptr, nullptr)) {
            // Said once: the boxes go to standard error from here on, the dialogs undrawn.
            std::fprintf(stderr, "GTK: cannot open the display, no boxes or dialogs on screen\n");
            raw->upPromise.set_value(false);
            return;
        }
        // Japanese texts need a CJK face; the set-up installs Noto CJK.
        g_object_set(gtk_settings_get_default(), "gtk-font-name", "Noto Sans CJK JP 10", nullptr);
        InstallCompactControls();
        raw->loop = g_main_loop_new(nullptr, FALSE);
        raw->upPromise.set_value(true);
        g_main_loop_run(raw->loop);
        {
            std::lock_guard lock(raw->postMutex);
            raw->stopped = true;
        }
        raw->draining = true;
        const std::set<GtkWidget*> open = raw->boxes;
        for (GtkWidget* w : open) gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_DELETE_EVENT);
        for (auto& [h, d] : raw->dialogs) gtk_widget_destroy(d.window);
        raw->boxes.clear();
        raw->dialogs.clear();
        raw->owned.clear();
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_main_loop_unref(raw->loop);
    });
    return std::unique_ptr<GtkUi>(new GtkUi(std::move(impl)));
}

GtkUi::GtkUi(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    qv::common::SetModalFront(this);
}

GtkUi::~GtkUi() {
    if (qv::common::ModalFrontSlot().load() == this) qv::common::SetModalFront(nullptr);
    Impl* impl = impl_.get();
    bool started = false;
    {
        std::lock_guard lock(impl->startMutex);
        impl->ending = true;
        started = impl->wanted;
    }
    impl->startWake.notify_all();
    if (started && impl->up.get()) impl->Post([impl] { g_main_loop_quit(impl->loop); });
    impl->thread.join();
}

int GtkUi::Show(const MessageBoxRequest& request) {
    const std::uint64_t box = ++impl_->boxesAsked;
    // Checked once the box is numbered: a teardown's cancel that follows the refusal covers it.
    if (DialogsRefused() || !impl_->WaitUp()) return ShowOnStandardError(request);
    auto state = std::make_shared<BoxState>(request.style);
    std::future<int> answer = state->answer.get_future();
    Impl* impl = impl_.get();
    // Only the queued work holds the state: dropped unrun, it answers with the default.
    impl->Later([impl, state = std::move(state), request, box] {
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
        SetOwner(*impl, box, request.owner, nullptr);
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
        gtk_window_present(GTK_WINDOW(box));
    });
    return answer.get();
}

void GtkUi::RaiseModalOf(HWND owner) {
    Impl* impl = impl_.get();
    {
        std::lock_guard lock(impl->startMutex);
        if (!impl->wanted) return;  // nothing was ever shown
    }
    impl->Later([impl, owner] { impl->Raise(owner); });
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

void GtkUi::Opened(const DialogView& view) {
    Impl* impl = impl_.get();
    impl->Later([impl, view] { impl->dialogs[view.handle] = OpenDialogWindow(*impl, view); });
}

void GtkUi::Closed(HWND dialog) {
    Impl* impl = impl_.get();
    {
        // A later dialog at the same handle starts with nothing of this one's.
        std::lock_guard lock(impl->pendingMutex);
        std::erase_if(impl->pendingText,
                      [dialog](const auto& p) { return p.first.first == dialog; });
    }
    impl->Later([impl, dialog] {
        auto it = impl->dialogs.find(dialog);
        if (it == impl->dialogs.end()) return;
        impl->Forget(it->second.window);
        gtk_widget_destroy(it->second.window);
        impl->dialogs.erase(it);
    });
}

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
        gtk_button_set_label(GTK_BUTTON(w), Mnemonic(text).c_str());
        FitLabel(gtk_bin_get_child(GTK_BIN(w)), 1);  // a new label widget
    }
}

}  // namespace

void GtkUi::TextChanged(HWND dialog, std::int32_t controlId, const std::string& text) {
    Impl* impl = impl_.get();
    const std::pair<HWND, std::int32_t> key{dialog, controlId};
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
    std::uint64_t change = 0;
    {
        std::lock_guard lock(impl->pendingMutex);
        change = ++impl->newestChange[{dialog, control.id}];
    }
    impl->Later([impl, dialog, control, change] {
        {
            std::lock_guard lock(impl->pendingMutex);
            if (impl->newestChange[{dialog, control.id}] != change) return;  // a newer one follows
        }
        auto it = impl->dialogs.find(dialog);
        if (it == impl->dialogs.end()) return;
        auto c = it->second.controls.find(control.id);
        if (c == it->second.controls.end()) return;
        const auto h = it->second.handlers.find(control.id);
        Apply(c->second, h != it->second.handlers.end() ? h->second : 0, dialog, control);
    });
}

void GtkUi::InputCaptured(HWND dialog, bool capture) {
    Impl* impl = impl_.get();
    impl->Later([impl, dialog, capture] {
        auto it = impl->dialogs.find(dialog);
        if (it == impl->dialogs.end()) return;
        g_object_set_data(G_OBJECT(it->second.window), kCapturingKey,
                          capture ? GINT_TO_POINTER(1) : nullptr);
    });
}

void GtkUi::EnabledChanged(HWND dialog, bool enabled) {
    Impl* impl = impl_.get();
    impl->Later([impl, dialog, enabled] {
        auto it = impl->dialogs.find(dialog);
        if (it == impl->dialogs.end()) return;
        gtk_widget_set_sensitive(gtk_bin_get_child(GTK_BIN(it->second.window)),
                                 enabled ? TRUE : FALSE);
    });
}

void GtkUi::FocusChanged(HWND dialog, std::int32_t controlId) {
    Impl* impl = impl_.get();
    impl->Later([impl, dialog, controlId] {
        auto it = impl->dialogs.find(dialog);
        if (it == impl->dialogs.end()) return;
        auto c = it->second.controls.find(controlId);
        if (c != it->second.controls.end()) gtk_widget_grab_focus(c->second);
    });
}

}  // namespace qv::ui
