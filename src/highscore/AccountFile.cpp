// Finding and rewriting the account lines at the end of "Setting.txt".
#include "highscore/AccountFile.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "highscore/HighScoreFiles.h"

namespace {

// The keys the reader takes before the account, in its order.
constexpr std::string_view kKeysBefore[] = {
    "GETDH",       "EULA",         "SHOWFPS",   "FULLSCREEN",     "PRIORITYLEVEL",
    "DEBUGREPORT", "IPURL_DOMAIN", "IPURL_DIR", "BUBBLEPOPLEVEL", "SOUNDLEVEL"};
constexpr std::string_view kUserKey = "HSUSERNAME";
constexpr std::size_t kReaderLineMax = 255;  // what the reader's line buffer holds
constexpr std::size_t kMaxSettingsSize = 1 << 20;

// Walks the text line by line as the reader does: CR LF counts as LF, a line is seen through
// the reader's buffer, "\n" alone is blank, "//" opens a comment.
class LineWalk {
  public:
    explicit LineWalk(std::string_view text) : text_(text) {}
    bool AtEnd() const { return at_ >= text_.size(); }
    std::size_t Offset() const { return at_; }
    // The next line as the reader sees it; moves past it.
    std::string Next() {
        const std::size_t end = text_.find('\n', at_);
        const std::size_t stop = end == std::string_view::npos ? text_.size() : end + 1;
        std::string line(text_.substr(at_, stop - at_));
        at_ = stop;
        if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') {
            line.erase(line.size() - 2, 1);
        }
        if (line.size() > kReaderLineMax) line.resize(kReaderLineMax);
        return line;
    }
    // Skips blank and comment lines, then takes the key line; false when the text ends first
    // or the line lacks key.
    bool KeyLine(std::string_view key) {
        for (;;) {
            if (AtEnd()) return false;
            const std::string line = Next();
            if (line == "\n" || line.rfind("//", 0) == 0) continue;
            return line.find(key) != std::string::npos;
        }
    }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<std::string> RewriteAccountLines(std::string_view text, std::string_view name,
                                               std::string_view passValue) {
    LineWalk walk(text);
    for (std::string_view key : kKeysBefore) {
        if (!walk.KeyLine(key) || walk.AtEnd()) return std::nullopt;
        walk.Next();  // its value line
    }
    if (!walk.KeyLine(kUserKey) || walk.AtEnd()) return std::nullopt;
    const std::size_t valueLine = walk.Offset();
    std::string out(text.substr(0, valueLine));
    out += ',';
    out += name;
    out += "\r\n[HSPASS]\r\n,";
    out += passValue;
    return out;
}

bool RewriteAccountFile(const std::string& path, std::string_view name,
                        std::string_view passValue) {
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) > kMaxSettingsSize) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    const std::optional<std::string> rewritten = RewriteAccountLines(old, name, passValue);
    if (!rewritten) return false;
    return WriteFileAtomically(path,
                               std::vector<std::uint8_t>(rewritten->begin(), rewritten->end()),
                               info.st_mode & 07777);
}
