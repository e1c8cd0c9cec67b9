// Control names, conversions and the user's map file.
#include "platform/input/Controls.h"

#include <fcntl.h>
#include <locale.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>

#include "platform/fs/Folders.h"

namespace qv::input {
namespace {

// One entry of the key-name table: a key's position (its USB usage id, as in Control::index) and
// the name that ControlName writes and ParseControl reads back.
struct KeyName {
    std::uint16_t code;
    std::string_view name;
};

// Letters and digits are spelt out by the code below; these are the rest.
constexpr KeyName kKeyNames[] = {
    {40, "Return"},     {41, "Escape"},
    {42, "Backspace"},  {43, "Tab"},
    {44, "Space"},      {45, "-"},
    {46, "="},          {47, "["},
    {48, "]"},          {49, "\\"},
    {51, ";"},          {52, "'"},
    {53, "`"},          {54, ","},
    {55, "."},          {56, "/"},
    {57, "CapsLock"},   {70, "PrintScreen"},
    {71, "ScrollLock"}, {72, "Pause"},
    {73, "Insert"},     {74, "Home"},
    {75, "PageUp"},     {76, "Delete"},
    {77, "End"},        {78, "PageDown"},
    {79, "Right"},      {80, "Left"},
    {81, "Down"},       {82, "Up"},
    {83, "NumLock"},    {84, "Keypad/"},
    {85, "Keypad*"},    {86, "Keypad-"},
    {87, "Keypad+"},    {88, "KeypadEnter"},
    {89, "Keypad1"},    {90, "Keypad2"},
    {91, "Keypad3"},    {92, "Keypad4"},
    {93, "Keypad5"},    {94, "Keypad6"},
    {95, "Keypad7"},    {96, "Keypad8"},
    {97, "Keypad9"},    {98, "Keypad0"},
    {99, "Keypad."},    {101, "Application"},
    {135, "Ro"},        {137, "Yen"},
    {224, "LeftCtrl"},  {225, "LeftShift"},
    {226, "LeftAlt"},   {227, "LeftWindows"},
    {228, "RightCtrl"}, {229, "RightShift"},
    {230, "RightAlt"},  {231, "RightWindows"},
};

// Mouse buttons in the order the devices number them; the side buttons by their number.
constexpr std::string_view kMouseButtonNames[] = {"Left", "Right", "Middle", "4", "5"};

// Indexed by the PadButton numbers in the header, so the order of the names must follow that enum;
// "LB" and "RB" are the shoulder buttons.
constexpr std::string_view kPadButtonNames[kPadButtonCount] = {
    "A", "B", "X", "Y", "Back", "Guide", "Start", "LeftStick", "RightStick", "LB", "RB"};
// Indexed by PadAxis in the same way; ParseControl matches "Pad " plus each name with spaces and
// case ignored, so "Pad Left Y" reads as LeftY.
constexpr std::string_view kPadAxisNames[kPadAxisCount] = {"LeftX",  "LeftY", "RightX",
                                                           "RightY", "LT",    "RT"};

// Linux input codes (what the desktop's keyboard reports, X11 and Wayland alike, as its
// hardware keycode less 8) to positions, for the keys of a full keyboard; 0: none. Where SDL
// puts them under a us map without options; the desktop reads keys through SDL's own keymap.
constexpr std::uint16_t kLinuxKeys[] = {
    0,  41,  30,  31,  32,  33,  34,  35, 36,  37,  38,  39,  45,  46,  42,  43,   // 0-15
    20, 26,  8,   21,  23,  28,  24,  12, 18,  19,  47,  48,  40,  224, 4,   22,   // 16-31
    7,  9,   10,  11,  13,  14,  15,  51, 52,  53,  225, 49,  29,  27,  6,   25,   // 32-47
    5,  17,  16,  54,  55,  56,  229, 85, 226, 44,  57,  58,  59,  60,  61,  62,   // 48-63
    63, 64,  65,  66,  67,  83,  71,  95, 96,  97,  86,  92,  93,  94,  87,  89,   // 64-79
    90, 91,  98,  99,  230, 148, 100, 68, 69,  135, 146, 147, 138, 136, 139, 140,  // 80-95
    88, 228, 84,  70,  230, 0,   74,  82, 75,  80,  79,  77,  81,  78,  73,  76,   // 96-111
    0,  127, 129, 128, 102, 103, 0,   72, 0,   99,  144, 145, 137, 227, 231, 101,  // 112-127
};
// KeyOfLinuxCode maps codes 183..194 onto positions 104..115 by offset, so F13 gives 104 and F24
// gives 115.
constexpr std::uint32_t kLinuxF13 = 183;  // F13 to F24 follow in order
// The second print key: X gives it Print, which SDL reads as PrintScreen.
constexpr std::uint32_t kLinuxPrint = 210;

// Drops spaces and tabs and lowercases ASCII bytes only; bytes of multi-byte UTF-8 characters pass
// through unchanged, so "Page Up" and "pageup" both give "pageup".
std::string Folded(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == ' ' || c == '\t') continue;
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}

// Letters, digits and F-keys come from their ranges, the rest from kKeyNames: 4 gives "A", 30
// gives "1", 39 gives "0", 58 gives "F1", 69 gives "F12", and a position in no table, such as 300,
// gives "Key 300", which ParseControl reads back.
std::string KeyNameOf(std::uint16_t code) {
    if (code >= 4 && code <= 29) return std::string(1, static_cast<char>('A' + (code - 4)));
    if (code >= 30 && code <= 38) return std::string(1, static_cast<char>('1' + (code - 30)));
    if (code == 39) return "0";
    if (code >= 58 && code <= 69) return std::string("F").append(std::to_string(code - 57));
    for (const KeyName& k : kKeyNames) {
        if (k.code == code) return std::string(k.name);
    }
    return "Key " + std::to_string(code);
}

// A number at the end of s after prefix, or -1.
int NumberAfter(const std::string& s, std::string_view prefix) {
    // The prefix must be followed by at least one character, and every character after it must be
    // a digit. The check n > 100000 comes before the multiply, so the int cannot overflow; "f12"
    // after "f" gives 12, while "f" or "f1x" gives -1.
    if (s.size() <= prefix.size() || s.compare(0, prefix.size(), prefix) != 0) return -1;
    int n = 0;
    for (std::size_t i = prefix.size(); i < s.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i])) || n > 100000) return -1;
        n = n * 10 + (s[i] - '0');
    }
    return n;
}

