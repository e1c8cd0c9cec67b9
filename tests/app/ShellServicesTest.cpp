// The game services at start-up: the full table installs; a table with an entry left out is
// refused with a box that names the entry, and the start ends.
#include <cstring>
#include <string>

#include "app/ShellServices.h"
#include "app/support/ShellFixture.h"

namespace qv::test {
namespace {

using ShellServicesTest = ShellFixture;

TEST_F(ShellServicesTest, TheFullTableStartsAndIsInstalled) {
    const GameServices full = BuildGameServices();
    // A table from BuildGameServices has no null entry, so the check gives null; the two
    // comparisons below then show its entries were installed into TheGameServices.
    EXPECT_EQ(FirstMissingGameService(full), nullptr);
    EXPECT_TRUE(StartGameServices(full));
    EXPECT_EQ(TheGameServices.stageTimeUp, full.stageTimeUp);
    EXPECT_EQ(TheGameServices.postWindowCommand, full.postWindowCommand);
    EXPECT_TRUE(boxes.Shown().empty());
}

// Pairs an entry's name with a function that nulls that entry, so one parameterized test covers
// every entry listed below.
struct LeftOut {
    const char* name;
    void (*clear)(GameServices&);
};

class StartWithoutOne : public ShellServicesTest, public ::testing::WithParamInterface<LeftOut> {};

TEST_P(StartWithoutOne, EndsTheStartWithABoxNamingTheEntry) {
    GameServices table = BuildGameServices();
    GetParam().clear(table);
    // The snapshot taken before the refused start lets the byte comparison below show that a
    // refused table leaves the installed services exactly as they were.
    const GameServices before = TheGameServices;
    EXPECT_FALSE(StartGameServices(table));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    const std::string text = boxes.Shown()[0].text;
    // The name is looked for inside double quotes, e.g. "stageTimeUp" with its quotes, so the box
    // must name the entry itself.
    EXPECT_NE(text.find(std::string("\"") + GetParam().name + "\""), std::string::npos) << text;
    EXPECT_EQ(std::memcmp(&TheGameServices, &before, sizeof before), 0) << "nothing installed";
}

// The name generator gives each instance its entry's name, so a failure shows which entry was left
// out.
INSTANTIATE_TEST_SUITE_P(
    Entries, StartWithoutOne,
    ::testing::Values(
        LeftOut{"stageTimeUp", [](GameServices& s) { s.stageTimeUp = nullptr; }},
        LeftOut{"newWaterOrientation", [](GameServices& s) { s.newWaterOrientation = nullptr; }},
        LeftOut{"postWindowCommand", [](GameServices& s) { s.postWindowCommand = nullptr; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::test
