// The store's own thread: every call that waits on the disk (a commit and its fsync, a read)
// runs there, one at a time in the order posted, so that a slow disk stalls no listener.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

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

  private:
    void Run();

    Store& store_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void(Store&)>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace qv::server