// Uses isspace, so a '\r' left by CRLF line ends is removed along with spaces and tabs.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The one code point s holds, or -1 (several, none, or not UTF-8).
long SingleCodePoint(std::string_view s) {
    // The lead byte sets the length and its payload bits, and each continuation byte adds six
    // bits: "é" as C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    if (s.empty()) return -1;
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t length = 0;
    long cp = 0;
    if (b0 < 0x80) {
        length = 1;
        cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        cp = b0 & 0x07;
    } else {
        return -1;
    }
    if (s.size() != length) return -1;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (b & 0x3F);
    }
    return cp;
}

// Inverse of SingleCodePoint for cp >= 0; 0xE9 is below 0x800, so it becomes 0xC0 | 0x03 = C3 and
// 0x80 | 0x29 = A9.
std::string Utf8(long cp) {
    std::string out;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return out;
}

// The capital of a letter that has one of its own (not the dotless i, not the final sigma,
// whose capitals are other letters'); else cp. From the C library's table whatever locale the
// program runs in; Georgian keyboards print the letters as written, without capitals.
long Capital(long cp) {
    // ASCII needs no table, and the Georgian block 0x10D0..0x10FF is returned as it is. For the
    // rest, a capital is kept only when lowering it gives cp back: the dotless ı uppercases to I,
    // which lowers to i, so ı stays as it is, and the final ς goes to Σ, which lowers to σ, so ς
    // stays too.
    if (cp >= 'a' && cp <= 'z') return cp - 0x20;
    if (cp < 0x80 || cp > 0x10FFFF || (cp >= 0x10D0 && cp <= 0x10FF)) return cp;
    // Created once on the first non-ASCII call and kept for the life of the program; when the
    // locale is unavailable, every non-ASCII character keeps its own case.
    static const locale_t table = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (table == static_cast<locale_t>(0)) return cp;
    const wint_t upper = towupper_l(static_cast<wint_t>(cp), table);
    return static_cast<long>(towlower_l(upper, table)) == cp ? static_cast<long>(upper) : cp;
}

// A label as names are compared: its capital when it is one character, spaces and ASCII case
// ignored.
std::string FoldedLabel(std::string_view label) {
    // One character is compared by its capital, so "ö" and "Ö" both fold to the bytes of "Ö"; a
    // longer label only loses spaces and ASCII case.
    const long cp = SingleCodePoint(Trimmed(label));
    return cp >= 0 ? Folded(Utf8(Capital(cp))) : Folded(label);
}

// KeyLabels::Of returns a reference, so the empty answer has to be an object that lives on, not a
// temporary.
const std::string kNoLabel;

}  // namespace

