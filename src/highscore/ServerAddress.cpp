// Looking up the high-score server's address on the configured web page.
#include "highscore/ServerAddress.h"

#include <netdb.h>

#include <cstdio>

#include "platform/ui/MessageBox.h"

namespace {

// Marks the start of the address on the page. The address runs from just after it to the next
// kLineEnd.
constexpr std::string_view kToken = "**IP**";
constexpr std::string_view kLineEnd = "\r\n";

// Fills a printf-style format with one int into a 64-byte buffer, so longer text is cut at 63
// characters.
std::string Format(const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

AddressScan ScanServerAddress(std::string_view received) {
    AddressScan scan;
    // Text past the first zero byte is ignored. With no zero byte, find returns npos and substr
    // keeps all of received.
    const std::string_view text = received.substr(0, received.find('\0'));
    const std::size_t token = text.find(kToken);
    // The default outcome is kNoToken, so returning scan here reports a page without the token.
    if (token == std::string_view::npos) return scan;
    const std::size_t start = token + kToken.size();
    const std::size_t end = text.find(kLineEnd, start);
    if (end == std::string_view::npos) {
        scan.outcome = AddressScan::Outcome::kNoEnd;
        return scan;
    }
    scan.outcome = AddressScan::Outcome::kFound;
    // An address longer than kServerAddressMax bytes is cut to its first 255 bytes.
    scan.address = std::string(text.substr(start, std::min(end - start, kServerAddressMax)));
    return scan;
}

std::string ServerAddressRequest(const char* dir) {
    // A null dir gives "GET //sip.html HTTP/1.0\r\n\r\n".
    return "GET /" + std::string(dir != nullptr ? dir : "") + "/sip.html HTTP/1.0\r\n\r\n";
}

ServerAddressLookup LookUpServerAddress(const char* domain, const char* dir,
                                        const qv::net::WebFetchSettings& settings,
                                        std::stop_token stop) {
    using qv::net::WebFetchStep;
    ServerAddressLookup lookup;
    // Records the box's text and caption, then returns the lookup; its found stays false.
    const auto fail = [&lookup](std::string text, const char* caption) {
        lookup.failureText = std::move(text);
        lookup.failureCaption = caption;
        return lookup;
    };
    const std::string host = domain != nullptr ? domain : "";
    const qv::net::WebFetchResult fetched =
        qv::net::FetchOnce(host, ServerAddressRequest(dir), settings, std::move(stop));
    switch (fetched.failed) {
        case WebFetchStep::kSocket:
            return fail(Format("INVALID_SOCKET : %d\n", fetched.code), "sockConst Failed");
        case WebFetchStep::kResolve:
            // EAI_NONAME puts the host's name in the box. Other resolve codes show only their
            // number.
            if (fetched.code == EAI_NONAME) {
                return fail("HostNotFound : " + host + "\n", "gethostbyname Failed");
            }
            return fail(Format("ErrCode : %d\n", fetched.code), "gethostbyname Failed");
        case WebFetchStep::kConnect:
            return fail(Format("All Addrptr Failed : %d\n", fetched.code), "Connect Failed");
        case WebFetchStep::kSend:
            return fail(Format("n < 0 : %d\n", fetched.code), "SendGet sip.html");
        case WebFetchStep::kReceive:
            return fail(Format("n < 0 : %d\n", fetched.code), "Recv sip.html");
        case WebFetchStep::kStopped:
            // A stop leaves failureCaption null, so ReportServerAddress shows no box for it.
            return lookup;
        case WebFetchStep::kDone:
            break;
    }
    // The received bytes are read as chars in place. ScanServerAddress then cuts them at the first
    // zero byte.
    const std::string_view text(reinterpret_cast<const char*>(fetched.received.data()),
                                fetched.received.size());
    AddressScan scan = ScanServerAddress(text);
    switch (scan.outcome) {
        case AddressScan::Outcome::kNoToken:
            return fail("CantFindIPToken : \n", "Err");
        case AddressScan::Outcome::kNoEnd:
            return fail("CantFindIPEnd : \n", "Err");
        case AddressScan::Outcome::kFound:
            break;
    }
    lookup.found = true;
    lookup.address = std::move(scan.address);
    return lookup;
}

std::int32_t ReportServerAddress(HWND owner, const ServerAddressLookup& lookup,
                                 std::string* address) {
    // Returns 0 without touching *address. A stopped lookup returns 0 with no box.
    if (!lookup.found) {
        if (lookup.failureCaption != nullptr) {
            MessageBox(owner, lookup.failureText.c_str(), lookup.failureCaption,
                       MB_OK | MB_ICONERROR);
        }
        return 0;
    }
    *address = lookup.address;
    return 1;
}

std::int32_t GetServerIPFromWeb(HWND owner, const char* domain, const char* dir,
                                const qv::net::WebFetchSettings& settings, std::string* address) {
    // The lookup gets a default stop token, which can never be stopped, so the call waits on the
    // calling thread until the fetch ends.
    return ReportServerAddress(owner, LookUpServerAddress(domain, dir, settings), address);
}
