// The password pool.
#include "server/PasswordPool.h"

#include <sodium.h>

#include <stdexcept>

namespace qv::server {

// memKiB is converted to bytes once. libsodium must be initialised before any thread starts, and
// the threads wait for jobs right away.
PasswordPool::PasswordPool(std::size_t threads, std::uint64_t opsLimit, std::uint64_t memKiB)
    : opsLimit_(opsLimit), memBytes_(static_cast<std::size_t>(memKiB * 1024)) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
}

// Pending jobs are dropped under the lock, so their done callbacks never run. Jobs already running
// finish before join returns.
PasswordPool::~PasswordPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void PasswordPool::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            // stopping_ is checked before the queue, so a thread stops even while jobs remain.
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The job runs outside the lock, so the other threads keep taking jobs meanwhile.
        job();
    }
}

void PasswordPool::Hash(std::string password, std::function<void(std::string)> done) {
    {
        std::lock_guard lock(mutex_);
        // The password is moved into the job and zeroed once the hash is made, before done runs.
        jobs_.push_back([this, password = std::move(password), done = std::move(done)]() mutable {
            std::string hash = HashNow(password);
            sodium_memzero(password.data(), password.size());
            done(std::move(hash));
        });
    }
    wake_.notify_one();
}

void PasswordPool::Verify(std::string hash, std::string password, std::function<void(bool)> done) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back([hash = std::move(hash), password = std::move(password),
                         done = std::move(done)]() mutable {
            const bool ok = VerifyNow(hash, password);
            sodium_memzero(password.data(), password.size());
            done(ok);
        });
    }
    wake_.notify_one();
}

// crypto_pwhash_str_alg writes a NUL-terminated string into out. Any failure, such as running
// short of memory, returns the empty string.
std::string PasswordPool::HashNow(const std::string& password) const {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), opsLimit_, memBytes_,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return {};
    }
    return out;
}

bool PasswordPool::VerifyNow(const std::string& hash, const std::string& password) {
    // An empty hash, or one too long to be a terminated hash string, fails here without calling
    // libsodium.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string PasswordPool::NewPassword() {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    // randombytes_uniform(62) picks evenly from the 26 + 26 + 10 characters; the minus one leaves
    // out the terminator.
    for (int i = 0; i < 15; ++i) out += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
    return out;
}

}  // namespace qv::server