// An empty name marks a control that cannot be named; IsBindable relies on this, and so does
// ControlNameOn when it skips candidates.
std::string ControlName(const Control& c) {
    switch (c.device) {
        case DeviceClass::kKeyboard:
            return c.kind == ControlKind::kKey ? KeyNameOf(c.index) : "";
        case DeviceClass::kMouse:
            if (c.kind == ControlKind::kWheel) return "Wheel";
            if (c.kind != ControlKind::kButton || c.index >= std::size(kMouseButtonNames))
                return "";
            return "Mouse " + std::string(kMouseButtonNames[c.index]);
        case DeviceClass::kGamepad:
            if (c.kind == ControlKind::kButton && c.index < kPadButtonCount) {
                return "Pad " + std::string(kPadButtonNames[c.index]);
            }
            if (c.kind == ControlKind::kAxis && c.index < kPadAxisCount) {
                return "Pad " + std::string(kPadAxisNames[c.index]);
            }
            return c.kind == ControlKind::kHat && c.index == 0 ? "Pad D-pad" : "";
        case DeviceClass::kJoystick:
            if (c.index >= kMaxJoystickControl) return "";
            if (c.kind == ControlKind::kButton) return "Joy Button " + std::to_string(c.index);
            if (c.kind == ControlKind::kAxis) return "Joy Axis " + std::to_string(c.index);
            if (c.kind == ControlKind::kHat) return "Joy Hat " + std::to_string(c.index);
            return "";
    }
    return "";
}

std::optional<Control> ParseControl(std::string_view name) {
    const std::string raw(Trimmed(name));
    // The 32-byte cap also bounds the work done by Folded and the loops below.
    if (raw.empty() || raw.size() > 32) return std::nullopt;
    // Single characters are keys as typed; the names ignore case and spaces.
    const std::string f = raw.size() == 1 ? raw : Folded(raw);
    // Single letters and digits map by arithmetic: "q" gives 4 + 16 = 20, and "7" gives 30 + 6 =
    // 36. A ':' gives the apostrophe position, the key to the right of ';' that the JIS layout
    // labels ':'.
    if (f.size() == 1) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(f[0])));
        if (c >= 'a' && c <= 'z')
            return Control{DeviceClass::kKeyboard, ControlKind::kKey,
                           static_cast<std::uint16_t>(4 + (c - 'a'))};
        if (c >= '1' && c <= '9')
            return Control{DeviceClass::kKeyboard, ControlKind::kKey,
                           static_cast<std::uint16_t>(30 + (c - '1'))};
        if (c == '0') return Control{DeviceClass::kKeyboard, ControlKind::kKey, 39};
        if (c == ' ') return Control{DeviceClass::kKeyboard, ControlKind::kKey, kKeySpace};
        if (c == ':') return Control{DeviceClass::kKeyboard, ControlKind::kKey, kKeyApostrophe};
    }
    for (const KeyName& k : kKeyNames) {
        // Matches either the folded name ("keypad /" against "Keypad/") or the exact name.
        if (Folded(k.name) == f || k.name == raw) {
            return Control{DeviceClass::kKeyboard, ControlKind::kKey, k.code};
        }
    }
    // Only F1..F12 are read here; "F13" and above fall through and fail unless written as "Key N".
    if (const int n = NumberAfter(f, "f"); n >= 1 && n <= 12) {
        return Control{DeviceClass::kKeyboard, ControlKind::kKey,
                       static_cast<std::uint16_t>(57 + n)};
    }
    // Lets any position 1..511 be written, including ones that have no name, such as "Key 300".
    if (const int n = NumberAfter(f, "key"); n > 0 && n < kMaxKey) {
        return Control{DeviceClass::kKeyboard, ControlKind::kKey, static_cast<std::uint16_t>(n)};
    }
    if (f == "wheel") return Control{DeviceClass::kMouse, ControlKind::kWheel, 0};
    for (std::uint16_t i = 0; i < std::size(kMouseButtonNames); ++i) {
        // "Mouse 4" folds to "mouse4", which matches the name "4" at index 3; that is why this
        // loop runs before the numbered form below.
        if (f == "mouse" + Folded(kMouseButtonNames[i])) {
            return Control{DeviceClass::kMouse, ControlKind::kButton, i};
        }
    }
    // Maps written before the buttons had names count them from 1: left, right, middle.
    if (const int n = NumberAfter(f, "mouse"); n >= 1 && n <= 3) {
        return Control{DeviceClass::kMouse, ControlKind::kButton,
                       static_cast<std::uint16_t>(n - 1)};
    }
    // Folded form of "Pad D-pad": the space goes, the hyphen stays.
    if (f == "padd-pad") return Control{DeviceClass::kGamepad, ControlKind::kHat, 0};
    for (std::uint16_t i = 0; i < kPadButtonCount; ++i) {
        if (f == "pad" + Folded(kPadButtonNames[i])) {
            return Control{DeviceClass::kGamepad, ControlKind::kButton, i};
        }
    }
    for (std::uint16_t i = 0; i < kPadAxisCount; ++i) {
        if (f == "pad" + Folded(kPadAxisNames[i])) {
            return Control{DeviceClass::kGamepad, ControlKind::kAxis, i};
        }
    }
    const struct {
        std::string_view prefix;
        ControlKind kind;
    } joy[] = {{"joybutton", ControlKind::kButton},
               {"joyaxis", ControlKind::kAxis},
               {"joyhat", ControlKind::kHat}};
    for (const auto& j : joy) {
        // Joystick numbers count from 0 and must stay below kMaxJoystickControl: "Joy Axis 0" is
        // accepted, but "Joy Button 32" is not.
        if (const int n = NumberAfter(f, j.prefix); n >= 0 && n < kMaxJoystickControl) {
            return Control{DeviceClass::kJoystick, j.kind, static_cast<std::uint16_t>(n)};
        }
    }
    return std::nullopt;
}

