// bands.cpp - the worker threads behind RunBands.
#include "platform/terminal/bands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// At most this many workers besides the calling thread: the demo, the
// writer and the terminal need cores too.
constexpr unsigned MOST_WORKERS = 5;

class Pool {
public:
    Pool() {
        const unsigned cores = std::thread::hardware_concurrency();
        const unsigned workers = cores > 2 ? std::min(MOST_WORKERS, cores - 2) : 0;
        for (unsigned i = 0; i < workers; i++) threads_.emplace_back([this] { Work(); });
    }

    void Run(int count, const std::function<void(int)>& band) {
        if (threads_.empty() || count < 2) {
            for (int i = 0; i < count; i++) band(i);
            return;
        }
        std::lock_guard<std::mutex> one(running_);  // a caller at a time
        std::unique_lock<std::mutex> lock(mutex_);
        band_ = &band, count_ = count, next_ = 0, left_ = count;
        wake_.notify_all();
        TakeBands(lock);
        done_.wait(lock, [this] { return left_ == 0; });
        band_ = nullptr;
    }

private:
    // Runs bands until none is left to start; the lock is held between them.
    void TakeBands(std::unique_lock<std::mutex>& lock) {
        while (band_ && next_ < count_) {
            const int i = next_++;
            const std::function<void(int)>& band = *band_;
            lock.unlock();
            band(i);
            lock.lock();
            if (--left_ == 0) done_.notify_all();
        }
    }

    void Work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return band_ && next_ < count_; });
            TakeBands(lock);
        }
    }

    std::mutex running_, mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int)>* band_ = nullptr;
    int count_ = 0, next_ = 0, left_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace

void RunBands(int count, const std::function<void(int)>& band) {
    // Started with the first frame in bands, and never destroyed: at exit
    // the workers wait idle and end with the process, whatever thread exits
    // and whatever it was doing.
    static Pool* pool = new Pool;
    pool->Run(count, band);
}
