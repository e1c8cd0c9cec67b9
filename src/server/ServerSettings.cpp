// Reading the server's settings.
#include "server/ServerSettings.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

namespace qv::server {

namespace {

// Takes the whole string as an unsigned decimal number within min and max. from_chars allows no
// sign or blanks, so "+5", " 5", "5x" and "0x10" give nullopt. A number past the range of uint64_t
// also gives nullopt, because ec is then result_out_of_range. For example, "70000" with a max of
// 65535 fails the range test.
std::optional<std::uint64_t> ParseNumber(const std::string& text, std::uint64_t min,
                                         std::uint64_t max) {
    std::uint64_t v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || ptr != end || v < min || v > max) return std::nullopt;
    return v;
}

// Only these exact lower-case words are recognised. "Yes" or "TRUE" give nullopt, which the http
// entry reports as a bad value.
std::optional<bool> ParseBool(const std::string& text) {
    if (text == "yes" || text == "true" || text == "1" || text == "on") return true;
    if (text == "no" || text == "false" || text == "0" || text == "off") return false;
    return std::nullopt;
}

using Setter = std::function<bool(ServerSettings&, const std::string&)>;

// Pairs a key's name and description with the function that parses and stores its value. The
// setter returns false and leaves the settings untouched when the value is refused.
struct Entry {
    SettingInfo info;
    Setter set;
};

// Builds a setter for an integer field of any type T. The value is range-checked before the
// static_cast, so min and max alone decide what can reach the field.
template <class T>
Setter Number(T ServerSettings::*field, std::uint64_t min, std::uint64_t max) {
    return [=](ServerSettings& s, const std::string& v) {
        const auto n = ParseNumber(v, min, max);
        if (!n) return false;
        s.*field = static_cast<T>(*n);
        return true;
    };
}

// Durations are whole milliseconds from 1 to 86400000, which is 24*3600*1000, one day. A value of
// 0 is refused, so no timeout can be switched off this way.
Setter Millis(Ms ServerSettings::*field) {
    return [=](ServerSettings& s, const std::string& v) {
        const auto n = ParseNumber(v, 1, 24ull * 3600 * 1000);
        if (!n) return false;
        s.*field = Ms(*n);
        return true;
    };
}

// Refuses every control byte, that is anything below 0x20 and DEL (0x7F), so a value cannot hold a
// tab. Bytes from 0x80 up pass unchanged. mayBeEmpty decides whether "" is accepted.
Setter Text(std::string ServerSettings::*field, bool mayBeEmpty) {
    return [=](ServerSettings& s, const std::string& v) {
        if (!mayBeEmpty && v.empty()) return false;
        for (unsigned char c : v) {
            if (c < 0x20 || c == 0x7F) return false;
        }
        s.*field = v;
        return true;
    };
}

// The function-local static is built once, on the first call, and C++11 makes that first build
// thread-safe. ApplySetting searches the entries in order, so if a key appeared twice only its
// first entry would be reachable. SettingKeys lists the keys in this same order.
const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries = {
        {{"state", "the folder of the store"}, Text(&ServerSettings::state, false)},
        {{"listen", "the address every listener binds (IPv4 or IPv6 literal)"},
         Text(&ServerSettings::listen, false)},
        {{"tcp-port", "the port of the game's connections (0: a free one)"},
         Number(&ServerSettings::tcpPort, 0, 65535)},
        {{"udp-port", "the port of the server search (0: a free one)"},
         Number(&ServerSettings::udpPort, 0, 65535)},
        {{"http", "whether to serve the address page (yes or no)"},
         [](ServerSettings& s, const std::string& v) {
             const auto b = ParseBool(v);
             // s.http changes only when the word was recognised; otherwise it keeps its earlier
             // value.
             if (b) s.http = *b;
             return b.has_value();
         }},
        {{"http-port", "the port of the address page (0: a free one)"},
         Number(&ServerSettings::httpPort, 0, 65535)},
        {{"page-dir", "the folder the page is asked under (IPURL_DIR); empty: any"},
         Text(&ServerSettings::pageDir, true)},
        {{"page-address", "the address the page names; empty: the one it was asked at"},
         Text(&ServerSettings::pageAddress, true)},
        {{"max-connections", "game connections at once"},
         Number(&ServerSettings::maxConnections, 1, 1000000)},
        {{"max-per-address", "game connections at once from one address"},
         Number(&ServerSettings::maxPerAddress, 1, 1000000)},
        {{"max-http-connections", "page requests at once"},
         Number(&ServerSettings::maxHttpConnections, 1, 100000)},
        {{"hello-timeout-ms", "time from the connect to the whole HELLO"},
         Millis(&ServerSettings::helloTimeout)},
        {{"idle-timeout-ms", "a connection without a byte this long is dropped"},
         Millis(&ServerSettings::idleTimeout)},
        {{"ping-after-ms", "silence after which the server pings"},
         Millis(&ServerSettings::pingAfter)},
        {{"frame-timeout-ms", "a frame unfinished this long after its first byte is dropped"},
         Millis(&ServerSettings::frameTimeout)},
        {{"write-timeout-ms", "a peer that takes none of the server's bytes this long is dropped"},
         Millis(&ServerSettings::writeTimeout)},
        {{"refused-linger-ms", "how long a connection stays after a refused upload"},
         Millis(&ServerSettings::refusedLinger)},
        {{"http-timeout-ms", "time for a page request"}, Millis(&ServerSettings::httpTimeout)},
        {{"write-queue-bytes", "bytes waiting to be sent per connection"},
         Number(&ServerSettings::writeQueueBytes, 140000, 64u << 20)},
        {{"registrations-per-hour", "names issued to one address in an hour"},
         Number(&ServerSettings::registrationsPerHour, 0, 1000000)},
        {{"enum-per-second", "search answers to one address in a second"},
         Number(&ServerSettings::enumPerSecond, 1, 100000)},
        {{"hash-threads", "threads hashing passwords (each holds hash-mem-kib)"},
         Number(&ServerSettings::hashThreads, 1, 256)},
        {{"hash-ops", "Argon2id passes"}, Number(&ServerSettings::hashOpsLimit, 1, 64)},
        {{"hash-mem-kib", "Argon2id memory per hash in KiB"},
         Number(&ServerSettings::hashMemKiB, 8, 4u << 20)},
        {{"highscore-key", "the 32-character key of the high-score files; empty: the build's"},
         Text(&ServerSettings::highscoreKey, true)},
        {{"store", "sqlite, or memory (nothing kept: for benchmarks)"},
         [](ServerSettings& s, const std::string& v) {
             // Only these two exact words are accepted, and the field stores the text as given.
             if (v != "sqlite" && v != "memory") return false;
             s.store = v;
             return true;
         }},
    };
    return entries;
}

