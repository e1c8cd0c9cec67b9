// Key names over every key and every layout the desktop ships: each place's name reads back as
// that place, and on each layout of xkb-data (compiled with libxkbcommon, as a desktop does) a
// key is shown by its character, a letter as X's own case table makes it a capital, and every
// name shown reads back as its key.
// GoogleTest before Xlib, whose macros (Bool, None, Status) would rename its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/input/Controls.h"

namespace qv::input {
namespace {

Control Key(std::uint16_t code) {
    return Control{DeviceClass::kKeyboard, ControlKind::kKey, code};
}

// Without a layout every place has a name that reads back as that place, never a neighbour's.
TEST(KeyNamesTest, EveryPlacesNameReadsBackAsThatPlace) {
    for (std::uint16_t code = 1; code < kMaxKey; ++code) {
        const std::string name = ControlName(Key(code));
        ASSERT_FALSE(name.empty()) << code;
        EXPECT_EQ(ParseControl(name), Key(code)) << code << " is named \"" << name << "\"";
        EXPECT_EQ(ParseControlOn(ControlNameOn(Key(code), KeyLabels{}), KeyLabels{}), Key(code))
            << code;
    }
}

std::string Utf8(std::uint32_t cp) {
    char out[8] = {};
    const int n = xkb_keysym_to_utf8(xkb_utf32_to_keysym(cp), out, sizeof out);
    return n > 1 ? std::string(out) : std::string();
}

struct Layout {
    std::string layout;
    std::string variant;
};

// The layouts and their variants that xkb-data lists.
std::vector<Layout> ShippedLayouts() {
    std::ifstream in("/usr/share/X11/xkb/rules/evdev.lst");
    std::vector<Layout> out;
    std::string line;
    std::string section;
    while (std::getline(in, line)) {
        if (line.rfind("! ", 0) == 0) {
            section = line.substr(2);
            continue;
        }
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        const std::size_t end = line.find(' ', start);
        const std::string name = line.substr(start, end - start);
        if (section == "layout") {
            out.push_back({name, ""});
        } else if (section == "variant" && end != std::string::npos) {
            const std::size_t of = line.find_first_not_of(' ', end);
            const std::size_t colon = line.find(':', of);
            if (of != std::string::npos && colon != std::string::npos)
                out.push_back({line.substr(of, colon - of), name});
        }
    }
    return out;
}

TEST(KeyNamesTest, OnEveryShippedLayoutEachKeyIsShownByItsCharacterAndReadsBack) {
    const std::vector<Layout> layouts = ShippedLayouts();
    if (layouts.empty()) GTEST_SKIP() << "no xkb-data on this machine";
    std::unique_ptr<xkb_context, void (*)(xkb_context*)> context(
        xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES), xkb_context_unref);
    ASSERT_NE(context, nullptr);
    xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);  // "custom" has no file
    int compiled = 0;
    int letters = 0;
    int failures = 0;
    const auto fail = [&failures](const std::string& what) {
        if (++failures <= 25) ADD_FAILURE() << what;
    };
    for (const Layout& l : layouts) {
        const xkb_rule_names names{"evdev", "pc105", l.layout.c_str(), l.variant.c_str(), ""};
        std::unique_ptr<xkb_keymap, void (*)(xkb_keymap*)> keymap(
            xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS),
            xkb_keymap_unref);
        if (keymap == nullptr) continue;
        ++compiled;
        const std::string which = l.layout + (l.variant.empty() ? "" : "(" + l.variant + ")");
        // What the desktop's namer gives each place: the character of its first level.
        std::vector<std::string> shown(kMaxKey);
        std::map<std::uint16_t, xkb_keysym_t> symOf;
        for (xkb_keycode_t code = 8; code < 256; ++code) {
            const xkb_keysym_t* syms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(keymap.get(), code, 0, 0, &syms) != 1) continue;
            const std::uint16_t key = KeyOfLinuxCode(code - 8);
            const std::uint32_t cp = xkb_keysym_to_utf32(syms[0]);
            if (key == 0 || cp < 0x21 || (cp >= 0x7F && cp <= 0xA0) || !shown[key].empty())
                continue;
            shown[key] = Utf8(cp);
            symOf[key] = syms[0];
        }
        const KeyLabels labels(shown);
        std::map<std::string, int> keysWithLabel;
        for (const auto& [key, sym] : symOf) ++keysWithLabel[labels.Of(key)];
        for (const auto& [key, sym] : symOf) {
            const std::string name = ControlNameOn(Key(key), labels);
            if (ParseControlOn(name, labels) != Key(key))
                fail(which + ": key " + std::to_string(key) + " is shown as \"" + name +
                     "\", which does not read back as it");
            // A letter with a capital of its own: its capital's small letter is itself (not
            // the dotless i, not the final sigma, whose capitals are another key's).
            KeySym lower = 0, upper = 0, back = 0, same = 0;
            XConvertCase(sym, &lower, &upper);
            XConvertCase(upper, &back, &same);
            const std::string capital = Utf8(xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(upper)));
            if (lower != sym || upper == sym || back != sym || capital.empty()) continue;
            ++letters;
            if (labels.Of(key) != capital) {
                fail(which + ": the letter \"" + shown[key] + "\" is labelled \"" + labels.Of(key) +
                     "\", not \"" + capital + "\"");
            } else if (keysWithLabel[capital] == 1 &&
                       (ParseControlOn(shown[key], labels) != Key(key) ||
                        ParseControlOn(capital, labels) != Key(key))) {
                fail(which + ": \"" + shown[key] + "\" or \"" + capital + "\" typed is not key " +
                     std::to_string(key));
            }
        }
    }
    std::printf("[ layouts  ] %d of %zu compiled, %d letters, %d failures\n", compiled,
                layouts.size(), letters, failures);
    EXPECT_GT(compiled, 100);
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace qv::input
