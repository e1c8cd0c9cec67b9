// The high-score server's address, looked up on a web page: one request for "sip.html" in the
// configured folder of the configured host, and a scan of the one answer for the marked
// address ("**IP**" up to the next "\r\n").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/common/Win32Types.h"
#include "platform/net/WebFetch.h"

inline constexpr std::size_t kServerAddressMax = 255;

struct AddressScan {
    enum class Outcome { kFound, kNoToken, kNoEnd };
    Outcome outcome = Outcome::kNoToken;
    std::string address;  // as it stands, at most 255 bytes
};

// The text ends at its first zero byte or at the end of what was received.
AddressScan ScanServerAddress(std::string_view received);

// "GET /<dir>/sip.html HTTP/1.0\r\n\r\n".
std::string ServerAddressRequest(const char* dir);

// 1 with the address in *address; 0 after a box owned by owner told why.
std::int32_t GetServerIPFromWeb(HWND owner, const char* domain, const char* dir,
                                const qv::net::WebFetchSettings& settings, std::string* address);
