// Control names, the axis and hat conversions, and the user's map file.
#include "platform/input/Controls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/fs/Folders.h"

namespace qv::input {
namespace {

// A control paired with the name it is shown by.
struct NameCase {
    Control control;
    const char* name;
};

class Names : public ::testing::TestWithParam<NameCase> {};

// Naming a control and parsing the name back must return the same control.
TEST_P(Names, NameAndParseRoundTrip) {
    EXPECT_EQ(ControlName(GetParam().control), GetParam().name);
    const auto parsed = ParseControl(GetParam().name);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, GetParam().control);
}

// Raw key indices beside the named ones: 39 is "0", 69 is "F12", 89 is "Keypad1", and 300, past
// the named range, is "Key 300". Mouse buttons 0 to 2 have names and 3 and 4 show as Mouse 4 and
// 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, Names,
    ::testing::Values(NameCase{{DeviceClass::kKeyboard, ControlKind::kKey, kKeyI}, "I"},
                      NameCase{{DeviceClass::kKeyboard, ControlKind::kKey, kKeySemicolon}, ";"},
                      NameCase{{DeviceClass::kKeyboard, ControlKind::kKey, kKeyApostrophe}, "'"},
                      NameCase{{DeviceClass::kKeyboard, ControlKind::kKey, kKeySpace}, "Space"},
                      NameCase{{DeviceClass::kKeyboard, ControlKind::kKey, 39}, "0"},
                      NameCase{{DeviceClass::kKeyboard, ControlKind::kKey, 69}, "F12"},
                      NameCase{{DeviceClass::kKeyboard, ControlKind::kKey, 300}, "Key 300"},
                      NameCase{{DeviceClass::kKeyboard, ControlKind::kKey, 227}, "LeftWindows"},
                      NameCase{{DeviceClass::kKeyboard, ControlKind::kKey, 231}, "RightWindows"},
                      NameCase{{DeviceClass::kKeyboard, ControlKind::kKey, 89}, "Keypad1"},
                      NameCase{{DeviceClass::kMouse, ControlKind::kButton, 0}, "Mouse Left"},
                      NameCase{{DeviceClass::kMouse, ControlKind::kButton, 1}, "Mouse Right"},
                      NameCase{{DeviceClass::kMouse, ControlKind::kButton, 2}, "Mouse Middle"},
                      NameCase{{DeviceClass::kMouse, ControlKind::kButton, 3}, "Mouse 4"},
                      NameCase{{DeviceClass::kMouse, ControlKind::kButton, 4}, "Mouse 5"},
                      NameCase{{DeviceClass::kMouse, ControlKind::kWheel, 0}, "Wheel"},
                      NameCase{{DeviceClass::kGamepad, ControlKind::kButton, kPadStart},
                               "Pad Start"},
                      NameCase{{DeviceClass::kGamepad, ControlKind::kAxis, kPadLeftY}, "Pad LeftY"},
                      NameCase{{DeviceClass::kGamepad, ControlKind::kHat, 0}, "Pad D-pad"},
                      NameCase{{DeviceClass::kJoystick, ControlKind::kButton, 31}, "Joy Button 31"},
                      NameCase{{DeviceClass::kJoystick, ControlKind::kHat, 0}, "Joy Hat 0"}));

// Case and runs of spaces are ignored, and ":" is read as the apostrophe key.
TEST(ControlsTest, ParsingIgnoresCaseAndSpacesAndRefusesUnknownNames) {
    EXPECT_EQ(ParseControl(" pad  a "),
              (Control{DeviceClass::kGamepad, ControlKind::kButton, kPadA}));
    EXPECT_EQ(ParseControl("i"), (Control{DeviceClass::kKeyboard, ControlKind::kKey, kKeyI}));
    EXPECT_EQ(ParseControl(":"),
              (Control{DeviceClass::kKeyboard, ControlKind::kKey, kKeyApostrophe}));
    // Refused: nothing, an unknown pad button, mouse buttons past 5, joystick button 32 where 31
    // is the last, key index 0, F13, a number too large, and a long unknown string.
    for (const char* bad :
         {"", "Pad Z", "Mouse 9", "Mouse 6", "Mouse Top", "Joy Button 32", "Key 0", "F13",
          "Key 99999999", "a very long name that is not a control at all"}) {
        EXPECT_FALSE(ParseControl(bad).has_value()) << bad;
    }
}

