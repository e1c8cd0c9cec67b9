// The check of the game-services table before it is installed: a table with any one entry left
// empty is refused and names that entry, each entry by a name of its own.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>
#include <string>

#include "engine/GameServices.h"

namespace qv::test {
namespace {

using AnyEntry = void (*)();
constexpr std::size_t kEntries = sizeof(GameServices) / sizeof(AnyEntry);

void Unused() {}

// Every entry set; none is called here.
GameServices FullTable() {
    GameServices s{};
    const AnyEntry set = &Unused;
    for (std::size_t i = 0; i < kEntries; ++i) {
        std::memcpy(reinterpret_cast<unsigned char*>(&s) + i * sizeof set, &set, sizeof set);
    }
    return s;
}

class GameServicesCheck : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = TheGameServices; }
    void TearDown() override { TheGameServices = saved_; }

  private:
    GameServices saved_{};
};

TEST_F(GameServicesCheck, AFullTableIsInstalled) {
    TheGameServices = GameServices{};
    const GameServices full = FullTable();
    EXPECT_EQ(InstallGameServices(full), nullptr);
    EXPECT_EQ(std::memcmp(&TheGameServices, &full, sizeof full), 0);
}

TEST_F(GameServicesCheck, EachEntryLeftEmptyIsRefusedAndNamedByItsOwnName) {
    std::set<std::string> names;
    for (std::size_t i = 0; i < kEntries; ++i) {
        GameServices table = FullTable();
        const AnyEntry none = nullptr;
        std::memcpy(reinterpret_cast<unsigned char*>(&table) + i * sizeof none, &none, sizeof none);
        TheGameServices = GameServices{};
        const char* missing = InstallGameServices(table);
        ASSERT_NE(missing, nullptr) << "entry " << i << " left empty passes the check";
        const GameServices empty{};
        EXPECT_EQ(std::memcmp(&TheGameServices, &empty, sizeof empty), 0)
            << "installed without entry " << i;
        EXPECT_TRUE(names.insert(missing).second) << "two entries named \"" << missing << "\"";
    }
    EXPECT_EQ(names.size(), kEntries);
}

}  // namespace
}  // namespace qv::test
