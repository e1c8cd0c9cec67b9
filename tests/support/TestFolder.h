// A private folder for one test, set as the shell's folders, with small helpers to write and
// read files in it. The game folder and the player's folder are always two folders, so a file
// read from the wrong one is missed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/ShellGlobals.h"
#include "platform/fs/Folders.h"

namespace qv::test {

class TestFolder {
  public:
    enum class Role {
        kShellFolders,  // the game and temporary folder; Player() is the player's folder
        kPlayerFolder,  // the player's folder; Game() is the game and temporary folder
        kPlain,         // none of the shell's
    };

    explicit TestFolder(Role role = Role::kShellFolders)
        : folder_(qv::fs::PrivateTempFolder::Create()), role_(role) {
        if (!folder_) throw std::runtime_error("no temporary folder");
        if (role_ == Role::kPlain) return;
        other_ = std::make_unique<TestFolder>(Role::kPlain);
        const std::string& game = role_ == Role::kShellFolders ? Path() : other_->Path();
        const std::string& player = role_ == Role::kShellFolders ? other_->Path() : Path();
        SetShellFolder(BaseDirectory, game.c_str());
        SetShellFolder(PlayerDirectory, player.c_str());
        SetShellFolder(TempDirectory, game.c_str());
    }
    ~TestFolder() {
        if (role_ != Role::kPlain) {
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

    // The other of the two shell folders.
    const TestFolder& Player() const { return Other(Role::kShellFolders); }
    const TestFolder& Game() const { return Other(Role::kPlayerFolder); }

  private:
    const TestFolder& Other(Role role) const {
        if (role_ != role) throw std::logic_error("not this folder's role");
        return *other_;
    }

    std::optional<qv::fs::PrivateTempFolder> folder_;
    Role role_;
    std::unique_ptr<TestFolder> other_;
};

}  // namespace qv::test