// -32768 and 32767 both reach the ends, -1000 and 1000; 6554 gives 200. Hats turn clockwise from
// up in steps of 4500; no bits, or up with down, give kHatCentred.
TEST(ControlsTest, AxisScalesToThousandsAndHatBitsToHundredthsOfADegree) {
    EXPECT_EQ(ScaleAxis(-32768), -1000);
    EXPECT_EQ(ScaleAxis(32767), 1000);
    EXPECT_EQ(ScaleAxis(0), 0);
    EXPECT_EQ(ScaleAxis(6554), 200);
    const struct {
        bool up, right, down, left;
        std::uint32_t angle;
    } hats[] = {{true, false, false, false, 0},
                {true, true, false, false, 4500},
                {false, true, false, false, 9000},
                {false, true, true, false, 13500},
                {false, false, true, false, 18000},
                {false, false, true, true, 22500},
                {false, false, false, true, 27000},
                {true, false, false, true, 31500},
                {false, false, false, false, kHatCentred},
                {true, false, true, false, kHatCentred}};
    for (const auto& h : hats) EXPECT_EQ(HatAngle(h.up, h.right, h.down, h.left), h.angle);
}

// Action numbers count from 1 (6 is index 5). 0 and 22 lie outside 21 actions and x is no number,
// so those lines go; "Nothing" is skipped while L stays; text after # is dropped; "7=" keeps an
// empty list. That leaves four actions.
TEST(ControlsTest, MapTextSkipsWhatItDoesNotKnow) {
    const UserMap map = ParseUserMap(
        "# comment\n6=Pad A, Space\n7=\n0=I\n22=I\nx=I\n3 = Nothing, L # trailing\n1=Key 54\n", 21);
    ASSERT_EQ(map.actions.size(), 4u);
    EXPECT_EQ(map.actions.at(5).size(), 2u);
    EXPECT_TRUE(map.actions.at(6).empty());  // unassigned on purpose
    EXPECT_EQ(map.actions.at(2),
              (std::vector<Control>{{DeviceClass::kKeyboard, ControlKind::kKey, kKeyL}}));
    EXPECT_EQ(map.actions.at(0)[0].index, 54);  // the comma key, spelt out
    // Formatting and parsing again gives the same actions.
    EXPECT_EQ(ParseUserMap(FormatUserMap(map), 21).actions, map.actions);
}

// Maps saved before the buttons had names counted them from 1: left, right, middle.
TEST(ControlsTest, MapWithTheOldMouseNumbersLoadsAsTheNamedButtons) {
    auto folder = fs::PrivateTempFolder::Create();
    ASSERT_TRUE(folder);
    const std::string path = folder->Path() + "input-map.txt";
    // The old numbers 1 to 3 in any case become indices 0 to 2, while Mouse 5 keeps its present
    // meaning, index 4.
    std::ofstream(path) << "15=Mouse 1\n16=Mouse 2\n17=Mouse 3, Mouse 5\n21=Wheel, mouse 1\n";
    const auto loaded = LoadUserMap(path, 21);
    ASSERT_TRUE(loaded);
    const auto button = [](std::uint16_t i) {
        return Control{DeviceClass::kMouse, ControlKind::kButton, i};
    };
    EXPECT_EQ(loaded->actions.at(14), std::vector<Control>{button(0)});
    EXPECT_EQ(loaded->actions.at(15), std::vector<Control>{button(1)});
    EXPECT_EQ(loaded->actions.at(16), (std::vector<Control>{button(2), button(4)}));
    EXPECT_EQ(loaded->actions.at(20).at(1), button(0));
    // Formatting writes a header line and the present names, so a saved map no longer holds the
    // old numbers.
    EXPECT_EQ(FormatUserMap(*loaded),
              "# Controls per action: number=control, control\n15=Mouse Left\n16=Mouse "
              "Right\n17=Mouse Middle, Mouse 5\n21=Wheel, Mouse Left\n");
}

// The configuration screen reads keys by their Linux code; play reads them through SDL. Both
// must give the positions the default map names.
TEST(ControlsTest, LinuxKeyCodesGiveThePositionsPlayReads) {
    // Linux key codes to key indices: digits 1 and 0, F1 to F12, F13 to F24 (183 to 194), Ro (89)
    // and Yen (124). Codes with no key, such as 0, 195 and one far out of range, give 0.
    const struct {
        std::uint32_t code;
        std::uint16_t key;
    } cases[] = {{1, kKeyEscape},
                 {23, kKeyI},
                 {37, kKeyK},
                 {38, kKeyL},
                 {36, kKeyJ},
                 {35, kKeyH},
                 {34, 10},
                 {39, kKeySemicolon},
                 {40, kKeyApostrophe},
                 {57, kKeySpace},
                 {52, kKeyPeriod},
                 {53, kKeySlash},
                 {28, kKeyReturn},
                 {103, kKeyUp},
                 {108, kKeyDown},
                 {105, kKeyLeft},
                 {106, kKeyRight},
                 {11, 39},
                 {2, 30},
                 {59, 58},
                 {88, 69},
                 {183, 104},
                 {194, 115},
                 {89, 135},
                 {124, 137},
                 {0, 0},
                 {84, 230},  // X gives it ISO_Level3_Shift, which SDL reads as RightAlt
                 {195, 0},
                 {100000, 0}};
    for (const auto& c : cases) EXPECT_EQ(KeyOfLinuxCode(c.code), c.key) << c.code;
}

