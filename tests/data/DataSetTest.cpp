// The game folder of this build passes the data check: every file loads with the game's own
// loaders and obeys the rules the game code relies on.
#include <gtest/gtest.h>

#include <string>

#include "check/DataCheck.h"

namespace {

TEST(DataSetTest, GameFolderPassesTheDataCheck) {
    const auto findings = qv::datacheck::CheckGameFolder(QV_GAME_DIR);
    for (const auto& f : findings) ADD_FAILURE() << qv::datacheck::FormatFinding(f);
    EXPECT_TRUE(findings.empty()) << findings.size()
                                  << " failed checks; run build/tools/qv-data-check " << QV_GAME_DIR
                                  << " for the list";
}

}  // namespace
