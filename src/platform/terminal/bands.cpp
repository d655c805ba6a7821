// bands.cpp - the worker threads behind RunBands.
#include "platform/terminal/bands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr unsigned MOST_WORKERS = BAND_THREADS - 1;

class Pool {
public:
    Pool() {
        const unsigned cores = std::thread::hardware_concurrency();
        const unsigned workers = cores > 2 ? std::min(MOST_WORKERS, cores - 2) : 0;
        for (unsigned i = 0; i < workers; i++) threads_.emplace_back([this, i] { Work((int)i + 1); });
    }

    void Run(int count, const std::function<void(int, int)>& band) {
        if (threads_.empty() || count < 2) {
            for (int i = 0; i < count; i++) band(i, 0);
            return;
        }
        std::lock_guard<std::mutex> one(running_);  // a caller at a time
        std::unique_lock<std::mutex> lock(mutex_);
        band_ = &band, count_ = count, next_ = 0, left_ = count;
        wake_.notify_all();
        TakeBands(lock, 0);
        done_.wait(lock, [this] { return left_ == 0; });
        band_ = nullptr;
    }

private:
    // Runs bands until none is left to start; the lock is held between them.
    void TakeBands(std::unique_lock<std::mutex>& lock, int thread) {
        while (band_ && next_ < count_) {
            const int i = next_++;
            const std::function<void(int, int)>& band = *band_;
            lock.unlock();
            band(i, thread);
            lock.lock();
            if (--left_ == 0) done_.notify_all();
        }
    }

    void Work(int thread) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return band_ && next_ < count_; });
            TakeBands(lock, thread);
        }
    }

    std::mutex running_, mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int, int)>* band_ = nullptr;
    int count_ = 0, next_ = 0, left_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace

void RunBands(int count, const std::function<void(int, int)>& band, bool spread) {
    if (!spread) {
        for (int i = 0; i < count; i++) band(i, 0);
        return;
    }
    // Started with the first frame in bands, and never destroyed: at exit
    // the workers wait idle and end with the process, whatever thread exits
    // and whatever it was doing.
    static Pool* pool = new Pool;
    pool->Run(count, band);
}
