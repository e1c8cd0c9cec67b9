// The store's thread.
#include "server/StoreThread.h"

#include <utility>

namespace qv::server {

StoreThread::StoreThread(Store& store) : store_(store), thread_([this] { Run(); }) {}

StoreThread::~StoreThread() {
    std::deque<std::function<void(Store&)>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(jobs_);
    }
    wake_.notify_all();
    thread_.join();
}

void StoreThread::Post(std::function<void(Store&)> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void StoreThread::Run() {
    for (;;) {
        std::function<void(Store&)> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job(store_);
    }
}

}  // namespace qv::server
