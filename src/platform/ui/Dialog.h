// Modal dialogs made from templates (dialog units, controls with ids and texts), on the model
// of the desktop's dialog manager: each thread that runs a dialog has one message queue; a
// dialog runs its own modal loop on it (a dialog opened from a dialog procedure nests on the
// same thread); timers run on the injectable clock of the window service. Every call that may
// come from another thread (posting, timers, texts, ending) only queues work for the dialog's
// thread and never waits for it. A backend (GTK on the desktop) draws the dialogs; without one
// they exist only as the model, which the headless driver operates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/common/PlatformWindow.h"
#include "platform/common/Resources.h"
#include "platform/common/Win32Types.h"

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using UINT_PTR = std::uintptr_t;

// Runs the dialog of the template named by templateName (MAKEINTRESOURCE) in instance until
// EndDialog; returns its result, or -1 when the template does not exist. The procedure gets
// WM_DESTROY once its loop has ended, while the handle still names the dialog.
INT_PTR DialogBoxParam(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc,
                       LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL SetDlgItemText(HWND dialog, int controlId, const char* text);
UINT GetDlgItemText(HWND dialog, int controlId, char* out, int capacity);
// WM_TIMER with wParam id every periodMs on the dialog clock; the callback must be null.
UINT_PTR SetTimer(HWND dialog, UINT_PTR id, UINT periodMs, void* callback);
BOOL KillTimer(HWND dialog, UINT_PTR id);

// A message to the dialog's own procedure: run at once on the dialog's thread (queued from
// another thread, then 0).
LRESULT SendDlgMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL EnableDlgItem(HWND dialog, int controlId, BOOL enable);
BOOL SetDlgItemFocus(HWND dialog, int controlId);
// The most an edit takes from the user, in code page 932 bytes (0: no limit). A typed text is
// cut there on a character boundary; one without a code page 932 form is refused. Texts the
// program sets are not cut.
BOOL LimitDlgItemText(HWND dialog, int controlId, std::size_t maxBytes);

// While a dialog captures input, the keys and mouse buttons the user presses in it come to its
// procedure instead of working its controls: WM_KEYDOWN with wParam the key's Linux input code
// (the desktop's hardware keycode less 8; Return still presses the default button), and
// WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN, WM_XBUTTONDOWN (HIWORD(wParam) XBUTTON1 or
// XBUTTON2) and WM_MOUSEWHEEL (HIWORD(wParam) the signed delta, positive turned away from the
// user) for a press or turn over the dialog but not over a control that takes a click.
BOOL CaptureDlgInput(HWND dialog, BOOL capture);

// Progress bars: the position, clamped to the range 0 to 100.
inline constexpr int kProgressMax = 100;
BOOL ProgressSetPos(HWND dialog, int controlId, int position);

// Radio buttons: checks `check` and clears the others from first to last.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
UINT IsDlgButtonChecked(HWND dialog, int controlId);

// Drop-down lists. Indexes from 0; -1 when there is none (CB_ERR).
int ComboAddString(HWND dialog, int controlId, const char* text);
BOOL ComboSetCurSel(HWND dialog, int controlId, int index);
int ComboGetCurSel(HWND dialog, int controlId);
std::string ComboGetText(HWND dialog, int controlId, int index);  // "" when out of range

// Report lists. Item texts are cells of rows; an item parameter names a row whatever its place.
using PFNLVCOMPARE = int (*)(LPARAM item1, LPARAM item2, LPARAM data);
inline constexpr std::size_t kListTextMax = 255;  // the most a cell read gives
int ListInsertColumn(HWND dialog, int controlId, int index, const char* header, int width);
BOOL ListSetColumn(HWND dialog, int controlId, int index, const char* header, int width);
BOOL ListDeleteColumn(HWND dialog, int controlId, int index);
int ListColumnCount(HWND dialog, int controlId);
BOOL ListDeleteAllItems(HWND dialog, int controlId);
// The new row's index (-1 on failure); its column-0 text and parameter.
int ListInsertItem(HWND dialog, int controlId, int index, const char* text, LPARAM param);
BOOL ListSetItemText(HWND dialog, int controlId, int item, int column, const char* text);
// At most kListTextMax bytes (cut on a character boundary) and cap - 1; "" for a missing cell.
int ListGetItemText(HWND dialog, int controlId, int item, int column, char* out, int cap);
int ListFindItem(HWND dialog, int controlId, LPARAM param);  // -1 when none
int ListItemCount(HWND dialog, int controlId);
// Sorts the rows with compare(param1, param2, data); rows that compare equal keep their order.
BOOL ListSortItems(HWND dialog, int controlId, PFNLVCOMPARE compare, LPARAM data);

// WM_NOTIFY's lParam. Controls have no handles of their own: hwndFrom is the dialog.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;  // the column of LVN_COLUMNCLICK
};

