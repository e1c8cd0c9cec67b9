// A private folder for one test, set as the shell's base, player and temporary folder, with small
// helpers to write and read files in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/ShellGlobals.h"
#include "platform/fs/Folders.h"

namespace qv::test {

class TestFolder {
  public:
    enum class Role { kShellFolders, kPlain };

    // By default the folder becomes the shell's base, player and temporary folder for its
    // lifetime.
    explicit TestFolder(Role role = Role::kShellFolders)
        : folder_(qv::fs::PrivateTempFolder::Create()), role_(role) {
        if (!folder_) throw std::runtime_error("no temporary folder");
        if (role_ == Role::kShellFolders) {
            SetShellFolder(BaseDirectory, folder_->Path().c_str());
            SetShellFolder(PlayerDirectory, folder_->Path().c_str());
            SetShellFolder(TempDirectory, folder_->Path().c_str());
        }
    }
    ~TestFolder() {
        if (role_ == Role::kShellFolders) {
            BaseDirectory[0] = '\0';
            PlayerDirectory[0] = '\0';
            TempDirectory[0] = '\0';
        }
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& Path() const { return folder_->Path(); }
    std::string operator/(const std::string& name) const { return folder_->Path() + name; }

    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    std::optional<std::string> Read(const std::string& name) const {
        std::ifstream in(*this / name, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& name) const {
        return static_cast<bool>(std::ifstream(*this / name));
    }

  private:
    std::optional<qv::fs::PrivateTempFolder> folder_;
    Role role_;
};

}  // namespace qv::test
