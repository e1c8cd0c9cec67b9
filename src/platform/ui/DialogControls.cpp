// The Windows-style functions on a dialog's controls: texts, messages, focus and capture,
// progress bars, radio buttons, drop-down and report lists.
#include "platform/ui/Dialog.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/DialogModel.h"

using qv::ui::Dialog;

// Only checks that the control exists before setting the text. Off the dialog's thread the change
// is queued through OnThread, so TRUE means the control was there, not that its text has changed
// yet. The text is copied into value so the queued call can outlive the caller's buffer. A null
// text becomes empty, and id 0 passes because HasControl counts the title.
BOOL SetDlgItemText(HWND handle, int controlId, const char* text) {
    const std::string value = text ? text : "";
    bool ok = false;
    qv::ui::WithDialog(handle, [&](Dialog& d) {
        ok = d.HasControl(controlId);
        if (ok) d.OnThread([&d, controlId, value] { d.SetControlText(controlId, value); });
    });
    return ok ? TRUE : FALSE;
}

// Copies at most capacity - 1 bytes and always ends with a null. For example, "hello" with
// capacity 4 gives "hel" and returns 3. The cut is by bytes, without backing up to a character
// boundary. A missing dialog or control reads as empty text and returns 0.
UINT GetDlgItemText(HWND handle, int controlId, char* out, int capacity) {
    if (out == nullptr || capacity <= 0) return 0;
    const std::string text = qv::ui::ControlText(handle, controlId);
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<UINT>(n);
}

namespace {

// Runs fn on the control's state; false when the dialog or control is missing or fn says so.
template <class Fn>
bool ChangeControl(HWND handle, int controlId, Fn&& fn) {
    // ok stays false when WithDialog finds no dialog or Change finds no control, because fn never
    // runs then. fn's answer also decides whether the backend hears of the change.
    bool ok = false;
    qv::ui::WithDialog(handle, [&](Dialog& d) {
        d.Change(controlId, [&](qv::ui::ControlView& c) {
            ok = fn(c);
            return ok;
        });
    });
    return ok;
}

// out keeps fallback when the dialog or the control is missing, because fn then never runs.
template <class T, class Fn>
T ReadControl(HWND handle, int controlId, T fallback, Fn&& fn) {
    T out = fallback;
    qv::ui::WithDialog(handle, [&](Dialog& d) {
        d.Read(controlId, [&](const qv::ui::ControlView& c) { out = fn(c); });
    });
    return out;
}

// For example, InRange(2, 3) is true, while InRange(3, 3) and InRange(-1, 3) are false.
bool InRange(int index, std::size_t size) {
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

}  // namespace

// On the dialog's own thread the procedure runs at once and its result is returned. From any other
// thread the message is only posted and the result is 0, so such callers never see the procedure's
// answer. An unknown handle also gives 0.
LRESULT SendDlgMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    Dialog* target = nullptr;
    qv::ui::WithDialog(handle, [&](Dialog& d) {
        if (d.OnOwnThread()) {
            target = &d;
        } else {
            d.Post(message, wParam, lParam);
        }
    });
    // Outside the live-window lock: the procedure may open or end dialogs.
    if (target != nullptr) result = target->proc(target, message, wParam, lParam);
    return result;
}

// fn always answers true, so the backend hears of the call even when the state did not change.
// FALSE comes only from a missing dialog or control, and id 0 counts as missing because Find skips
// ids up to 0.
BOOL EnableDlgItem(HWND handle, int controlId, BOOL enable) {
    return ChangeControl(handle, controlId, [&](qv::ui::ControlView& c) {
        c.enabled = enable != FALSE;
        return true;
    });
}

BOOL SetDlgItemFocus(HWND handle, int controlId) {
    bool ok = false;
    qv::ui::WithDialog(handle, [&](Dialog& d) {
        // Read is called with an empty fn only to test that the control exists. Unlike HasControl,
        // it refuses id 0.
        ok = d.Read(controlId, [](const qv::ui::ControlView&) {});
        if (!ok) return;
        d.SetFocus(controlId);
        if (qv::ui::DialogBackend* b = qv::ui::Backend()) b->FocusChanged(&d, controlId);
    });
    return ok ? TRUE : FALSE;
}

// Returns whether the dialog was found. The capturing flag gates the key, button and wheel input
// that AsCapturedInput dispatches in DialogUser.
BOOL CaptureDlgInput(HWND handle, BOOL capture) {
    return qv::ui::WithDialog(handle,
                              [capture](Dialog& d) {
                                  const bool on = capture != FALSE;
                                  d.SetCapturing(on);
                                  if (qv::ui::DialogBackend* b = qv::ui::Backend()) {
                                      b->InputCaptured(&d, on);
                                  }
                              })
               ? TRUE
               : FALSE;
}

// UserSetsText reads this byte limit when the user types; a limit of 0 leaves typed text uncut.
BOOL LimitDlgItemText(HWND handle, int controlId, std::size_t maxBytes) {
    return ChangeControl(handle, controlId, [&](qv::ui::ControlView& c) {
        c.limit = maxBytes;
        return true;
    });
}

