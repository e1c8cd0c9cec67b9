// Protection of a short secret (the high-score password) for the current user: sealed with a
// key that only this user can read, written as one word of lowercase hexadecimal digits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::protect {

class Protector {
  public:
    // folder holds the key file "protect.key" (the user's config folder; tests pass their own).
    explicit Protector(std::string folder);

    // The protected form of plain (at most 15 bytes), making the key on first use.
    // nullopt when plain is longer or the key cannot be had.
    std::optional<std::string> Protect(std::string_view plain) const;

    // The plain text back; nullopt for anything not sealed with this folder's key. Never makes
    // a key.
    std::optional<std::string> Unprotect(std::string_view stored) const;

    // Hexadecimal digits only, longer than 15 and shorter than 255 characters.
    static bool LooksProtected(std::string_view value);

  private:
    std::string folder_;
};

}  // namespace qv::protect
