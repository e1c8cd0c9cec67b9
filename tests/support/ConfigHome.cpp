// Every test program runs with a configuration folder of its own (XDG_CONFIG_HOME), so that
// tests running side by side never share the player's input map or key file, and no test
// writes into the real ~/.config.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace {

class ConfigHomeEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) previous_ = old;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/qv-config-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            GTEST_FAIL() << "no private configuration folder";
        }
        folder_ = pattern;
        ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    void TearDown() override {
        if (previous_) {
            ::setenv("XDG_CONFIG_HOME", previous_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

  private:
    std::optional<std::string> previous_;
    std::string folder_;
};

[[maybe_unused]] ::testing::Environment* const g_configHome =
    ::testing::AddGlobalTestEnvironment(new ConfigHomeEnvironment);

}  // namespace
