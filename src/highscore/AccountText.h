// The texts of an account: what the game can store of a name or password the server issues.
#pragma once

#include <string_view>

// Whether the server's name or password can be stored and read back: 1 to 15 bytes of code
// page 932 without blanks or control bytes.
bool IsStorableAccountText(std::string_view text);
