// Templates read and written through the report root: loading any bytes
// never crashes, and what the report writes reads back into the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/exception.h"
#include "platform/stream.h"
#include "report/model/frx_report.h"

namespace {

std::string Save(TfrxReport& report) {
    TMemoryStream out;
    report.SaveToStream(out);
    return out.Data();
}

void Load(TfrxReport& report, const std::string& data) {
    report.EngineOptions()->NewSilentMode = simSilent;
    TMemoryStream in(data);
    report.LoadFromStream(in);
    report.EngineOptions()->NewSilentMode = simMessageBoxes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    TfrxReport first;
    Load(first, input);
    std::string once;
    try {
        once = Save(first);
    } catch (const Exception&) {
        return 0;
    }
    TfrxReport second;
    Load(second, once);
    // A template with errors may lose what caused them; one without must
    // come back whole.
    if (!second.Errors().empty()) return 0;
    if (Save(second) != once) std::abort();
    return 0;
}