namespace qv::ui {

struct ListColumn {
    std::string header;
    std::int32_t width;
};

struct ListRow {
    LPARAM param;
    std::vector<std::string> cells;  // one per column; missing ones are ""
};

struct ControlView {
    std::int32_t id;
    ControlKind kind;
    std::string text;
    std::uint32_t style = 0;
    bool enabled = true;
    bool checked = false;            // radio buttons
    std::size_t limit = 0;           // edits: code page 932 bytes the user may type; 0 none
    std::vector<std::string> items;  // drop-down lists
    std::int32_t selection = -1;
    std::int32_t position = 0;        // progress bars
    std::vector<ListColumn> columns;  // report lists
    std::vector<ListRow> rows;
};

// What a backend is told of a dialog when it opens.
struct DialogView {
    HWND handle;
    HWND owner;
    HINSTANCE instance;
    const DialogTemplate* dialogTemplate;
    std::string title;
    std::vector<ControlView> controls;
};

class DialogBackend {
  public:
    virtual ~DialogBackend() = default;
    // All three are called on the dialog's thread and must not wait for the toolkit.
    virtual void Opened(const DialogView& view) = 0;
    virtual void Closed(HWND dialog) = 0;
    // controlId 0 names the title. A text the user typed is told back only when the model
    // kept something else (cut to the limit, refused).
    virtual void TextChanged(HWND dialog, std::int32_t controlId, const std::string& text) = 0;
    // Anything else of a control changed (items, columns, rows, check, enabled).
    virtual void ControlChanged(HWND /*dialog*/, const ControlView& /*control*/) {}
    virtual void FocusChanged(HWND /*dialog*/, std::int32_t /*controlId*/) {}
    virtual void InputCaptured(HWND /*dialog*/, bool /*capture*/) {}
    // A dialog or box the dialog owns opened (false) or the last of them closed (true); any
    // thread. While disabled, the user's input does not reach the dialog.
    virtual void EnabledChanged(HWND /*dialog*/, bool /*enabled*/) {}
};

// Null: dialogs are not drawn (headless).
void SetDialogBackend(DialogBackend* backend);

// What the user does, from any thread: a text typed into a control (then EN_CHANGE), a
// button clicked (WM_COMMAND, BN_CLICKED), the title bar's close (WM_CLOSE). False when the
// dialog is gone.
bool UserSetsText(HWND dialog, std::int32_t controlId, const std::string& text);
bool UserClicks(HWND dialog, std::int32_t controlId);
bool UserCloses(HWND dialog);
// A drop-down list entry chosen (CBN_SELCHANGE), a list header clicked (WM_NOTIFY,
// LVN_COLUMNCLICK), Esc (IDCANCEL) and Enter (IDOK, only with a default button).
bool UserSelects(HWND dialog, std::int32_t controlId, int index);
bool UserClicksColumn(HWND dialog, std::int32_t controlId, int column);
bool UserPressesEscape(HWND dialog);
bool UserPressesEnter(HWND dialog);
// A key (its Linux input code), a mouse button (0 left, 1 right, 2 middle, 3 and 4 the side
// buttons) pressed or the wheel turned by notches over the dialog: told to its procedure only
// while it captures input (CaptureDlgInput).
bool UserPressesKey(HWND dialog, std::uint32_t linuxKeyCode);
bool UserPressesMouseButton(HWND dialog, int button);
bool UserTurnsWheel(HWND dialog, int notches);

// Queues fn for the dialog's thread, behind what is queued already; false when it is gone.
bool RunOnDialogThread(HWND dialog, std::function<void()> fn);

// Queues EndDialog(code) for every open dialog (teardown); any thread.
void EndAllDialogs(INT_PTR code);
// While set (teardown), a dialog that would open ends at once with IDCANCEL, one whose set-up
// is running ends as soon as it returns, and every message box asked gets its default answer at
// once (MessageBox.h).
void RefuseDialogs(bool refuse);
bool DialogsRefused();

// Reading the model, from any thread.
std::vector<HWND> OpenDialogs();
std::uint16_t TemplateIdOf(HWND dialog);  // 0 when not an open dialog
std::string ControlText(HWND dialog, std::int32_t controlId);
std::string DialogTitle(HWND dialog);
// A copy of the control's state; nullopt when the dialog or control does not exist.
std::optional<ControlView> ControlState(HWND dialog, std::int32_t controlId);
std::int32_t FocusedControl(HWND dialog);  // 0 when none
// Whether the dialog has timer id running; on the dialog's own thread only.
bool TimerRunning(HWND dialog, UINT_PTR id);
bool CapturesInput(HWND dialog);

}  // namespace qv::ui
