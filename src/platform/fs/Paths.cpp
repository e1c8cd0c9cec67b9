// Data-file paths and file deletion.
#include "platform/fs/Paths.h"

#include <unistd.h>

namespace qv::fs {

namespace {

// Writes the parts into out while counting the full length, so nothing is written past cap.
class Joiner {
  public:
    Joiner(char* out, std::size_t cap) : out_(out), cap_(cap) {}

    void Part(std::string_view text, bool convertBackslash) {
        if (text.empty()) return;
        if (length_ > 0 && last_ != '/') Put('/');
        bool leading = true;
        for (char c : text) {
            if (convertBackslash && c == '\\') c = '/';
            // A separator opening this part would double the one already written.
            if (leading && c == '/' && length_ > 0 && last_ == '/') continue;
            leading = false;
            Put(c);
        }
    }

    bool Finish() {
        if (out_ == nullptr || cap_ == 0) return false;
        if (length_ >= cap_) {
            out_[0] = '\0';
            return false;
        }
        out_[length_] = '\0';
        return true;
    }

  private:
    void Put(char c) {
        if (out_ != nullptr && length_ + 1 < cap_) out_[length_] = c;
        ++length_;
        last_ = c;
    }

    char* out_;
    std::size_t cap_;
    std::size_t length_ = 0;
    char last_ = '\0';
};

}  // namespace

bool JoinDataPath(char* out, std::size_t cap, std::string_view base, std::string_view folder,
                  std::string_view name) {
    Joiner joiner(out, cap);
    joiner.Part(base, false);
    joiner.Part(folder, true);
    joiner.Part(name, true);
    return joiner.Finish();
}

bool DeleteFile(const char* path) {
    return path != nullptr && unlink(path) == 0;
}

}  // namespace qv::fs
