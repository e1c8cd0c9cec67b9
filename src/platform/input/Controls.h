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
