// The cipher's standard starting values, shared only between the cipher and its table file.
#pragma once

#include <cstdint>

namespace blowfish_tables {

inline constexpr int kPWords = 18;
inline constexpr int kSBoxes = 4;
inline constexpr int kSBoxWords = 256;

extern const std::uint32_t kInitialP[kPWords];
extern const std::uint32_t kInitialS[kSBoxes][kSBoxWords];

}  // namespace blowfish_tables
