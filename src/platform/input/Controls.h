// Physical controls (a key, a mouse button, the wheel, a pad button, axis or hat), their names
// as the configuration screen and the map file spell them, the events devices report, and the
// user's map of actions to controls with its text file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::input {

enum class DeviceClass : std::uint8_t { kKeyboard, kMouse, kGamepad, kJoystick };

enum class ControlKind : std::uint8_t { kKey, kButton, kAxis, kWheel, kHat };

struct Control {
    DeviceClass device;
    ControlKind kind;
    std::uint16_t index;  // keys: the scancode (USB usage); else the number on the device
    friend bool operator==(const Control&, const Control&) = default;
};

// Keys by their position on the keyboard (USB usage ids).
inline constexpr std::uint16_t kKeyH = 11;
inline constexpr std::uint16_t kKeyI = 12;
inline constexpr std::uint16_t kKeyJ = 13;
inline constexpr std::uint16_t kKeyK = 14;
inline constexpr std::uint16_t kKeyL = 15;
inline constexpr std::uint16_t kKeyReturn = 40;
inline constexpr std::uint16_t kKeyEscape = 41;
inline constexpr std::uint16_t kKeySpace = 44;
inline constexpr std::uint16_t kKeySemicolon = 51;
inline constexpr std::uint16_t kKeyApostrophe = 52;
inline constexpr std::uint16_t kKeyPeriod = 55;
inline constexpr std::uint16_t kKeySlash = 56;
inline constexpr std::uint16_t kKeyRight = 79;
inline constexpr std::uint16_t kKeyLeft = 80;
inline constexpr std::uint16_t kKeyDown = 81;
inline constexpr std::uint16_t kKeyUp = 82;
inline constexpr std::uint16_t kMaxKey = 512;

// Game controller buttons and axes, numbered as the desktop backend reports them.
enum PadButton : std::uint16_t {
    kPadA,
    kPadB,
    kPadX,
    kPadY,
    kPadBack,
    kPadGuide,
    kPadStart,
    kPadLeftStick,
    kPadRightStick,
    kPadLeftShoulder,
    kPadRightShoulder,
    kPadButtonCount
};
enum PadAxis : std::uint16_t {
    kPadLeftX,
    kPadLeftY,
    kPadRightX,
    kPadRightY,
    kPadLeftTrigger,
    kPadRightTrigger,
    kPadAxisCount
};
inline constexpr std::uint16_t kMaxJoystickControl = 32;

inline constexpr std::int32_t kButtonDown = 0x80;
inline constexpr std::uint32_t kHatCentred = 0xFFFFFFFFu;
inline constexpr std::int32_t kWheelNotch = 120;

// What a physical device reports: keys and buttons 0x80 / 0, axes -1000..1000, the wheel's
// delta, the hat's angle in hundredths of a degree (kHatCentred as the same 32 bits).
struct RawEvent {
    std::uint32_t device;  // the physical device's id
    Control control;
    std::int32_t value;
    std::uint32_t time = 0;
};

// "I", "Space", "Mouse Left", "Mouse 4", "Wheel", "Pad A", "Pad Left Y", "Pad D-pad",
// "Joy Button 3", "Joy Axis 0", "Joy Hat 0"; "" for a control without a name.
std::string ControlName(const Control& control);
// The control a name names (case and spaces ignored), or none.
std::optional<Control> ParseControl(std::string_view name);
// What the keyboard layout in use calls its keys, by position, as the configuration screen
// shows them: a character as the key's label has it ("A", "Ö", "Comma" for ","), a key without
// one by the layout's own name ("Left Alt"). Empty: no layout to ask; keys then go by their
// positions' names.
class KeyLabels {
  public:
    KeyLabels() = default;
    // The layout's name of each position (index: the position), "" where it gives none.
    explicit KeyLabels(const std::vector<std::string>& layoutNames);
    bool Empty() const { return labels_.empty(); }
    // "" for a key the layout does not name.
    const std::string& Of(std::uint16_t key) const;
    // The first position the label names (case and spaces ignored), or none.
    std::optional<std::uint16_t> Find(std::string_view label) const;

  private:
    std::vector<std::string> labels_;
    std::vector<std::string> folded_;
};
// A layout's name of a key as its label shows it: a single letter in upper case, "," spelt out.
std::string KeyLabel(std::string_view layoutName);
// A control's name on the screen: a key by its label on the layout, else by its position's name,
// else as "Key N", whichever names it back (ParseControlOn) and holds no ","; other controls
// as ControlName.
std::string ControlNameOn(const Control& control, const KeyLabels& labels);
// The control a name on the screen names: a key by its label first; a position's name only
// where it is no single character (those are the layout's), or where there is no layout.
std::optional<Control> ParseControlOn(std::string_view name, const KeyLabels& labels);
// The key position (as above) of a key by its Linux input code, as the desktop's windows report
// it (their hardware keycode less 8): where SDL puts the key on a us keyboard without options.
// Only where no keymap can be asked (KeyPlayReads); 0 for a code without a position.
std::uint16_t KeyOfLinuxCode(std::uint32_t code);
// A control that can be pressed for the configuration screen (not an axis's return to centre).
bool IsBindable(const Control& control);

// Game axes: SDL's -32768..32767 to -1000..1000.
std::int32_t ScaleAxis(std::int32_t value);
// The hat's angle for the four direction bits (opposites cancel).
std::uint32_t HatAngle(bool up, bool right, bool down, bool left);

// The user's choice of controls per action (by the action's index in the format). An action
// without an entry keeps its default controls.
struct UserMap {
    std::map<std::uint32_t, std::vector<Control>> actions;
};

// "index=Name, Name" lines (1-based index); "#" starts a comment. Unknown names and indices
// beyond actionCount are skipped. Empty when the file cannot be read.
UserMap ParseUserMap(std::string_view text, std::uint32_t actionCount);
std::string FormatUserMap(const UserMap& map);
// Writes the file through a temporary beside it and a rename, so a crash leaves either the old
// or the new map; makes the folder (mode 0700) when missing.
bool SaveUserMap(const std::string& path, const UserMap& map);
std::optional<UserMap> LoadUserMap(const std::string& path, std::uint32_t actionCount);

}  // namespace qv::input
