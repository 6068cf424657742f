// Text read as numbers, dates and pictures (display formats of fields and
// report objects come from templates): never a crash or a sanitizer
// report, and the buffer forms of the number texts agree with the string
// forms for every value read.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/date_format.h"
#include "platform/exception.h"
#include "platform/number_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const TFormatSettings fs;

    double v = 0;
    if (TryStrToFloat(text, v, fs)) {
        for (int precision : {1, 7, 15, 18}) {
            TCharBuffer general, money;
            AppendFloatGeneral(general, v, precision, fs);
            if (general.View() != FloatToStrF(v, TFloatFormat::ffGeneral, precision, 0, fs)) std::abort();
            AppendFloatCurrency(money, v, precision, 2, fs);
            if (money.View() != FloatToStrF(v, TFloatFormat::ffCurrency, precision, 2, fs)) std::abort();
        }
        for (TFloatFormat f : {TFloatFormat::ffExponent, TFloatFormat::ffFixed, TFloatFormat::ffNumber})
            (void)FloatToStrF(v, f, 15, 4, fs);
        (void)CurrToStrF(v, TFloatFormat::ffCurrency, 2, fs);
    }
    int64_t i64;
    (void)TryStrToInt64(text, i64);
    int32_t i32;
    (void)TryStrToInt(text, i32);
    TDateTime d = 0;
    if (TryStrToDateTime(text, d, fs)) (void)DateTimeToStr(d, fs);
    (void)TryStrToDate(text, d, fs);
    (void)TryStrToTime(text, d, fs);

    // The text as a picture, for a few awkward values.
    for (double x : {0.0, -1.5, 1234567.891, 1e-7, 9.99e20, 45000.75}) {
        (void)FormatFloat(text, x, fs);
        (void)FormatDateTime(text, x, fs);
    }
    return 0;
}