BOOL ProgressSetPos(HWND handle, int controlId, int position) {
    return ChangeControl(handle, controlId, [&](qv::ui::ControlView& c) {
        if (c.kind != ControlKind::kProgressBar) return false;
        // For example, -5 stores 0, and any value above kProgressMax stores kProgressMax. A
        // control that is not a progress bar returns FALSE, and the backend is not told.
        c.position = std::clamp(position, 0, kProgressMax);
        return true;
    });
}

// Matches radio buttons by id within first..last inclusive, not by template order. Each match is
// reported to the backend even when it did not change. All of them are cleared even when check is
// not among them, which returns FALSE: for first 10, last 12 and check 13, all three are cleared.
BOOL CheckRadioButton(HWND handle, int first, int last, int check) {
    bool found = false;
    qv::ui::WithDialog(handle, [&](Dialog& d) {
        d.ChangeAll([&](qv::ui::ControlView& c) {
            if (c.kind != ControlKind::kRadioButton || c.id < first || c.id > last) return false;
            found = found || c.id == check;
            c.checked = c.id == check;
            return true;
        });
    });
    return found ? TRUE : FALSE;
}

UINT IsDlgButtonChecked(HWND handle, int controlId) {
    // A missing dialog or control reads as BST_UNCHECKED. Any control kind's checked flag is
    // reported.
    return ReadControl(handle, controlId, BST_UNCHECKED, [](const qv::ui::ControlView& c) {
        return c.checked ? BST_CHECKED : BST_UNCHECKED;
    });
}

// Appends at the end and returns the new index, so the third item added returns 2. A control that
// is not a combo box, or a missing one, gives -1.
int ComboAddString(HWND handle, int controlId, const char* text) {
    int index = -1;
    ChangeControl(handle, controlId, [&](qv::ui::ControlView& c) {
        if (c.kind != ControlKind::kComboBox) return false;
        c.items.emplace_back(text != nullptr ? text : "");
        index = static_cast<int>(c.items.size()) - 1;
        return true;
    });
    return index;
}

BOOL ComboSetCurSel(HWND handle, int controlId, int index) {
    return ChangeControl(handle, controlId, [&](qv::ui::ControlView& c) {
        // There is no kind check here. An index of -1 is out of range and is refused, so the
        // stored selection stays as it was.
        if (!InRange(index, c.items.size())) return false;
        c.selection = index;
        return true;
    });
}

int ComboGetCurSel(HWND handle, int controlId) {
    return ReadControl(handle, controlId, -1,
                       [](const qv::ui::ControlView& c) { return c.selection; });
}

std::string ComboGetText(HWND handle, int controlId, int index) {
    return ReadControl(handle, controlId, std::string(), [&](const qv::ui::ControlView& c) {
        // An out-of-range index reads as an empty string, just like an item whose text is empty.
        return InRange(index, c.items.size()) ? c.items[static_cast<std::size_t>(index)]
                                              : std::string();
    });
}

int ListInsertColumn(HWND handle, int controlId, int index, const char* header, int width) {
    int at = -1;
    ChangeControl(handle, controlId, [&](qv::ui::ControlView& c) {
        if (c.kind != ControlKind::kListView || index < 0) return false;
        // An index past the end appends the column: with 2 columns, index 7 gives at = 2. Only
        // rows that already reach position at get a blank cell. Shorter rows stay short, since
        // ListSetItemText grows cells on demand and ListGetItemText reads a missing cell as empty.
        at = std::min(index, static_cast<int>(c.columns.size()));
        c.columns.insert(c.columns.begin() + at, qv::ui::ListColumn{header ? header : "", width});
        for (qv::ui::ListRow& r : c.rows) {
            if (static_cast<std::size_t>(at) < r.cells.size()) {
                r.cells.insert(r.cells.begin() + at, std::string());
            }
        }
        return true;
    });
    return at;
}

BOOL ListSetColumn(HWND handle, int controlId, int index, const char* header, int width) {
    return ChangeControl(handle, controlId, [&](qv::ui::ControlView& c) {
        if (!InRange(index, c.columns.size())) return false;
        c.columns[static_cast<std::size_t>(index)] =
            qv::ui::ListColumn{header ? header : "", width};
        return true;
    });
}

BOOL ListDeleteColumn(HWND handle, int controlId, int index) {
    return ChangeControl(handle, controlId, [&](qv::ui::ControlView& c) {
        if (!InRange(index, c.columns.size())) return false;
        // Each row that reaches index loses that cell, so its later cells shift left along with
        // their columns.
        c.columns.erase(c.columns.begin() + index);
        for (qv::ui::ListRow& r : c.rows) {
            if (static_cast<std::size_t>(index) < r.cells.size())
                r.cells.erase(r.cells.begin() + index);
        }
        return true;
    });
}