std::string KeyLabel(std::string_view layoutName) {
    const std::string_view name = Trimmed(layoutName);
    // Spelling out "," keeps labels free of the separator that the map format splits on.
    if (name == ",") return "Comma";
    const long cp = SingleCodePoint(name);
    return cp >= 0 ? Utf8(Capital(cp)) : std::string(name);
}

KeyLabels::KeyLabels(const std::vector<std::string>& layoutNames) {
    // Names beyond kMaxKey are dropped. labels_ and folded_ stay parallel, so both are indexed by
    // the key position.
    const std::size_t n = std::min<std::size_t>(layoutNames.size(), kMaxKey);
    labels_.reserve(n);
    folded_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        labels_.push_back(KeyLabel(layoutNames[i]));
        folded_.push_back(FoldedLabel(labels_.back()));
    }
}

const std::string& KeyLabels::Of(std::uint16_t key) const {
    return key < labels_.size() ? labels_[key] : kNoLabel;
}

std::optional<std::uint16_t> KeyLabels::Find(std::string_view label) const {
    const std::string f = FoldedLabel(label);
    if (f.empty()) return std::nullopt;
    // Starts at 1, so position 0, which stands for no key, is never returned; when two positions
    // share a label, the lower one wins.
    for (std::size_t i = 1; i < folded_.size(); ++i) {
        if (folded_[i] == f) return static_cast<std::uint16_t>(i);
    }
    return std::nullopt;
}

std::optional<Control> ParseControlOn(std::string_view name, const KeyLabels& labels) {
    // With no layout, names go by position alone.
    if (labels.Empty()) return ParseControl(name);
    if (const auto key = labels.Find(name)) {
        return Control{DeviceClass::kKeyboard, ControlKind::kKey, *key};
    }
    const auto parsed = ParseControl(name);
    // A character the layout has on no key names none of its keys.
    if (parsed && parsed->device == DeviceClass::kKeyboard && SingleCodePoint(Trimmed(name)) >= 0) {
        return std::nullopt;
    }
    return parsed;
}

std::string ControlNameOn(const Control& c, const KeyLabels& labels) {
    if (c.device != DeviceClass::kKeyboard || c.kind != ControlKind::kKey) return ControlName(c);
    // Tried in order, and the first one that ParseControlOn maps back to this same control is
    // taken; for example, when a label is shared by an earlier position, the label fails and the
    // position's name is tried next.
    const std::string candidates[] = {labels.Of(c.index), ControlName(c),
                                      "Key " + std::to_string(c.index)};
    for (const std::string& name : candidates) {
        if (name.empty() || name.find(',') != std::string::npos) continue;
        if (ParseControlOn(name, labels) == c) return name;
    }
    // Used even when it does not map back.
    return candidates[2];
}

std::uint16_t KeyOfLinuxCode(std::uint32_t code) {
    // Codes 0..127 come from the table, where a 0 entry means no position.
    if (code < std::size(kLinuxKeys)) return kLinuxKeys[code];
    if (code >= kLinuxF13 && code < kLinuxF13 + 12) {
        return static_cast<std::uint16_t>(104 + (code - kLinuxF13));
    }
    // Code 210 gives 70, PrintScreen, the same position as the first print key; any other code
    // gives 0.
    return code == kLinuxPrint ? 70 : 0;
}

bool IsBindable(const Control& c) {
    return !ControlName(c).empty();
}

