// A few threads that run numbered tasks; the export writers format blocks
// of rows on them while the calling thread walks the grid and writes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TWorkerPool {
public:
    explicit TWorkerPool(int helpers);
    ~TWorkerPool();  // waits for a started run
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    // Starts fn(0) .. fn(count - 1) on the helpers and returns at once;
    // at most one run at a time.
    void Start(int count, std::function<void(int)> fn);
    // The caller takes tasks of the run too until none are left, then
    // waits for the helpers; the first exception a task threw is thrown.
    void Wait();

    // Helper threads worth starting on this machine (0: do the work inline).
    static int DefaultHelpers();

private:
    void Work();
    void HelperLoop();

    std::vector<std::thread> FHelpers;
    std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FFinished;
    uint64_t FGeneration = 0;
    int FActive = 0;  // helpers inside a run
    bool FStop = false;
    bool FRunning = false;
    std::function<void(int)> FFn;  // set between runs only
    std::atomic<int> FCount{0};
    std::atomic<int> FNext{0};
    std::exception_ptr FError;
};
