// Any bytes read as a template into a small registered report model either
// load (with collected errors) or fail with "Invalid file format"; never a
// crash or a sanitizer report. What loads is written again, and a second
// round trip must give the same text as the first (but for trailing empty
// lines of lists).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/exception.h"
#include "platform/stream.h"
#include "report/storage/xml_serializer.h"
#include "xml/xml_escape.h"
#include "tests/support/report_model/report_model.h"

namespace {

using namespace testmodel;

// Reads a template into a new report; false when the XML is malformed.
bool Load(const std::string& data, std::unique_ptr<TTestReport>& report) {
    report = std::make_unique<TTestReport>();
    TMemoryStream in(data);
    TfrxXMLSerializer s(&in);
    report->Serializer = &s;
    try {
        s.ReadTree(report.get());
    } catch (const Exception&) {
        report->Serializer = nullptr;
        return false;
    }
    report->Serializer = nullptr;
    return true;
}

// Lists lose one trailing empty line per round trip (the final line break
// is not written, and reading adds no line after a final break); the rest
// must come back unchanged.
std::string WithoutTrailingBreaks(std::string s) {
    static const std::string kBreak = "&#13;&#10;";
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t j = i;
        while (s.compare(j, kBreak.size(), kBreak) == 0) j += kBreak.size();
        if (j > i && j < s.size() && s[j] == '"') {
            i = j;
            continue;
        }
        out.append(s, i, j > i ? j - i : 1);
        i = j > i ? j : i + 1;
    }
    return out;
}

std::string Save(TTestReport& report) {
    TMemoryStream out;
    TfrxXMLSerializer s(&out);
    report.Serializer = &s;
    s.WriteTree(&report);
    report.Serializer = nullptr;
    return out.Data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegisterTestClasses();
    TestModelOptions().MemosRefuse = true;
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The one-pass memo text decoding gives what unescaping and then
    // decoding the bytes gives (or the same failure).
    {
        WideString fast, slow;
        bool fastOk = false, slowOk = false, breaks = false;
        try {
            fastOk = frxDecodeMemoText(input, fast, &breaks);
        } catch (const Exception&) {
        }
        // It also tells whether the text breaks into lines.
        if (fastOk && breaks != (fast.find_first_of(u"\r\n\u2028") != WideString::npos)) std::abort();
        try {
            slow = Utf8ToWide(UnescapeAttr(input));
            slowOk = true;
        } catch (const Exception&) {
        }
        if (fastOk && (!slowOk || fast != slow)) std::abort();
    }
    std::unique_ptr<TTestReport> report;
    // Only the first load lets bands drop objects, so that the round trips
    // after it can be compared.
    TestModelOptions().BandsDropObjects = true;
    const bool loaded = Load(input, report);
    TestModelOptions().BandsDropObjects = false;
    if (!loaded) return 0;

    // Every object's full text and difference text read back into a copy,
    // which stays in the report (its end of loading may free it).
    for (TfrxComponent* obj : report->AllObjects()) {
        TfrxXMLSerializer s;
        s.SetOwner(report.get());
        const AnsiString text = s.WriteComponentText(obj) + obj->Diff(nullptr);
        try {
            s.ReadComponentText(report.get(), text);
        } catch (const Exception&) {
        }
    }

    const std::string first = Save(*report);
    std::unique_ptr<TTestReport> again;
    if (!Load(first, again)) std::abort();  // our own output must be well-formed
    const std::string second = Save(*again);
    std::unique_ptr<TTestReport> third;
    if (!Load(second, third)) std::abort();
    if (WithoutTrailingBreaks(Save(*third)) != WithoutTrailingBreaks(second)) std::abort();
    return 0;
}
