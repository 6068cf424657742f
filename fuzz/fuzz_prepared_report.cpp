// Prepared report files: reading any bytes either fails cleanly, leaving
// the store empty, or gives pages that draw, and that write out and read
// back as the same number of pages.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/exception.h"
#include "platform/graphics/canvas.h"
#include "platform/stream.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_report.h"
#include "xml/xml_reader.h"

// Font lookup keeps a cache for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

// The bytes read in place as they arrive, a few at a time, as from a file
// another thread is still reading.
class TTrickleStream final : public TBufferStream, public TXMLArrivingBytes {
public:
    TTrickleStream(const std::string& Data, size_t Step)
        : TBufferStream(Data.data(), static_cast<int64_t>(Data.size())), FData(Data), FStep(Step) {}
    const char* ArrivingMemory() const override { return FData.data(); }
    size_t Arrived(size_t Have) override { return std::min(FData.size(), Have + FStep); }

private:
    const std::string& FData;
    size_t FStep;
};

// The page count of a read that skips pages from the third on, or -1 when
// the read fails; the same with every scan level, and while the bytes arrive.
int LazyCount(const std::string& input) {
    int first = -2;
    for (TXMLScan scan : {TXMLScan::Scalar, TXMLScan::SSE2, TXMLScan::AVX2, TXMLScan::AVX512}) {
        if (scan > XMLBestScan()) break;
        SetXMLScan(scan);
        TfrxReport report;
        TfrxPreviewPages pages(&report);
        int count = -1;
        try {
            pages.ReadFromStream(std::make_unique<TMemoryStream>(input), true);
            count = pages.Count();
        } catch (const Exception&) {
        }
        if (first != -2 && count != first) std::abort();
        first = count;
    }
    TfrxReport report;
    TfrxPreviewPages pages(&report);
    int count = -1;
    try {
        pages.ReadFromStream(std::make_unique<TTrickleStream>(input, 1 + input.size() % 67), true);
        count = pages.Count();
    } catch (const Exception&) {
    }
    if (count != first) std::abort();
    return first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int lazyCount = LazyCount(std::string(reinterpret_cast<const char*>(data), size));
    TfrxReport report;
    TfrxPreviewPages pages(&report);
    const std::string input(reinterpret_cast<const char*>(data), size);
    TBufferStream in(data, static_cast<int64_t>(size));
    try {
        pages.ReadFromStream(in);
    } catch (const Exception&) {
        if (pages.Count() != 0 || !pages.SourcePages().empty()) std::abort();
        // What is skipped on the way is checked all the same.
        TfrxReport partial;
        TfrxPreviewPages lazy(&partial);
        try {
            lazy.ReadFromStream(std::make_unique<TMemoryStream>(input), true);
        } catch (const Exception&) {
            if (lazyCount != -1) std::abort();
            return 0;
        }
        std::abort();
    }
    TBitmap bitmap(80, 110);
    const int count = pages.Count();
    for (int i = 0; i < count && i < 16; ++i) {
        pages.PageSize(i);
        pages.DrawPageTo(i, bitmap.Canvas(), 0.1L, 0.1L, 0, 0);
    }
    TMemoryStream out;
    pages.WriteToStream(out);
    TfrxReport again;
    TfrxPreviewPages back(&again);
    out.SetPosition(0);
    back.ReadFromStream(out);
    if (back.Count() != count) std::abort();
    // Kept on disk until built, the pages come back the same way.
    TfrxReport partial;
    TfrxPreviewPages lazy(&partial);
    try {
        lazy.ReadFromStream(std::make_unique<TMemoryStream>(input), true);
    } catch (const Exception&) {
        if (lazyCount != -1) std::abort();
        return 0;
    }
    if (lazy.Count() != count || lazyCount != count) std::abort();
    for (int i = 0; i < lazy.Count() && i < 16; ++i) lazy.DrawPageTo(i, bitmap.Canvas(), 0.1L, 0.1L, 0, 0);
    return 0;
}
