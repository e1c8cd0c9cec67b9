// The high-score server's address, looked up on a web page: one request for "sip.html" in the
// configured folder of the configured host, and a scan of the one answer for the marked
// address ("**IP**" up to the next "\r\n").
#pragma once

#include <cstdint>
#include <stop_token>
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

// What the page gave: the address, or the box that tells why not (none when it was stopped).
struct ServerAddressLookup {
    bool found = false;
    std::string address;
    std::string failureText;
    const char* failureCaption = nullptr;  // null: no box (found, or stopped)
};

// The page's request and its scan, boxes aside; a stop asked on stop ends it at once.
ServerAddressLookup LookUpServerAddress(const char* domain, const char* dir,
                                        const qv::net::WebFetchSettings& settings,
                                        std::stop_token stop = {});

// 1 with the address in *address; else 0, after the box owned by owner that tells why.
std::int32_t ReportServerAddress(HWND owner, const ServerAddressLookup& lookup,
                                 std::string* address);

// 1 with the address in *address; 0 after a box owned by owner told why.
std::int32_t GetServerIPFromWeb(HWND owner, const char* domain, const char* dir,
                                const qv::net::WebFetchSettings& settings, std::string* address);
