// The list of paralysis sparks. Its entries and their behaviour belong to the paralysis code;
// the object-list loader only needs to release them all.
#pragma once

#include <cstdint>

class ShibireList {
  public:
    // Releases and removes every entry.
    void ReleaseAll() { count_ = 0; }
    std::uint32_t Count() const { return count_; }

  private:
    std::uint32_t count_ = 0;
};

extern ShibireList TheShibireList;