// Names on a layout: a key by its label (a letter in capitals, "," spelt out), read back in any
// case; a key two places share the label of, or that the layout does not name, by its place's
// name when that is no character of the layout's, else as "Key N"; every name shown names its
// key again. A character on no key of the layout names nothing.
TEST(ControlsTest, NamesOnALayoutAreItsLabelsAndEveryShownNameReadsBack) {
    // A layout's printed character for each key index, empty where it prints none.
    std::vector<std::string> names(kMaxKey);
    names[4] = "q";     // AZERTY's A place
    names[20] = "a";    // its Q place
    names[51] = "ö";    // QWERTZ's ; place
    names[16] = ",";    // AZERTY's M place
    names[135] = "\\";  // jp106: the Ro key and the Yen key print one character
    names[137] = "\\";
    names[226] = "Left Alt";
    const KeyLabels labels(names);
    const auto key = [](std::uint16_t k) {
        return Control{DeviceClass::kKeyboard, ControlKind::kKey, k};
    };
    // Letters show in capitals; "," shows as Comma; of the two keys printing "\\", 135 keeps it
    // and 137 shows as Yen; a multi-character label shows as it is; Space and LeftWindows keep
    // their place names.
    const struct {
        std::uint16_t key;
        const char* shown;
    } cases[] = {{4, "Q"},
                 {20, "A"},
                 {51, "Ö"},
                 {16, "Comma"},
                 {135, "\\"},
                 {137, "Yen"},
                 {226, "Left Alt"},
                 {kKeyI, "Key 12"},  // a us letter the layout leaves unnamed is no "I" here
                 {kKeySpace, "Space"},
                 {227, "LeftWindows"}};
    // Every shown name must parse back to its key.
    for (const auto& c : cases) {
        EXPECT_EQ(ControlNameOn(key(c.key), labels), c.shown) << c.key;
        EXPECT_EQ(ParseControlOn(c.shown, labels), key(c.key)) << c.shown;
    }
    // Parsing trims and ignores case, "leftalt" finds "Left Alt", "Key 51" still reaches the key
    // shown as Ö, and gamepad names are untouched by the layout.
    EXPECT_EQ(ParseControlOn(" a ", labels), key(20));
    EXPECT_EQ(ParseControlOn("Ö", labels), key(51));
    EXPECT_EQ(ParseControlOn("leftalt", labels), key(226));
    EXPECT_EQ(ParseControlOn("Key 51", labels), key(51));
    EXPECT_EQ(ParseControlOn("Pad A", labels),
              (Control{DeviceClass::kGamepad, ControlKind::kButton, kPadA}));
    for (const char* none : {"I", ";", "ä", ":"}) {
        EXPECT_FALSE(ParseControlOn(none, labels).has_value()) << none;
    }
    // No layout: the places' names.
    EXPECT_EQ(ControlNameOn(key(kKeyI), KeyLabels{}), "I");
    // Index 54 has no place name, so it shows by number.
    EXPECT_EQ(ControlNameOn(key(54), KeyLabels{}), "Key 54");
    EXPECT_EQ(ParseControlOn(";", KeyLabels{}), key(kKeySemicolon));
    // Single letters beyond ASCII are capitalised too; multi-character names are left alone.
    EXPECT_EQ(KeyLabel("é"), "É");
    EXPECT_EQ(KeyLabel("ж"), "Ж");
    EXPECT_EQ(KeyLabel("ł"), "Ł");
    EXPECT_EQ(KeyLabel("Left Alt"), "Left Alt");
}

// The sub folder does not exist beforehand, so saving must create it.
TEST(ControlsTest, SavedMapReplacesTheOldOneWholeAndLoadsBack) {
    auto folder = fs::PrivateTempFolder::Create();
    ASSERT_TRUE(folder);
    const std::string path = folder->Path() + "sub/input-map.txt";
    UserMap map;
    map.actions[0] = {{DeviceClass::kGamepad, ControlKind::kButton, kPadB}};
    ASSERT_TRUE(SaveUserMap(path, map));
    // The second save adds an empty list, which must come back empty rather than vanish.
    map.actions[1] = {};
    ASSERT_TRUE(SaveUserMap(path, map));
    // No temporary file may remain beside the saved map.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    const auto loaded = LoadUserMap(path, 21);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->actions, map.actions);
    // A missing file loads as nothing rather than an empty map.
    EXPECT_FALSE(LoadUserMap(folder->Path() + "missing.txt", 21).has_value());
}

}  // namespace
}  // namespace qv::input