// Strips spaces, tabs and carriage returns at both ends; the carriage return covers files with
// CRLF line ends. An all-blank line becomes "".
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

}  // namespace

// Copies the key and description pairs once, in the table's order, for callers that list the
// settings.
const std::vector<SettingInfo>& SettingKeys() {
    static const std::vector<SettingInfo> keys = [] {
        std::vector<SettingInfo> out;
        for (const Entry& e : Entries()) out.push_back(e.info);
        return out;
    }();
    return keys;
}

// Returns nullopt on success, and otherwise a message that tells an unknown key from a bad value.
// When a value is refused, s is left as it was.
std::optional<std::string> ApplySetting(ServerSettings& s, const std::string& key,
                                        const std::string& value) {
    for (const Entry& e : Entries()) {
        if (key != e.info.key) continue;
        if (e.set(s, value)) return std::nullopt;
        return "bad value for " + key + ": \"" + value + "\"";
    }
    return "unknown setting " + key;
}

std::optional<std::string> ReadSettingsFile(ServerSettings& s, const std::string& path) {
    std::error_code ec;
    // A file that does not exist is not an error: the settings keep their current values and
    // nullopt is returned. An error from exists falls through to the open, which then reports it.
    if (!std::filesystem::exists(path, ec) && !ec) return std::nullopt;
    std::ifstream in(path);
    if (!in) return path + ": cannot be read";
    std::string line;
    int number = 0;
    // Lines are applied as they are read, so a later line overrides an earlier one. On an error, s
    // keeps whatever the earlier lines already set.
    while (std::getline(in, line)) {
        ++number;
        const std::string t = Trim(line);
        // A '#' starts a comment only at the start of a trimmed line. A '#' after a value is part
        // of that value.
        if (t.empty() || t[0] == '#') continue;
        // The line is split at the first '=', so a value may itself contain '='. For example,
        // "listen = ::1" gives the key "listen" and the value "::1", and "page-dir =" gives an
        // empty value.
        const auto eq = t.find('=');
        // The line count includes blank and comment lines, so a message starts like "srv.conf:3:
        // ".
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (eq == std::string::npos) return where + "not a \"key = value\" line";
        if (auto err = ApplySetting(s, Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)))) {
            return where + *err;
        }
    }
    // getline ends at end of file by setting failbit, so only badbit marks a real read failure.
    if (in.bad()) return path + ": cannot be read";
    return std::nullopt;
}

// Checks the finished settings and returns the first problem found, or nullopt when there is none.
std::optional<std::string> CheckSettings(const ServerSettings& s) {
    // The game takes at most 255 characters of the page's address.
    if (s.pageAddress.size() > 255)
        return std::string("page-address must be 255 characters at most");
    // An empty key is allowed. Otherwise it must be exactly 32 bytes between 0x20 and 0x7E, so a
    // space is accepted but no byte of 0x80 or above.
    if (!s.highscoreKey.empty()) {
        if (s.highscoreKey.size() != 32) return std::string("highscore-key must be 32 characters");
        for (unsigned char c : s.highscoreKey) {
            if (c < 0x20 || c > 0x7E) return std::string("highscore-key must be printable ASCII");
        }
    }
    return std::nullopt;
}

}  // namespace qv::server
