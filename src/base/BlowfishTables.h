// The cipher's standard starting values, shared only between the cipher and its table file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace blowfish_tables {

inline constexpr std::size_t kPWords = 18;
inline constexpr std::size_t kSBoxes = 4;
inline constexpr std::size_t kSBoxWords = 256;

extern const std::uint32_t kInitialP[kPWords];
extern const std::uint32_t kInitialS[kSBoxes][kSBoxWords];

}  // namespace blowfish_tables
