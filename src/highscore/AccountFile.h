// The account lines at the end of "Setting.txt": found by the settings reader's own rules and
// replaced when the server issues new credentials.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "highscore/AccountText.h"

inline constexpr char kSettingsFile[] = "Setting.txt";

// The text with everything after the comma that opens the HSUSERNAME value line replaced by
// "<name>\r\n[HSPASS]\r\n,<passValue>"; a value line without that comma is replaced whole,
// comma added. nullopt when the reader would not reach that value line.
std::optional<std::string> RewriteAccountLines(std::string_view text, std::string_view name,
                                               std::string_view passValue);

// The same on the file at path, replaced atomically with its permission bits kept; false, the
// file untouched, on any failure.
bool RewriteAccountFile(const std::string& path, std::string_view name, std::string_view passValue);
