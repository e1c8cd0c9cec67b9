// The program's resources as plain data: string table, accelerator tables, dialog templates in
// dialog units, and icons as pixel art. A module handle (HINSTANCE) points at one such table.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/common/Win32Types.h"

struct StringResource {
    std::uint16_t id;
    std::string_view text;  // UTF-8
};

struct AcceleratorEntry {
    std::uint8_t flags;  // FALT, FSHIFT, FCONTROL; FVIRTKEY is not used: keys are characters
    std::uint16_t key;   // the character typed
    std::uint16_t command;
};

struct AcceleratorTable {
    std::uint16_t id;
    std::span<const AcceleratorEntry> entries;
};

enum class ControlKind : std::uint8_t {
    kStatic,  // a line of text
    kIcon,    // an icon of the module (iconId)
    kPushButton,
    kDefPushButton,  // the button Return presses
    kEdit,
    kGroupBox,
    kRadioButton,  // an auto radio button; consecutive ones form one group
    kComboBox,     // a drop-down list
    kListView,     // a report list with column headers
    kProgressBar,  // a bar from 0 to 100
};

// Control styles.
inline constexpr std::uint32_t kStyleRightAligned = 1;      // statics
inline constexpr std::uint32_t kStylePassword = 2;          // edits: typed characters hidden
inline constexpr std::uint32_t kStyleClickableHeaders = 4;  // list views
inline constexpr std::uint32_t kStyleMultiLine = 8;         // edits: lines kept, scrolled
inline constexpr std::uint32_t kStyleReadOnly = 16;         // edits: the user types nothing

struct ControlTemplate {
    ControlKind kind;
    std::int32_t id;  // -1 for static controls without an id
    std::string_view text;
    std::uint16_t iconId;
    std::int16_t x, y, cx, cy;  // dialog units
    std::uint32_t style = 0;
};

struct DialogTemplate {
    std::uint16_t id;
    std::string_view title;
    std::int16_t cx, cy;  // dialog units
    std::string_view fontFace;
    std::int16_t fontPoints;
    std::span<const ControlTemplate> controls;
};

// Pixel art: one character per pixel, looked up in the palette ('.' transparent).
struct PaletteEntry {
    char symbol;
    std::uint32_t argb;
};

struct IconResource {
    std::uint16_t id;
    std::int32_t size;  // width and height
    std::span<const std::string_view> rows;
    std::span<const PaletteEntry> palette;
};

struct ModuleResources {
    std::span<const StringResource> strings;
    std::span<const AcceleratorTable> accelerators;
    std::span<const DialogTemplate> dialogs;
    std::span<const IconResource> icons;

    template <class T>
    static const T* Find(std::span<const T> items, std::uint16_t id) {
        for (const T& item : items) {
            if (item.id == id) return &item;
        }
        return nullptr;
    }
};

// The icon's pixels, row by row (size x size ARGB); unknown symbols are transparent.
inline std::uint32_t IconPixel(const IconResource& icon, int x, int y) {
    if (x < 0 || y < 0 || x >= icon.size || y >= icon.size) return 0;
    if (static_cast<std::size_t>(y) >= icon.rows.size()) return 0;
    const std::string_view row = icon.rows[static_cast<std::size_t>(y)];
    if (static_cast<std::size_t>(x) >= row.size()) return 0;
    for (const PaletteEntry& p : icon.palette) {
        if (p.symbol == row[static_cast<std::size_t>(x)]) return p.argb;
    }
    return 0;
}
