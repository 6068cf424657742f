// Prepared report files: reading any bytes either fails cleanly, leaving
// the store empty, or gives pages that draw, and that write out and read
// back as the same number of pages.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/exception.h"
#include "platform/graphics/canvas.h"
#include "platform/stream.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_report.h"

// Font lookup keeps a cache for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
        return 0;
    }
    if (lazy.Count() != count) std::abort();
    for (int i = 0; i < lazy.Count() && i < 16; ++i) lazy.DrawPageTo(i, bitmap.Canvas(), 0.1L, 0.1L, 0, 0);
    return 0;
}
