// The README's controls table against the default action map: every control it names serves
// the row's action by default, every default control is in it, each row is one action. A
// changed default fails here until the table follows it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/InputDevices.h"
#include "platform/input/Controls.h"
#include "platform/input/DirectInput.h"

namespace qv::test {
namespace {

using input::Control;
using input::ControlKind;
using input::DeviceClass;

std::string Trimmed(const std::string& s) {
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The cells of a table line "| a | b |".
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t at = 1;
    while (at < line.size()) {
        const std::size_t bar = line.find('|', at);
        if (bar == std::string::npos) break;
        cells.push_back(Trimmed(line.substr(at, bar - at)));
        at = bar + 1;
    }
    return cells;
}

// The rows of the table under "## Controls", without its header.
std::vector<std::vector<std::string>> ControlsTable() {
    std::ifstream in(QV_README);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    bool inSection = false;
    int tableLines = 0;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            if (inSection) break;
            inSection = line == "## Controls";
            continue;
        }
        if (!inSection || line.rfind("|", 0) != 0) {
            if (tableLines > 0) break;
            continue;
        }
        if (++tableLines > 2) rows.push_back(Cells(line));
    }
    return rows;
}

// A cell's items: its remarks in brackets left out, split at commas.
std::vector<std::string> Items(std::string cell) {
    for (std::size_t open; (open = cell.find('(')) != std::string::npos;) {
        const std::size_t close = cell.find(')', open);
        cell.erase(open, close == std::string::npos ? std::string::npos : close - open + 1);
    }
    std::vector<std::string> items;
    std::stringstream in(cell);
    for (std::string item; std::getline(in, item, ',');) {
        if (!Trimmed(item).empty()) items.push_back(Trimmed(item));
    }
    return items;
}

// What an action code does: the two exit codes and the two decide codes do the same.
std::uint32_t Effect(std::uint32_t code) {
    if (code == kActionMenuExit) return kActionExit;
    if (code == kActionPause) return kActionDecide;
    return code;
}

// The direction buttons a stick, axis or hat gives, by the way it is pushed.
const std::map<std::uint32_t, std::map<std::string, std::uint32_t>>& Directions() {
    static const std::map<std::uint32_t, std::map<std::string, std::uint32_t>> directions = {
        {kActionMoveAxis, {{"up", kActionUp}, {"down", kActionDown}}},
        {kActionLateralAxis, {{"left", kActionLeft}, {"right", kActionRight}}},
        {kActionPov,
         {{"up", kActionUp},
          {"down", kActionDown},
          {"left", kActionLeft},
          {"right", kActionRight}}},
    };
    return directions;
}

// One control as the map serves it: the control, the way it is pushed ("" for a button or key).
using Use = std::pair<std::string, std::string>;

// Every use of the default map with what it does.
std::map<Use, std::uint32_t> DefaultUses() {
    std::map<Use, std::uint32_t> uses;
    for (const DIACTIONA& a : InputActionTable) {
        const auto code = static_cast<std::uint32_t>(a.uAppData);
        for (const Control& c : input::DefaultControls(a.dwSemantic)) {
            const std::string name = input::ControlName(c);
            const auto d = Directions().find(code);
            if (d == Directions().end()) {
                uses[{name, ""}] = Effect(code);
                continue;
            }
            for (const auto& [way, button] : d->second) uses[{name, way}] = button;
        }
    }
    return uses;
}

TEST(ControlsTableTest, ReadmeTableIsTheDefaultMap) {
    const std::vector<std::vector<std::string>> rows = ControlsTable();
    ASSERT_GE(rows.size(), 10u) << "no controls table under \"## Controls\" in " << QV_README;
    const DeviceClass columns[] = {DeviceClass::kKeyboard, DeviceClass::kMouse,
                                   DeviceClass::kGamepad, DeviceClass::kJoystick};
    const std::map<Use, std::uint32_t> defaults = DefaultUses();
    std::set<Use> named;
    std::map<std::uint32_t, std::string> rowOf;  // what a row does, by the row
    for (const std::vector<std::string>& row : rows) {
        ASSERT_EQ(row.size(), 5u) << "a row of five cells: " << row.front();
        std::set<std::uint32_t> does;
        for (std::size_t column = 0; column < 4; ++column) {
            for (std::string item : Items(row[column + 1])) {
                std::string way;
                for (const char* w : {" up", " down", " left", " right"}) {
                    const std::string suffix(w);
                    if (item.size() > suffix.size() &&
                        item.compare(item.size() - suffix.size(), suffix.size(), suffix) == 0) {
                        way = suffix.substr(1);
                        item.resize(item.size() - suffix.size());
                    }
                }
                const auto control = input::ParseControl(item);
                if (!control) {
                    ADD_FAILURE() << "\"" << row[0] << "\": \"" << item << "\" names no control";
                    continue;
                }
                EXPECT_EQ(control->device, columns[column])
                    << "\"" << row[0] << "\": " << item << " is in another device's column";
                const Use use{input::ControlName(*control), way};
                named.insert(use);
                const auto d = defaults.find(use);
                if (d == defaults.end()) {
                    ADD_FAILURE() << "\"" << row[0] << "\": the default map gives " << use.first
                                  << (way.empty() ? "" : " " + way) << " to no action";
                    continue;
                }
                does.insert(d->second);
            }
        }
        EXPECT_LE(does.size(), 1u) << "\"" << row[0] << "\" names controls of several actions";
        for (std::uint32_t code : does) {
            const auto [other, fresh] = rowOf.emplace(code, row[0]);
            EXPECT_TRUE(fresh) << "\"" << row[0] << "\" and \"" << other->second
                               << "\" name controls of one action";
        }
    }
    for (const auto& [use, code] : defaults) {
        EXPECT_TRUE(named.count(use))
            << "the default map gives " << use.first << (use.second.empty() ? "" : " " + use.second)
            << " to action " << code << "; the table does not name it";
    }
}

}  // namespace
}  // namespace qv::test
