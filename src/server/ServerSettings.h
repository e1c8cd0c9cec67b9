// The server's settings: one table of names, each a "key = value" line of the settings file and
// a flag "--key value" of the same name; flags override the file.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::server {

using Ms = std::chrono::milliseconds;

struct ServerSettings {
    std::string state = "/var/lib/quorvanta-server";  // the store's folder
    std::string listen = "127.0.0.1";
    std::uint16_t tcpPort = 2305;
    std::uint16_t udpPort = 2305;
    bool http = true;
    std::uint16_t httpPort = 80;
    std::string pageDir;      // the <dir> of GET /<dir>/sip.html; empty: any
    std::string pageAddress;  // the page's **IP** text; empty: the address the page was asked at
    std::size_t maxConnections = 1000;
    std::size_t maxPerAddress = 8;
    std::size_t maxHttpConnections = 64;
    Ms helloTimeout{15000};
    Ms idleTimeout{30000};
    Ms pingAfter{5000};
    Ms frameTimeout{30000};
    Ms writeTimeout{30000};  // a peer that takes none of our bytes this long is dropped
    Ms refusedLinger{120000};
    Ms httpTimeout{5000};
    std::size_t writeQueueBytes = 256 * 1024;  // each frame counted with 256 bytes more
    std::size_t registrationsPerHour = 10;     // per address
    std::size_t enumPerSecond = 20;            // answers per address
    std::size_t hashThreads = 2;
    std::uint64_t hashOpsLimit = 2;
    std::uint64_t hashMemKiB = 65536;
    std::string highscoreKey;      // empty: the build's key
    std::string store = "sqlite";  // sqlite, or memory (benchmarks and tests: nothing kept)
};

// What the settings file may hold: every key with its meaning, in file order.
struct SettingInfo {
    const char* key;
    const char* help;
};
const std::vector<SettingInfo>& SettingKeys();

// Sets one setting from its text; the error line otherwise ("bad value for KEY: ...", "unknown
// setting KEY").
std::optional<std::string> ApplySetting(ServerSettings& s, const std::string& key,
                                        const std::string& value);
// Reads "key = value" lines (blank lines and lines starting with '#' skipped) of the file at
// path; a missing file is the defaults. The first error line, naming the file and line.
std::optional<std::string> ReadSettingsFile(ServerSettings& s, const std::string& path);
// The key checked for what the cipher takes: 32 printable characters.
std::optional<std::string> CheckSettings(const ServerSettings& s);

}  // namespace qv::server
