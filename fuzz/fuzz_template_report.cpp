// Templates read and written through the report root: loading any bytes
// never crashes, and what the report writes reads back into the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/exception.h"
#include "platform/stream.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"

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
    // The one loss the format has: a memo's last empty line (its text is
    // written without the final line break and read back without a line).
    for (TfrxComponent* c : first.AllObjects())
        if (auto* memo = dynamic_cast<TfrxCustomMemoView*>(c)) {
            TWideStrings* lines = memo->Memo();
            while (lines->Count() > 0 && lines->Get(lines->Count() - 1).empty()) lines->Delete(lines->Count() - 1);
        }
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
