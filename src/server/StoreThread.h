// The store's own thread: every call that waits on the disk (a commit and its fsync, a read)
// runs there, one at a time in the order posted, so that a slow disk stalls no listener.
// The uploads queued when one's turn comes are committed with it (one fsync for all of them).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "server/Store.h"

namespace qv::server {

class StoreThread {
  public:
    explicit StoreThread(Store& store);
    // The job running ends; the ones not yet started are dropped.
    ~StoreThread();
    StoreThread(const StoreThread&) = delete;
    StoreThread& operator=(const StoreThread&) = delete;

    // Runs the job with the store on the store's thread, after every job posted before it.
    void Post(std::function<void(Store&)> job);
    // The upload's transaction, with every upload queued when it runs; stored gets what
    // Store::AddUpload gives, once the commit is through.
    using Stored = std::function<void(std::optional<std::vector<bool>> added)>;
    void PostUpload(std::int64_t account, std::shared_ptr<const Upload> upload, Stored stored);

    // At most this many uploads in one commit.
    static constexpr std::size_t kMaxGroup = 64;

  private:
    struct Job {
        std::function<void(Store&)> run;  // or an upload:
        std::int64_t account = 0;
        std::shared_ptr<const Upload> upload;
        Stored stored;
    };
    void Run();
    void Commit(std::vector<Job>& group);

    Store& store_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace qv::server
