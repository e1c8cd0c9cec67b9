// The actions' names against the action table: each row that holds a button reaches the
// input block and the angler under the name of its meaning, and the angler's action number is
// the button's less one (the turn, button 5, is the angler's action 4); the item keys are
// numbered from 1.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/InputDevices.h"

namespace qv::test {
namespace {

struct ButtonRow {
    const char* name;  // as the configuration screen shows it
    ButtonIndex button;
    int anglerAction;  // the button's number less one
};

TEST(ActionNamesTest, EachButtonRowReachesTheAnglerUnderItsMeaning) {
    const ButtonRow rows[] = {
        {"餌を上げる", kButtonUp, 0},
        {"餌を下げる", kButtonDown, 1},
        {"右へ移動", kButtonRight, 2},
        {"左へ移動", kButtonLeft, 3},
        {"方向転換", kButtonTurn, 4},
        {"魚を釣り上げる", kButtonLand, 5},
        {"痺れ球を作動させる", kButtonDischarge, 6},
        {"ｱｲﾃﾑを操作する", kButtonItem, 7},
    };
    int buttonRows = 0;
    for (const DIACTIONA& action : InputActionTable) {
        const auto code = static_cast<std::uint32_t>(action.uAppData);
        if (!IsButtonAction(code)) continue;
        ++buttonRows;
        const ButtonRow* row = nullptr;
        for (const ButtonRow& r : rows) {
            if (std::strcmp(r.name, action.lptszActionName) == 0) row = &r;
        }
        ASSERT_NE(row, nullptr) << action.lptszActionName;
        SCOPED_TRACE(row->name);
        EXPECT_EQ(static_cast<int>(ButtonOf(code)), static_cast<int>(row->button));
        EXPECT_EQ(ActionOf(row->button), code);
        EXPECT_EQ(static_cast<int>(ButtonOf(code)), row->anglerAction);
    }
    EXPECT_EQ(buttonRows, 11) << "eight keys and the mouse's three buttons";
}

TEST(ActionNamesTest, ItemKeysAreNumberedFromOne) {
    const struct {
        const char* name;
        std::int32_t itemKey;
    } rows[] = {{"撒きえを投げる", 1}, {"痺れ球を投げる", 2}};
    for (const auto& r : rows) {
        bool found = false;
        for (const DIACTIONA& action : InputActionTable) {
            if (std::strcmp(r.name, action.lptszActionName) != 0) continue;
            found = true;
            const auto code = static_cast<std::uint32_t>(action.uAppData);
            EXPECT_TRUE(IsItemKeyAction(code)) << r.name;
            EXPECT_EQ(ItemKeyOf(code), r.itemKey) << r.name;
        }
        EXPECT_TRUE(found) << r.name;
    }
    EXPECT_EQ(ItemKeyOf(kActionItemKey4), static_cast<std::int32_t>(kItemKeyCount));
}

}  // namespace
}  // namespace qv::test