std::int32_t ScaleAxis(std::int32_t value) {
    // Clamping -32768 to -32767 keeps the result symmetric: -32768 gives -1000, and 16384 gives
    // 16384000 / 32767 = 500.
    const std::int32_t v = std::clamp(value, -32767, 32767);
    return v * 1000 / 32767;
}

std::uint32_t HatAngle(bool up, bool right, bool down, bool left) {
    // Screen-style y (down is +1) and x (right is +1); pressing up and down together gives y = 0.
    const int y = (down ? 1 : 0) - (up ? 1 : 0);
    const int x = (right ? 1 : 0) - (left ? 1 : 0);
    if (x == 0 && y == 0) return kHatCentred;
    // Clockwise from up in steps of 45 degrees.
    static constexpr std::uint32_t kAngles[3][3] = {
        {31500, 0, 4500}, {27000, kHatCentred, 9000}, {22500, 18000, 13500}};
    // Up with right gives y = -1, x = 1, so row 0, column 2: 4500. Left alone gives row 1, column
    // 0: 27000. The centre cell is never read, because of the early return above.
    return kAngles[y + 1][x + 1];
}

UserMap ParseUserMap(std::string_view text, std::uint32_t actionCount) {
    UserMap map;
    while (!text.empty()) {
        // A last line without '\n' is still read, because the remaining text becomes empty only
        // after it is handled.
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view number = Trimmed(line.substr(0, eq));
        std::uint32_t index = 0;
        // At most four digits, so the index stays at or below 9999 and cannot overflow; once a
        // non-digit appears, the accumulation stops and the line is skipped.
        bool ok = !number.empty() && number.size() <= 4;
        for (char c : number) {
            ok = ok && std::isdigit(static_cast<unsigned char>(c));
            if (ok) index = index * 10 + static_cast<std::uint32_t>(c - '0');
        }
        // The file counts from 1, while the map key counts from 0: line "3=…" fills actions[2].
        if (!ok || index < 1 || index > actionCount) continue;
        std::vector<Control> controls;
        std::string_view rest = line.substr(eq + 1);
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            const std::string_view item = Trimmed(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
            // Names are parsed by position, not by layout label. Unknown names are dropped, and
            // only the first 8 valid controls are kept.
            if (const auto c = ParseControl(item); c && controls.size() < 8) controls.push_back(*c);
        }
        // A later line for the same index replaces the earlier one. A line whose names all fail
        // still stores an empty list, and that counts as an entry.
        map.actions[index - 1] = std::move(controls);
    }
    return map;
}

std::string FormatUserMap(const UserMap& map) {
    std::string out = "# Controls per action: number=control, control\n";
    for (const auto& [index, controls] : map.actions) {
        // Writes index + 1, matching the 1-based numbers ParseUserMap reads; an empty list is
        // written as "N=", which reads back as an empty entry.
        out += std::to_string(index + 1) + "=";
        for (std::size_t i = 0; i < controls.size(); ++i) {
            if (i) out += ", ";
            // "," would split the list: written by its spelt-out name.
            const std::string name = ControlName(controls[i]);
            // ControlName gives "," for position 54; "Key 54" parses back to the same position.
            out += name == "," ? "Key 54" : name;
        }
        out += "\n";
    }
    return out;
}

bool SaveUserMap(const std::string& path, const UserMap& map) {
    const std::size_t slash = path.rfind('/');
    // A path whose only slash is at position 0, or that has no slash at all, needs no folder
    // created.
    if (slash != std::string::npos && slash > 0 && !fs::EnsureFolder(path.substr(0, slash), 0700)) {
        return false;
    }
    const std::string temp = path + ".tmp";
    // The temporary file is made with mode 0600 and truncated first, so a temporary left over from
    // an earlier attempt is overwritten.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string text = FormatUserMap(map);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A zero or failed write leaves done short, so written is false and the rename is skipped.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool written = done == text.size() && ::fsync(fd) == 0;
    // The close runs in every case, and the rename only after a full write and fsync; on any
    // failure the temporary is removed and the existing map is left as it was.
    if (::close(fd) != 0 || !written || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

std::optional<UserMap> LoadUserMap(const std::string& path, std::uint32_t actionCount) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives no map at all, unlike a readable file with no valid
    // lines, which gives an empty one.
    if (f == nullptr) return std::nullopt;
    std::string text;
    char buffer[4096];
    std::size_t n = 0;
    // A map is a few hundred bytes; anything far larger is not ours.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < (1u << 20)) {
        text.append(buffer, n);
    }
    std::fclose(f);
    return ParseUserMap(text, actionCount);
}

}  // namespace qv::input
