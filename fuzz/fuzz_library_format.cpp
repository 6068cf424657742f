// The script library's formatting with pictures and arguments from scripts
// (Format, FormatFloat, FormatDateTime, FormatMaskText): a bad picture or
// argument may raise the library's error, never crash or trip a sanitizer.
// Input: the picture, a zero byte, then the arguments (for Format a kind
// byte and eight value bytes each; for the others one value or the text).
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/date_format.h"
#include "platform/exception.h"
#include "platform/number_format.h"
#include "script/lib/lib_format.h"
#include "script/lib/lib_mask.h"

namespace {

double DoubleOf(std::string_view bytes) {
    char raw[8] = {};
    if (!bytes.empty()) std::memcpy(raw, bytes.data(), std::min<size_t>(bytes.size(), 8));
    double d;
    std::memcpy(&d, raw, 8);
    return d;
}

int64_t IntOf(std::string_view bytes) {
    int64_t i = 0;
    if (!bytes.empty()) std::memcpy(&i, bytes.data(), std::min<size_t>(bytes.size(), 8));
    return i;
}

Variant::Array ArgsOf(std::string_view rest) {
    Variant::Array args;
    while (!rest.empty() && args.size() < 16) {
        const uint8_t kind = static_cast<uint8_t>(rest[0]);
        rest.remove_prefix(1);
        const std::string_view value = rest.substr(0, 8);
        rest.remove_prefix(value.size());
        switch (kind % 8) {
        case 0: args.emplace_back(static_cast<int32_t>(IntOf(value))); break;
        case 1: args.emplace_back(IntOf(value)); break;
        case 2: args.emplace_back(DoubleOf(value)); break;
        case 3: args.emplace_back(AnsiString(value)); break;
        case 4: args.emplace_back(IntOf(value) != 0); break;
        case 5: args.push_back(Variant::Null()); break;
        case 6: args.emplace_back(AnsiString(static_cast<size_t>(IntOf(value) & 1023), 'x')); break;
        default: args.emplace_back(); break;
        }
    }
    return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    const std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t zero = all.find('\0');
    const std::string_view picture = all.substr(0, zero);
    const std::string_view rest = zero == std::string_view::npos ? std::string_view() : all.substr(zero + 1);
    const TFormatSettings fs = TFormatSettings::Russian();
    try {
        switch (data[0] % 4) {
        case 0: (void)lib::Format(picture, ArgsOf(rest), fs); break;
        case 1: (void)FormatFloat(picture, DoubleOf(rest), fs); break;
        case 2: (void)FormatDateTime(picture, DoubleOf(rest), fs); break;
        default: (void)lib::FormatMaskText(picture, rest, fs); break;
        }
    } catch (const Exception&) {
        // The library's error for a bad picture or argument.
    }
    return 0;
}
