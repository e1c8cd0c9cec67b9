// The context the tables dialog (130) is opened with in the tests: the sort state of the four
// lists and the account fields, wired once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "highscore/ScoreList.h"

namespace qv::test {

class TableDialogContext {
  protected:
    TableDialogContext() {
        const std::size_t lengths[4] = {31, 9, 3, 3};
        for (std::size_t i = 0; i < 4; ++i) {
            directions_[i].assign(lengths[i], 0);
            context_.sort.directions[i] = directions_[i].data();
            context_.sort.lengths[i] = lengths[i];
        }
        context_.sort.lastSortColumns = lastColumns_.data();
        context_.userName = user_;
        context_.password = pass_;
        context_.fieldSize = sizeof user_;
    }
    TableDialogContext(const TableDialogContext&) = delete;
    TableDialogContext& operator=(const TableDialogContext&) = delete;

    std::array<std::vector<std::int32_t>, 4> directions_;
    std::array<std::int32_t, 4> lastColumns_{};
    char user_[16] = {};
    char pass_[16] = {};
    HighScoreDialogContext context_{};
};

}  // namespace qv::test
