// The GTK backend's dialog windows: widgets built from the template, measured, placed and fit.
#include "platform/ui/GtkUiImpl.h"

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace gtk {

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

}  // namespace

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

namespace {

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

}  // namespace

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

namespace {

struct ButtonTarget {
    qv::common::WindowRef dialog;
    std::int32_t id;
};

struct ColumnTarget {
    qv::common::WindowRef dialog;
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
void FillTreeView(GtkTreeView* view, qv::common::WindowRef dialog, const ControlView& c) {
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
                    ToOpening(t->dialog, [t](HWND d) { UserClicksColumn(d, t->id, t->column); });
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
    // A report list has no search: typing on it (or its key binding) opens no search field.
    // A new model picks a search column again.
    gtk_tree_view_set_enable_search(view, FALSE);
    gtk_tree_view_set_search_column(view, -1);
}

}  // namespace

// Sets a widget from the model's state with its user signal blocked.
void Apply(GtkWidget* w, gulong handler, qv::common::WindowRef dialog, const ControlView& c) {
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

namespace {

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
void ConnectCommand(GtkWidget* w, const char* signal, Signal callback, qv::common::WindowRef dialog,
                    std::int32_t id) {
    g_signal_connect_data(
        w, signal, G_CALLBACK(callback), new ButtonTarget{dialog, id},
        [](gpointer p, GClosure*) { delete static_cast<ButtonTarget*>(p); }, GConnectFlags{});
}

GtkWidget* NewRadioButton(const ControlTemplate& c, const std::string& text,
                          qv::common::WindowRef dialog, GtkWidget* previousRadio,
                          GtkUi::Impl::DialogWidgets& widgets) {
    GtkWidget* w = gtk_radio_button_new_with_mnemonic_from_widget(
        previousRadio != nullptr ? GTK_RADIO_BUTTON(previousRadio) : nullptr,
        Mnemonic(text).c_str());
    widgets.handlers[c.id] = Connect(
        w, "toggled",
        +[](GtkToggleButton* b, gpointer p) {
            auto* t = static_cast<ButtonTarget*>(p);
            if (gtk_toggle_button_get_active(b))
                ToOpening(t->dialog, [t](HWND d) { UserClicks(d, t->id); });
        },
        new ButtonTarget{dialog, c.id});
    return w;
}

GtkWidget* NewComboBox(const ControlTemplate& c, qv::common::WindowRef dialog,
                       GtkUi::Impl::DialogWidgets& widgets) {
    GtkWidget* w = gtk_combo_box_text_new();
    widgets.handlers[c.id] = Connect(
        w, "changed",
        +[](GtkComboBox* b, gpointer p) {
            auto* t = static_cast<ButtonTarget*>(p);
            const int index = gtk_combo_box_get_active(b);
            ToOpening(t->dialog, [t, index](HWND d) { UserSelects(d, t->id, index); });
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

GtkWidget* NewEdit(const ControlTemplate& c, const std::string& text,
                   qv::common::WindowRef dialog) {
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
            const std::string typed = gtk_entry_get_text(GTK_ENTRY(e));
            ToOpening(target->dialog,
                      [target, &typed](HWND d) { UserSetsText(d, target->id, typed); });
        },
        dialog, c.id);
    return w;
}

GtkWidget* NewPushButton(const ControlTemplate& c, const std::string& text,
                         qv::common::WindowRef dialog) {
    GtkWidget* w = gtk_button_new_with_mnemonic(Mnemonic(text).c_str());
    ConnectCommand(
        w, "clicked",
        +[](GtkButton*, gpointer p) {
            auto* target = static_cast<ButtonTarget*>(p);
            ToOpening(target->dialog, [target](HWND d) { UserClicks(d, target->id); });
        },
        dialog, c.id);
    return w;
}

// The widget of one template control, wired to the model.
GtkWidget* NewControl(const DialogView& view, qv::common::WindowRef opening, std::size_t i,
                      GtkWidget* previousRadio, GtkUi::Impl::DialogWidgets& widgets) {
    const ControlTemplate& c = view.dialogTemplate->controls[i];
    const std::string& text = view.controls[i].text;
    switch (c.kind) {
        case ControlKind::kStatic: {
            GtkWidget* w = gtk_label_new(text.c_str());
            gtk_label_set_xalign(GTK_LABEL(w), (c.style & kStyleRightAligned) != 0 ? 1.0f : 0.0f);
            return w;
        }
        case ControlKind::kRadioButton:
            return NewRadioButton(c, text, opening, previousRadio, widgets);
        case ControlKind::kComboBox:
            return NewComboBox(c, opening, widgets);
        case ControlKind::kListView: {
            GtkWidget* w = gtk_tree_view_new();
            gtk_tree_view_set_enable_search(GTK_TREE_VIEW(w), FALSE);
            gtk_tree_view_set_search_column(GTK_TREE_VIEW(w), -1);
            return w;
        }
        case ControlKind::kGroupBox:
            return gtk_frame_new(text.c_str());
        case ControlKind::kIcon:
            return NewIcon(c, view);
        case ControlKind::kProgressBar:
            return gtk_progress_bar_new();
        case ControlKind::kEdit:
            return NewEdit(c, text, opening);
        case ControlKind::kPushButton:
        case ControlKind::kDefPushButton:
            return NewPushButton(c, text, opening);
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
void ConnectWindowSignals(GtkWidget* window, qv::common::WindowRef opening) {
    g_signal_connect_data(
        window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
            const auto& dialog = *static_cast<qv::common::WindowRef*>(p);
            if (qv::common::TakesUserInput(dialog, qv::common::UserInput::kClose))
                ToOpening(dialog, [](HWND d) { UserCloses(d); });
            return TRUE;
        }),
        new qv::common::WindowRef(opening),
        [](gpointer p, GClosure*) { delete static_cast<qv::common::WindowRef*>(p); },
        GConnectFlags{});
    HWND handle = opening.handle;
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
GtkUi::Impl::DialogWidgets OpenDialogWindow(GtkUi::Impl& impl, const DialogView& view,
                                            qv::common::WindowRef opening,
                                            qv::common::WindowRef owner) {
    const DialogTemplate& t = *view.dialogTemplate;
    GtkWidget* window = NewDialogWindow(view);
    SetOwner(impl, window, owner, opening);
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
        GtkWidget* w = NewControl(view, opening, i, previousRadio, widgets);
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
            Apply(w, h != widgets.handlers.end() ? h->second : 0, opening, view.controls[i]);
            widgets.controls[c.id] = w;
        }
        if (c.kind == ControlKind::kDefPushButton) {
            gtk_widget_set_can_default(w, TRUE);
            gtk_window_set_default(GTK_WINDOW(window), w);
        }
    }
    IgnoreKeysHeldFromBefore(window);
    ConnectOwnerSignals(window, opening);
    ConnectWindowSignals(window, opening);
    bool enabled = false;  // a dialog already closed takes nothing
    qv::common::LiveWindows::With(opening, [&](PlatformWindow& w) { enabled = w.Enabled(); });
    gtk_widget_set_sensitive(fixed, enabled ? TRUE : FALSE);
    gtk_widget_show_all(window);
    Present(window);
    return widgets;
}

}  // namespace

}  // namespace gtk

// Both on the dialog's thread, the dialog alive: its opening and its owner's are read here.
void GtkUi::Opened(const DialogView& view) {
    Impl* impl = impl_.get();
    const qv::common::WindowRef opening{view.handle, view.handle->serial};
    const qv::common::WindowRef owner = qv::common::LiveWindows::RefOf(view.owner);
    impl->Later([impl, view, opening, owner] {
        impl->dialogs[opening.serial] = gtk::OpenDialogWindow(*impl, view, opening, owner);
    });
}

void GtkUi::Closed(HWND dialog) {
    Impl* impl = impl_.get();
    const std::uint64_t serial = dialog->serial;
    {
        // What is still to show of this opening is dropped with it.
        std::lock_guard lock(impl->pendingMutex);
        std::erase_if(impl->pendingText,
                      [serial](const auto& p) { return p.first.first == serial; });
        std::erase_if(impl->pendingControl,
                      [serial](const auto& p) { return p.first.first == serial; });
    }
    impl->Later([impl, serial] {
        auto it = impl->dialogs.find(serial);
        if (it == impl->dialogs.end()) return;
        impl->Forget(it->second.window);
        gtk_widget_destroy(it->second.window);
        impl->dialogs.erase(it);
    });
}

}  // namespace qv::ui
