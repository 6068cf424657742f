// Record rows a writer queues during its walk: formatted together in
// batches on a few threads, then written in the order queued, with any text
// the writer emitted between them in its place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gridexport/row_formatter.h"
#include "platform/strings.h"

class TWorkerPool;

class TRowQueue {
public:
    // Receives the finished text, in order.
    using TWriteText = std::function<void(std::string_view text)>;
    TRowQueue(const TRowFormatter& format, TWriteText write);
    ~TRowQueue();
    TRowQueue(const TRowQueue&) = delete;
    TRowQueue& operator=(const TRowQueue&) = delete;

    void Queue(const char* row, int depth) {
        std::vector<TRowJob>& jobs = FBatch[FFilling].Jobs;
        jobs.push_back(TRowJob{row, 0, 0, depth, false});
        if (jobs.size() >= kBatchRows) PassBatch();
    }
    // Keeps `s` in its place after the queued rows; false, with nothing
    // kept, when no row is queued or being formatted (the caller writes it
    // itself, as nothing can overtake it).
    bool Emit(std::string_view s);
    // Formats and writes everything queued.
    void Drain();

private:
    // Rows queued before they are formatted together, and rows per task.
    static constexpr size_t kBatchRows = 32768;
    static constexpr size_t kTaskRows = 1024;
    struct TRowJob {
        const char* Row;
        uint32_t TextBegin, TextEnd;  // emitted text in the batch's Text, when IsText
        int32_t Depth;
        bool IsText;
    };
    // Each task's output on a cache line of its own: their cursors move
    // on different threads.
    struct alignas(64) TTaskOut {
        TCharBuffer Text;
    };
    // Rows queued, then formatted (on the pool) and then written.
    struct TBatch {
        std::vector<TRowJob> Jobs;
        std::string Text;
        std::vector<TTaskOut> Out;
        size_t Tasks = 0;
        void Clear() {
            Jobs.clear();
            Text.clear();
            Tasks = 0;
        }
    };
    void FormatTask(TBatch& batch, size_t task) const;
    // Starts formatting the queued rows and writes the batch before them
    // meanwhile.
    void PassBatch();
    void WriteBatch(TBatch& batch);

    const TRowFormatter& FFormat;
    TWriteText FWrite;
    TBatch FBatch[2];
    int FFilling = 0;        // the batch rows are queued into
    bool FPending = false;   // the other batch is formatted or being formatted, not yet written
    // Last, so destroyed first: it waits for a run still formatting into
    // the batches.
    std::unique_ptr<TWorkerPool> FPool;
};