int ListColumnCount(HWND handle, int controlId) {
    return ReadControl(handle, controlId, 0, [](const qv::ui::ControlView& c) {
        return static_cast<int>(c.columns.size());
    });
}

BOOL ListDeleteAllItems(HWND handle, int controlId) {
    return ChangeControl(handle, controlId, [](qv::ui::ControlView& c) {
        if (c.kind != ControlKind::kListView) return false;
        // Only the rows are cleared; the columns stay.
        c.rows.clear();
        return true;
    });
}

int ListInsertItem(HWND handle, int controlId, int index, const char* text, LPARAM param) {
    int at = -1;
    ChangeControl(handle, controlId, [&](qv::ui::ControlView& c) {
        if (c.kind != ControlKind::kListView || index < 0) return false;
        // The row starts with its param and one cell for column 0. The index is clamped so it
        // appends: with 3 rows, index 10 gives 3. A negative index or a control that is not a list
        // view returns -1.
        at = std::min(index, static_cast<int>(c.rows.size()));
        c.rows.insert(c.rows.begin() + at, qv::ui::ListRow{param, {text ? text : ""}});
        return true;
    });
    return at;
}

BOOL ListSetItemText(HWND handle, int controlId, int item, int column, const char* text) {
    return ChangeControl(handle, controlId, [&](qv::ui::ControlView& c) {
        // The column must already exist, but the row's cells grow on demand. For example, a row
        // with 1 cell set at column 3 grows to 4 cells, with cells 1 and 2 left empty.
        if (!InRange(item, c.rows.size()) || !InRange(column, c.columns.size())) return false;
        auto& cells = c.rows[static_cast<std::size_t>(item)].cells;
        if (cells.size() <= static_cast<std::size_t>(column))
            cells.resize(static_cast<std::size_t>(column) + 1);
        cells[static_cast<std::size_t>(column)] = text ? text : "";
        return true;
    });
}

// The text is capped at kListTextMax and at cap - 1 bytes. A missing row, cell, control or dialog
// reads as empty and returns 0.
int ListGetItemText(HWND handle, int controlId, int item, int column, char* out, int cap) {
    if (out == nullptr || cap <= 0) return 0;
    const std::string text =
        ReadControl(handle, controlId, std::string(), [&](const qv::ui::ControlView& c) {
            if (!InRange(item, c.rows.size())) return std::string();
            const auto& cells = c.rows[static_cast<std::size_t>(item)].cells;
            return InRange(column, cells.size()) ? cells[static_cast<std::size_t>(column)]
                                                 : std::string();
        });
    // Cut on a UTF-8 character boundary.
    std::size_t n = std::min({text.size(), kListTextMax, static_cast<std::size_t>(cap - 1)});
    // The boundary check runs only when the text was cut. While the byte at n is a UTF-8
    // continuation byte (10xxxxxx), n steps back. For example, "aé" is 'a', 0xC3, 0xA9; with cap
    // 3, n starts at 2, byte 0xA9 is a continuation byte, so n becomes 1 and "a" is copied.
    if (n < text.size()) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u) --n;
    }
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<int>(n);
}

int ListFindItem(HWND handle, int controlId, LPARAM param) {
    return ReadControl(handle, controlId, -1, [&](const qv::ui::ControlView& c) {
        // Linear search that returns the first row whose param matches. It returns -1 when no row
        // matches or the control is missing.
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            if (c.rows[i].param == param) return static_cast<int>(i);
        }
        return -1;
    });
}

int ListItemCount(HWND handle, int controlId) {
    return ReadControl(handle, controlId, 0, [](const qv::ui::ControlView& c) {
        return static_cast<int>(c.rows.size());
    });
}

BOOL ListSortItems(HWND handle, int controlId, PFNLVCOMPARE compare, LPARAM data) {
    if (compare == nullptr) return FALSE;
    // The rows are copied under the lock only when the control is a list view. Any other control,
    // or a missing one, leaves nullopt, and the call returns FALSE.
    std::optional<std::vector<qv::ui::ListRow>> rows =
        ReadControl(handle, controlId, std::optional<std::vector<qv::ui::ListRow>>(),
                    [](const qv::ui::ControlView& c) {
                        return c.kind == ControlKind::kListView
                                   ? std::optional<std::vector<qv::ui::ListRow>>(c.rows)
                                   : std::nullopt;
                    });
    if (!rows) return FALSE;
    // The compare reads the list as it stands, so the rows are sorted outside the lock.
    std::stable_sort(rows->begin(), rows->end(),
                     [&](const qv::ui::ListRow& a, const qv::ui::ListRow& b) {
                         // stable_sort keeps rows that compare equal in their current order. A
                         // negative compare result puts a before b.
                         return compare(a.param, b.param, data) < 0;
                     });
    // The sorted rows replace the list's rows wholesale. This returns FALSE if the control is no
    // longer found.
    return ChangeControl(handle, controlId, [&](qv::ui::ControlView& c) {
        c.rows = std::move(*rows);
        return true;
    });
}
