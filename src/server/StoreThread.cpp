// The store's thread.
#include "server/StoreThread.h"

#include <utility>

namespace qv::server {

// thread_ is initialised last, after store_, and starts Run at once. Run needs mutex_, wake_,
// jobs_ and stopping_, which are declared before thread_ and so are already built.
StoreThread::StoreThread(Store& store) : store_(store), thread_([this] { Run(); }) {}

StoreThread::~StoreThread() {
    // Jobs not yet started are moved out under the lock and destroyed after the join. Their Stored
    // callbacks are never called.
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        // stopping_ is set under the lock, so the wait in Run sees it. A job already running ends
        // first, and anything posted from now on is dropped.
        stopping_ = true;
        dropped.swap(jobs_);
    }
    wake_.notify_all();
    thread_.join();
}

void StoreThread::Post(std::function<void(Store&)> job) {
    {
        std::lock_guard lock(mutex_);
        // Once stopping_ is set, a job posted is discarded without running.
        if (stopping_) return;
        jobs_.push_back(Job{std::move(job), 0, nullptr, nullptr});
    }
    wake_.notify_one();
}

void StoreThread::PostUpload(std::int64_t account, std::shared_ptr<const Upload> upload,
                             Stored stored) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.push_back(Job{nullptr, account, std::move(upload), std::move(stored)});
    }
    wake_.notify_one();
}

void StoreThread::Commit(std::vector<Job>& group) {
    std::vector<std::pair<std::int64_t, const Upload*>> uploads;
    for (const Job& j : group) uploads.emplace_back(j.account, j.upload.get());
    std::vector<std::optional<std::vector<bool>>> added = store_.AddUploads(uploads);
    // If the store gives fewer results than asked, the missing ones become nullopt, so each
    // callback is still called exactly once, in group order, on this thread.
    added.resize(group.size());
    for (std::size_t i = 0; i < group.size(); ++i) group[i].stored(std::move(added[i]));
}

void StoreThread::Run() {
    for (;;) {
        std::vector<Job> group;
        {
            std::unique_lock lock(mutex_);
            // Run returns on stopping_ even if jobs remain; the destructor has already taken them.
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            group.push_back(std::move(jobs_.front()));
            jobs_.pop_front();
            // Every upload queued joins the first one's commit. A connection has one call
            // queued at most, so none of its calls is reordered; the results still come back
            // in the order the calls run.
            for (auto it = jobs_.begin();
                 group.front().upload && group.size() < kMaxGroup && it != jobs_.end();) {
                if (it->upload) {
                    group.push_back(std::move(*it));
                    it = jobs_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // The lock is released before the store is called, so posters never wait on the disk. A
        // plain job always runs alone, since only uploads join a group.
        if (group.front().upload) {
            Commit(group);
        } else {
            group.front().run(store_);
        }
    }
}

}  // namespace qv::server
