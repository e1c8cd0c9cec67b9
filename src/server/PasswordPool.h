// Argon2id hashing and checking (libsodium's crypto_pwhash) on a fixed number of threads, so
// that the memory they take is bounded by threads x the hash's memory, whatever the clients do.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv::server {

class PasswordPool {
  public:
    PasswordPool(std::size_t threads, std::uint64_t opsLimit, std::uint64_t memKiB);
    ~PasswordPool();
    PasswordPool(const PasswordPool&) = delete;
    PasswordPool& operator=(const PasswordPool&) = delete;

    // The hash string of the password, empty on failure; done runs on a pool thread.
    void Hash(std::string password, std::function<void(std::string hash)> done);
    void Verify(std::string hash, std::string password, std::function<void(bool ok)> done);
    // The same, on the calling thread.
    std::string HashNow(const std::string& password) const;
    static bool VerifyNow(const std::string& hash, const std::string& password);
    // A fresh password of 15 characters from [A-Za-z0-9].
    static std::string NewPassword();

  private:
    void Run();

    std::uint64_t opsLimit_;
    std::size_t memBytes_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace qv::server
