// The account lines at the end of "Setting.txt": found by the settings reader's own rules and
// replaced when the server issues new credentials.
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr char kSettingsFile[] = "Setting.txt";

// The text with everything after the comma that opens the HSUSERNAME value line replaced by
// "<name>\r\n[HSPASS]\r\n,<passValue>"; a value line without that comma is replaced whole,
// comma added. nullopt when the reader would not reach that value line.
std::optional<std::string> RewriteAccountLines(std::string_view text, std::string_view name,
                                               std::string_view passValue);

// The same on the file at path, replaced atomically with its permission bits kept; false, the
// file untouched, on any failure.
bool RewriteAccountFile(const std::string& path, std::string_view name, std::string_view passValue);

// Whether the server's name or password can be stored and read back: 1 to 15 bytes of code
// page 932 without blanks or control bytes.
bool IsStorableAccountText(std::string_view text);
