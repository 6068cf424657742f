/*
 * Two batches take turns: rows collect in one while the other is formatted or waits to be written.
 * PassBatch swaps them and cuts the full one into tasks, each with its own output buffer.
 * WriteBatch passes those buffers on in task order, so the text keeps its queued order whichever
 * thread finishes first. A walk must end with Drain, as the destructor writes nothing.
 */
#include "gridexport/row_queue.h"

#include <algorithm>

#include "gridexport/worker_pool.h"

TRowQueue::TRowQueue(const TRowFormatter& format, TWriteText write) : FFormat(format), FWrite(std::move(write)) {}

TRowQueue::~TRowQueue() = default;

bool TRowQueue::Emit(std::string_view s) {
    TBatch& b = FBatch[FFilling];
    if (b.Jobs.empty() && !FPending) return false;
    const auto begin = static_cast<uint32_t>(b.Text.size());
    b.Text.append(s);
    b.Jobs.push_back(TRowJob{nullptr, begin, static_cast<uint32_t>(b.Text.size()), 0, true});
    return true;
}

void TRowQueue::FormatTask(TBatch& batch, size_t task) const {
    TCharBuffer& out = batch.Out[task].Text;
    out.Clear();
    const size_t end = std::min(batch.Jobs.size(), (task + 1) * kTaskRows);
    for (size_t i = task * kTaskRows; i < end; ++i) {
        const TRowJob& job = batch.Jobs[i];
        if (job.IsText) out.Append(std::string_view(batch.Text).substr(job.TextBegin, job.TextEnd - job.TextBegin));
        else FFormat.FormatRow(job.Row, job.Depth, out);
    }
}

void TRowQueue::PassBatch() {
    TBatch& next = FBatch[FFilling];
    TBatch& prev = FBatch[1 - FFilling];
    if (next.Jobs.empty()) return;
    // The pool holds one run at a time, and prev's buffers must be complete before they are
    // written below.
    if (FPool) FPool->Wait();
    // Rounded up: 1025 jobs give (1025 + 1023) / 1024 = 2 tasks, the second with one job.
    next.Tasks = (next.Jobs.size() + kTaskRows - 1) / kTaskRows;
    if (next.Out.size() < next.Tasks) next.Out.resize(next.Tasks);
    if (!FPool && next.Tasks > 1 && TWorkerPool::DefaultHelpers() > 0)
        FPool = std::make_unique<TWorkerPool>(TWorkerPool::DefaultHelpers());
    if (FPool) {
        FPool->Start(static_cast<int>(next.Tasks), [this, &next](int task) { FormatTask(next, static_cast<size_t>(task)); });
    } else {
        for (size_t t = 0; t < next.Tasks; ++t) FormatTask(next, t);
    }
    if (FPending) WriteBatch(prev);
    FPending = true;
    FFilling = 1 - FFilling;
}

void TRowQueue::WriteBatch(TBatch& batch) {
    const size_t tasks = batch.Tasks;
    // Clear zeroes Tasks, hence the copy above, but keeps Out, whose buffers are read below.
    batch.Clear();
    for (size_t t = 0; t < tasks; ++t) {
        const TCharBuffer& out = batch.Out[t].Text;
        if (out.Size()) FWrite(out.View());
    }
}

void TRowQueue::Drain() {
    // This leaves the batch it starts pending, so one write remains.
    PassBatch();
    if (!FPending) return;
    if (FPool) FPool->Wait();
    FPending = false;
    WriteBatch(FBatch[1 - FFilling]);
}
