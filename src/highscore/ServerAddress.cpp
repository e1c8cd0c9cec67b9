// Looking up the high-score server's address on the configured web page.
#include "highscore/ServerAddress.h"

#include <netdb.h>

#include <cstdio>

#include "platform/ui/MessageBox.h"

namespace {

constexpr std::string_view kToken = "**IP**";
constexpr std::string_view kLineEnd = "\r\n";

std::string Format(const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::int32_t Fail(HWND owner, const std::string& text, const char* caption) {
    MessageBox(owner, text.c_str(), caption, MB_OK | MB_ICONERROR);
    return 0;
}

}  // namespace

AddressScan ScanServerAddress(std::string_view received) {
    AddressScan scan;
    const std::string_view text = received.substr(0, received.find('\0'));
    const std::size_t token = text.find(kToken);
    if (token == std::string_view::npos) return scan;
    const std::size_t start = token + kToken.size();
    const std::size_t end = text.find(kLineEnd, start);
    if (end == std::string_view::npos) {
        scan.outcome = AddressScan::Outcome::kNoEnd;
        return scan;
    }
    scan.outcome = AddressScan::Outcome::kFound;
    scan.address = std::string(text.substr(start, std::min(end - start, kServerAddressMax)));
    return scan;
}

std::string ServerAddressRequest(const char* dir) {
    return "GET /" + std::string(dir != nullptr ? dir : "") + "/sip.html HTTP/1.0\r\n\r\n";
}

std::int32_t GetServerIPFromWeb(HWND owner, const char* domain, const char* dir,
                                const qv::net::WebFetchSettings& settings, std::string* address) {
    using qv::net::WebFetchStep;
    const std::string host = domain != nullptr ? domain : "";
    const qv::net::WebFetchResult fetched =
        qv::net::FetchOnce(host, ServerAddressRequest(dir), settings);
    switch (fetched.failed) {
        case WebFetchStep::kSocket:
            return Fail(owner, Format("INVALID_SOCKET : %d\n", fetched.code), "sockConst Failed");
        case WebFetchStep::kResolve:
            if (fetched.code == EAI_NONAME) {
                return Fail(owner, "HostNotFound : " + host + "\n", "gethostbyname Failed");
            }
            return Fail(owner, Format("ErrCode : %d\n", fetched.code), "gethostbyname Failed");
        case WebFetchStep::kConnect:
            return Fail(owner, Format("All Addrptr Failed : %d\n", fetched.code), "Connect Failed");
        case WebFetchStep::kSend:
            return Fail(owner, Format("n < 0 : %d\n", fetched.code), "SendGet sip.html");
        case WebFetchStep::kReceive:
            return Fail(owner, Format("n < 0 : %d\n", fetched.code), "Recv sip.html");
        case WebFetchStep::kDone:
            break;
    }
    const std::string_view text(reinterpret_cast<const char*>(fetched.received.data()),
                                fetched.received.size());
    AddressScan scan = ScanServerAddress(text);
    switch (scan.outcome) {
        case AddressScan::Outcome::kNoToken:
            return Fail(owner, "CantFindIPToken : \n", "Err");
        case AddressScan::Outcome::kNoEnd:
            return Fail(owner, "CantFindIPEnd : \n", "Err");
        case AddressScan::Outcome::kFound:
            break;
    }
    *address = std::move(scan.address);
    return 1;
}
