#include "gridexport/worker_pool.h"

#include <algorithm>

#include <sched.h>

TWorkerPool::TWorkerPool(int helpers) {
    for (int i = 0; i < helpers; ++i) FHelpers.emplace_back([this] { HelperLoop(); });
}

TWorkerPool::~TWorkerPool() {
    try {
        Wait();
    } catch (...) {
    }
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FStop = true;
    }
    FWake.notify_all();
    for (std::thread& t : FHelpers) t.join();
}

int TWorkerPool::DefaultHelpers() {
    // Past a handful of threads the output's memory traffic, not the
    // formatting, sets the pace.
    // The processors this process may run on, not all the machine has.
    unsigned n = std::thread::hardware_concurrency();
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<unsigned>(CPU_COUNT(&set));
    // On few processors the caller spends most of its time waiting for the
    // helpers, so every processor gets one.
    if (n <= 1) return 0;
    return static_cast<int>(n <= 4 ? n : std::min(n - 1, 8u));
}

void TWorkerPool::Work() {
    for (;;) {
        const int i = FNext.fetch_add(1);
        if (i >= FCount.load()) return;
        try {
            FFn(i);
        } catch (...) {
            std::lock_guard<std::mutex> lock(FMutex);
            if (!FError) FError = std::current_exception();
        }
    }
}

void TWorkerPool::HelperLoop() {
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(FMutex);
            FWake.wait(lock, [&] { return FStop || FGeneration != seen; });
            if (FStop) return;
            seen = FGeneration;
            ++FActive;
        }
        Work();
        {
            std::lock_guard<std::mutex> lock(FMutex);
            --FActive;
        }
        FFinished.notify_all();
    }
}

void TWorkerPool::Start(int count, std::function<void(int)> fn) {
    Wait();
    {
        // A helper late for the last run may still be on its way out.
        std::unique_lock<std::mutex> lock(FMutex);
        FFinished.wait(lock, [&] { return FActive == 0; });
        FFn = std::move(fn);
        FCount.store(count);
        FNext.store(0);
        FError = nullptr;
        FRunning = true;
        ++FGeneration;
    }
    FWake.notify_all();
}

void TWorkerPool::Wait() {
    if (!FRunning) return;
    Work();
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(FMutex);
        FFinished.wait(lock, [&] { return FActive == 0; });
        FCount.store(0);
        FRunning = false;
        error = FError;
        FError = nullptr;
    }
    if (error) std::rethrow_exception(error);
}
